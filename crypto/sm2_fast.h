// Verification specialised for sm2p256v1, on the curve's own field and point
// arithmetic. It gives the same answers as the general BIGNUM/EC_POINT path
// for every input, several times faster.
#ifndef OESQX_CRYPTO_SM2_FAST_H
#define OESQX_CRYPTO_SM2_FAST_H

#include <cstddef>
#include <cstdint>

#include "crypto/sm2_point.h"
#include "crypto/sm2_verify.h"

namespace oesqx::sm2 {

// The public point from big-endian coordinates of any length, each reduced
// modulo p first (as EC_POINT_set_affine_coordinates does). False when the
// point is not on the curve, or memory ran out for overlong coordinates.
bool PublicKeyFromCoordinates(AffinePoint* out, const uint8_t* x, size_t x_len, const uint8_t* y,
                              size_t y_len);

// Verifies (r, s) on a digest with a public point on the curve: e is the
// digest's first 32 bytes (all of it when shorter). 1 valid; 0 when r or s
// is outside [1, n-1], r + s = 0 mod n, or the equation fails; -1 when
// sG + tP is the point at infinity (it has no x coordinate).
int VerifyOnCurve(const AffinePoint& pub, const uint8_t* dgst, size_t dgst_len,
                  const SignatureParts& sig, Arithmetic arith = FastestArithmetic());

// SM2_Verify_DATA with the given arithmetic (same arguments and results).
int VerifyRawKey(const unsigned char* e32, const unsigned char* sig, int sig_len,
                 const unsigned char* pubkey, int pubkey_len, Arithmetic arith);

}  // namespace oesqx::sm2

#endif
