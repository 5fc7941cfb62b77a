/*
 * Modular arithmetic on 256-bit integers modulo the group order n, held as four 64-bit limbs,
 * built on two helpers that return the carry or borrow out of the top limb. Each modular operation
 * forms a raw sum or difference and then picks it or a corrected value by that carry or borrow.
 * Inputs are expected below n, or below 2^256 for reduction.
 */
#include "crypto/sm2_scalar.h"

#include "crypto/sm2_field.h"

namespace oesqx::sm2 {
namespace {

// out = a + b; returns the carry out of 256 bits.
uint64_t Add(Scalar* out, const Scalar& a, const uint64_t b[4]) {
  u128 t = 0;
  for (int i = 0; i < 4; ++i) {
    // Each step adds two limbs and the previous carry in 128 bits; the result needs at most 65
    // bits, so the carry passed on is 0 or 1.
    t += static_cast<u128>(a.v[i]) + b[i];
    out->v[i] = static_cast<uint64_t>(t);
    t >>= 64;
  }
  return static_cast<uint64_t>(t);
}

// out = a - b; returns the borrow out of 256 bits.
uint64_t Sub(Scalar* out, const Scalar& a, const uint64_t b[4]) {
  uint64_t borrow = 0;
  for (int i = 0; i < 4; ++i) {
    // When the subtraction goes below zero, the 128-bit value wraps, so its top half is all ones
    // and bit 64 gives a borrow of 1.
    const u128 t = static_cast<u128>(a.v[i]) - b[i] - borrow;
    out->v[i] = static_cast<uint64_t>(t);
    borrow = static_cast<uint64_t>(t >> 64) & 1;
  }
  return borrow;
}

}  // namespace

bool ScalarFromBytes(Scalar* out, const uint8_t* bytes, size_t len) {
  // Only zero bytes beyond the 32 that can matter are dropped; for example, 33 bytes starting with
  // 00 leave 32.
  while (len > 32 && *bytes == 0) {
    ++bytes;
    --len;
  }
  if (len > 32) return false;
  Scalar v{{0, 0, 0, 0}};
  for (size_t i = 0; i < len; ++i) {
    // Big-endian byte i lands at this bit; with len 32, byte 0 goes to bit 248, which is limb 3
    // shifted by 56.
    const size_t bit = 8 * (len - 1 - i);
    v.v[bit / 64] |= static_cast<uint64_t>(bytes[i]) << (bit % 64);
  }
  *out = v;
  return true;
}

bool ScalarIsZero(const Scalar& a) { return (a.v[0] | a.v[1] | a.v[2] | a.v[3]) == 0; }

int ScalarCompare(const Scalar& a, const Scalar& b) {
  for (int i = 3; i >= 0; --i) {
    if (a.v[i] != b.v[i]) return a.v[i] < b.v[i] ? -1 : 1;
  }
  return 0;
}

void ScalarAddModN(Scalar* out, const Scalar& a, const Scalar& b) {
  Scalar sum, diff;
  const uint64_t carry = Add(&sum, a, b.v);
  // No borrow means sum >= n. A carry means the true sum is 2^256 or more, and diff, taken modulo
  // 2^256, is still the right result.
  const uint64_t borrow = Sub(&diff, sum, kN.v);
  *out = (carry != 0 || borrow == 0) ? diff : sum;
}

void ScalarSubModN(Scalar* out, const Scalar& a, const Scalar& b) {
  Scalar diff;
  // A borrow means a < b; adding n wraps modulo 2^256 to a - b + n.
  if (Sub(&diff, a, b.v) != 0) Add(&diff, diff, kN.v);
  *out = diff;
}

void ScalarReduceModN(Scalar* out, const Scalar& a) {
  // No borrow means a >= n; one subtraction is enough because 2^256 < 2n.
  Scalar diff;
  *out = Sub(&diff, a, kN.v) == 0 ? diff : a;
}

bool ScalarPlusNBelowP(Scalar* out, const Scalar& a) {
  Scalar sum;
  // A carry means a + n is at least 2^256, which is above p.
  if (Add(&sum, a, kN.v) != 0) return false;
  Scalar ignored;
  if (Sub(&ignored, sum, kP.v) == 0) return false;  // at or above p
  *out = sum;
  return true;
}

}  // namespace oesqx::sm2
