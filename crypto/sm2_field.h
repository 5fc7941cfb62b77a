// Arithmetic modulo the sm2p256v1 prime p in four 64-bit limbs (least
// significant first), in Montgomery form with R = 2^256. Every function
// takes and returns fully reduced values (below p), so equal elements have
// equal limbs. Verification handles public data only: nothing here tries to
// run in constant time.
#ifndef OESQX_CRYPTO_SM2_FIELD_H
#define OESQX_CRYPTO_SM2_FIELD_H

#include <cstddef>
#include <cstdint>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace oesqx::sm2 {

using u128 = unsigned __int128;

struct Fe {
  uint64_t v[4];
};

inline constexpr Fe kP = {
    {0xFFFFFFFFFFFFFFFF, 0xFFFFFFFF00000000, 0xFFFFFFFFFFFFFFFF, 0xFFFFFFFEFFFFFFFF}};
// R mod p (1 in Montgomery form) and R^2 mod p (for entering the form).
inline constexpr Fe kFeOne = {
    {0x0000000000000001, 0x00000000FFFFFFFF, 0x0000000000000000, 0x0000000100000000}};
inline constexpr Fe kR2 = {
    {0x0000000200000003, 0x00000002FFFFFFFF, 0x0000000100000001, 0x0000000400000002}};
// The curve's b in Montgomery form (a is -3).
inline constexpr Fe kFeB = {
    {0x90D230632BC0DD42, 0x71CF379AE9B537AB, 0x527981505EA51C3C, 0x240FE188BA20E2C8}};

inline bool FeIsZero(const Fe& a) { return (a.v[0] | a.v[1] | a.v[2] | a.v[3]) == 0; }

inline bool FeEqual(const Fe& a, const Fe& b) {
  return ((a.v[0] ^ b.v[0]) | (a.v[1] ^ b.v[1]) | (a.v[2] ^ b.v[2]) | (a.v[3] ^ b.v[3])) == 0;
}

namespace detail {

// a + b + carry and a - b - borrow with the carry or borrow out: straight
// add/adc and sub/sbb chains.
#if defined(__x86_64__)
inline uint64_t Adc(uint64_t a, uint64_t b, unsigned char* carry) {
  unsigned long long r;
  *carry = _addcarry_u64(*carry, a, b, &r);
  return r;
}
inline uint64_t Sbb(uint64_t a, uint64_t b, unsigned char* borrow) {
  unsigned long long r;
  *borrow = _subborrow_u64(*borrow, a, b, &r);
  return r;
}
#else
inline uint64_t Adc(uint64_t a, uint64_t b, unsigned char* carry) {
  const u128 t = static_cast<u128>(a) + b + *carry;
  *carry = static_cast<unsigned char>(t >> 64);
  return static_cast<uint64_t>(t);
}
inline uint64_t Sbb(uint64_t a, uint64_t b, unsigned char* borrow) {
  const u128 t = static_cast<u128>(a) - b - *borrow;
  *borrow = static_cast<unsigned char>((t >> 64) & 1);
  return static_cast<uint64_t>(t);
}
#endif

// (hi, lo) = a * b + c + d; never overflows 128 bits.
inline uint64_t Mac(uint64_t a, uint64_t b, uint64_t c, uint64_t d, uint64_t* hi) {
  const u128 t = static_cast<u128>(a) * b + c + d;
  *hi = static_cast<uint64_t>(t >> 64);
  return static_cast<uint64_t>(t);
}

}  // namespace detail

// out = (top, a0..a3) - p when that 257-bit value is at least p, else a.
inline void FeReduceOnce(Fe* out, uint64_t a0, uint64_t a1, uint64_t a2, uint64_t a3,
                         uint64_t top) {
  unsigned char b = 0;
  const uint64_t d0 = detail::Sbb(a0, kP.v[0], &b);
  const uint64_t d1 = detail::Sbb(a1, kP.v[1], &b);
  const uint64_t d2 = detail::Sbb(a2, kP.v[2], &b);
  const uint64_t d3 = detail::Sbb(a3, kP.v[3], &b);
  detail::Sbb(top, 0, &b);
  // No borrow out of the top: the value was at least p.
  const uint64_t keep = 0 - static_cast<uint64_t>(b);  // all ones: keep a
  out->v[0] = (a0 & keep) | (d0 & ~keep);
  out->v[1] = (a1 & keep) | (d1 & ~keep);
  out->v[2] = (a2 & keep) | (d2 & ~keep);
  out->v[3] = (a3 & keep) | (d3 & ~keep);
}

inline void FeAdd(Fe* out, const Fe& a, const Fe& b) {
  unsigned char c = 0;
  const uint64_t s0 = detail::Adc(a.v[0], b.v[0], &c);
  const uint64_t s1 = detail::Adc(a.v[1], b.v[1], &c);
  const uint64_t s2 = detail::Adc(a.v[2], b.v[2], &c);
  const uint64_t s3 = detail::Adc(a.v[3], b.v[3], &c);
  FeReduceOnce(out, s0, s1, s2, s3, c);
}

inline void FeSub(Fe* out, const Fe& a, const Fe& b) {
  unsigned char br = 0;
  const uint64_t d0 = detail::Sbb(a.v[0], b.v[0], &br);
  const uint64_t d1 = detail::Sbb(a.v[1], b.v[1], &br);
  const uint64_t d2 = detail::Sbb(a.v[2], b.v[2], &br);
  const uint64_t d3 = detail::Sbb(a.v[3], b.v[3], &br);
  // Below zero: add p back (p masked to zero otherwise).
  const uint64_t mask = 0 - static_cast<uint64_t>(br);
  unsigned char c = 0;
  out->v[0] = detail::Adc(d0, kP.v[0] & mask, &c);
  out->v[1] = detail::Adc(d1, kP.v[1] & mask, &c);
  out->v[2] = detail::Adc(d2, kP.v[2] & mask, &c);
  out->v[3] = detail::Adc(d3, kP.v[3] & mask, &c);
}

inline void FeNeg(Fe* out, const Fe& a) { FeSub(out, Fe{{0, 0, 0, 0}}, a); }

// a / 2 mod p: a halved when even, (a + p) / 2 (below p) when odd.
inline void FeHalf(Fe* out, const Fe& a) {
  const uint64_t odd = 0 - (a.v[0] & 1);
  unsigned char c = 0;
  const uint64_t s0 = detail::Adc(a.v[0], kP.v[0] & odd, &c);
  const uint64_t s1 = detail::Adc(a.v[1], kP.v[1] & odd, &c);
  const uint64_t s2 = detail::Adc(a.v[2], kP.v[2] & odd, &c);
  const uint64_t s3 = detail::Adc(a.v[3], kP.v[3] & odd, &c);
  out->v[0] = (s0 >> 1) | (s1 << 63);
  out->v[1] = (s1 >> 1) | (s2 << 63);
  out->v[2] = (s2 >> 1) | (s3 << 63);
  out->v[3] = (s3 >> 1) | (static_cast<uint64_t>(c) << 63);
}

namespace detail {

// One Montgomery round on t[i..i+4]: as p = -1 mod 2^64 the factor m is the
// low limb, and (t + m p) / 2^64 = t / 2^64 + m (2^192 - 2^160 - 2^32 + 1)
// (rounded down): the special form of p turns m p into shifts. hc is the
// carry into t[i+4] from the round before, and receives this round's.
inline void MontRound(uint64_t* t, uint64_t* hc) {
  const uint64_t m = t[0];
  const uint64_t mlo = m << 32, mhi = m >> 32;
  unsigned char b = 0;
  const uint64_t a0 = Sbb(m, mlo, &b);
  const uint64_t a1 = Sbb(0, mhi, &b);
  const uint64_t a2 = Sbb(0, mlo, &b);
  const uint64_t a3 = Sbb(m, mhi, &b);  // never borrows: the sum is not negative
  unsigned char c = 0;
  t[1] = Adc(t[1], a0, &c);
  t[2] = Adc(t[2], a1, &c);
  t[3] = Adc(t[3], a2, &c);
  t[4] = Adc(t[4], a3, &c);
  unsigned char c2 = 0;
  t[4] = Adc(t[4], *hc, &c2);
  *hc = static_cast<uint64_t>(c) + c2;
}

// t (512 bits, below p 2^256) / 2^256 mod p.
inline void MontReduce(Fe* out, uint64_t t[8]) {
  uint64_t hc = 0;
  MontRound(t, &hc);
  MontRound(t + 1, &hc);
  MontRound(t + 2, &hc);
  MontRound(t + 3, &hc);
  FeReduceOnce(out, t[4], t[5], t[6], t[7], hc);
}

}  // namespace detail

// Montgomery product a * b / 2^256 mod p.
inline void FeMul(Fe* out, const Fe& a, const Fe& b) {
  using detail::Mac;
  uint64_t t[8], c;
  t[0] = Mac(a.v[0], b.v[0], 0, 0, &c);
  t[1] = Mac(a.v[0], b.v[1], 0, c, &c);
  t[2] = Mac(a.v[0], b.v[2], 0, c, &c);
  t[3] = Mac(a.v[0], b.v[3], 0, c, &c);
  t[4] = c;
  t[1] = Mac(a.v[1], b.v[0], t[1], 0, &c);
  t[2] = Mac(a.v[1], b.v[1], t[2], c, &c);
  t[3] = Mac(a.v[1], b.v[2], t[3], c, &c);
  t[4] = Mac(a.v[1], b.v[3], t[4], c, &c);
  t[5] = c;
  t[2] = Mac(a.v[2], b.v[0], t[2], 0, &c);
  t[3] = Mac(a.v[2], b.v[1], t[3], c, &c);
  t[4] = Mac(a.v[2], b.v[2], t[4], c, &c);
  t[5] = Mac(a.v[2], b.v[3], t[5], c, &c);
  t[6] = c;
  t[3] = Mac(a.v[3], b.v[0], t[3], 0, &c);
  t[4] = Mac(a.v[3], b.v[1], t[4], c, &c);
  t[5] = Mac(a.v[3], b.v[2], t[5], c, &c);
  t[6] = Mac(a.v[3], b.v[3], t[6], c, &c);
  t[7] = c;
  detail::MontReduce(out, t);
}

// Montgomery square: the cross products once, doubled, plus the squares.
inline void FeSqr(Fe* out, const Fe& a) {
  using detail::Adc;
  using detail::Mac;
  uint64_t t[8], c;
  t[1] = Mac(a.v[0], a.v[1], 0, 0, &c);
  t[2] = Mac(a.v[0], a.v[2], 0, c, &c);
  t[3] = Mac(a.v[0], a.v[3], 0, c, &c);
  t[4] = c;
  t[3] = Mac(a.v[1], a.v[2], t[3], 0, &c);
  t[4] = Mac(a.v[1], a.v[3], t[4], c, &c);
  t[5] = c;
  t[5] = Mac(a.v[2], a.v[3], t[5], 0, &c);
  t[6] = c;
  t[7] = t[6] >> 63;
  t[6] = (t[6] << 1) | (t[5] >> 63);
  t[5] = (t[5] << 1) | (t[4] >> 63);
  t[4] = (t[4] << 1) | (t[3] >> 63);
  t[3] = (t[3] << 1) | (t[2] >> 63);
  t[2] = (t[2] << 1) | (t[1] >> 63);
  t[1] <<= 1;
  uint64_t h0, h1, h2, h3;
  t[0] = Mac(a.v[0], a.v[0], 0, 0, &h0);
  const uint64_t l1 = Mac(a.v[1], a.v[1], 0, 0, &h1);
  const uint64_t l2 = Mac(a.v[2], a.v[2], 0, 0, &h2);
  const uint64_t l3 = Mac(a.v[3], a.v[3], 0, 0, &h3);
  unsigned char k = 0;
  t[1] = Adc(t[1], h0, &k);
  t[2] = Adc(t[2], l1, &k);
  t[3] = Adc(t[3], h1, &k);
  t[4] = Adc(t[4], l2, &k);
  t[5] = Adc(t[5], h2, &k);
  t[6] = Adc(t[6], l3, &k);
  t[7] = Adc(t[7], h3, &k);
  detail::MontReduce(out, t);
}

inline void FeToMont(Fe* out, const Fe& a) { FeMul(out, a, kR2); }

inline void FeFromMont(Fe* out, const Fe& a) { FeMul(out, a, Fe{{1, 0, 0, 0}}); }

// 1/a in Montgomery form (a^(p-2)); 0 for 0.
void FeInv(Fe* out, const Fe& a);

// Big-endian bytes (any length) to a plain integer reduced mod p. False only
// when memory runs out for inputs longer than 32 bytes.
bool FeFromBytesModP(Fe* out, const uint8_t* bytes, size_t len);

// A plain integer below p to 32 big-endian bytes.
void FeToBytes(uint8_t out[32], const Fe& a);

}  // namespace oesqx::sm2

#endif
