/*
 * Maps a signature's CheckMethod text to a digest algorithm and checks each reference's CheckValue
 * by digesting the named member and comparing Base64 text. CheckReferences resolves every FileRef
 * against the signature's part, so a reference outside the package or to an absent member is
 * reported rather than digested.
 */
#include "ofd/references.h"

#include <strings.h>

#include "common/base64.h"
#include "crypto/digest.h"
#include "ofd/package_path.h"

namespace oesqx::ofd {
namespace {

struct MethodName {
  const char* text;
  CheckMethod method;
};

// Matched case-insensitively by CheckMethodOf; the empty entry makes an empty CheckMethod text
// read as MD5.
constexpr MethodName kMethods[] = {
    {kSm3Oid, CheckMethod::kSm3},     {"SM3", CheckMethod::kSm3},
    {"1.3.14.3.2.26", CheckMethod::kSha1}, {"SHA1", CheckMethod::kSha1}, {"SHA-1", CheckMethod::kSha1},
    {"1.2.840.113549.2.5", CheckMethod::kMd5}, {"MD5", CheckMethod::kMd5}, {"", CheckMethod::kMd5},
};

// Base64 text without the blanks and line breaks producers wrap it in.
std::string Compact(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') out += c;
  }
  return out;
}

}  // namespace

CheckMethod CheckMethodOf(const std::string& text) {
  for (const MethodName& m : kMethods) {
    if (strcasecmp(m.text, text.c_str()) == 0) return m.method;
  }
  return CheckMethod::kUnknown;
}

const char* CheckMethodName(CheckMethod method) {
  switch (method) {
    case CheckMethod::kSm3: return "SM3";
    case CheckMethod::kSha1: return "SHA-1";
    case CheckMethod::kMd5: return "MD5";
    default: return "unknown";
  }
}

// Sizes the output for each method (32, 20 or 16 bytes) before hashing into it.
Bytes FileDigest(CheckMethod method, const Bytes& data) {
  Bytes out;
  const unsigned size = static_cast<unsigned>(data.size());
  switch (method) {
    case CheckMethod::kSm3:
      out.resize(32);
      GenerateSM3(out.data(), data.data(), static_cast<int>(size));
      break;
    case CheckMethod::kSha1:
      out.resize(20);
      GenerateSHA(out.data(), data.data(), size);
      break;
    case CheckMethod::kMd5:
      out.resize(16);
      GenerateMD5(out.data(), data.data(), size);
      break;
    default: break;
  }
  return out;
}

std::vector<ReferenceCheck> CheckReferences(const Package& package, const std::string& part,
                                            const SignatureXml& signature, CheckMethod method) {
  std::vector<ReferenceCheck> out;
  for (const Reference& r : signature.references) {
    std::string name;
    if (!ResolveReference(part, r.file_ref, &name)) {
      // The reference is reported as written, since it has no member name.
      out.push_back({ReferenceCheck::kOutside, r.file_ref});
      continue;
    }
    const Bytes* data = package.Find(name);
    if (data == nullptr) {
      out.push_back({ReferenceCheck::kMissing, name});
      continue;
    }
    const Bytes digest = FileDigest(method, *data);
    // An empty digest from an unknown method never counts as a match, and the check value is
    // compacted so a wrapped Base64 value still compares equal.
    const bool same = !digest.empty() && Base64Text(digest.data(), digest.size()) == Compact(r.check_value);
    out.push_back({same ? ReferenceCheck::kMatches : ReferenceCheck::kChanged, name});
  }
  return out;
}

}  // namespace oesqx::ofd
