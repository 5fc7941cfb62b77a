// Every bound the document reader puts on what it takes from a package, in
// one place. A package beyond any of them is refused before its content is
// inflated or parsed.
#ifndef OESQX_OFD_LIMITS_H
#define OESQX_OFD_LIMITS_H

#include <cstddef>

namespace oesqx::ofd {

// Members of one package (files and folders).
inline constexpr size_t kMaxMembers = 10000;
// Inflated size of one member, as declared and as read.
inline constexpr size_t kMaxMemberSize = size_t{64} << 20;
// Inflated size of all members together.
inline constexpr size_t kMaxTotalSize = size_t{256} << 20;
// A member name, in bytes.
inline constexpr size_t kMaxNameLength = 512;
// An XML part that is parsed (OFD.xml, Document.xml, the signature list,
// Signature.xml), and how deep its elements may nest.
inline constexpr size_t kMaxXmlSize = size_t{8} << 20;
inline constexpr int kMaxXmlDepth = 64;
// Documents in one package, and signatures in one signature list.
inline constexpr size_t kMaxDocuments = 64;
inline constexpr size_t kMaxSignatures = 1000;

}  // namespace oesqx::ofd

#endif
