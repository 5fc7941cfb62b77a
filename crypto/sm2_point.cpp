#include "crypto/sm2_point.h"

#include <algorithm>
#include <array>

#include "crypto/sm2_curve.h"
#include "crypto/sm2_field_mulx.h"

namespace oesqx::sm2 {
namespace {

// Signed-digit windows: the fixed generator affords a wide table (64 odd
// multiples, 4 KiB); the key's table is built per call, so it stays small.
constexpr int kWindowG = 8;
constexpr int kWindowP = 5;
constexpr int kTableG = 1 << (kWindowG - 2);
constexpr int kTableP = 1 << (kWindowP - 2);
constexpr int kMaxDigits = 258;

// The point formulas below are written once over a field F: the portable
// one, or the x86-64 one with MULX/ADX products.
struct PortableField {
  static void Mul(Fe* out, const Fe& a, const Fe& b) { FeMul(out, a, b); }
  static void Sqr(Fe* out, const Fe& a) { FeSqr(out, a); }
  static void Add(Fe* out, const Fe& a, const Fe& b) { FeAdd(out, a, b); }
  static void Sub(Fe* out, const Fe& a, const Fe& b) { FeSub(out, a, b); }
};

#if defined(OESQX_SM2_HAVE_MULX)
struct MulxField {
  static void Mul(Fe* out, const Fe& a, const Fe& b) { mulx::FeMul(out, a, b); }
  static void Sqr(Fe* out, const Fe& a) { mulx::FeSqr(out, a); }
  static void Add(Fe* out, const Fe& a, const Fe& b) { mulx::FeAdd(out, a, b); }
  static void Sub(Fe* out, const Fe& a, const Fe& b) { mulx::FeSub(out, a, b); }
};
#endif

// Plain integer from the standard's hexadecimal string, into Montgomery form.
Fe FeFromHex(const char* hex) {
  Fe plain{{0, 0, 0, 0}};
  for (int i = 0; i < 64; ++i) {
    const char c = hex[i];
    const uint64_t nib = static_cast<uint64_t>(c <= '9' ? c - '0' : c - 'A' + 10);
    const int bit = 4 * (63 - i);
    plain.v[bit / 64] |= nib << (bit % 64);
  }
  Fe out;
  FeToMont(&out, plain);
  return out;
}

// Width-w non-adjacent form of k: odd digits below 2^(w-1) in magnitude,
// least significant first. Returns the number of digits up to the last
// non-zero one. `window` holds the low w bits of what is left of k above
// digit j (a negative digit leaves a carry in bit w), and takes in one bit
// of k per digit.
int Wnaf(int8_t out[kMaxDigits], const Scalar& k, int w) {
  const int64_t full = int64_t{1} << w, half = full >> 1;
  int64_t window = static_cast<int64_t>(k.v[0] & static_cast<uint64_t>(full - 1));
  int len = 0;
  for (int j = 0; j < kMaxDigits; ++j) {
    int64_t d = 0;
    if (window & 1) {
      d = window >= half ? window - full : window;
      window -= d;
      len = j + 1;
    }
    out[j] = static_cast<int8_t>(d);
    window >>= 1;
    const int next = j + w;
    if (next < 256) window += static_cast<int64_t>((k.v[next / 64] >> (next % 64)) & 1) << (w - 1);
  }
  return len;
}

struct BaseTable {
  std::array<AffinePoint, kTableG> odd;  // G, 3G, 5G, ...

  BaseTable() {
    const JacobianPoint g = ToJacobian(BasePoint());
    JacobianPoint twice, acc = g;
    PointDouble(&twice, g);
    for (int i = 0; i < kTableG; ++i) {
      PointToAffine(&odd[i], acc);
      PointAdd(&acc, acc, twice);
    }
  }
};

const BaseTable& Base() {
  static const BaseTable table;  // built once; static initialisation is thread-safe
  return table;
}

}  // namespace

const AffinePoint& BasePoint() {
  static const AffinePoint g{FeFromHex(kCurveGx), FeFromHex(kCurveGy)};
  return g;
}

namespace {

// a = -3 doubling, 4 multiplications and 4 squarings, from 2Y: 4Y^2,
// 4XY^2 and 2YZ come without further doublings, and 8Y^4 is (4Y^2)^2 / 2.
template <class F>
void Double(JacobianPoint* out, const JacobianPoint& a) {
  if (PointIsInfinity(a)) {
    *out = a;
    return;
  }
  Fe delta, y2, y2sq, xy2sq, alpha, t0, t1;
  F::Sqr(&delta, a.z);
  F::Add(&y2, a.y, a.y);
  F::Sqr(&y2sq, y2);          // 4 Y^2
  F::Mul(&xy2sq, a.x, y2sq);  // 4 X Y^2
  F::Sub(&t0, a.x, delta);
  F::Add(&t1, a.x, delta);
  F::Mul(&alpha, t0, t1);
  F::Add(&t0, alpha, alpha);
  F::Add(&alpha, t0, alpha);  // 3 (X - Z^2)(X + Z^2)
  JacobianPoint r;
  F::Mul(&r.z, y2, a.z);  // 2YZ
  F::Sqr(&r.x, alpha);
  F::Sub(&r.x, r.x, xy2sq);
  F::Sub(&r.x, r.x, xy2sq);  // alpha^2 - 8 X Y^2
  F::Sub(&t1, xy2sq, r.x);
  F::Mul(&r.y, alpha, t1);
  F::Sqr(&t0, y2sq);
  FeHalf(&t0, t0);  // 8 Y^4
  F::Sub(&r.y, r.y, t0);
  *out = r;
}

// The common tail of both sums, given U1, S1, H = U2 - U1, R = S2 - S1 and
// Z1 * Z2 (the caller has ruled out H = 0).
template <class F>
void FinishSum(JacobianPoint* out, const Fe& u1, const Fe& s1, const Fe& h, const Fe& r,
               const Fe& z1z2) {
  Fe hh, hhh, v, t;
  JacobianPoint o;
  F::Sqr(&hh, h);
  F::Mul(&hhh, h, hh);
  F::Mul(&v, u1, hh);
  F::Sqr(&o.x, r);
  F::Sub(&o.x, o.x, hhh);
  F::Add(&t, v, v);
  F::Sub(&o.x, o.x, t);
  F::Sub(&t, v, o.x);
  F::Mul(&o.y, r, t);
  F::Mul(&t, s1, hhh);
  F::Sub(&o.y, o.y, t);
  F::Mul(&o.z, z1z2, h);
  *out = o;
}

template <class F>
void Add(JacobianPoint* out, const JacobianPoint& a, const JacobianPoint& b) {
  if (PointIsInfinity(a)) {
    *out = b;
    return;
  }
  if (PointIsInfinity(b)) {
    *out = a;
    return;
  }
  Fe z1z1, z2z2, u1, u2, s1, s2, h, r, z1z2;
  F::Sqr(&z1z1, a.z);
  F::Sqr(&z2z2, b.z);
  F::Mul(&u1, a.x, z2z2);
  F::Mul(&u2, b.x, z1z1);
  F::Mul(&s1, a.y, b.z);
  F::Mul(&s1, s1, z2z2);
  F::Mul(&s2, b.y, a.z);
  F::Mul(&s2, s2, z1z1);
  F::Sub(&h, u2, u1);
  F::Sub(&r, s2, s1);
  if (FeIsZero(h)) {
    if (FeIsZero(r)) {
      Double<F>(out, a);
    } else {
      *out = JacobianPoint{kFeOne, kFeOne, Fe{{0, 0, 0, 0}}};  // a = -b
    }
    return;
  }
  F::Mul(&z1z2, a.z, b.z);
  FinishSum<F>(out, u1, s1, h, r, z1z2);
}

template <class F>
void AddAffine(JacobianPoint* out, const JacobianPoint& a, const AffinePoint& b) {
  if (PointIsInfinity(a)) {
    *out = ToJacobian(b);
    return;
  }
  Fe z1z1, u2, s2, h, r;
  F::Sqr(&z1z1, a.z);
  F::Mul(&u2, b.x, z1z1);
  F::Mul(&s2, b.y, a.z);
  F::Mul(&s2, s2, z1z1);
  F::Sub(&h, u2, a.x);
  F::Sub(&r, s2, a.y);
  if (FeIsZero(h)) {
    if (FeIsZero(r)) {
      Double<F>(out, a);
    } else {
      *out = JacobianPoint{kFeOne, kFeOne, Fe{{0, 0, 0, 0}}};
    }
    return;
  }
  FinishSum<F>(out, a.x, a.y, h, r, a.z);
}

template <class F>
void DoubleScalarMulWith(JacobianPoint* out, const Scalar& s, const Scalar& t,
                         const AffinePoint& p) {
  const BaseTable& base = Base();
  int8_t ds[kMaxDigits], dt[kMaxDigits];
  const int ls = Wnaf(ds, s, kWindowG);
  const int lt = Wnaf(dt, t, kWindowP);

  // P, 3P, 5P, ... in Jacobian form (an inversion would cost more than the
  // mixed additions save).
  JacobianPoint odd[kTableP], twice;
  odd[0] = ToJacobian(p);
  Double<F>(&twice, odd[0]);
  for (int i = 1; i < kTableP; ++i) Add<F>(&odd[i], odd[i - 1], twice);

  JacobianPoint acc{kFeOne, kFeOne, Fe{{0, 0, 0, 0}}};
  for (int i = std::max(ls, lt) - 1; i >= 0; --i) {
    Double<F>(&acc, acc);
    const int a = i < ls ? ds[i] : 0;
    if (a != 0) {
      AffinePoint q = base.odd[(a < 0 ? -a : a) / 2];
      if (a < 0) FeNeg(&q.y, q.y);
      AddAffine<F>(&acc, acc, q);
    }
    const int b = i < lt ? dt[i] : 0;
    if (b != 0) {
      JacobianPoint q = odd[(b < 0 ? -b : b) / 2];
      if (b < 0) FeNeg(&q.y, q.y);
      Add<F>(&acc, acc, q);
    }
  }
  *out = acc;
}

}  // namespace

void PointDouble(JacobianPoint* out, const JacobianPoint& a) { Double<PortableField>(out, a); }

void PointAdd(JacobianPoint* out, const JacobianPoint& a, const JacobianPoint& b) {
  Add<PortableField>(out, a, b);
}

void PointAddAffine(JacobianPoint* out, const JacobianPoint& a, const AffinePoint& b) {
  AddAffine<PortableField>(out, a, b);
}

bool PointIsOnCurve(const AffinePoint& a) {
  Fe lhs, rhs, t;
  FeSqr(&lhs, a.y);
  FeSqr(&rhs, a.x);
  FeMul(&rhs, rhs, a.x);
  FeAdd(&t, a.x, a.x);
  FeAdd(&t, t, a.x);
  FeSub(&rhs, rhs, t);
  FeAdd(&rhs, rhs, kFeB);
  return FeEqual(lhs, rhs);
}

bool PointToAffine(AffinePoint* out, const JacobianPoint& a) {
  if (PointIsInfinity(a)) return false;
  Fe zi, zi2, zi3;
  FeInv(&zi, a.z);
  FeSqr(&zi2, zi);
  FeMul(&zi3, zi2, zi);
  FeMul(&out->x, a.x, zi2);
  FeMul(&out->y, a.y, zi3);
  return true;
}

Arithmetic FastestArithmetic() {
  return MulxAvailable() ? Arithmetic::kMulx : Arithmetic::kPortable;
}

void DoubleScalarMul(JacobianPoint* out, const Scalar& s, const Scalar& t, const AffinePoint& p,
                     Arithmetic arith) {
#if defined(OESQX_SM2_HAVE_MULX)
  if (arith == Arithmetic::kMulx && MulxAvailable()) {
    DoubleScalarMulWith<MulxField>(out, s, t, p);
    return;
  }
#endif
  (void)arith;
  DoubleScalarMulWith<PortableField>(out, s, t, p);
}

}  // namespace oesqx::sm2
