// SM2_Verify_DATA against the general OpenSSL EC path on the same key,
// digest and signature, with the processor's fastest arithmetic and with the
// portable one; any disagreement aborts. Input: a mode byte, e (32
// bytes), then by mode
//   0: the key as 64 raw bytes, the rest the signature;
//   1: a private key d (32 bytes), the key dG, the rest the signature;
//   2: d and a nonce k (32 bytes each), the valid signature of e in the form
//      the mode byte chooses, with the rest XORed over it;
//   3: a key length byte and that many key bytes, the rest the signature.
// Modes 1 and 2 reach keys on the curve and valid signatures, which random
// bytes almost never do.
#include <openssl/bn.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "crypto/ossl_ptr.h"
#include "crypto/sm2_fast.h"
#include "crypto/sm2_verify.h"

namespace {

using oesqx::ossl::BnPtr;
using Bytes = std::vector<uint8_t>;

// d mod n, moved off zero; null when allocation fails.
BnPtr Scalar(const uint8_t* bytes, const BIGNUM* n, BN_CTX* ctx) {
  BnPtr v(BN_bin2bn(bytes, 32, nullptr));
  if (!v || BN_nnmod(v.get(), v.get(), n, ctx) != 1) return nullptr;
  if (BN_is_zero(v.get())) BN_one(v.get());
  return v;
}

Bytes PublicKey(const EC_GROUP* g, const BIGNUM* d, BN_CTX* ctx) {
  oesqx::ossl::PointPtr p(EC_POINT_new(g));
  Bytes out(65);
  if (!p || EC_POINT_mul(g, p.get(), d, nullptr, nullptr, ctx) != 1 ||
      EC_POINT_point2oct(g, p.get(), POINT_CONVERSION_UNCOMPRESSED, out.data(), 65, ctx) != 65)
    return {};
  return out;
}

// r || s of e under d with nonce k, r = (e + x(kG)) mod n and
// s = (k - r d) / (1 + d) mod n; empty when there is none.
Bytes Sign(const EC_GROUP* g, const BIGNUM* d, const BIGNUM* k, const uint8_t* e, BN_CTX* ctx) {
  const BIGNUM* n = EC_GROUP_get0_order(g);
  oesqx::ossl::PointPtr kg(EC_POINT_new(g));
  BnPtr x(BN_new()), r(BN_new()), s(BN_new()), t(BN_new()), ev(BN_bin2bn(e, 32, nullptr));
  if (!kg || !x || !r || !s || !t || !ev ||
      EC_POINT_mul(g, kg.get(), k, nullptr, nullptr, ctx) != 1 ||
      EC_POINT_get_affine_coordinates(g, kg.get(), x.get(), nullptr, ctx) != 1 ||
      BN_mod_add(r.get(), ev.get(), x.get(), n, ctx) != 1 ||
      BN_mod_mul(t.get(), r.get(), d, n, ctx) != 1 ||
      BN_mod_sub(s.get(), k, t.get(), n, ctx) != 1 || BN_copy(t.get(), d) == nullptr ||
      BN_add_word(t.get(), 1) != 1 || BN_mod_inverse(t.get(), t.get(), n, ctx) == nullptr ||
      BN_mod_mul(s.get(), s.get(), t.get(), n, ctx) != 1 || BN_is_zero(s.get()))
    return {};
  Bytes out(64);
  BN_bn2binpad(r.get(), out.data(), 32);
  BN_bn2binpad(s.get(), out.data() + 32, 32);
  return out;
}

// The raw signature as the 128-byte blob or as DER, by the mode byte.
Bytes InForm(const Bytes& raw, uint8_t mode) {
  switch ((mode >> 2) & 3) {
    case 1: {
      Bytes blob(128, 0);
      std::memcpy(blob.data() + 32, raw.data(), 32);
      std::memcpy(blob.data() + 96, raw.data() + 32, 32);
      return blob;
    }
    case 2: {
      Bytes der = {0x30, 0x44, 0x02, 0x20};
      der.insert(der.end(), raw.begin(), raw.begin() + 32);
      der.push_back(0x02);
      der.push_back(0x20);
      der.insert(der.end(), raw.begin() + 32, raw.end());
      return der;
    }
    default:
      return raw;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 33 || size > 600) return 0;
  const EC_GROUP* g = oesqx::sm2::CheckedCurve();
  oesqx::ossl::BnCtxPtr ctx(BN_CTX_new());
  if (g == nullptr || !ctx) return 0;
  const uint8_t mode = data[0];
  const uint8_t* e = data + 1;
  const uint8_t* p = data + 33;
  size_t left = size - 33;
  Bytes key, sig;
  switch (mode & 3) {
    case 0:
      if (left < 64) return 0;
      key.assign(p, p + 64);
      sig.assign(p + 64, p + left);
      break;
    case 1: {
      if (left < 32) return 0;
      BnPtr d = Scalar(p, EC_GROUP_get0_order(g), ctx.get());
      if (!d) return 0;
      key = PublicKey(g, d.get(), ctx.get());
      sig.assign(p + 32, p + left);
      break;
    }
    case 2: {
      if (left < 64) return 0;
      BnPtr d = Scalar(p, EC_GROUP_get0_order(g), ctx.get());
      BnPtr k = Scalar(p + 32, EC_GROUP_get0_order(g), ctx.get());
      if (!d || !k) return 0;
      key = PublicKey(g, d.get(), ctx.get());
      Bytes raw = Sign(g, d.get(), k.get(), e, ctx.get());
      if (raw.empty()) return 0;
      for (size_t i = 64; i < left && i - 64 < raw.size(); ++i) raw[i - 64] ^= p[i];
      sig = InForm(raw, mode);
      break;
    }
    default: {
      if (left < 1 || left - 1 < p[0]) return 0;
      key.assign(p + 1, p + 1 + p[0]);
      sig.assign(p + 1 + p[0], p + left);
      break;
    }
  }
  if (key.empty()) return 0;
  // Empty vectors may have no storage: pass a valid pointer either way.
  static const uint8_t kNothing[1] = {0};
  const uint8_t* sp = sig.empty() ? kNothing : sig.data();
  const int theirs = oesqx::sm2::VerifyDataGeneric(e, sp, static_cast<int>(sig.size()), key.data(),
                                                   static_cast<int>(key.size()));
  const int ours = SM2_Verify_DATA(e, sp, static_cast<int>(sig.size()), key.data(),
                                   static_cast<int>(key.size()));
  if (ours != theirs) __builtin_trap();
  // The portable arithmetic too, where the fastest one is another.
  if (oesqx::sm2::FastestArithmetic() != oesqx::sm2::Arithmetic::kPortable &&
      oesqx::sm2::VerifyRawKey(e, sp, static_cast<int>(sig.size()), key.data(),
                               static_cast<int>(key.size()),
                               oesqx::sm2::Arithmetic::kPortable) != theirs)
    __builtin_trap();
  return 0;
}
