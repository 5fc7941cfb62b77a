// The cipher in bit-sliced form, for long runs of independent blocks (the
// block-by-block mode) on processors with AVX-512: 256 blocks travel
// together, one vector per bit position, and each S-box becomes a handful of
// three-input logic instructions. Same variant, same results as the table
// form in cdes.cpp, several times faster per block once a run is long enough.
#ifndef OESQX_CRYPTO_DES_BITSLICE_H
#define OESQX_CRYPTO_DES_BITSLICE_H

#include <cstddef>
#include <cstdint>

namespace oesqx::des_bitslice {

// Sixteen rounds with one key schedule: round_keys[i] holds the 48 bits of
// round key i + 1 (bit m - 1 is key bit m), applied 1..16, or 16..1 when
// backward.
struct Stage {
  const uint64_t* round_keys;
  bool backward;
};

// Whether this processor can run the bit-sliced form.
bool Available();

// Blocks per pass: shorter runs are padded to it, so they cost as much.
inline constexpr size_t kBatchBlocks = 256;

// The initial permutation, the stages in order and the final permutation,
// on each of `count` 8-byte blocks in place. Call only when Available().
void Transform(unsigned char* blocks, size_t count, const Stage* stages, int stage_count);

}  // namespace oesqx::des_bitslice

#endif
