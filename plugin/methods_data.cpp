// Script methods: digests of data and signatures over data with the key.
// Data arguments are data-or-path texts: a regular file, or "STRDATA:" and
// the Base64 of the data.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common/data_arg.h"
#include "common/debuglog.h"
#include "common/malloc_ptr.h"
#include "crypto/digest.h"
#include "crypto/sig_verify.h"
#include "keys/keys.h"
#include "plugin/methods.h"
#include "plugin/script_bytes.h"

namespace oesqx::plugin::script {
namespace {

// Data file that cannot be read (VerifyDigest, VerifyData).
constexpr int kDataUnreadable = -9;
constexpr int kMismatch = -210;

constexpr size_t kSm3Size = 32;
constexpr size_t kSha1Size = 20;

// The digest of `data`: SM3 or SHA-1.
std::string Digest(const std::vector<uint8_t>& data, bool sm3) {
  uint8_t out[kSm3Size];
  // Data arguments are bounded far below INT_MAX.
  if (sm3) {
    ::GenerateSM3(out, data.data(), static_cast<int>(data.size()));
    return std::string(reinterpret_cast<char*>(out), kSm3Size);
  }
  ::GenerateSHA(out, data.data(), static_cast<unsigned>(data.size()));
  return std::string(reinterpret_cast<char*>(out), kSha1Size);
}

// Opens the key: false when there is none and no key certificate either.
bool KeyReady() { return ::InitCardInforamtion() == 0 || g_nKeyCertLen >= 1; }

bool ReadData(const MethodCall& call, size_t i, std::vector<uint8_t>* data) {
  return ReadDataArg(call.CText(i), data) == DataArgStatus::kOk;
}

}  // namespace

MethodResult DigestData(const MethodCall& call) {
  if (call.CText(0)[0] == '\0') return MethodResult::EmptyText();
  bool sm3;
  if (call.IsNumber(1)) {
    sm3 = call.Number(1) != 0;
  } else {
    // No algorithm given: the key's own decides.
    if (!KeyReady()) return MethodResult::EmptyText();
    sm3 = g_AlgKeyType != 0;
  }
  std::vector<uint8_t> data;
  if (!ReadData(call, 0, &data)) return MethodResult::EmptyText();
  return Base64Result(Digest(data, sm3));
}

MethodResult VerifyDigest(const MethodCall& call) {
  if (call.CText(0)[0] == '\0' || call.CText(1)[0] == '\0') return ArgError(call.spec);
  const std::string expected = DecodedArg(call, 1);
  if (expected.size() != kSm3Size && expected.size() != kSha1Size) return ArgError(call.spec);
  std::vector<uint8_t> data;
  if (!ReadData(call, 0, &data)) return MethodResult::Number(kDataUnreadable);
  const bool same = Digest(data, expected.size() == kSm3Size) == expected;
  return MethodResult::Number(same ? 0 : kMismatch);
}

MethodResult SignData(const MethodCall& call) {
  if (call.CText(0)[0] == '\0') return MethodResult::EmptyText();
  if (!KeyReady()) return MethodResult::EmptyText();
  std::vector<uint8_t> data;
  if (!ReadData(call, 0, &data)) return MethodResult::EmptyText();
  MallocOut signature;
  unsigned short len = 0;
  int type = 0;  // the key's algorithm decides
  const int rc = ::CertSignData(data.data(), static_cast<int>(data.size()), &signature.p, &len, &type);
  if (rc != 0 || signature.p == nullptr || len == 0) {
    dbg::Str(rc != 0 ? "SKFCertSignData1 Err" : "SKFCertSignData2 Err");
    dbg::Str("SignData Error");
    return MethodResult::EmptyText();
  }
  dbg::Str("SignData OK");
  return Base64Result(signature.p, len);
}

MethodResult VerifyData(const MethodCall& call) {
  if (call.CText(0)[0] == '\0' || call.CText(1)[0] == '\0' || call.CText(2)[0] == '\0') {
    dbg::Str("VerifyData arg err2");
    return MethodResult::Number(kArgErrorCode);
  }
  const std::string signature = DecodedArg(call, 1);
  const std::string cert = DecodedArg(call, 2);
  std::vector<uint8_t> data;
  if (!ReadData(call, 0, &data)) return MethodResult::Number(kDataUnreadable);
  // The verifier takes a 16-bit signature length: a longer signature would
  // be cut to a prefix that might verify, so it is no match at all.
  if (signature.size() > UINT16_MAX) return MethodResult::Number(kMismatch);
  return MethodResult::Number(::CertVerifySignFromData(
      data.data(), static_cast<int>(data.size()), AsBytes(signature), static_cast<unsigned short>(signature.size()),
      AsBytes(cert), static_cast<int>(cert.size()), 3));
}

}  // namespace oesqx::plugin::script
