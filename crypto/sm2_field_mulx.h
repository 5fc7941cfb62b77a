// Montgomery multiplication and squaring modulo the sm2p256v1 prime for
// x86-64 processors with BMI2 and ADX: MULX multiplies without touching the
// flags, and ADCX/ADOX keep two carry chains (CF and OF) running at once, so
// the partial products are summed without the spills the compilers make of
// the portable code. Same contract as FeMul/FeSqr in sm2_field.h (inputs
// and results below p, Montgomery form); only called when MulxAvailable()
// says the processor has the instructions.
#ifndef OESQX_CRYPTO_SM2_FIELD_MULX_H
#define OESQX_CRYPTO_SM2_FIELD_MULX_H

#include "crypto/sm2_field.h"

// Unoptimised builds cannot spare the registers these blocks take; they
// use the portable code.
#if defined(__x86_64__) && defined(__GNUC__) && defined(__OPTIMIZE__)
#define OESQX_SM2_HAVE_MULX 1
#endif

namespace oesqx::sm2 {

// True when this build has the MULX path and the processor runs it
// (CPUID: BMI2 and ADX). Decided once.
bool MulxAvailable();

#if defined(OESQX_SM2_HAVE_MULX)
namespace mulx {

// Both functions form the 512-bit product t0..t7 first, then reduce it.
// Montgomery reduction of the low half, one limb m at a time: as p = -1
// mod 2^64 the factor is m itself, and (w + m p) / 2^64 is
// w / 2^64 + m + m 2^192 - m 2^32 - m 2^160, additions of m and
// subtractions of m 2^32 (two limbs, one MULX by rdx = 2^32) at limbs 0
// and 2. The four limbs (w1, w2, w3, m') hold the result; a carry out of
// m + CF is met by the borrow of the subtraction, since the result is below
// 2^256.
#define OESQX_SM2_REDUCE_ROUND(w0, w1, w2, w3) \
  "mulxq %[" w0 "], %%rax, %%rcx\n\t"          \
  "addq %[" w0 "], %[" w1 "]\n\t"              \
  "adcq $0, %[" w2 "]\n\t"                     \
  "adcq $0, %[" w3 "]\n\t"                     \
  "adcq $0, %[" w0 "]\n\t"                     \
  "subq %%rax, %[" w1 "]\n\t"                  \
  "sbbq %%rcx, %[" w2 "]\n\t"                  \
  "sbbq %%rax, %[" w3 "]\n\t"                  \
  "sbbq %%rcx, %[" w0 "]\n\t"

// The low half (t0..t3) reduced to V <= p in (t0..t3) again, then
// t4..t7 + V (below 2p) less p when that is not negative, into t0..t3.
#define OESQX_SM2_REDUCE                           \
  "movabsq $0x100000000, %%rdx\n\t"                         \
  OESQX_SM2_REDUCE_ROUND("t0", "t1", "t2", "t3")             \
  OESQX_SM2_REDUCE_ROUND("t1", "t2", "t3", "t0")             \
  OESQX_SM2_REDUCE_ROUND("t2", "t3", "t0", "t1")             \
  OESQX_SM2_REDUCE_ROUND("t3", "t0", "t1", "t2")             \
  "movl $0, %%edx\n\t"                                       \
  "addq %[t0], %[t4]\n\t"                                    \
  "adcq %[t1], %[t5]\n\t"                                    \
  "adcq %[t2], %[t6]\n\t"                                    \
  "adcq %[t3], %[t7]\n\t"                                    \
  "adcq $0, %%rdx\n\t"                                       \
  "movq %[t4], %[t0]\n\t"                                    \
  "movq %[t5], %[t1]\n\t"                                    \
  "movq %[t6], %[t2]\n\t"                                    \
  "movq %[t7], %[t3]\n\t"                                    \
  "movabsq $0xFFFFFFFF00000000, %%rax\n\t"                   \
  "movabsq $0xFFFFFFFEFFFFFFFF, %%rcx\n\t"                   \
  "subq $-1, %[t0]\n\t"                                      \
  "sbbq %%rax, %[t1]\n\t"                                    \
  "sbbq $-1, %[t2]\n\t"                                      \
  "sbbq %%rcx, %[t3]\n\t"                                    \
  "sbbq $0, %%rdx\n\t"                                       \
  "cmovcq %[t4], %[t0]\n\t"                                  \
  "cmovcq %[t5], %[t1]\n\t"                                  \
  "cmovcq %[t6], %[t2]\n\t"                                  \
  "cmovcq %[t7], %[t3]\n\t"

// One row of the product: t[i..i+4] += a * b[i] (rdx = b[i]), the low
// halves on the CF chain, the high halves on the OF chain; t[i+4] comes in
// as 0 and no carry leaves it.
#define OESQX_SM2_MUL_ROW(off, r0, r1, r2, r3, r4) \
  "movq " off "(%[b]), %%rdx\n\t"                  \
  "xorl %%eax, %%eax\n\t"                          \
  "movl $0, %k[" r4 "]\n\t"                        \
  "mulxq 0(%[a]), %%rax, %%rcx\n\t"                \
  "adcxq %%rax, %[" r0 "]\n\t"                     \
  "adoxq %%rcx, %[" r1 "]\n\t"                     \
  "mulxq 8(%[a]), %%rax, %%rcx\n\t"                \
  "adcxq %%rax, %[" r1 "]\n\t"                     \
  "adoxq %%rcx, %[" r2 "]\n\t"                     \
  "mulxq 16(%[a]), %%rax, %%rcx\n\t"               \
  "adcxq %%rax, %[" r2 "]\n\t"                     \
  "adoxq %%rcx, %[" r3 "]\n\t"                     \
  "mulxq 24(%[a]), %%rax, %%rcx\n\t"               \
  "adcxq %%rax, %[" r3 "]\n\t"                     \
  "adoxq %%rcx, %[" r4 "]\n\t"                     \
  "adcq $0, %[" r4 "]\n\t"

#define OESQX_SM2_LIMB_OPERANDS                                                            \
  [t0] "=&r"(t0), [t1] "=&r"(t1), [t2] "=&r"(t2), [t3] "=&r"(t3), [t4] "=&r"(t4), \
      [t5] "=&r"(t5), [t6] "=&r"(t6), [t7] "=&r"(t7)

inline void FeMul(Fe* out, const Fe& a, const Fe& b) {
  uint64_t t0, t1, t2, t3, t4, t5, t6, t7;
  __asm__(
      // Row 0 on a single chain: t0..t4 = a * b[0].
      "movq 0(%[b]), %%rdx\n\t"
      "mulxq 0(%[a]), %[t0], %[t1]\n\t"
      "mulxq 8(%[a]), %%rax, %[t2]\n\t"
      "addq %%rax, %[t1]\n\t"
      "mulxq 16(%[a]), %%rax, %[t3]\n\t"
      "adcq %%rax, %[t2]\n\t"
      "mulxq 24(%[a]), %%rax, %[t4]\n\t"
      "adcq %%rax, %[t3]\n\t"
      "adcq $0, %[t4]\n\t"
      OESQX_SM2_MUL_ROW("8", "t1", "t2", "t3", "t4", "t5")
      OESQX_SM2_MUL_ROW("16", "t2", "t3", "t4", "t5", "t6")
      OESQX_SM2_MUL_ROW("24", "t3", "t4", "t5", "t6", "t7")
      OESQX_SM2_REDUCE
      : OESQX_SM2_LIMB_OPERANDS
      : [a] "r"(a.v), [b] "r"(b.v), "m"(a), "m"(b)
      : "rax", "rcx", "rdx", "cc");
  *out = Fe{{t0, t1, t2, t3}};
}

// The square: the six cross products a[i] a[j] (i < j) once, doubled on the
// CF chain while the four squares a[i]^2 go in on the OF chain.
inline void FeSqr(Fe* out, const Fe& a) {
  uint64_t t0, t1, t2, t3, t4, t5, t6, t7;
  __asm__(
      "movq 0(%[a]), %%rdx\n\t"
      "mulxq 8(%[a]), %[t1], %[t2]\n\t"
      "mulxq 16(%[a]), %%rax, %[t3]\n\t"
      "addq %%rax, %[t2]\n\t"
      "mulxq 24(%[a]), %%rax, %[t4]\n\t"
      "adcq %%rax, %[t3]\n\t"
      "adcq $0, %[t4]\n\t"
      "movq 8(%[a]), %%rdx\n\t"
      "xorl %k[t5], %k[t5]\n\t"
      "mulxq 16(%[a]), %%rax, %%rcx\n\t"
      "adcxq %%rax, %[t3]\n\t"
      "adoxq %%rcx, %[t4]\n\t"
      "mulxq 24(%[a]), %%rax, %%rcx\n\t"
      "adcxq %%rax, %[t4]\n\t"
      "adoxq %%rcx, %[t5]\n\t"
      "movq 16(%[a]), %%rdx\n\t"
      "movl $0, %k[t7]\n\t"
      "mulxq 24(%[a]), %%rax, %[t6]\n\t"
      "adcxq %%rax, %[t5]\n\t"
      "adcxq %[t7], %[t6]\n\t"
      // 2 (t1..t6) + the squares.
      "movq 0(%[a]), %%rdx\n\t"
      "mulxq %%rdx, %[t0], %%rcx\n\t"
      "xorl %%eax, %%eax\n\t"
      "adcxq %[t1], %[t1]\n\t"
      "adoxq %%rcx, %[t1]\n\t"
      "movq 8(%[a]), %%rdx\n\t"
      "mulxq %%rdx, %%rax, %%rcx\n\t"
      "adcxq %[t2], %[t2]\n\t"
      "adoxq %%rax, %[t2]\n\t"
      "adcxq %[t3], %[t3]\n\t"
      "adoxq %%rcx, %[t3]\n\t"
      "movq 16(%[a]), %%rdx\n\t"
      "mulxq %%rdx, %%rax, %%rcx\n\t"
      "adcxq %[t4], %[t4]\n\t"
      "adoxq %%rax, %[t4]\n\t"
      "adcxq %[t5], %[t5]\n\t"
      "adoxq %%rcx, %[t5]\n\t"
      "movq 24(%[a]), %%rdx\n\t"
      "mulxq %%rdx, %%rax, %%rcx\n\t"
      "adcxq %[t6], %[t6]\n\t"
      "adoxq %%rax, %[t6]\n\t"
      "adcxq %[t7], %[t7]\n\t"
      "adoxq %%rcx, %[t7]\n\t"
      OESQX_SM2_REDUCE
      : OESQX_SM2_LIMB_OPERANDS
      : [a] "r"(a.v), "m"(a)
      : "rax", "rcx", "rdx", "cc");
  *out = Fe{{t0, t1, t2, t3}};
}

// Sums and differences in plain x86-64: the compilers carry the flags of
// the portable versions through set/add pairs. p's limbs 0 and 2 are all
// ones (the immediate -1); limbs 1 and 3 are read from kP.
inline void FeAdd(Fe* out, const Fe& a, const Fe& b) {
  uint64_t t0, t1, t2, t3, u0, u1, u2, u3, carry;
  __asm__(
      "movq 0(%[a]), %[t0]\n\t"
      "movq 8(%[a]), %[t1]\n\t"
      "movq 16(%[a]), %[t2]\n\t"
      "movq 24(%[a]), %[t3]\n\t"
      "movl $0, %k[c]\n\t"
      "addq 0(%[b]), %[t0]\n\t"
      "adcq 8(%[b]), %[t1]\n\t"
      "adcq 16(%[b]), %[t2]\n\t"
      "adcq 24(%[b]), %[t3]\n\t"
      "adcq $0, %[c]\n\t"
      "movq %[t0], %[u0]\n\t"
      "movq %[t1], %[u1]\n\t"
      "movq %[t2], %[u2]\n\t"
      "movq %[t3], %[u3]\n\t"
      "subq $-1, %[u0]\n\t"
      "sbbq %[p1], %[u1]\n\t"
      "sbbq $-1, %[u2]\n\t"
      "sbbq %[p3], %[u3]\n\t"
      "sbbq $0, %[c]\n\t"
      "cmovcq %[t0], %[u0]\n\t"
      "cmovcq %[t1], %[u1]\n\t"
      "cmovcq %[t2], %[u2]\n\t"
      "cmovcq %[t3], %[u3]\n\t"
      : [t0] "=&r"(t0), [t1] "=&r"(t1), [t2] "=&r"(t2), [t3] "=&r"(t3), [u0] "=&r"(u0),
        [u1] "=&r"(u1), [u2] "=&r"(u2), [u3] "=&r"(u3), [c] "=&r"(carry)
      : [a] "r"(a.v), [b] "r"(b.v), "m"(a), "m"(b), [p1] "m"(kP.v[1]), [p3] "m"(kP.v[3])
      : "cc");
  *out = Fe{{u0, u1, u2, u3}};
}

// a - b, then p added back under the mask of the borrow.
inline void FeSub(Fe* out, const Fe& a, const Fe& b) {
  uint64_t t0, t1, t2, t3, mask, m1, m3;
  __asm__(
      "movq 0(%[a]), %[t0]\n\t"
      "movq 8(%[a]), %[t1]\n\t"
      "movq 16(%[a]), %[t2]\n\t"
      "movq 24(%[a]), %[t3]\n\t"
      "movq %[p1], %[m1]\n\t"
      "movq %[p3], %[m3]\n\t"
      "subq 0(%[b]), %[t0]\n\t"
      "sbbq 8(%[b]), %[t1]\n\t"
      "sbbq 16(%[b]), %[t2]\n\t"
      "sbbq 24(%[b]), %[t3]\n\t"
      "sbbq %[mask], %[mask]\n\t"
      "andq %[mask], %[m1]\n\t"
      "andq %[mask], %[m3]\n\t"
      "addq %[mask], %[t0]\n\t"
      "adcq %[m1], %[t1]\n\t"
      "adcq %[mask], %[t2]\n\t"
      "adcq %[m3], %[t3]\n\t"
      : [t0] "=&r"(t0), [t1] "=&r"(t1), [t2] "=&r"(t2), [t3] "=&r"(t3), [mask] "=&r"(mask),
        [m1] "=&r"(m1), [m3] "=&r"(m3)
      : [a] "r"(a.v), [b] "r"(b.v), "m"(a), "m"(b), [p1] "m"(kP.v[1]), [p3] "m"(kP.v[3])
      : "cc");
  *out = Fe{{t0, t1, t2, t3}};
}

#undef OESQX_SM2_REDUCE_ROUND
#undef OESQX_SM2_REDUCE
#undef OESQX_SM2_MUL_ROW
#undef OESQX_SM2_LIMB_OPERANDS

}  // namespace mulx
#endif

}  // namespace oesqx::sm2

#endif
