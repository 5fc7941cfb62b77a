// The user behind the key: names from its certificate, and whether a given
// certificate is the key's.
#include <cstring>

#include "common/debuglog.h"
#include "crypto/cert_info.h"
#include "keys/key_internal.h"

using namespace oesqx;

namespace oesqx::keys {

// Hands out pointers into process-wide storage (g_bKeyCert for SKF and XTM, the slot's pCert for
// PKCS#11) rather than a copy. Returns 0, the failing initialiser's code, -111, or -200 when no
// key type is set.
int KeyCertificate(const uint8_t** cert, size_t* len) {
  int rc = 0;
  switch (g_nCardType) {
    case OESQX_CARD_XTM:
    case OESQX_CARD_SKF:
      dbg::Str("CertGetUser SKF Key");
      rc = g_nCardType == OESQX_CARD_XTM ? InitXTMApp() : InitSKFApp();
      if (rc != 0) {
        dbg::Str("CertGetUser SKF E");
        return rc;
      }
      *cert = g_bKeyCert;
      *len = g_nKeyCertLen > 0 ? static_cast<size_t>(g_nKeyCertLen) : 0;
      return 0;
    case OESQX_CARD_PKCS: {
      dbg::Str("CertGetUser PKCS Key");
      if (g_pCurrPKCSFunc == nullptr) {
        rc = InitPKCSCert();
        // An initialisation that returns 0 but leaves no current slot still fails, as -111.
        if (rc != 0 || g_pCurrPKCSFunc == nullptr) {
          dbg::Str("CertGetUser SKF E");
          return rc != 0 ? rc : -111;
        }
      }
      PKCS11FUNC* f = g_pCurrPKCSFunc;
      if (f->pCert == nullptr) {
        rc = PKCSInitCert(f, false);
        if (rc != 0) {
          dbg::Str("CertGetUser SKF E");
          return rc;
        }
        // The certificate is loaded only while the slot has none, and is also copied into
        // g_bKeyCert.
        CachePkcsCert(f);
      }
      *cert = f->pCert;
      *len = f->nCertLen;
      return 0;
    }
    default: dbg::Str("CertGetUser NoCard"); return -200;
  }
}

}  // namespace oesqx::keys

extern "C" int CertGetUser(void* /*reserved*/, char* name, char* serial, char* issuer, char* dn) {
  dbg::Str("CertGetUser");
  if (g_nCardType == OESQX_CARD_NONE) InitCardInforamtion();
  const uint8_t* cert = nullptr;
  size_t len = 0;
  const int rc = keys::KeyCertificate(&cert, &len);
  if (rc != 0) return rc;
  // CertReadInfoFromData takes an unsigned short length, so only 1 to 65535 bytes are passed on.
  if (len == 0 || len > 0xFFFF) return -1;
  return CertReadInfoFromData(cert, static_cast<unsigned short>(len), nullptr, name, issuer, serial,
                              dn, nullptr, nullptr, nullptr, nullptr);
}

extern "C" int CertVerifyPublicKey(const unsigned char* cert, int len) {
  dbg::Str("CertVerifyPublicKey");
  if (g_nCardType == OESQX_CARD_NONE) InitCardInforamtion();
  const uint8_t* key_cert = nullptr;
  size_t key_len = 0;
  const int rc = keys::KeyCertificate(&key_cert, &key_len);
  if (rc != 0) return rc;
  // Only the first key_len bytes are compared, so a longer `cert` that begins with the key's
  // certificate still matches; a shorter one fails.
  if (cert == nullptr || len < 0 || key_len == 0 || static_cast<size_t>(len) < key_len ||
      std::memcmp(cert, key_cert, key_len) != 0)
    return -13;
  return 0;
}
