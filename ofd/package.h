// A document package: the ZIP file's members held in memory, in their
// order. Reading refuses what the bounds of limits.h do not allow (too many
// members, a member or a whole that inflates too far, a name that is not
// safe, a name twice) before inflating anything, and checks each member
// against its declared size and checksum as it inflates.
#ifndef OESQX_OFD_PACKAGE_H
#define OESQX_OFD_PACKAGE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ofd/limits.h"

namespace oesqx::ofd {

// What a package may hold; the defaults are the bounds of limits.h.
struct PackageBounds {
  size_t members = kMaxMembers;
  size_t member_size = kMaxMemberSize;
  size_t total_size = kMaxTotalSize;
};

using Bytes = std::vector<uint8_t>;

struct Member {
  std::string name;  // relative, '/'-separated (see package_path.h)
  Bytes data;
};

class Package {
 public:
  // Reads the ZIP bytes. False with a sentence in *error (which names the
  // member at fault) when the package is damaged or beyond a bound.
  bool Read(const uint8_t* data, size_t size, std::string* error, const PackageBounds& bounds = {});

  // The member of that name, or null. Folders are not members.
  const Bytes* Find(const std::string& name) const;
  const std::vector<Member>& members() const { return members_; }

  // Replaces the member of that name, or appends it.
  void Put(const std::string& name, Bytes data);

  // The package as ZIP bytes (members deflated, in their order). False with
  // *error when the ZIP library fails.
  bool Write(Bytes* out, std::string* error) const;

 private:
  std::vector<Member> members_;
};

}  // namespace oesqx::ofd

#endif
