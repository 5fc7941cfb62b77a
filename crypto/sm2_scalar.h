// Integers modulo the order n of sm2p256v1, in four 64-bit limbs (least
// significant first), as plain (not Montgomery) values.
#ifndef OESQX_CRYPTO_SM2_SCALAR_H
#define OESQX_CRYPTO_SM2_SCALAR_H

#include <cstddef>
#include <cstdint>

namespace oesqx::sm2 {

struct Scalar {
  uint64_t v[4];
};

inline constexpr Scalar kN = {
    {0x53BBF40939D54123, 0x7203DF6B21C6052B, 0xFFFFFFFFFFFFFFFF, 0xFFFFFFFEFFFFFFFF}};

// Big-endian bytes (any length, leading zeros allowed) to an integer. False
// when the value does not fit in 256 bits.
bool ScalarFromBytes(Scalar* out, const uint8_t* bytes, size_t len);

bool ScalarIsZero(const Scalar& a);
// -1, 0 or 1 as a is below, equal to or above b.
int ScalarCompare(const Scalar& a, const Scalar& b);

// Sum and difference modulo n of two values below n.
void ScalarAddModN(Scalar* out, const Scalar& a, const Scalar& b);
void ScalarSubModN(Scalar* out, const Scalar& a, const Scalar& b);
// A value below 2^256 reduced modulo n (2^256 < 2n: one subtraction).
void ScalarReduceModN(Scalar* out, const Scalar& a);

// a + n when it is still below the field prime p (a below n).
bool ScalarPlusNBelowP(Scalar* out, const Scalar& a);

}  // namespace oesqx::sm2

#endif
