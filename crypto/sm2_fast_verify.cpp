#include <algorithm>

#include "crypto/sm2_fast.h"

namespace oesqx::sm2 {
namespace {

// x == c * Z^2 in Montgomery form for a plain integer c below p: the affine
// x of (X, Y, Z) without an inversion.
bool XEquals(const JacobianPoint& q, const Scalar& c, const Fe& zz) {
  Fe cm, rhs;
  FeToMont(&cm, Fe{{c.v[0], c.v[1], c.v[2], c.v[3]}});
  FeMul(&rhs, cm, zz);
  return FeEqual(rhs, q.x);
}

}  // namespace

bool PublicKeyFromCoordinates(AffinePoint* out, const uint8_t* x, size_t x_len, const uint8_t* y,
                              size_t y_len) {
  Fe px, py;
  if (!FeFromBytesModP(&px, x, x_len) || !FeFromBytesModP(&py, y, y_len)) return false;
  AffinePoint p;
  FeToMont(&p.x, px);
  FeToMont(&p.y, py);
  if (!PointIsOnCurve(p)) return false;
  *out = p;
  return true;
}

int VerifyOnCurve(const AffinePoint& pub, const uint8_t* dgst, size_t dgst_len,
                  const SignatureParts& sig, Arithmetic arith) {
  Scalar r, s, t, e, c;
  // A value that does not fit in 256 bits is at least n.
  if (!ScalarFromBytes(&r, sig.r, sig.r_len) || !ScalarFromBytes(&s, sig.s, sig.s_len)) return 0;
  if (ScalarIsZero(r) || ScalarIsZero(s) || ScalarCompare(r, kN) >= 0 || ScalarCompare(s, kN) >= 0)
    return 0;
  ScalarAddModN(&t, r, s);
  if (ScalarIsZero(t)) return 0;

  JacobianPoint q;
  DoubleScalarMul(&q, s, t, pub, arith);
  if (PointIsInfinity(q)) return -1;

  // e from the digest's first 32 bytes (the order has 256 bits).
  ScalarFromBytes(&e, dgst, std::min<size_t>(dgst_len, 32));
  ScalarReduceModN(&e, e);
  // (e + x1) mod n == r  <=>  x1 = c or c + n, with c = (r - e) mod n and
  // x1 below p < 2n.
  ScalarSubModN(&c, r, e);
  Fe zz;
  FeSqr(&zz, q.z);
  if (XEquals(q, c, zz)) return 1;
  Scalar c2;
  return ScalarPlusNBelowP(&c2, c) && XEquals(q, c2, zz) ? 1 : 0;
}

}  // namespace oesqx::sm2
