// Field, scalar and point arithmetic of the dedicated sm2p256v1 path against
// OpenSSL's BIGNUM and EC results, on random values and on the values where
// carries and reductions happen (0, 1, p - 1, values near 2^256). The
// MULX/ADX field operations and double multiplication are checked the same
// way when the processor has them.
#include <gtest/gtest.h>
#include <openssl/bn.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "crypto/ossl_ptr.h"
#include "crypto/sm2_field_mulx.h"
#include "crypto/sm2_point.h"
#include "crypto/sm2_verify.h"
#include "test_support.h"

namespace oesqx::test {
namespace {

using ossl::BnPtr;
using sm2::Fe;

// Hex text to a BIGNUM that the returned pointer owns.
BnPtr FromHex(const char* hex) {
  BIGNUM* v = nullptr;
  BN_hex2bn(&v, hex);
  return BnPtr(v);
}

// Big-endian bytes to a BIGNUM; any length is accepted.
BnPtr FromBytes(const Bytes& b) {
  return BnPtr(BN_bin2bn(b.data(), static_cast<int>(b.size()), nullptr));
}

// Hex text for failure messages. An empty string is returned if the conversion yields null.
std::string HexOf(const BIGNUM* v) {
  char* text = BN_bn2hex(v);
  std::string out = text != nullptr ? text : "";
  OPENSSL_free(text);
  return out;
}

// Big-endian, left-padded to exactly 32 bytes, so hex strings compare equal for equal values.
Bytes ToBytes32(const BIGNUM* v) {
  Bytes out(32);
  BN_bn2binpad(v, out.data(), 32);
  return out;
}

Bytes ToBytes32(const Fe& plain) {
  Bytes out(32);
  sm2::FeToBytes(out.data(), plain);
  return out;
}

// Plain value (below p) into Montgomery form and back.
Fe Mont(const BIGNUM* v) {
  // FeFromBytesModP reduces the value first, then FeToMont converts it to Montgomery form.
  const Bytes b = ToBytes32(v);
  Fe plain, out;
  sm2::FeFromBytesModP(&plain, b.data(), 32);
  sm2::FeToMont(&out, plain);
  return out;
}

// The inverse of Mont: leaves Montgomery form and returns 32 big-endian bytes.
Bytes Plain(const Fe& mont) {
  Fe plain;
  sm2::FeFromMont(&plain, mont);
  return ToBytes32(plain);
}

// Holds the curve group, p read from the curve, the order n, and a generator with a fixed seed, so
// every run draws the same values.
struct Env {
  const EC_GROUP* group = sm2::CheckedCurve();
  ossl::BnCtxPtr ctx{BN_CTX_new()};
  BnPtr p{BN_new()}, n{BN_dup(EC_GROUP_get0_order(group))};
  std::mt19937_64 rng{0xA417};
  Env() { EC_GROUP_get_curve(group, p.get(), nullptr, nullptr, ctx.get()); }

  // 32 random bytes reduced mod `mod`, so the result lies in 0..mod-1.
  BnPtr Random(const BIGNUM* mod) {
    Bytes raw(32);
    for (auto& b : raw) b = static_cast<uint8_t>(rng());
    BnPtr v = FromBytes(raw);
    BN_mod(v.get(), v.get(), mod, ctx.get());
    return v;
  }

  // Edge values below `mod`, then random ones.
  std::vector<BnPtr> Values(const BIGNUM* mod, int random) {
    std::vector<BnPtr> out;
    // 0, 1, 2, 2^64 - 1 and 2^64 cross the first 64-bit limb boundary, and 2^255 sets the top bit.
    // The last value is the low 128 bits of p as written in the next test.
    for (const char* hex : {"0", "1", "2", "FFFFFFFFFFFFFFFF", "10000000000000000",
                            "8000000000000000000000000000000000000000000000000000000000000000",
                            "FFFFFFFF00000000FFFFFFFFFFFFFFFF"}) {
      out.push_back(FromHex(hex));
    }
    // mod - 1, mod - 2 and mod - 3, where a sum or product must wrap.
    for (int k = 1; k <= 3; ++k) {
      out.emplace_back(BN_dup(mod));
      BN_sub_word(out.back().get(), static_cast<BN_ULONG>(k));
    }
    for (int i = 0; i < random; ++i) out.push_back(Random(mod));
    return out;
  }
};

TEST(Sm2Field, OperationsMatchBignum) {
  Env env;
  const std::vector<BnPtr> values = env.Values(env.p.get(), 60);
  using FeOp = std::function<void(Fe*, const Fe&, const Fe&)>;
  using BnOp = std::function<void(BIGNUM*, const BIGNUM*, const BIGNUM*)>;
  BN_CTX* ctx = env.ctx.get();
  const BIGNUM* p = env.p.get();
  // The MULX/ADX versions where this processor has them.
  const bool mulx = sm2::MulxAvailable();
  auto if_mulx = [&](FeOp op) { return mulx ? op : FeOp(); };
#if defined(OESQX_SM2_HAVE_MULX)
  const FeOp mulx_add = if_mulx(sm2::mulx::FeAdd), mulx_sub = if_mulx(sm2::mulx::FeSub),
             mulx_mul = if_mulx(sm2::mulx::FeMul),
             mulx_sqr = if_mulx([](Fe* r, const Fe& a, const Fe&) { sm2::mulx::FeSqr(r, a); });
#else
  const FeOp mulx_add, mulx_sub, mulx_mul, mulx_sqr;
  (void)if_mulx;
#endif
  // Each operation has a portable version, an optional MULX version, and a BIGNUM reference
  // result.
  const struct {
    const char* name;
    FeOp ours;
    FeOp ours_mulx;
    BnOp theirs;
  } ops[] = {
      {"add", sm2::FeAdd, mulx_add,
       [&](BIGNUM* r, const BIGNUM* a, const BIGNUM* b) { BN_mod_add(r, a, b, p, ctx); }},
      {"sub", sm2::FeSub, mulx_sub,
       [&](BIGNUM* r, const BIGNUM* a, const BIGNUM* b) { BN_mod_sub(r, a, b, p, ctx); }},
      {"mul", sm2::FeMul, mulx_mul,
       [&](BIGNUM* r, const BIGNUM* a, const BIGNUM* b) { BN_mod_mul(r, a, b, p, ctx); }},
      {"sqr", [](Fe* r, const Fe& a, const Fe&) { sm2::FeSqr(r, a); }, mulx_sqr,
       [&](BIGNUM* r, const BIGNUM* a, const BIGNUM*) { BN_mod_sqr(r, a, p, ctx); }},
      {"neg", [](Fe* r, const Fe& a, const Fe&) { sm2::FeNeg(r, a); }, nullptr,
       [&](BIGNUM* r, const BIGNUM* a, const BIGNUM*) {
         BnPtr zero(BN_new());
         BN_zero(zero.get());
         BN_mod_sub(r, zero.get(), a, p, ctx);
       }},
      {"half", [](Fe* r, const Fe& a, const Fe&) { sm2::FeHalf(r, a); }, nullptr,
       [&](BIGNUM* r, const BIGNUM* a, const BIGNUM*) {
         BN_copy(r, a);
         if (BN_is_odd(r)) BN_add(r, r, p);
         BN_rshift1(r, r);
       }},
      {"inv", [](Fe* r, const Fe& a, const Fe&) { sm2::FeInv(r, a); }, nullptr,
       [&](BIGNUM* r, const BIGNUM* a, const BIGNUM*) {
         if (BN_is_zero(a))
           BN_zero(r);
         else
           BN_mod_inverse(r, a, p, ctx);
       }},
  };
  BnPtr want(BN_new());
  for (const auto& op : ops) {
    for (const BnPtr& a : values) {
      // Every pair is tried; unary operations ignore b and simply repeat.
      for (const BnPtr& b : values) {
        // Add, sub, mul, sqr and half act the same on Montgomery and plain
        // values.
        op.theirs(want.get(), a.get(), b.get());
        for (const FeOp* ours : {&op.ours, &op.ours_mulx}) {
          if (!*ours) continue;
          Fe got;
          (*ours)(&got, Mont(a.get()), Mont(b.get()));
          ASSERT_EQ(Hex(Plain(got)), Hex(ToBytes32(want.get())))
              << op.name << (ours == &op.ours ? "" : " (mulx)") << " a " << HexOf(a.get()) << " b "
              << HexOf(b.get());
        }
      }
    }
  }
}

// Big-endian bytes of any length reduce mod p; scalars refuse what does not
// fit in 256 bits and reduce mod n.
TEST(Sm2Field, BytesReduceModPAndScalarsModN) {
  Env env;
  const struct {
    const char* hex;
  } inputs[] = {
      {""},
      {"00"},
      {"01"},
      {"FFFFFFFEFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF00000000FFFFFFFFFFFFFFFF"},  // p
      {"FFFFFFFEFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF00000000FFFFFFFFFFFFFFFE"},  // p - 1
      {"FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"},  // 2^256 - 1
      {"0001FFFFFFFEFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF00000000FFFFFFFFFFFFFFFF"},
      {"000000000000000000000000000000000000000000000000000000000000000000000005"},
      {"0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF"}};
  for (const auto& in : inputs) {
    // The empty input unpacks to zero bytes, which both sides read as 0.
    const Bytes bytes = Unhex(in.hex);
    BnPtr v = FromBytes(bytes), want(BN_new());
    BN_nnmod(want.get(), v.get(), env.p.get(), env.ctx.get());
    Fe got;
    ASSERT_TRUE(sm2::FeFromBytesModP(&got, bytes.data(), bytes.size()));
    EXPECT_EQ(Hex(ToBytes32(got)), Hex(ToBytes32(want.get()))) << in.hex;
    sm2::Scalar s;
    // Fit is judged by bit length, not byte length. The 36-byte input ending in 05 has leading
    // zero bytes and still fits.
    const bool fits = BN_num_bits(v.get()) <= 256;
    EXPECT_EQ(sm2::ScalarFromBytes(&s, bytes.data(), bytes.size()), fits) << in.hex;
    if (!fits) continue;
    // ScalarFromBytes accepts values up to 2^256 - 1, so the reduction mod n is a separate step.
    sm2::ScalarReduceModN(&s, s);
    BN_nnmod(want.get(), v.get(), env.n.get(), env.ctx.get());
    // The scalar's limbs are placed in an Fe only to reuse ToBytes32.
    EXPECT_EQ(Hex(ToBytes32(Fe{{s.v[0], s.v[1], s.v[2], s.v[3]}})), Hex(ToBytes32(want.get())))
        << in.hex;
  }
}

// The value must already fit in 32 bytes.
sm2::Scalar ScalarOf(const BIGNUM* v) {
  const Bytes b = ToBytes32(v);
  sm2::Scalar s;
  sm2::ScalarFromBytes(&s, b.data(), 32);
  return s;
}

Bytes BytesOf(const sm2::Scalar& s) { return ToBytes32(Fe{{s.v[0], s.v[1], s.v[2], s.v[3]}}); }

TEST(Sm2Scalar, AddSubAndTheStepAboveN) {
  Env env;
  const std::vector<BnPtr> values = env.Values(env.n.get(), 30);
  BnPtr want(BN_new()), pn(BN_new());
  BN_sub(pn.get(), env.p.get(), env.n.get());  // c + n < p exactly when c < p - n
  for (const BnPtr& a : values) {
    for (const BnPtr& b : values) {
      sm2::Scalar got;
      // a and b both range over edge and random values below n, including n - 1 + n - 1.
      sm2::ScalarAddModN(&got, ScalarOf(a.get()), ScalarOf(b.get()));
      BN_mod_add(want.get(), a.get(), b.get(), env.n.get(), env.ctx.get());
      EXPECT_EQ(Hex(BytesOf(got)), Hex(ToBytes32(want.get())));
      sm2::ScalarSubModN(&got, ScalarOf(a.get()), ScalarOf(b.get()));
      BN_mod_sub(want.get(), a.get(), b.get(), env.n.get(), env.ctx.get());
      EXPECT_EQ(Hex(BytesOf(got)), Hex(ToBytes32(want.get())));
    }
    sm2::Scalar up;
    // ScalarPlusNBelowP must report true exactly when a < p - n.
    EXPECT_EQ(sm2::ScalarPlusNBelowP(&up, ScalarOf(a.get())), BN_cmp(a.get(), pn.get()) < 0);
  }
  // The boundary itself: p - n - 1 is true, while p - n and p - n + 1 are false.
  for (int delta : {-1, 0, 1}) {
    BnPtr c(BN_dup(pn.get()));
    if (delta < 0) BN_sub_word(c.get(), 1);
    if (delta > 0) BN_add_word(c.get(), 1);
    sm2::Scalar up;
    EXPECT_EQ(sm2::ScalarPlusNBelowP(&up, ScalarOf(c.get())), delta < 0) << delta;
  }
}

// Points of the curve from OpenSSL as affine Montgomery points, and our
// Jacobian results back as affine coordinates.
struct Points : Env {
  // The point's affine coordinates from OpenSSL, converted into Montgomery form.
  sm2::AffinePoint Affine(const EC_POINT* pt) {
    BnPtr x(BN_new()), y(BN_new());
    EC_POINT_get_affine_coordinates(group, pt, x.get(), y.get(), ctx.get());
    return sm2::AffinePoint{Mont(x.get()), Mont(y.get())};
  }
  // Computes k·G + m·P, since EC_POINT_mul takes the generator scalar and an optional point with
  // its scalar.
  ossl::PointPtr Mul(const BIGNUM* k, const EC_POINT* p = nullptr, const BIGNUM* m = nullptr) {
    ossl::PointPtr out(EC_POINT_new(group));
    EC_POINT_mul(group, out.get(), k, p, m, ctx.get());
    return out;
  }
  // The same point with a random Z.
  sm2::JacobianPoint Jacobian(const sm2::AffinePoint& a) {
    BnPtr zb = Random(p.get());
    BN_add_word(zb.get(), 1);
    const Fe z = Mont(zb.get());
    // X = x·Z² and Y = y·Z³, so the Jacobian point maps back to the same affine point.
    Fe z2, z3;
    sm2::FeSqr(&z2, z);
    sm2::FeMul(&z3, z2, z);
    sm2::JacobianPoint out{{}, {}, z};
    sm2::FeMul(&out.x, a.x, z2);
    sm2::FeMul(&out.y, a.y, z3);
    return out;
  }
  // Either "infinity" or the plain coordinates, so both sides compare as equal strings.
  std::string Text(const sm2::JacobianPoint& j) {
    sm2::AffinePoint a;
    if (!sm2::PointToAffine(&a, j)) return "infinity";
    return Hex(Plain(a.x)) + "," + Hex(Plain(a.y));
  }
  std::string Text(const EC_POINT* pt) {
    if (EC_POINT_is_at_infinity(group, pt)) return "infinity";
    const sm2::AffinePoint a = Affine(pt);
    return Hex(Plain(a.x)) + "," + Hex(Plain(a.y));
  }
};

TEST(Sm2Point, SumsAndDoublesMatchOpenSsl) {
  Points env;
  // Z = 0 marks the point at infinity.
  const sm2::JacobianPoint infinity{sm2::kFeOne, sm2::kFeOne, Fe{{0, 0, 0, 0}}};
  for (int i = 0; i < 40; ++i) {
    BnPtr a = env.Random(env.n.get()), b = env.Random(env.n.get());
    // a lies in 1..n, so pa is never infinity; b may be 0, which makes pb infinity.
    BN_add_word(a.get(), 1);
    ossl::PointPtr pa = env.Mul(a.get()), pb = env.Mul(b.get());
    ossl::PointPtr neg(EC_POINT_dup(pa.get(), env.group));
    EC_POINT_invert(env.group, neg.get(), env.ctx.get());
    // b = 0 gives infinity on the right; a + a and a + (-a) the special sums.
    for (const EC_POINT* q :
         {static_cast<const EC_POINT*>(pb.get()), static_cast<const EC_POINT*>(pa.get()),
          static_cast<const EC_POINT*>(neg.get())}) {
      ossl::PointPtr want(EC_POINT_new(env.group));
      EC_POINT_add(env.group, want.get(), pa.get(), q, env.ctx.get());
      const sm2::AffinePoint aa = env.Affine(pa.get());
      const bool q_inf = EC_POINT_is_at_infinity(env.group, q) == 1;
      // Infinity has no affine form, so it is given directly as the Z = 0 point.
      const sm2::JacobianPoint jq = q_inf ? infinity : env.Jacobian(env.Affine(q));
      sm2::JacobianPoint got;
      // Both argument orders and the mixed form with an affine right side are tested, because each
      // must handle the special sums.
      sm2::PointAdd(&got, env.Jacobian(aa), jq);
      EXPECT_EQ(env.Text(got), env.Text(want.get())) << "add " << i;
      sm2::PointAdd(&got, jq, env.Jacobian(aa));
      EXPECT_EQ(env.Text(got), env.Text(want.get())) << "add swapped " << i;
      sm2::PointAddAffine(&got, jq, aa);
      EXPECT_EQ(env.Text(got), env.Text(want.get())) << "mixed add " << i;
    }
    ossl::PointPtr twice(EC_POINT_new(env.group));
    EC_POINT_dbl(env.group, twice.get(), pa.get(), env.ctx.get());
    sm2::JacobianPoint got;
    sm2::PointDouble(&got, env.Jacobian(env.Affine(pa.get())));
    EXPECT_EQ(env.Text(got), env.Text(twice.get()));
    EXPECT_TRUE(sm2::PointIsOnCurve(env.Affine(pa.get())));
    sm2::AffinePoint off = env.Affine(pa.get());
    // Adding 1 to y moves the point off the curve.
    sm2::FeAdd(&off.y, off.y, sm2::kFeOne);
    EXPECT_FALSE(sm2::PointIsOnCurve(off));
  }
  sm2::JacobianPoint got;
  // Doubling infinity must stay infinity, and infinity plus the base point must give the
  // generator.
  sm2::PointDouble(&got, infinity);
  EXPECT_TRUE(sm2::PointIsInfinity(got));
  sm2::PointAddAffine(&got, infinity, sm2::BasePoint());
  EXPECT_EQ(env.Text(got), env.Text(EC_GROUP_get0_generator(env.group)));
}

// The arithmetics this processor runs.
std::vector<sm2::Arithmetic> Arithmetics() {
  // The portable arithmetic always runs; MULX runs only where the processor has it.
  std::vector<sm2::Arithmetic> out = {sm2::Arithmetic::kPortable};
  if (sm2::MulxAvailable()) out.push_back(sm2::Arithmetic::kMulx);
  return out;
}

// sG + tP against EC_POINT_mul with each arithmetic: random scalars, the
// ends of their range, and P = G or -G where the two halves meet equal and
// opposite points.
TEST(Sm2Point, DoubleMultiplicationMatchesOpenSsl) {
  Points env;
  std::vector<BnPtr> scalars = env.Values(env.n.get(), 12);
  scalars.erase(scalars.begin());  // verification never multiplies by 0
  BnPtr minus_one(BN_dup(env.n.get()));
  BN_sub_word(minus_one.get(), 1);
  std::vector<ossl::PointPtr> keys;
  // The public points are G, -G (from n - 1) and a random one.
  keys.push_back(env.Mul(BN_value_one()));
  keys.push_back(env.Mul(minus_one.get()));
  keys.push_back(env.Mul(env.Random(env.n.get()).get()));
  for (const ossl::PointPtr& key : keys) {
    const sm2::AffinePoint pub = env.Affine(key.get());
    for (const BnPtr& s : scalars) {
      for (const BnPtr& t : scalars) {
        // The reference result s·G + t·P.
        ossl::PointPtr want = env.Mul(s.get(), key.get(), t.get());
        for (sm2::Arithmetic arith : Arithmetics()) {
          sm2::JacobianPoint got;
          sm2::DoubleScalarMul(&got, ScalarOf(s.get()), ScalarOf(t.get()), pub, arith);
          ASSERT_EQ(env.Text(got), env.Text(want.get()))
              << "s " << HexOf(s.get()) << " t " << HexOf(t.get()) << " arithmetic "
              << static_cast<int>(arith);
        }
      }
    }
  }
}

}  // namespace
}  // namespace oesqx::test
