// Signing with the key in use; SKF keys sign SM2 over e = SM3(Z || M) or
// RSA over a SHA-1 DigestInfo.
#include <cstdlib>
#include <cstring>

#include "common/debuglog.h"
#include "crypto/sm2_verify.h"
#include "keys/key_internal.h"

using namespace oesqx;

namespace {

// 512 bytes is the largest RSA signature accepted, a 4096-bit modulus.
constexpr size_t kRsaMax = 512;
// The byte length of one SM2 coordinate. The signature is r followed by s, 64 bytes in all.
constexpr size_t kCoord = 32;

// Resolves the requested type against the key: 0 or the type to use, or
// -202 when it does not fit.
int ResolveType(int* type, bool sm2) {
  // With no type requested there is nothing to check.
  if (type == nullptr) return 0;
  switch (*type) {
    case 0:
    // 0 and 9 follow the key. For example, 9 with an RSA key becomes 1, and 9 with an SM2 key
    // becomes 2.
    case 9: *type = sm2 ? 2 : 1; return 0;
    case 1:
      if (!sm2) return 0;
      dbg::Str("SKFCertSignData E2");
      return -202;
    case 2:
      if (sm2) return 0;
      dbg::Str("SKFCertSignData E1");
      return -202;
    default: dbg::Str("SKFCertSignData E3"); return -202;
  }
}

int SignSm2(const SKFFUNC* f, const unsigned char* data, int len, unsigned char** sig,
            unsigned short* sig_len) {
  dbg::Str("SKFKeyType != 0");
  unsigned char e[32];
  // Z is derived from the public key in the cached certificate. Each failure of the digest maps to
  // its own negative code.
  switch (sm2::DigestWithCert(e, data, len, g_bKeyCert, g_nKeyCertLen, "SM3_WithCert")) {
    case 1: break;
    case 0: return -3;   // unreadable key certificate
    case -1: return -2;  // its public key is too short
    default: return -1;  // the digest could not be formed
  }
  ECCSIGNATUREBLOB blob;
  std::memset(&blob, 0, sizeof(blob));
  const ULONG rv = f->SKF_ECCSignData != nullptr ? f->SKF_ECCSignData(g_hSKFCon, e, 32, &blob)
                                                 : SAR_NOTSUPPORTYETERR;
  if (rv != SAR_OK) {
    dbg::LabelInt("SKF_ECCSignData, Err=", static_cast<long long>(rv));
    return -209;
  }
  *sig = static_cast<unsigned char*>(std::malloc(2 * kCoord));
  if (*sig == nullptr) return -111;
  // The blob's r and s fields may be wider than 32 bytes; the value sits in the last 32 of each.
  std::memcpy(*sig, blob.r + sizeof(blob.r) - kCoord, kCoord);
  std::memcpy(*sig + kCoord, blob.s + sizeof(blob.s) - kCoord, kCoord);
  *sig_len = 2 * kCoord;
  dbg::Str("SM2 Sign OK");
  return 0;
}

int SignRsa(const SKFFUNC* f, const unsigned char* data, int len, unsigned char** sig,
            unsigned short* sig_len) {
  dbg::Str("SKFKeyType == 0");
  uint8_t info[35];
  // A DigestInfo is the 15-byte SHA-1 prefix followed by the 20-byte hash, 35 bytes in all.
  keys::Sha1DigestInfo(data, static_cast<size_t>(len), info);
  unsigned char buf[kRsaMax];
  ULONG size = kRsaMax;
  const ULONG rv = f->SKF_RSASignData != nullptr
                       ? f->SKF_RSASignData(g_hSKFCon, info, sizeof(info), buf, &size)
                       : SAR_NOTSUPPORTYETERR;
  // Checking size against kRsaMax keeps the memcpy below inside buf.
  if (rv != SAR_OK || size == 0 || size > kRsaMax) {
    dbg::LabelInt("SKF_RSASignData, Err=", static_cast<long long>(rv));
    return -209;
  }
  *sig = static_cast<unsigned char*>(std::malloc(size));
  if (*sig == nullptr) return -111;
  std::memcpy(*sig, buf, size);
  *sig_len = static_cast<unsigned short>(size);
  dbg::Str("RSA sign OK");
  return 0;
}

}  // namespace

extern "C" int SKFCertSignData(const unsigned char* data, int len, unsigned char** sig,
                               unsigned short* sig_len, int* type) {
  dbg::Str("SKFCertSignData S");
  // Inside the window of InitCardInforamtion the open key is trusted as it
  // is; after it, the key is checked again first.
  const bool trusted = g_nCardType == OESQX_CARD_SKF && g_hSKFCon != nullptr &&
                       keys::Now() - g_dwPreCardInitTime < keys::kCardWindowSeconds;
  // Outside the window, InitSKFApp reselects or reuses the key before signing.
  int rc = trusted ? 0 : InitSKFApp();
  if (rc != 0) {
    dbg::Str("SKFCertSignData Cert Err");
    return rc;
  }
  rc = SKFLogin(nullptr);
  if (rc != 0) {
    dbg::Str("SKFCertSignData login Err");
    return rc;
  }
  // The arguments are checked only after init and login, so those run even for bad arguments.
  if (sig == nullptr || sig_len == nullptr || len < 0 || (data == nullptr && len != 0)) return -121;
  // g_AlgKeyType is set by OpenChosen from the certificate.
  const bool sm2 = g_AlgKeyType == 1;
  rc = ResolveType(type, sm2);
  if (rc != 0) return rc;
  const SKFFUNC* f = keys::CurrentSkf();
  if (f == nullptr) return -200;
  // On success *sig is a malloc'd buffer that the caller frees.
  rc = sm2 ? SignSm2(f, data, len, sig, sig_len) : SignRsa(f, data, len, sig, sig_len);
  if (rc != 0) return rc;
  dbg::Str("SKFCertSignData Ret PK");
  return 0;
}

extern "C" int CertSignData(const unsigned char* data, int len, unsigned char** sig,
                            unsigned short* sig_len, int* type) {
  dbg::Str("CertSignData S");
  // The call is routed by the kind of key in use; an unknown kind gives -200.
  switch (g_nCardType) {
    case OESQX_CARD_SKF: return SKFCertSignData(data, len, sig, sig_len, type);
    case OESQX_CARD_PKCS:
      return PKCSCertSignData(g_pCurrPKCSFunc, false, data, len, sig, sig_len, type);
    case OESQX_CARD_XTM: return XTMCertSignData(data, len, sig, sig_len, type);
    default: return -200;
  }
}
