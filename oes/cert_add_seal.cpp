// CertAddSeal: the signature structure signed by the open key.
#include <cstdlib>
#include <cstring>

#include "common/debuglog.h"
#include "common/malloc_ptr.h"
#include "keys/keys.h"
#include "oes/oes_api.h"
#include "oes/signature.h"
#include "oes/signature_api.h"

namespace {

namespace dbg = oesqx::dbg;

// This card type selects kSignTypeXtm in SignWithKey.
constexpr int kCardTypeXtm = 113;
constexpr int kSignTypeRsaSha1 = 1;
constexpr int kSignTypeSm2 = 2;
constexpr int kSignTypeXtm = 5;

// Signs with the key in use, the signature type chosen by the kind of key.
int SignWithKey(const uint8_t* data, size_t len, std::vector<uint8_t>* signature) {
  // Keeps len within the int that CertSignData takes.
  if (len > 0x7FFFFFFF) return OES_ERR_PARAM;
  // The card type is checked first, so that card uses kSignTypeXtm whatever g_AlgKeyType holds.
  // Otherwise a nonzero g_AlgKeyType picks SM2 and zero picks RSA-SHA1.
  int type = g_nCardType == kCardTypeXtm ? kSignTypeXtm
             : g_AlgKeyType != 0         ? kSignTypeSm2
                                         : kSignTypeRsaSha1;
  oesqx::MallocOut out;
  unsigned short out_len = 0;
  const int result = CertSignData(const_cast<unsigned char*>(data), static_cast<int>(len), &out.p,
                                  &out_len, &type);
  if (result != 0) return result;
  // A null buffer with a nonzero length is refused. Null with length 0 gives an empty signature.
  if (out.p == nullptr && out_len != 0) return OES_ERR_KEY_CALL;
  signature->assign(out.p, out.p + out_len);
  return 0;
}

}  // namespace

extern "C" OESQX_API int CertAddSeal(const unsigned char* seal, int sealLength,
                                     const unsigned char* property, int propertyLength,
                                     const unsigned char* digest, int digestLength,
                                     const unsigned char* signTime, int signTimeLength, int bmFlag,
                                     const char* classification, const char* classifiedTime,
                                     const char* classificationPeriod, unsigned char** out,
                                     int* outLength) {
  dbg::Str("CertAddSeal S");
  // *out is cleared before the checks, so every failure below leaves it null.
  if (out != nullptr) *out = nullptr;
  // The digest is bounded by kMaxDigest. A zero-length property or digest is allowed.
  if (seal == nullptr || sealLength <= 0 || propertyLength < 0 || digestLength < 0 ||
      (digest == nullptr && digestLength > 0) ||
      static_cast<size_t>(digestLength) > oesqx::oes::kMaxDigest || out == nullptr ||
      outLength == nullptr) {
    dbg::Str("CertAddSeal E0");
    return OES_ERR_PARAM;
  }
  // The key certificate is loaded on first use. A failing InitCardInforamtion gives
  // OES_ERR_NO_KEY, and a load that still leaves no certificate gives OES_ERR_NO_CERT.
  if (g_nKeyCertLen <= 0) {
    if (InitCardInforamtion() != 0) {
      dbg::Str("InitCardInforamtion Err");
      return OES_ERR_NO_KEY;
    }
    if (g_nKeyCertLen <= 0) {
      dbg::Str("InitSKFCert Cert Err");
      return OES_ERR_NO_CERT;
    }
  }
  oesqx::oes::SignatureInput in;
  in.seal = seal;
  in.seal_size = static_cast<size_t>(sealLength);
  in.property = property;
  in.property_size = static_cast<size_t>(propertyLength);
  in.digest = digest;
  in.digest_size = static_cast<size_t>(digestLength);
  in.sign_time = signTime;
  in.sign_time_size = signTimeLength;
  in.classified = bmFlag != 0;
  // Null classification strings become empty, so BuildSignature always receives strings.
  in.classification = classification != nullptr ? classification : "";
  in.classified_time = classifiedTime != nullptr ? classifiedTime : "";
  in.classification_period = classificationPeriod != nullptr ? classificationPeriod : "";
  in.certificate = g_bKeyCert;
  const size_t cert_cap = sizeof(g_bKeyCert);
  // The recorded length is clamped to the size of g_bKeyCert, so the certificate is never read
  // past that buffer.
  in.certificate_size = static_cast<size_t>(g_nKeyCertLen) < cert_cap
                            ? static_cast<size_t>(g_nKeyCertLen)
                            : cert_cap;
  in.sm2 = g_AlgKeyType != 0;

  std::vector<uint8_t> built;
  // BuildSignature calls SignWithKey for the signature; any nonzero code it returns is passed
  // straight back.
  const int result = oesqx::oes::BuildSignature(in, SignWithKey, &built);
  if (result != 0) return result;
  // The structure is copied into malloc memory for the caller, who receives it through out and
  // outLength.
  auto* copy = static_cast<unsigned char*>(std::malloc(built.size()));
  if (copy == nullptr) return OES_ERR_GENERAL;
  std::memcpy(copy, built.data(), built.size());
  *out = copy;
  *outLength = static_cast<int>(built.size());
  return 0;
}
