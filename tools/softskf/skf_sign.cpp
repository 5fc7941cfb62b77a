// Signing with a container's key: SM2 over a given 32-byte digest e, and
// RSA PKCS#1 v1.5 (block type 1) over given bytes such as a DigestInfo.
// Both need the user PIN verified on the container's application.
#include <openssl/rsa.h>

#include <cstring>

#include "tools/softskf/certgen.h"
#include "tools/softskf/driver.h"
#include "tools/softskf/keys.h"

namespace softskf {

EVP_PKEY* SignKey(Container* con) {
  if (con->sign_key) return con->sign_key.get();
  oesqx::ossl::PkeyPtr key = softkey::ReadPrivateKey(con->dir + "/" + softkey::kSignKeyFile);
  if (!key) return nullptr;
  const bool sm2 = EVP_PKEY_is_a(key.get(), "SM2") == 1;
  const bool rsa = EVP_PKEY_is_a(key.get(), "RSA") == 1;
  if ((con->type == softkey::ContainerType::kSm2 && !sm2) || (con->type == softkey::ContainerType::kRsa && !rsa))
    return nullptr;
  con->sign_key = std::move(key);
  return con->sign_key.get();
}

}  // namespace softskf

using namespace softskf;

namespace {

// The container and its key, ready to sign: SAR_OK or the code to return.
ULONG Prepare(HCONTAINER h, softkey::ContainerType type, Container** con, EVP_PKEY** key) {
  *con = Find<Container>(h, Kind::kContainer);
  if (*con == nullptr) return SAR_INVALIDHANDLEERR;
  if ((*con)->type != type) return SAR_KEYUSAGEERR;
  const Application* app = ContainerApp(**con);
  if (app == nullptr || !app->user_logged_in) return SAR_USER_NOT_LOGGED_IN;
  *key = SignKey(*con);
  return *key != nullptr ? SAR_OK : SAR_KEYNOTFOUNTERR;
}

}  // namespace

extern "C" {

ULONG SKF_ECCSignData(HCONTAINER hContainer, const BYTE* pbData, ULONG ulDataLen, PECCSIGNATUREBLOB pSignature) {
  return Guarded("SKF_ECCSignData", [&]() -> ULONG {
    Container* con = nullptr;
    EVP_PKEY* key = nullptr;
    const ULONG rv = Prepare(hContainer, softkey::ContainerType::kSm2, &con, &key);
    if (rv != SAR_OK) return rv;
    if (pbData == nullptr || pSignature == nullptr) return SAR_INVALIDPARAMERR;
    if (ulDataLen != 32) return SAR_INDATALENERR;
    // EVP_PKEY_sign on an SM2 key signs its input as the digest e.
    oesqx::ossl::PkeyCtxPtr ctx(EVP_PKEY_CTX_new(key, nullptr));
    uint8_t der[80];
    size_t der_len = sizeof(der);
    if (!ctx || EVP_PKEY_sign_init(ctx.get()) != 1 ||
        EVP_PKEY_sign(ctx.get(), der, &der_len, pbData, ulDataLen) != 1)
      return SAR_FAIL;
    const unsigned char* p = der;
    oesqx::ossl::Ptr<ECDSA_SIG> sig(d2i_ECDSA_SIG(nullptr, &p, static_cast<long>(der_len)));
    if (!sig) return SAR_FAIL;
    std::memset(pSignature, 0, sizeof(*pSignature));
    if (BN_bn2binpad(ECDSA_SIG_get0_r(sig.get()), pSignature->r + 32, 32) != 32 ||
        BN_bn2binpad(ECDSA_SIG_get0_s(sig.get()), pSignature->s + 32, 32) != 32)
      return SAR_FAIL;
    return SAR_OK;
  });
}

// *pulSignLen: in, the room at pbSignature; out, the signature length
// (the modulus length). A null pbSignature asks for the length.
ULONG SKF_RSASignData(HCONTAINER hContainer, const BYTE* pbData, ULONG ulDataLen, BYTE* pbSignature,
                      ULONG* pulSignLen) {
  return Guarded("SKF_RSASignData", [&]() -> ULONG {
    Container* con = nullptr;
    EVP_PKEY* key = nullptr;
    const ULONG rv = Prepare(hContainer, softkey::ContainerType::kRsa, &con, &key);
    if (rv != SAR_OK) return rv;
    if (pbData == nullptr || pulSignLen == nullptr) return SAR_INVALIDPARAMERR;
    const ULONG mod_len = static_cast<ULONG>(EVP_PKEY_get_size(key));
    if (ulDataLen == 0 || ulDataLen + 11 > mod_len) return SAR_INDATALENERR;
    if (pbSignature == nullptr) {
      *pulSignLen = mod_len;
      return SAR_OK;
    }
    if (*pulSignLen < mod_len) {
      *pulSignLen = mod_len;
      return SAR_BUFFER_TOO_SMALL;
    }
    oesqx::ossl::PkeyCtxPtr ctx(EVP_PKEY_CTX_new(key, nullptr));
    size_t len = *pulSignLen;
    // No digest set: the input is padded and signed as it is.
    if (!ctx || EVP_PKEY_sign_init(ctx.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1 ||
        EVP_PKEY_sign(ctx.get(), pbSignature, &len, pbData, ulDataLen) != 1)
      return SAR_RSAENCERR;
    *pulSignLen = static_cast<ULONG>(len);
    return SAR_OK;
  });
}

}  // extern "C"
