// SM2 verification on OpenSSL's general EC arithmetic: the path of keys on
// other curves, and the reference the sm2p256v1 path is tested against.
#include <openssl/bn.h>

#include "crypto/ossl_ptr.h"
#include "crypto/sm2_verify.h"

namespace oesqx::sm2 {

using ossl::BnCtxPtr;
using ossl::PointPtr;

int VerifyDigestGeneric(const EC_GROUP* group, const EC_POINT* pub, const uint8_t* dgst,
                        size_t dgst_len, const uint8_t* sig, size_t sig_len) {
  SignatureParts parts;
  if (!ReadSignature(sig, sig_len, &parts)) return 0;
  if (group == nullptr || pub == nullptr) return -1;
  const BIGNUM* order = EC_GROUP_get0_order(group);
  BnCtxPtr ctx(BN_CTX_new());
  if (!ctx || order == nullptr) return -1;
  ossl::BnCtxFrame frame(ctx.get());
  BIGNUM* r = BN_CTX_get(ctx.get());
  BIGNUM* s = BN_CTX_get(ctx.get());
  BIGNUM* t = BN_CTX_get(ctx.get());
  BIGNUM* e = BN_CTX_get(ctx.get());
  BIGNUM* x1 = BN_CTX_get(ctx.get());
  if (x1 == nullptr || BN_bin2bn(parts.r, static_cast<int>(parts.r_len), r) == nullptr ||
      BN_bin2bn(parts.s, static_cast<int>(parts.s_len), s) == nullptr)
    return -1;
  // r and s outside [1, n-1] are no signature; without this check s + n
  // would verify wherever s does.
  if (BN_is_zero(r) || BN_is_zero(s) || BN_cmp(r, order) >= 0 || BN_cmp(s, order) >= 0) return 0;
  if (BN_mod_add(t, r, s, order, ctx.get()) != 1) return -1;
  if (BN_is_zero(t)) return 0;

  PointPtr point(EC_POINT_new(group));
  if (!point || EC_POINT_mul(group, point.get(), s, pub, t, ctx.get()) != 1 ||
      EC_POINT_get_affine_coordinates(group, point.get(), x1, nullptr, ctx.get()) != 1)
    return -1;

  // e from the digest, cut to the order's length as in ECDSA.
  const size_t order_bits = static_cast<size_t>(BN_num_bits(order));
  size_t used = dgst_len;
  if (used * 8 > order_bits) used = (order_bits + 7) / 8;
  if (BN_bin2bn(dgst, static_cast<int>(used), e) == nullptr) return -1;
  if (used * 8 > order_bits && BN_rshift(e, e, static_cast<int>(used * 8 - order_bits)) != 1)
    return -1;

  if (BN_mod_add(e, e, x1, order, ctx.get()) != 1) return -1;
  return BN_cmp(e, r) == 0 ? 1 : 0;
}

int VerifyDataGeneric(const unsigned char* e32, const unsigned char* sig, int sig_len,
                      const unsigned char* pubkey, int pubkey_len) {
  if (e32 == nullptr || sig == nullptr || sig_len < 0 || pubkey == nullptr || pubkey_len < 0)
    return 0;
  const EC_GROUP* group = CheckedCurve();
  if (group == nullptr) return 0;
  const unsigned char* x = pubkey;
  int half = pubkey_len / 2;
  if (pubkey_len == 65 && pubkey[0] == 0x04) {
    x = pubkey + 1;
    half = 32;
  }
  ossl::BnPtr bx(BN_bin2bn(x, half, nullptr));
  ossl::BnPtr by(BN_bin2bn(x + half, half, nullptr));
  ossl::PointPtr point(EC_POINT_new(group));
  if (!bx || !by || !point ||
      EC_POINT_set_affine_coordinates(group, point.get(), bx.get(), by.get(), nullptr) != 1)
    return 0;
  return VerifyDigestGeneric(group, point.get(), e32, 32, sig, static_cast<size_t>(sig_len));
}

}  // namespace oesqx::sm2
