// Points of sm2p256v1 with coordinates in Montgomery form: Jacobian points
// (X/Z^2, Y/Z^3; Z = 0 is the point at infinity) for the arithmetic, affine
// points for tables and keys, and the double multiplication sG + tP that
// verification needs. Public data only: nothing is constant time.
#ifndef OESQX_CRYPTO_SM2_POINT_H
#define OESQX_CRYPTO_SM2_POINT_H

#include "crypto/sm2_field.h"
#include "crypto/sm2_scalar.h"

namespace oesqx::sm2 {

struct AffinePoint {
  Fe x, y;
};

struct JacobianPoint {
  Fe x, y, z;
};

inline bool PointIsInfinity(const JacobianPoint& a) { return FeIsZero(a.z); }

inline JacobianPoint ToJacobian(const AffinePoint& a) { return JacobianPoint{a.x, a.y, kFeOne}; }

// Output may alias an input. Sums handle equal and opposite points.
void PointDouble(JacobianPoint* out, const JacobianPoint& a);
void PointAdd(JacobianPoint* out, const JacobianPoint& a, const JacobianPoint& b);
void PointAddAffine(JacobianPoint* out, const JacobianPoint& a, const AffinePoint& b);

// y^2 = x^3 - 3x + b.
bool PointIsOnCurve(const AffinePoint& a);

// False at infinity.
bool PointToAffine(AffinePoint* out, const JacobianPoint& a);

// The generator G.
const AffinePoint& BasePoint();

// How field products are formed: the portable code, or the MULX/ADX
// instructions (sm2_field_mulx.h). Both give the same results.
enum class Arithmetic { kPortable, kMulx };

// The fastest arithmetic this processor runs, decided once from CPUID.
Arithmetic FastestArithmetic();

// sG + tP for s and t below n and P on the curve, with `arith` (the portable
// code when the processor lacks MULX/ADX). The odd multiples of G are
// computed once per process (thread-safe) on first use.
void DoubleScalarMul(JacobianPoint* out, const Scalar& s, const Scalar& t, const AffinePoint& p,
                     Arithmetic arith = FastestArithmetic());

}  // namespace oesqx::sm2

#endif
