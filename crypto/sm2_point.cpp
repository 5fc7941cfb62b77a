#include "crypto/sm2_point.h"

#include <algorithm>
#include <array>

#include "crypto/sm2_curve.h"

namespace oesqx::sm2 {
namespace {

// Signed-digit windows: the fixed generator affords a wide table (64 odd
// multiples, 4 KiB); the key's table is built per call, so it stays small.
constexpr int kWindowG = 8;
constexpr int kWindowP = 5;
constexpr int kTableG = 1 << (kWindowG - 2);
constexpr int kTableP = 1 << (kWindowP - 2);
constexpr int kMaxDigits = 258;

void FeTimes2(Fe* out, const Fe& a) { FeAdd(out, a, a); }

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
// least significant first. Returns the number of digits.
int Wnaf(int8_t out[kMaxDigits], const Scalar& k, int w) {
  uint64_t v[5] = {k.v[0], k.v[1], k.v[2], k.v[3], 0};
  const int64_t mask = (int64_t{1} << w) - 1;
  int len = 0;
  while ((v[0] | v[1] | v[2] | v[3] | v[4]) != 0) {
    int64_t d = 0;
    if (v[0] & 1) {
      d = static_cast<int64_t>(v[0]) & mask;
      if (d >= (int64_t{1} << (w - 1))) d -= int64_t{1} << w;
      // v -= d: clears the low w bits (the low limb cannot borrow for d > 0).
      if (d > 0) {
        v[0] -= static_cast<uint64_t>(d);
      } else {
        u128 c = static_cast<u128>(v[0]) + static_cast<uint64_t>(-d);
        for (int i = 0; i < 5; ++i) {
          if (i > 0) c += v[i];
          v[i] = static_cast<uint64_t>(c);
          c >>= 64;
        }
      }
    }
    out[len++] = static_cast<int8_t>(d);
    for (int i = 0; i < 4; ++i) v[i] = (v[i] >> 1) | (v[i + 1] << 63);
    v[4] >>= 1;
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

// a = -3 doubling: 3 multiplications and 5 squarings.
void PointDouble(JacobianPoint* out, const JacobianPoint& a) {
  if (PointIsInfinity(a)) {
    *out = a;
    return;
  }
  Fe delta, gamma, beta, alpha, t0, t1;
  FeSqr(&delta, a.z);
  FeSqr(&gamma, a.y);
  FeMul(&beta, a.x, gamma);
  FeSub(&t0, a.x, delta);
  FeAdd(&t1, a.x, delta);
  FeMul(&alpha, t0, t1);
  FeAdd(&t0, alpha, alpha);
  FeAdd(&alpha, t0, alpha);  // 3 (X - delta)(X + delta)
  JacobianPoint r;
  FeAdd(&t0, a.y, a.z);
  FeSqr(&t0, t0);
  FeSub(&t0, t0, gamma);
  FeSub(&r.z, t0, delta);  // 2YZ
  FeTimes2(&t1, beta);
  FeTimes2(&t1, t1);  // 4 beta
  FeSqr(&r.x, alpha);
  FeSub(&r.x, r.x, t1);
  FeSub(&r.x, r.x, t1);  // alpha^2 - 8 beta
  FeSub(&t1, t1, r.x);
  FeMul(&r.y, alpha, t1);
  FeSqr(&t0, gamma);
  FeTimes2(&t0, t0);
  FeTimes2(&t0, t0);
  FeTimes2(&t0, t0);  // 8 gamma^2
  FeSub(&r.y, r.y, t0);
  *out = r;
}

namespace {

// The common tail of both sums, given U1, S1, H = U2 - U1, R = S2 - S1 and
// Z1 * Z2 (the caller has ruled out H = 0).
void FinishSum(JacobianPoint* out, const Fe& u1, const Fe& s1, const Fe& h, const Fe& r,
               const Fe& z1z2) {
  Fe hh, hhh, v, t;
  JacobianPoint o;
  FeSqr(&hh, h);
  FeMul(&hhh, h, hh);
  FeMul(&v, u1, hh);
  FeSqr(&o.x, r);
  FeSub(&o.x, o.x, hhh);
  FeTimes2(&t, v);
  FeSub(&o.x, o.x, t);
  FeSub(&t, v, o.x);
  FeMul(&o.y, r, t);
  FeMul(&t, s1, hhh);
  FeSub(&o.y, o.y, t);
  FeMul(&o.z, z1z2, h);
  *out = o;
}

}  // namespace

void PointAdd(JacobianPoint* out, const JacobianPoint& a, const JacobianPoint& b) {
  if (PointIsInfinity(a)) {
    *out = b;
    return;
  }
  if (PointIsInfinity(b)) {
    *out = a;
    return;
  }
  Fe z1z1, z2z2, u1, u2, s1, s2, h, r, z1z2;
  FeSqr(&z1z1, a.z);
  FeSqr(&z2z2, b.z);
  FeMul(&u1, a.x, z2z2);
  FeMul(&u2, b.x, z1z1);
  FeMul(&s1, a.y, b.z);
  FeMul(&s1, s1, z2z2);
  FeMul(&s2, b.y, a.z);
  FeMul(&s2, s2, z1z1);
  FeSub(&h, u2, u1);
  FeSub(&r, s2, s1);
  if (FeIsZero(h)) {
    if (FeIsZero(r)) {
      PointDouble(out, a);
    } else {
      *out = JacobianPoint{kFeOne, kFeOne, Fe{{0, 0, 0, 0}}};  // a = -b
    }
    return;
  }
  FeMul(&z1z2, a.z, b.z);
  FinishSum(out, u1, s1, h, r, z1z2);
}

void PointAddAffine(JacobianPoint* out, const JacobianPoint& a, const AffinePoint& b) {
  if (PointIsInfinity(a)) {
    *out = ToJacobian(b);
    return;
  }
  Fe z1z1, u2, s2, h, r;
  FeSqr(&z1z1, a.z);
  FeMul(&u2, b.x, z1z1);
  FeMul(&s2, b.y, a.z);
  FeMul(&s2, s2, z1z1);
  FeSub(&h, u2, a.x);
  FeSub(&r, s2, a.y);
  if (FeIsZero(h)) {
    if (FeIsZero(r)) {
      PointDouble(out, a);
    } else {
      *out = JacobianPoint{kFeOne, kFeOne, Fe{{0, 0, 0, 0}}};
    }
    return;
  }
  FinishSum(out, a.x, a.y, h, r, a.z);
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

void DoubleScalarMul(JacobianPoint* out, const Scalar& s, const Scalar& t, const AffinePoint& p) {
  const BaseTable& base = Base();
  int8_t ds[kMaxDigits], dt[kMaxDigits];
  const int ls = Wnaf(ds, s, kWindowG);
  const int lt = Wnaf(dt, t, kWindowP);

  // P, 3P, 5P, ... in Jacobian form (an inversion would cost more than the
  // mixed additions save).
  JacobianPoint odd[kTableP], twice;
  odd[0] = ToJacobian(p);
  PointDouble(&twice, odd[0]);
  for (int i = 1; i < kTableP; ++i) PointAdd(&odd[i], odd[i - 1], twice);

  JacobianPoint acc{kFeOne, kFeOne, Fe{{0, 0, 0, 0}}};
  for (int i = std::max(ls, lt) - 1; i >= 0; --i) {
    PointDouble(&acc, acc);
    const int a = i < ls ? ds[i] : 0;
    if (a != 0) {
      AffinePoint q = base.odd[(a < 0 ? -a : a) / 2];
      if (a < 0) FeNeg(&q.y, q.y);
      PointAddAffine(&acc, acc, q);
    }
    const int b = i < lt ? dt[i] : 0;
    if (b != 0) {
      JacobianPoint q = odd[(b < 0 ? -b : b) / 2];
      if (b < 0) FeNeg(&q.y, q.y);
      PointAdd(&acc, acc, q);
    }
  }
  *out = acc;
}

}  // namespace oesqx::sm2
