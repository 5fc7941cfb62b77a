// The digests of package files that a signature's references carry, and
// checking them. A CheckMethod is an OID or a name; none means MD5, the
// default of the format.
#ifndef OESQX_OFD_REFERENCES_H
#define OESQX_OFD_REFERENCES_H

#include <string>
#include <vector>

#include "ofd/package.h"
#include "ofd/signature_xml.h"

namespace oesqx::ofd {

enum class CheckMethod { kSm3, kSha1, kMd5, kUnknown };

// The identifier this system writes for SM3.
inline constexpr char kSm3Oid[] = "1.2.156.10197.1.401";

// The method a CheckMethod attribute names (case does not matter).
CheckMethod CheckMethodOf(const std::string& text);
// "SM3", "SHA-1", "MD5", or "unknown".
const char* CheckMethodName(CheckMethod method);

// The digest of the data; empty for kUnknown.
Bytes FileDigest(CheckMethod method, const Bytes& data);

// What one reference found.
struct ReferenceCheck {
  enum State { kMatches, kChanged, kMissing, kOutside } state;
  std::string file;  // the member name (or the reference as written when it leaves the package)
};

// Checks every reference of `signature` (found in the part `part`)
// against the package.
std::vector<ReferenceCheck> CheckReferences(const Package& package, const std::string& part,
                                            const SignatureXml& signature, CheckMethod method);

}  // namespace oesqx::ofd

#endif
