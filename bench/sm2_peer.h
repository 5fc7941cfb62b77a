// OpenSSL's own SM2 verification (EVP, SM3 with the identifier
// "1234567812345678"): the peer of the SM2 and stamp verification cases.
#ifndef OESQX_BENCH_SM2_PEER_H
#define OESQX_BENCH_SM2_PEER_H

#include <openssl/evp.h>

#include <cstddef>

#include "crypto/ossl_ptr.h"

namespace oesqx::bench {

// 1 when the DER signature verifies over `msg`.
inline int OpenSslSm2Verify(EVP_PKEY* key, const unsigned char* sig, size_t sig_len,
                            const unsigned char* msg, size_t msg_len) {
  static const unsigned char kId[] = "1234567812345678";
  ossl::MdCtxPtr md(EVP_MD_CTX_new());
  EVP_PKEY_CTX* pctx = EVP_PKEY_CTX_new(key, nullptr);
  EVP_PKEY_CTX_set1_id(pctx, kId, 16);
  EVP_MD_CTX_set_pkey_ctx(md.get(), pctx);
  EVP_DigestVerifyInit(md.get(), nullptr, EVP_sm3(), nullptr, key);
  const int r = EVP_DigestVerify(md.get(), sig, sig_len, msg, msg_len);
  EVP_PKEY_CTX_free(pctx);
  return r;
}

}  // namespace oesqx::bench

#endif
