// Seal containers with their deflated and enciphered forms, kept for the
// few seals a process loads and writes again and again: a reader draws and
// verifies the same stamps many times, and each stamp fetches its seal from
// the key and writes it out anew. Inflating and deciphering (or deflating)
// cost more than the rest of a load or save.
#ifndef OESQX_SEAL_CONTAINER_CACHE_H
#define OESQX_SEAL_CONTAINER_CACHE_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace oesqx::seal {

// How a block is enciphered: the key factor of the file head (0: the key is
// the MD5 of a password) and the 16-byte key it stands for.
struct BlockKey {
  uint8_t factor = 0;
  uint8_t key[16] = {};
};

// One container in its three forms: `block` (the bytes after the file head)
// is `deflated` enciphered with `key`, and `deflated` inflates to `plain`.
struct KnownContainer {
  BlockKey key;
  std::vector<uint8_t> block;
  std::vector<uint8_t> deflated;
  std::vector<uint8_t> plain;
};

// A malloc'd copy of the container that `block` holds under `key`, when
// these exact bytes were seen before; else null. Thread-safe.
unsigned char* FindPlainContainer(const BlockKey& key, const uint8_t* block, size_t block_len,
                                  size_t* plain_len);

// The deflated form of exactly `plain`, when it was seen before.
// Thread-safe.
bool FindDeflatedContainer(const uint8_t* plain, size_t plain_len, std::vector<uint8_t>* deflated);

// True when a container of these sizes would be kept: large seals are
// handled as they come (callers skip making the copies KeepContainer takes).
bool WorthKeeping(size_t block_len, size_t plain_len);

// Remembers a container, when WorthKeeping says so. Thread-safe.
void KeepContainer(KnownContainer known);

}  // namespace oesqx::seal

#endif
