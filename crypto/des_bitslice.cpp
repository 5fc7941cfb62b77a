// Bit slicing: a pass takes 256 blocks as 64 rows of four 64-bit lanes,
// row i, lane g being block 4i + g. Transposing the 64 x 64 bit matrix of
// each lane turns the rows into slices: slice p, lane g holds bit p of the
// lane's 64 blocks. The permutations and the expansion then cost nothing
// (they only choose slices), a round-key bit is the same for every block
// (a vector of all zeros or all ones), and each output bit of an S-box is
// eight three-input functions of its last three input bits joined by a
// tree of selections on the first three: fifteen logic instructions for
// 256 blocks.
//
// The vectors are 256 bits wide although the processor has 512-bit ones:
// on server processors the wider ones lower the clock of the core for a
// while after, which slowed the work that follows a decipherment (drawing
// the seal) by more than they gained.
#include "crypto/des_bitslice.h"

#if defined(__x86_64__) && defined(__GNUC__)

#include <immintrin.h>
#include <string.h>

#include <array>
#include <cstring>

#include "crypto/des_tables.h"

namespace oesqx::des_bitslice {
namespace {

namespace t = des_tables;

constexpr int kRows = 64;

// 0-based S-output bit (4j + o, the box's result laid out least significant
// bit first) -> 0-based bit of the round function's output.
constexpr std::array<uint8_t, 32> BuildPInverse() {
  std::array<uint8_t, 32> inverse{};
  for (int i = 0; i < 32; ++i) inverse[t::kP[i] - 1] = static_cast<uint8_t>(i);
  return inverse;
}
constexpr std::array<uint8_t, 32> kPInverse = BuildPInverse();

// The slice that holds block bit n (1-based; bit n - 1 of the block read as
// a little-endian number) after the transposition.
constexpr int SliceOf(int n) { return 64 - n; }

// Three-input logic: bit (a << 2 | b << 1 | c) of an immediate is the result
// for inputs a, b, c.
constexpr int kSelect = 0xE4;  // c ? a : b

// Output bit `O` of S-box `J` as eight functions of (b4, b5, b6), one for
// each value of (b1, b2, b3), b1 being the first input bit.
template <int J, int O>
constexpr std::array<int, 8> LeafFunctions() {
  std::array<int, 8> f{};
  for (int high = 0; high < 8; ++high) {
    for (int low = 0; low < 8; ++low) {
      const int x = high << 3 | low;
      const int row = ((x >> 4) & 2) | (x & 1);
      const int column = (x >> 1) & 15;
      if (((t::kS[J][row][column] >> O) & 1) != 0) f[high] |= 1 << low;
    }
  }
  return f;
}

}  // namespace
}  // namespace oesqx::des_bitslice

// Every function below runs only where Available() said yes.
#define OESQX_BITSLICE_TARGET __attribute__((target("avx2,avx512f,avx512vl")))

namespace oesqx::des_bitslice {
namespace {

using Vec = __m256i;
// The same bits as eight unsigned lanes, for shifts written as operators
// (GCC 12's shift intrinsics warn about their own placeholder operand).
using Lanes = unsigned long long __attribute__((vector_size(32)));

template <int N>
OESQX_BITSLICE_TARGET inline Vec ShiftRight(Vec x) {
  return reinterpret_cast<Vec>(reinterpret_cast<Lanes>(x) >> N);
}
template <int N>
OESQX_BITSLICE_TARGET inline Vec ShiftLeft(Vec x) {
  return reinterpret_cast<Vec>(reinterpret_cast<Lanes>(x) << N);
}

// The three-input function whose truth table is Imm.
template <int Imm>
OESQX_BITSLICE_TARGET inline Vec Logic(Vec a, Vec b, Vec c) {
  return _mm256_ternarylogic_epi64(a, b, c, Imm);
}

template <int J, int O>
OESQX_BITSLICE_TARGET inline Vec SBoxBit(const Vec (&b)[6]) {
  constexpr std::array<int, 8> f = LeafFunctions<J, O>();
  const Vec g0 = Logic<f[0]>(b[3], b[4], b[5]);
  const Vec g1 = Logic<f[1]>(b[3], b[4], b[5]);
  const Vec g2 = Logic<f[2]>(b[3], b[4], b[5]);
  const Vec g3 = Logic<f[3]>(b[3], b[4], b[5]);
  const Vec g4 = Logic<f[4]>(b[3], b[4], b[5]);
  const Vec g5 = Logic<f[5]>(b[3], b[4], b[5]);
  const Vec g6 = Logic<f[6]>(b[3], b[4], b[5]);
  const Vec g7 = Logic<f[7]>(b[3], b[4], b[5]);
  const Vec m0 = Logic<kSelect>(g1, g0, b[2]);
  const Vec m1 = Logic<kSelect>(g3, g2, b[2]);
  const Vec m2 = Logic<kSelect>(g5, g4, b[2]);
  const Vec m3 = Logic<kSelect>(g7, g6, b[2]);
  const Vec n0 = Logic<kSelect>(m1, m0, b[1]);
  const Vec n1 = Logic<kSelect>(m3, m2, b[1]);
  return Logic<kSelect>(n1, n0, b[0]);
}

// One S-box of a round: its six expanded, keyed inputs, and its four
// results XORed into the half being updated.
template <int J>
OESQX_BITSLICE_TARGET inline void SBox(Vec* target, const Vec* source, const uint64_t* key_masks) {
  Vec b[6];
  for (int k = 0; k < 6; ++k) {
    b[k] = _mm256_xor_si256(source[t::kE[6 * J + k] - 1],
                            _mm256_set1_epi64x(static_cast<long long>(key_masks[6 * J + k])));
  }
  target[kPInverse[4 * J + 0]] = _mm256_xor_si256(target[kPInverse[4 * J + 0]], SBoxBit<J, 0>(b));
  target[kPInverse[4 * J + 1]] = _mm256_xor_si256(target[kPInverse[4 * J + 1]], SBoxBit<J, 1>(b));
  target[kPInverse[4 * J + 2]] = _mm256_xor_si256(target[kPInverse[4 * J + 2]], SBoxBit<J, 2>(b));
  target[kPInverse[4 * J + 3]] = _mm256_xor_si256(target[kPInverse[4 * J + 3]], SBoxBit<J, 3>(b));
}

// target ^= f(source) with the 48 key masks of one round.
OESQX_BITSLICE_TARGET inline void Round(Vec* target, const Vec* source, const uint64_t* key_masks) {
  SBox<0>(target, source, key_masks);
  SBox<1>(target, source, key_masks);
  SBox<2>(target, source, key_masks);
  SBox<3>(target, source, key_masks);
  SBox<4>(target, source, key_masks);
  SBox<5>(target, source, key_masks);
  SBox<6>(target, source, key_masks);
  SBox<7>(target, source, key_masks);
}

// As the table form: forward updates L then R with keys 1..16, backward R
// then L with keys 16..1, and the halves are never exchanged.
OESQX_BITSLICE_TARGET void RunStage(Vec* l, Vec* r, const uint64_t (&key_masks)[16][48], bool backward) {
  if (!backward) {
    for (int i = 0; i < 16; i += 2) {
      Round(l, r, key_masks[i]);
      Round(r, l, key_masks[i + 1]);
    }
  } else {
    for (int i = 15; i > 0; i -= 2) {
      Round(r, l, key_masks[i]);
      Round(l, r, key_masks[i - 1]);
    }
  }
}

// One step of the recursive 64 x 64 transposition of every lane: the
// blocks of J x J bits off the diagonal change places.
template <int J>
OESQX_BITSLICE_TARGET inline void TransposeStep(Vec* rows, uint64_t mask) {
  const Vec m = _mm256_set1_epi64x(static_cast<long long>(mask));
  for (int k = 0; k < kRows; k = (k + J + 1) & ~J) {
    const Vec x = _mm256_and_si256(_mm256_xor_si256(rows[k], ShiftRight<J>(rows[k + J])), m);
    rows[k] = _mm256_xor_si256(rows[k], x);
    rows[k + J] = _mm256_xor_si256(rows[k + J], ShiftLeft<J>(x));
  }
}

// Its own inverse.
OESQX_BITSLICE_TARGET void Transpose(Vec* rows) {
  TransposeStep<32>(rows, 0x00000000FFFFFFFFull);
  TransposeStep<16>(rows, 0x0000FFFF0000FFFFull);
  TransposeStep<8>(rows, 0x00FF00FF00FF00FFull);
  TransposeStep<4>(rows, 0x0F0F0F0F0F0F0F0Full);
  TransposeStep<2>(rows, 0x3333333333333333ull);
  TransposeStep<1>(rows, 0x5555555555555555ull);
}

struct StageMasks {
  uint64_t key_masks[16][48];
  bool backward;
};

// One pass of kBatchBlocks blocks in place.
OESQX_BITSLICE_TARGET void Pass(unsigned char* blocks, const StageMasks* stages, int stage_count) {
  static_assert(sizeof(Vec) * kRows == kBatchBlocks * 8, "a pass is 64 rows of vectors");
  Vec s[kRows];
  for (int i = 0; i < kRows; ++i) s[i] = _mm256_loadu_si256(reinterpret_cast<const Vec*>(blocks + 32 * i));
  Transpose(s);
  Vec l[32], r[32];
  for (int k = 0; k < 32; ++k) {
    l[k] = s[SliceOf(t::kIp[k])];
    r[k] = s[SliceOf(t::kIp[32 + k])];
  }
  for (int i = 0; i < stage_count; ++i) RunStage(l, r, stages[i].key_masks, stages[i].backward);
  for (int o = 0; o < 64; ++o) {
    const int m = t::kFp[o];
    s[SliceOf(o + 1)] = m <= 32 ? l[m - 1] : r[m - 33];
  }
  Transpose(s);
  for (int i = 0; i < kRows; ++i) _mm256_storeu_si256(reinterpret_cast<Vec*>(blocks + 32 * i), s[i]);
}

}  // namespace

OESQX_BITSLICE_TARGET void Transform(unsigned char* blocks, size_t count, const Stage* stages,
                                     int stage_count) {
  StageMasks masks[3];
  if (stage_count < 1 || stage_count > 3) return;
  for (int i = 0; i < stage_count; ++i) {
    masks[i].backward = stages[i].backward;
    for (int round = 0; round < 16; ++round) {
      for (int m = 0; m < 48; ++m)
        masks[i].key_masks[round][m] = ((stages[i].round_keys[round] >> m) & 1) != 0 ? ~0ull : 0;
    }
  }
  constexpr size_t kPassBytes = kBatchBlocks * 8;
  size_t done = 0;
  for (; done + kBatchBlocks <= count; done += kBatchBlocks) Pass(blocks + 8 * done, masks, stage_count);
  if (done < count) {
    // The last, short run goes through a padded copy.
    alignas(64) unsigned char tail[kPassBytes] = {};
    const size_t bytes = (count - done) * 8;
    std::memcpy(tail, blocks + 8 * done, bytes);
    Pass(tail, masks, stage_count);
    std::memcpy(blocks + 8 * done, tail, bytes);
    explicit_bzero(tail, sizeof tail);
  }
  explicit_bzero(masks, sizeof masks);
}

}  // namespace oesqx::des_bitslice

#undef OESQX_BITSLICE_TARGET

namespace oesqx::des_bitslice {

bool Available() {
  static const bool available = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512vl") != 0;
  }();
  return available;
}

}  // namespace oesqx::des_bitslice

#else

namespace oesqx::des_bitslice {

bool Available() { return false; }
void Transform(unsigned char*, size_t, const Stage*, int) {}

}  // namespace oesqx::des_bitslice

#endif
