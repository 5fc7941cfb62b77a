/*
 * Out-of-line helpers for the field of sm2_field.h: a once-decided check for the MULX path,
 * inversion, and conversion between big-endian bytes and plain (non-Montgomery) limbs. Input with
 * at most 32 significant bytes is loaded straight into limbs and reduced by one conditional
 * subtraction; longer input goes through BIGNUM's modular reduction.
 */
#include "crypto/sm2_field.h"

#include <openssl/bn.h>

#include "crypto/ossl_ptr.h"
#include "crypto/sm2_field_mulx.h"

#if defined(OESQX_SM2_HAVE_MULX)
#include <cpuid.h>
#endif

namespace oesqx::sm2 {
namespace {

// Big-endian bytes of at most 32 to limbs.
void LoadLimbs(uint64_t out[4], const uint8_t* bytes, size_t len) {
  // Needs len at most 32: byte i lands at bit 8(len-1-i), so {0x01, 0x02} gives limb 0 = 0x0102.
  for (int i = 0; i < 4; ++i) out[i] = 0;
  for (size_t i = 0; i < len; ++i) {
    const size_t bit = 8 * (len - 1 - i);
    out[bit / 64] |= static_cast<uint64_t>(bytes[i]) << (bit % 64);
  }
}

}  // namespace

bool MulxAvailable() {
#if defined(OESQX_SM2_HAVE_MULX)
  static const bool available = [] {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    // Leaf 7 must exist before it is queried.
    if (__get_cpuid_max(0, nullptr) < 7) return false;
    __cpuid_count(7, 0, eax, ebx, ecx, edx);
    return (ebx & bit_BMI2) != 0 && (ebx & bit_ADX) != 0;
  }();
  return available;
#else
  return false;
#endif
}

void FeInv(Fe* out, const Fe& a) {
  // p - 2, most significant limb first, by square and multiply.
  const uint64_t e[4] = {kP.v[3], kP.v[2], kP.v[1], kP.v[0] - 2};
  Fe acc = kFeOne;
  for (int limb = 0; limb < 4; ++limb) {
    for (int bit = 63; bit >= 0; --bit) {
      FeSqr(&acc, acc);
      if ((e[limb] >> bit) & 1) FeMul(&acc, acc, a);
    }
  }
  *out = acc;
}

bool FeFromBytesModP(Fe* out, const uint8_t* bytes, size_t len) {
  // Leading zero bytes do not count.
  while (len > 32 && *bytes == 0) {
    ++bytes;
    --len;
  }
  if (len <= 32) {
    uint64_t limbs[4];
    LoadLimbs(limbs, bytes, len);
    FeReduceOnce(out, limbs[0], limbs[1], limbs[2], limbs[3],
                 0);  // below 2^256 < 2p: one subtraction at most
    return true;
  }
  // Longer values are rare (oversized key halves): let BIGNUM reduce them.
  ossl::BnPtr v(BN_bin2bn(bytes, static_cast<int>(len), nullptr));
  ossl::BnPtr p(BN_new());
  ossl::BnCtxPtr ctx(BN_CTX_new());
  uint8_t be[32];
  const uint8_t* pbytes = reinterpret_cast<const uint8_t*>(be);
  // be first holds p for BIGNUM, which reads it before BN_bn2binpad overwrites be with the reduced
  // value.
  FeToBytes(be, kP);
  if (!v || !p || !ctx || BN_bin2bn(pbytes, 32, p.get()) == nullptr ||
      BN_nnmod(v.get(), v.get(), p.get(), ctx.get()) != 1 || BN_bn2binpad(v.get(), be, 32) != 32)
    return false;
  uint64_t limbs[4];
  LoadLimbs(limbs, be, 32);
  for (int i = 0; i < 4; ++i) out->v[i] = limbs[i];
  return true;
}

void FeToBytes(uint8_t out[32], const Fe& a) {
  for (int i = 0; i < 32; ++i)
    out[i] = static_cast<uint8_t>(a.v[(31 - i) / 8] >> (8 * ((31 - i) % 8)));
}

}  // namespace oesqx::sm2
