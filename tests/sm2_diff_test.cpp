// Differential check of the dedicated sm2p256v1 verification against the
// general OpenSSL EC path it replaced: the same answer (1, 0 or -1) for valid
// signatures, one-bit changes of r, s, e and the key, r and s at the edges of
// their range, keys off the curve and sums at infinity. The cases are made
// with BIGNUM arithmetic and OpenSSL point multiplications only, so the fast
// path plays no part in building them.
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/obj_mac.h>

#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "crypto/ossl_ptr.h"
#include "crypto/sm2_fast.h"
#include "crypto/sm2_verify.h"
#include "pki/pki_support.h"
#include "test_support.h"

namespace oesqx::test {
namespace {

using ossl::BnPtr;

// Cases per random shard; the shards and the edge suites add up to more
// than 200,000 cases.
constexpr int kShards = 8;
constexpr int kCasesPerShard = 22000;

class Oracle {
 public:
  explicit Oracle(uint64_t seed) : rng_(seed), group_(sm2::CheckedCurve()), ctx_(BN_CTX_new()) {
    n_.reset(BN_dup(EC_GROUP_get0_order(group_)));
  }

  const BIGNUM* n() const { return n_.get(); }

  BnPtr Bn(uint64_t v) {
    BnPtr b(BN_new());
    BN_set_word(b.get(), v);
    return b;
  }

  // Uniform-enough value in [1, n-1].
  BnPtr RandomScalar() {
    for (;;) {
      Bytes raw = RandomBytes(32);
      BnPtr v(BN_bin2bn(raw.data(), 32, nullptr));
      BN_mod(v.get(), v.get(), n(), ctx_.get());
      if (!BN_is_zero(v.get())) return v;
    }
  }

  Bytes RandomBytes(size_t len) {
    Bytes out(len);
    for (auto& b : out) b = static_cast<uint8_t>(rng_());
    return out;
  }

  uint64_t Next(uint64_t bound) { return rng_() % bound; }

  // (a op b) mod n.
  BnPtr Add(const BIGNUM* a, const BIGNUM* b) { return Op(BN_mod_add, a, b); }
  BnPtr Sub(const BIGNUM* a, const BIGNUM* b) { return Op(BN_mod_sub, a, b); }
  BnPtr Mul(const BIGNUM* a, const BIGNUM* b) { return Op(BN_mod_mul, a, b); }
  BnPtr Inv(const BIGNUM* a) {
    BnPtr out(BN_new());
    BN_mod_inverse(out.get(), a, n(), ctx_.get());
    return out;
  }

  // x of aG + bP (P null: aG alone); empty when the sum is at infinity.
  Bytes X(const BIGNUM* a, const EC_POINT* p, const BIGNUM* b) {
    ossl::PointPtr q(EC_POINT_new(group_));
    EC_POINT_mul(group_, q.get(), a, p, b, ctx_.get());
    if (EC_POINT_is_at_infinity(group_, q.get())) return {};
    BnPtr x(BN_new());
    EC_POINT_get_affine_coordinates(group_, q.get(), x.get(), nullptr, ctx_.get());
    return Pad(x.get());
  }

  struct Key {
    BnPtr d, inv1d;  // d and 1 / (1 + d)
    ossl::PointPtr point;
    Bytes pub;  // 04 || X || Y
  };

  Key MakeKey(BnPtr d) {
    Key key;
    key.point.reset(EC_POINT_new(group_));
    EC_POINT_mul(group_, key.point.get(), d.get(), nullptr, nullptr, ctx_.get());
    key.pub.resize(65);
    EC_POINT_point2oct(group_, key.point.get(), POINT_CONVERSION_UNCOMPRESSED, key.pub.data(), 65,
                       ctx_.get());
    BnPtr one = Bn(1);
    key.inv1d = Inv(Add(d.get(), one.get()).get());
    key.d = std::move(d);
    return key;
  }

  // r || s signing e with nonce k, whose kG has the x coordinate x1. Empty
  // when this (e, k) gives no signature (r = 0, r + k = n or s = 0).
  Bytes Sign(const Key& key, const BIGNUM* k, const Bytes& x1, const Bytes& e) {
    BnPtr ev(BN_bin2bn(e.data(), 32, nullptr)), xv(BN_bin2bn(x1.data(), 32, nullptr));
    BnPtr r = Add(ev.get(), xv.get());
    BnPtr rk = Add(r.get(), k);
    BnPtr s = Mul(key.inv1d.get(), Sub(k, Mul(r.get(), key.d.get()).get()).get());
    if (BN_is_zero(r.get()) || BN_is_zero(rk.get()) || BN_is_zero(s.get())) return {};
    return Cat(Pad(r.get()), Pad(s.get()));
  }

  static Bytes Pad(const BIGNUM* v) {
    Bytes out(32);
    BN_bn2binpad(v, out.data(), 32);
    return out;
  }

  static Bytes Cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  }

  // The raw r || s in one of the accepted forms, chosen at random.
  Bytes AnyForm(const Bytes& raw64) {
    switch (Next(3)) {
      case 0:
        return raw64;
      case 1:
        return pki::RawToBlob128(raw64);
      default:
        return pki::RawToDer(raw64);
    }
  }

 private:
  BnPtr Op(int (*f)(BIGNUM*, const BIGNUM*, const BIGNUM*, const BIGNUM*, BN_CTX*), const BIGNUM* a,
           const BIGNUM* b) {
    BnPtr out(BN_new());
    f(out.get(), a, b, n(), ctx_.get());
    return out;
  }

  std::mt19937_64 rng_;
  const EC_GROUP* group_;
  ossl::BnCtxPtr ctx_;
  BnPtr n_;
};

// Runs the reference and our verification on each case, the latter as
// SM2_Verify_DATA runs it (the fastest arithmetic of this processor) and,
// where that is not the portable one, with the portable arithmetic too;
// reports the first disagreements.
class Differ {
 public:
  int Check(const Bytes& e, const Bytes& sig, const Bytes& key, const char* what) {
    const int theirs = sm2::VerifyDataGeneric(e.data(), sig.data(), static_cast<int>(sig.size()),
                                              key.data(), static_cast<int>(key.size()));
    const int ours = SM2_Verify_DATA(e.data(), sig.data(), static_cast<int>(sig.size()), key.data(),
                                     static_cast<int>(key.size()));
    const int portable =
        sm2::FastestArithmetic() == sm2::Arithmetic::kPortable
            ? ours
            : sm2::VerifyRawKey(e.data(), sig.data(), static_cast<int>(sig.size()), key.data(),
                                static_cast<int>(key.size()), sm2::Arithmetic::kPortable);
    ++seen_[std::string(what) + " " + std::to_string(theirs)];
    if ((ours != theirs || portable != theirs) && ++failures_ <= 5)
      ADD_FAILURE() << what << ": ours " << ours << " (portable " << portable << "), reference "
                    << theirs << "\ne " << Hex(e) << "\nsig " << Hex(sig) << "\nkey " << Hex(key);
    return theirs;
  }

  // Each kind of case with the reference's decisions, for the log.
  void Report() const {
    for (const auto& [what, count] : seen_) std::printf("  %-28s %8d\n", what.c_str(), count);
  }

  int Count(const std::string& what_and_result) const {
    auto it = seen_.find(what_and_result);
    return it == seen_.end() ? 0 : it->second;
  }

 private:
  std::map<std::string, int> seen_;
  int failures_ = 0;
};

Bytes FlipBit(Bytes b, size_t from, size_t bytes, Oracle* o) {
  const size_t bit = o->Next(bytes * 8);
  b[from + bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
  return b;
}

class Sm2Differential : public ::testing::TestWithParam<int> {};

// Valid signatures of random keys, each beside its one-bit changes, r and s
// at 0, n - 1, n and n + 1, another key and a key off the curve.
TEST_P(Sm2Differential, RandomSignaturesAndTheirChanges) {
  Oracle o(0x5D2A11u + static_cast<uint64_t>(GetParam()));
  Differ diff;
  BnPtr one = o.Bn(1);
  const Bytes n = Oracle::Pad(o.n());
  const Bytes n_minus_1 = Oracle::Pad(o.Sub(o.n(), one.get()).get());
  const Bytes n_plus_1 = [&] {
    Bytes v = n;
    v[31] += 1;  // n ends in 0x23: no carry
    return v;
  }();
  const Bytes zero(32, 0);
  Oracle::Key key = o.MakeKey(o.RandomScalar()), other = o.MakeKey(o.RandomScalar());
  BnPtr k;
  Bytes x1;
  int cases = 0;
  for (int i = 0; cases < kCasesPerShard; ++i) {
    if (i % 200 == 0) std::swap(key, other), other = o.MakeKey(o.RandomScalar());
    if (i % 10 == 0) k = o.RandomScalar(), x1 = o.X(k.get(), nullptr, nullptr);
    const Bytes e = o.RandomBytes(32);
    const Bytes raw = o.Sign(key, k.get(), x1, e);
    if (raw.empty()) continue;
    const Bytes& pub = key.pub;
    const Bytes r(raw.begin(), raw.begin() + 32), s(raw.begin() + 32, raw.end());
    EXPECT_EQ(diff.Check(e, o.AnyForm(raw), pub, "valid"), 1);
    diff.Check(e, o.AnyForm(FlipBit(raw, 0, 32, &o)), pub, "r bit");
    diff.Check(e, o.AnyForm(FlipBit(raw, 32, 32, &o)), pub, "s bit");
    diff.Check(FlipBit(e, 0, 32, &o), o.AnyForm(raw), pub, "e bit");
    diff.Check(e, o.AnyForm(raw), FlipBit(pub, 1, 64, &o), "key bit");
    diff.Check(e, o.AnyForm(raw), other.pub, "other key");
    for (const Bytes* edge : {&zero, &n_minus_1, &n, &n_plus_1}) {
      diff.Check(e, Oracle::Cat(*edge, s), pub, "r edge");
      diff.Check(e, Oracle::Cat(r, *edge), pub, "s edge");
    }
    cases += 14;
  }
  diff.Report();
  EXPECT_GT(diff.Count("r bit 0"), 0);
}

INSTANTIATE_TEST_SUITE_P(Shards, Sm2Differential, ::testing::Range(0, kShards));

BnPtr PowerOfTwo(int j) {
  BnPtr v(BN_new());
  BN_set_bit(v.get(), j);
  return v;
}

// Keys that are small multiples of G or of -G, where the additions of the
// double multiplication meet equal and opposite points: valid signatures,
// sums at infinity, and s and t with the same high bits (their leading
// digits cancel or double), beside r and s at the ends of their range. One
// key per test: 1, 2, 3, n - 1, n - 2, n - 3, 2^128 and a random one.
class Sm2DifferentialKeys : public ::testing::TestWithParam<int> {};

TEST_P(Sm2DifferentialKeys, SpecialKeysAndSumsAtInfinity) {
  Oracle o(0xED6E5u + static_cast<uint64_t>(GetParam()));
  Differ diff;
  const int which = GetParam();
  BnPtr d = which < 3   ? o.Bn(static_cast<uint64_t>(which + 1))
            : which < 6 ? o.Sub(o.n(), o.Bn(static_cast<uint64_t>(which - 2)).get())
            : which < 7 ? PowerOfTwo(128)
                        : o.RandomScalar();
  std::vector<BnPtr> extremes;
  for (uint64_t v : {1, 2}) extremes.push_back(o.Bn(v));
  for (uint64_t v : {1, 2}) extremes.push_back(o.Sub(o.n(), o.Bn(v).get()));
  extremes.push_back(PowerOfTwo(255));
  const Oracle::Key key = o.MakeKey(std::move(d));
  for (int i = 0; i < 300; ++i) {
    BnPtr k = o.RandomScalar();
    const Bytes e = o.RandomBytes(32);
    const Bytes raw = o.Sign(key, k.get(), o.X(k.get(), nullptr, nullptr), e);
    if (raw.empty()) continue;
    EXPECT_EQ(diff.Check(e, o.AnyForm(raw), key.pub, "valid"), 1);
  }
  // s + t d = 0 mod n: sG + tP is the point at infinity.
  for (int i = 0; i < 200; ++i) {
    BnPtr t = o.RandomScalar();
    BnPtr s = o.Sub(o.Bn(0).get(), o.Mul(t.get(), key.d.get()).get());
    BnPtr r = o.Sub(t.get(), s.get());
    if (BN_is_zero(r.get()) || BN_is_zero(s.get())) continue;
    diff.Check(o.RandomBytes(32), Oracle::Cat(Oracle::Pad(r.get()), Oracle::Pad(s.get())), key.pub,
               "infinity");
  }
  // s = 2^j + a and t = 2^j + b with small a and b, with e making the
  // signature valid, and with e changed in one bit.
  for (int i = 0; i < 1500; ++i) {
    BnPtr high = PowerOfTwo(static_cast<int>(8 + o.Next(248)));
    BnPtr a = o.Bn(o.Next(1 << 16)), b = o.Bn(o.Next(1 << 16));
    BnPtr s = o.Add(high.get(), a.get()), t = o.Add(high.get(), b.get());
    BnPtr r = o.Sub(t.get(), s.get());
    if (BN_is_zero(r.get()) || BN_is_zero(s.get())) continue;
    const Bytes x1 = o.X(s.get(), key.point.get(), t.get());
    Bytes e = o.RandomBytes(32);
    if (!x1.empty()) {
      BnPtr xv(BN_bin2bn(x1.data(), 32, nullptr));
      e = Oracle::Pad(o.Sub(r.get(), xv.get()).get());
    }
    const Bytes sig = Oracle::Cat(Oracle::Pad(r.get()), Oracle::Pad(s.get()));
    diff.Check(e, o.AnyForm(sig), key.pub, x1.empty() ? "aligned infinity" : "aligned valid");
    diff.Check(FlipBit(e, 0, 32, &o), sig, key.pub, "aligned e bit");
  }
  for (const BnPtr& r : extremes)
    for (const BnPtr& s : extremes)
      diff.Check(o.RandomBytes(32), Oracle::Cat(Oracle::Pad(r.get()), Oracle::Pad(s.get())),
                 key.pub, "extremes");
  diff.Report();
  // With d = n - 1 (P = -G) nothing can be signed (1 + d = 0 mod n) and
  // sG + tP = -rG is never at infinity.
  if (which != 3) {
    EXPECT_GT(diff.Count("infinity -1"), 0);
  }
  EXPECT_GT(diff.Count("aligned valid 1"), 0);
}

INSTANTIATE_TEST_SUITE_P(Keys, Sm2DifferentialKeys, ::testing::Range(0, 8));

// x1 of sG + tP in [n, p): (e + x1) mod n == r then holds for x1 - n, the
// rarest branch of the comparison. Such sums are made by choosing the point
// R first and the key as P = (R - sG) / t.
TEST(Sm2DifferentialEdges, SumsWithXAboveTheOrder) {
  Oracle o(0xAB0Fu);
  Differ diff;
  const EC_GROUP* group = sm2::CheckedCurve();
  ossl::BnCtxPtr ctx(BN_CTX_new());
  BnPtr p(BN_new());
  EC_GROUP_get_curve(group, p.get(), nullptr, nullptr, ctx.get());
  BnPtr gap(BN_new());
  BN_sub(gap.get(), p.get(), o.n());  // p - n, about 2^128
  for (int i = 0; i < 200; ++i) {
    // x = n + (random below p - n), and a point R with that x.
    BnPtr x(BN_new());
    BN_rand_range(x.get(), gap.get());
    BN_add(x.get(), x.get(), o.n());
    ossl::PointPtr point_r(EC_POINT_new(group));
    if (EC_POINT_set_compressed_coordinates(group, point_r.get(), x.get(), static_cast<int>(i & 1),
                                            ctx.get()) != 1)
      continue;
    BnPtr s = o.RandomScalar(), t = o.RandomScalar();
    BnPtr r = o.Sub(t.get(), s.get());
    if (BN_is_zero(r.get())) continue;
    ossl::PointPtr key(EC_POINT_new(group)), sg(EC_POINT_new(group));
    EC_POINT_mul(group, sg.get(), s.get(), nullptr, nullptr, ctx.get());
    EC_POINT_invert(group, sg.get(), ctx.get());
    EC_POINT_add(group, key.get(), point_r.get(), sg.get(), ctx.get());
    EC_POINT_mul(group, key.get(), nullptr, key.get(), o.Inv(t.get()).get(), ctx.get());
    Bytes pub(65);
    EC_POINT_point2oct(group, key.get(), POINT_CONVERSION_UNCOMPRESSED, pub.data(), 65, ctx.get());
    const Bytes e = Oracle::Pad(o.Sub(r.get(), x.get()).get());
    const Bytes sig = Oracle::Cat(Oracle::Pad(r.get()), Oracle::Pad(s.get()));
    EXPECT_EQ(diff.Check(e, o.AnyForm(sig), pub, "x above n"), 1);
    diff.Check(FlipBit(e, 0, 32, &o), sig, pub, "x above n, e bit");
  }
  diff.Report();
  EXPECT_GT(diff.Count("x above n 1"), 50);
}

// Key bytes in every length and form: the halves are reduced mod p before
// the curve check, so x + p names the same point; most others are off the
// curve.
TEST(Sm2DifferentialEdges, KeyFormsAndPointsOffTheCurve) {
  Oracle o(0xC0FFEEu);
  Differ diff;
  uint8_t pb[32];
  BnPtr p(BN_new());
  EC_GROUP_get_curve(sm2::CheckedCurve(), p.get(), nullptr, nullptr, nullptr);
  BN_bn2binpad(p.get(), pb, 32);
  for (int i = 0; i < 400; ++i) {
    const Oracle::Key key = o.MakeKey(o.RandomScalar());
    BnPtr k = o.RandomScalar();
    const Bytes e = o.RandomBytes(32);
    const Bytes raw = o.Sign(key, k.get(), o.X(k.get(), nullptr, nullptr), e);
    if (raw.empty()) continue;
    const Bytes x(key.pub.begin() + 1, key.pub.begin() + 33),
        y(key.pub.begin() + 33, key.pub.end());
    // (x + m p, y + m' p) as halves of `width` bytes.
    auto shifted = [&](int mx, int my, int width) {
      Bytes out;
      for (auto [v, m] : {std::pair{&x, mx}, std::pair{&y, my}}) {
        BnPtr b(BN_bin2bn(v->data(), 32, nullptr)), mp(BN_new());
        BN_mul_word(mp.get(), static_cast<BN_ULONG>(m));
        BN_mul(mp.get(), mp.get(), p.get(), nullptr);
        BN_add(b.get(), b.get(), mp.get());
        Bytes half(static_cast<size_t>(width));
        BN_bn2binpad(b.get(), half.data(), width);
        out = Oracle::Cat(out, half);
      }
      return out;
    };
    Bytes not04 = key.pub;
    not04[0] = static_cast<uint8_t>(1 + o.Next(255));
    const Bytes forms[] = {Oracle::Cat(x, y),
                           shifted(1, 0, 33),
                           shifted(0, 1, 33),
                           shifted(1, 1, 33),
                           shifted(3, 0, 40),
                           shifted(0, 0, 48),
                           not04,
                           Bytes(key.pub.begin(), key.pub.end() - 1),
                           Oracle::Cat(x, FlipBit(y, 0, 32, &o)),
                           o.RandomBytes(64),
                           o.RandomBytes(o.Next(140)),
                           Oracle::Cat(Bytes(32, 0), Bytes(32, 0)),
                           Oracle::Cat(Bytes(pb, pb + 32), y)};
    for (const Bytes& form : forms) diff.Check(e, o.AnyForm(raw), form, "key form");
  }
  diff.Report();
  EXPECT_GT(diff.Count("key form 1"), 0);
  EXPECT_GT(diff.Count("key form 0"), 0);
}

// SM2_verify with an EC_KEY: the curve object built here, OpenSSL's own
// sm2 curve object and another curve (which keeps the general path), with
// digests of every length (the first 32 bytes count) and a key at infinity.
TEST(Sm2DifferentialEdges, EcKeysAndDigestLengths) {
  Oracle o(0xEC0u);
  int compared = 0, valid = 0;
  ossl::GroupPtr builtin(EC_GROUP_new_by_curve_name(NID_sm2));
  ossl::GroupPtr p256(EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1));
  for (int i = 0; i < 300; ++i) {
    const Oracle::Key key = o.MakeKey(o.RandomScalar());
    BnPtr k = o.RandomScalar();
    const Bytes e = o.RandomBytes(32);
    Bytes raw = o.Sign(key, k.get(), o.X(k.get(), nullptr, nullptr), e);
    if (raw.empty()) continue;
    if (i % 3 == 2) raw = FlipBit(raw, 0, 64, &o);
    for (const EC_GROUP* group : {sm2::CheckedCurve(), static_cast<const EC_GROUP*>(builtin.get()),
                                  static_cast<const EC_GROUP*>(p256.get())}) {
      ossl::PointPtr pub(EC_POINT_new(group));
      const bool on_sm2 = group != p256.get();
      if (i % 5 == 4)
        EC_POINT_set_to_infinity(group, pub.get());
      else if (on_sm2)
        EC_POINT_oct2point(group, pub.get(), key.pub.data(), 65, nullptr);
      else
        EC_POINT_mul(group, pub.get(), key.d.get(), nullptr, nullptr, nullptr);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
      ossl::EcKeyPtr ec(EC_KEY_new());
      EC_KEY_set_group(ec.get(), group);
      EC_KEY_set_public_key(ec.get(), pub.get());
#pragma GCC diagnostic pop
      for (size_t len : {0, 1, 20, 31, 32, 33, 64}) {
        Bytes dgst = e;
        dgst.resize(len, 0xA5);
        const int theirs =
            sm2::VerifyDigestGeneric(group, pub.get(), dgst.data(), len, raw.data(), 64);
        EXPECT_EQ(SM2_verify(0, dgst.data(), static_cast<int>(len), raw.data(), 64, ec.get()),
                  theirs)
            << "group " << (on_sm2 ? "sm2" : "p256") << " digest length " << len;
        ++compared;
        valid += theirs == 1;
      }
    }
  }
  std::printf("  %d compared, %d valid\n", compared, valid);
  EXPECT_GT(valid, 0);
}

}  // namespace
}  // namespace oesqx::test
