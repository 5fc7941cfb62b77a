// OpenSSL's own SM2 signing and verification (EVP, SM3 with the identifier
// "1234567812345678"): the peer of the SM2, key and stamp cases.
#ifndef OESQX_BENCH_SM2_PEER_H
#define OESQX_BENCH_SM2_PEER_H

#include <openssl/ec.h>
#include <openssl/evp.h>

#include <cstddef>
#include <vector>

#include "crypto/ossl_ptr.h"

namespace oesqx::bench {

inline constexpr char kSm2Id[] = "1234567812345678";

// A digest context for signing or verifying with a key, the identifier set.
// The context borrows the key context, so both live together (the digest
// context is declared last, so it goes first).
struct Sm2Context {
  ossl::PkeyCtxPtr pctx;
  ossl::MdCtxPtr md;

  Sm2Context(EVP_PKEY* key, bool sign)
      : pctx(EVP_PKEY_CTX_new(key, nullptr)), md(EVP_MD_CTX_new()) {
    if (!md || !pctx || EVP_PKEY_CTX_set1_id(pctx.get(), kSm2Id, 16) != 1) {
      md.reset();
      return;
    }
    EVP_MD_CTX_set_pkey_ctx(md.get(), pctx.get());
    const int r = sign ? EVP_DigestSignInit(md.get(), nullptr, EVP_sm3(), nullptr, key)
                       : EVP_DigestVerifyInit(md.get(), nullptr, EVP_sm3(), nullptr, key);
    if (r != 1) md.reset();
  }
};

// The DER SM2 signature of `msg`; empty on failure.
inline std::vector<unsigned char> OpenSslSm2Sign(EVP_PKEY* key, const unsigned char* msg,
                                                 size_t msg_len) {
  Sm2Context c(key, true);
  size_t len = 80;
  std::vector<unsigned char> sig(len);
  if (!c.md || EVP_DigestSign(c.md.get(), sig.data(), &len, msg, msg_len) != 1) return {};
  sig.resize(len);
  return sig;
}

// 1 when the DER signature verifies over `msg`.
inline int OpenSslSm2Verify(EVP_PKEY* key, const unsigned char* sig, size_t sig_len,
                            const unsigned char* msg, size_t msg_len) {
  Sm2Context c(key, false);
  return c.md ? EVP_DigestVerify(c.md.get(), sig, sig_len, msg, msg_len) : -1;
}

// r || s (32 bytes each) of a DER signature; zeros when it does not parse.
inline std::vector<unsigned char> DerToRaw64(const std::vector<unsigned char>& der) {
  const unsigned char* p = der.data();
  ossl::Ptr<ECDSA_SIG> s(d2i_ECDSA_SIG(nullptr, &p, static_cast<long>(der.size())));
  std::vector<unsigned char> raw(64, 0);
  if (s) {
    BN_bn2binpad(ECDSA_SIG_get0_r(s.get()), raw.data(), 32);
    BN_bn2binpad(ECDSA_SIG_get0_s(s.get()), raw.data() + 32, 32);
  }
  return raw;
}

}  // namespace oesqx::bench

#endif
