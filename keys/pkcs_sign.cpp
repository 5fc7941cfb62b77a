// PKCS#11 signing (RSA PKCS#1 v1.5 over a SHA-1 DigestInfo) and RSA
// decryption with the token's private key matching the chosen certificate.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/debuglog.h"
#include "keys/key_internal.h"

using namespace oesqx;

namespace {

// Bounds both the signature buffer and the ciphertext length. A 4096-bit RSA modulus is exactly
// 512 bytes.
constexpr size_t kRsaMax = 512;
// A private key with a longer CKA_ID is passed over, not compared.
constexpr size_t kMaxId = 1024;

// Runs `body`, then releases the slot when asked.
template <typename Body>
int WithRelease(PKCS11FUNC* f, bool release, Body body) {
  // The release runs whatever body returns, and body's code is passed through unchanged.
  const int rc = body();
  if (release) PKCSFree(f);
  return rc;
}

}  // namespace

namespace oesqx::keys {

// Opens the slot and chooses the certificate when the session is not set up or no certificate ID
// is held. It then logs in with no PIN given, so the cached PIN or the dialog is used.
int PreparePkcsKey(PKCS11FUNC* f) {
  if (!f->blInit || f->pCertID == nullptr) {
    const int rc = PKCSInitCert(f, false);
    if (rc != 0) return rc;
  }
  return PKCSLogin(f, nullptr);
}

// Finds the token's RSA private key whose CKA_ID equals the chosen certificate's ID.
// init_fail_code lets each caller report its own code when the search cannot start, and -202 means
// no key matched.
int FindPkcsPrivateKey(PKCS11FUNC* f, CK_OBJECT_HANDLE* key, int init_fail_code) {
  CK_OBJECT_CLASS cls = CKO_PRIVATE_KEY;
  CK_KEY_TYPE type = CKK_RSA;
  CK_BBOOL token = CK_TRUE;
  CK_ATTRIBUTE search[] = {{CKA_CLASS, &cls, sizeof(cls)},
                           {CKA_KEY_TYPE, &type, sizeof(type)},
                           {CKA_TOKEN, &token, sizeof(token)}};
  if (f->C_FindObjectsInit(f->hSession, search, 3) != CKR_OK) return init_fail_code;
  int rc = -202;
  for (;;) {
    CK_OBJECT_HANDLE obj = 0;
    CK_ULONG found = 0;
    if (f->C_FindObjects(f->hSession, &obj, 1, &found) != CKR_OK || found != 1) break;
    std::vector<uint8_t> id;
    // The lengths are compared first, so memcmp never reads past either ID.
    if (ReadAttribute(f, obj, CKA_ID, kMaxId, &id) && id.size() == f->nCertIDLen &&
        std::memcmp(id.data(), f->pCertID, id.size()) == 0) {
      *key = obj;
      rc = 0;
      break;
    }
  }
  // Once the search has started it is always finalised, whether or not a key matched.
  f->C_FindObjectsFinal(f->hSession);
  return rc;
}

}  // namespace oesqx::keys

extern "C" int PKCSCertSignData(PKCS11FUNC* f, bool release, const unsigned char* data, int len,
                                unsigned char** sig, unsigned short* sig_len, int* type) {
  dbg::Str("P11Sign Start");
  if (f == nullptr || f->hDll == nullptr) return -206;
  // data may be null only with len 0. Checked before the lambda runs, so a bad argument never
  // opens or releases the slot.
  if (sig == nullptr || sig_len == nullptr || len < 0 || (data == nullptr && len != 0)) return -121;
  const int rc = WithRelease(f, release, [&]() -> int {
    int step = keys::PreparePkcsKey(f);
    if (step != 0) return step;
    CK_OBJECT_HANDLE key = 0;
    step = keys::FindPkcsPrivateKey(f, &key, -202);
    if (step != 0) return step;
    CK_MECHANISM mech = {CKM_RSA_PKCS, nullptr, 0};
    if (f->C_SignInit == nullptr || f->C_Sign == nullptr ||
        f->C_SignInit(f->hSession, &mech, key) != CKR_OK)
      return -203;
    // Set as soon as signing is initialised, even if C_Sign then fails.
    if (type != nullptr) *type = 1;
    // 35 bytes hold a SHA-1 DigestInfo: a 15-byte algorithm prefix plus the 20-byte hash.
    // CKM_RSA_PKCS adds only the padding around it.
    uint8_t info[35];
    keys::Sha1DigestInfo(data, static_cast<size_t>(len), info);
    auto* buf = static_cast<unsigned char*>(std::malloc(kRsaMax));
    if (buf == nullptr) return -111;
    CK_ULONG size = kRsaMax;
    // A zero size, or one larger than the buffer, is refused, so the stored length always fits the
    // buffer.
    if (f->C_Sign(f->hSession, info, sizeof(info), buf, &size) != CKR_OK || size == 0 ||
        size > kRsaMax) {
      std::free(buf);
      *sig = nullptr;
      return -209;
    }
    *sig = buf;
    *sig_len = static_cast<unsigned short>(size);
    dbg::LabelInt("P11Sign RetData, len=", static_cast<long long>(size));
    dbg::Str("P11Sign OK");
    return 0;
  });
  dbg::Str("P11Sign Ret");
  return rc;
}

extern "C" int PKCSCertDecData(PKCS11FUNC* f, bool release, const unsigned char* cipher,
                               int cipher_len, unsigned char* out, uint32_t* out_len) {
  dbg::Str("P11Sign Start");
  // A ciphertext shorter than 16 or longer than 512 bytes is refused before the token is touched.
  if (cipher_len < 16 || cipher_len > static_cast<int>(kRsaMax) || f == nullptr ||
      out_len == nullptr || cipher == nullptr)
    return -239;
  if (f->hDll == nullptr) return -206;
  const int rc = WithRelease(f, release, [&]() -> int {
    int step = keys::PreparePkcsKey(f);
    if (step != 0) return step;
    CK_OBJECT_HANDLE key = 0;
    step = keys::FindPkcsPrivateKey(f, &key, -203);
    if (step != 0) return step;
    CK_MECHANISM mech = {CKM_RSA_PKCS, nullptr, 0};
    if (f->C_DecryptInit == nullptr || f->C_Decrypt == nullptr ||
        f->C_DecryptInit(f->hSession, &mech, key) != CKR_OK)
      return -203;
    // Some platforms hand over the RSA output little-endian: try it reversed
    // first, then as given. A failed C_Decrypt ends the operation, so the
    // second attempt starts a new one.
    std::vector<uint8_t> reversed(cipher, cipher + cipher_len);
    std::reverse(reversed.begin(), reversed.end());
    uint8_t plain[kRsaMax];
    CK_ULONG plain_len = sizeof(plain);
    CK_RV rv = f->C_Decrypt(f->hSession, reversed.data(), reversed.size(), plain, &plain_len);
    if (rv != CKR_OK) {
      // Reset because the failed call may have changed it.
      plain_len = sizeof(plain);
      rv = f->C_DecryptInit(f->hSession, &mech, key);
      if (rv == CKR_OK)
        rv = f->C_Decrypt(f->hSession, const_cast<unsigned char*>(cipher),
                          static_cast<CK_ULONG>(cipher_len), plain, &plain_len);
    }
    if (rv != CKR_OK || plain_len > sizeof(plain)) return -203;
    // On entry *out_len is the room in out. On success it becomes the plaintext length. Too little
    // room returns -131 and leaves out untouched.
    if (*out_len < plain_len || out == nullptr) return -131;
    std::memcpy(out, plain, plain_len);
    *out_len = static_cast<uint32_t>(plain_len);
    return 0;
  });
  dbg::Str("P11Sign Ret");
  return rc;
}
