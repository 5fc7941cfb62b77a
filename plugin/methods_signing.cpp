// Script methods: stamping a digest with the key and verifying a stamp.
#include <cstdint>
#include <string>
#include <vector>

#include "common/data_arg.h"
#include "common/debuglog.h"
#include "common/malloc_ptr.h"
#include "keys/keys.h"
#include "oes/oes_api.h"
#include "oes/signature_api.h"
#include "plugin/methods.h"
#include "plugin/script_bytes.h"

namespace oesqx::plugin::script {
namespace {

constexpr size_t kSm3DigestSize = 32;
constexpr size_t kSha1DigestSize = 20;

// The seal AddSeal stamps with: inline data, a seal file, or (for an empty
// source) the seal object on the key. False when there is none.
bool SealToStamp(const char* source, std::vector<uint8_t>* seal) {
  // A non-empty source goes to ReadDataArg, and only a kOk read counts; an empty source reads the
  // seal object from the key instead.
  if (source[0] != '\0') return ReadDataArg(source, seal) == DataArgStatus::kOk;
  MallocOut data;
  uint32_t len = 0;
  // A failed read, a zero length or a null buffer all mean there is no seal; MallocOut holds the
  // buffer CertReadSeal hands back.
  if (CertReadSeal(nullptr, &data.p, &len) != 0 || len < 1 || data.p == nullptr) return false;
  seal->assign(data.p, data.p + len);
  return true;
}

// Logs the failure and gives the page empty text, the same result the other refusals in AddSeal
// return.
MethodResult AddSealFailed() {
  dbg::Str("AddSeal Err");
  return MethodResult::EmptyText();
}

}  // namespace

// Arguments five to eight are required by the page interface but not used.
MethodResult AddSeal(const MethodCall& call) {
  // AddSeal goes on when the key initialises, or when initialising fails but a key certificate
  // length above zero is already held.
  if (InitCardInforamtion() != 0 && g_nKeyCertLen <= 0) {
    dbg::Str("InitSKFCert E1");
    return AddSealFailed();
  }
  // The raw text is checked before decoding, so an absent digest logs E1 and a digest of the wrong
  // length logs E2.
  if (call.CText(1)[0] == '\0') {
    dbg::Str("pcDigestData E1");
    return MethodResult::EmptyText();
  }
  const std::string digest = DecodedArg(call, 1);
  // The decoded digest must be 32 bytes (SM3) or 20 bytes (SHA-1); any other length is refused.
  if (digest.size() != kSm3DigestSize && digest.size() != kSha1DigestSize) {
    dbg::Str("pcDigestData E2");
    return MethodResult::EmptyText();
  }
  std::vector<uint8_t> seal;
  if (!SealToStamp(call.CText(2), &seal)) return MethodResult::EmptyText();

  const std::string property = call.CText(0), sign_time = call.CText(3);
  MallocOut signature;
  int signature_len = 0;
  const int r = CertAddSeal(seal.data(), static_cast<int>(seal.size()), AsBytes(property),
                            static_cast<int>(property.size()), AsBytes(digest), static_cast<int>(digest.size()),
                            AsBytes(sign_time), static_cast<int>(sign_time.size()), 0, nullptr, nullptr, nullptr,
                            &signature.p, &signature_len);
  dbg::Str("CertAddSeal Ret");
  dbg::Int(r);
  // The return code is only logged; AddSeal succeeds only if a non-empty signature came back.
  if (signature.p == nullptr || signature_len <= 0) return AddSealFailed();
  dbg::Str("AddSeal OK");
  return Base64Result(signature.p, static_cast<size_t>(signature_len));
}

MethodResult VerifySign(const MethodCall& call) {
  // Signature and digest are required Base64 texts; an empty property is passed as null, and
  // argument four goes through as the last argument, with OES_Verify's code returned unchanged.
  if (call.CText(0)[0] == '\0' || call.CText(1)[0] == '\0') return ArgError(call.spec);
  std::string digest = DecodedArg(call, 1), signature = DecodedArg(call, 0), property = call.CText(2);
  return MethodResult::Number(OES_Verify(nullptr, 0, property.empty() ? nullptr : MutableBytes(property),
                                         static_cast<int>(property.size()), MutableBytes(digest),
                                         static_cast<int>(digest.size()), nullptr, 0, nullptr, 0,
                                         MutableBytes(signature), static_cast<int>(signature.size()),
                                         call.Number(3)));
}

}  // namespace oesqx::plugin::script
