/*
 * Holds at most four containers process-wide, most recently used first, behind one mutex. A key
 * plus an enciphered block looks up a fresh copy of the plain container, and plain bytes alone
 * look up the deflated form. Each hit moves its entry to the front, and a new entry displaces the
 * last one when the list is full.
 */
#include "seal/container_cache.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace oesqx::seal {
namespace {

constexpr size_t kEntries = 4;
// Seal files are tens of kilobytes; larger ones are handled as they come.
constexpr size_t kLargestKept = 1u << 20;

// Most recently used first.
struct Cache {
  std::mutex mutex;
  std::vector<KnownContainer> entries;

  // Moves entry i to the front and returns it.
  const KnownContainer& Touch(size_t i) {
    // Rotating [0, i+1) brings entry i first and shifts the ones before it back: A B C D with i 2
    // becomes C A B D.
    std::rotate(entries.begin(), entries.begin() + static_cast<long>(i),
                entries.begin() + static_cast<long>(i) + 1);
    return entries[0];
  }
};

Cache& TheCache() {
  static Cache cache;
  return cache;
}

bool SameBytes(const std::vector<uint8_t>& kept, const uint8_t* data, size_t len) {
  // The length check comes first, and len 0 matches without touching a possibly null pointer.
  return kept.size() == len && (len == 0 || std::memcmp(kept.data(), data, len) == 0);
}

bool SameKey(const BlockKey& a, const BlockKey& b) {
  return a.factor == b.factor && std::memcmp(a.key, b.key, sizeof(a.key)) == 0;
}

}  // namespace

unsigned char* FindPlainContainer(const BlockKey& key, const uint8_t* block, size_t block_len,
                                  size_t* plain_len) {
  Cache& cache = TheCache();
  std::lock_guard<std::mutex> lock(cache.mutex);
  for (size_t i = 0; i < cache.entries.size(); ++i) {
    const KnownContainer& e = cache.entries[i];
    if (!SameKey(e.key, key) || !SameBytes(e.block, block, block_len)) continue;
    const std::vector<uint8_t>& plain = cache.Touch(i).plain;
    // One byte for an empty container keeps a hit non-null; null means a miss or a failed
    // allocation, and *plain_len is then left untouched.
    auto* copy = static_cast<unsigned char*>(std::malloc(plain.empty() ? 1 : plain.size()));
    if (copy == nullptr) return nullptr;
    if (!plain.empty()) std::memcpy(copy, plain.data(), plain.size());
    *plain_len = plain.size();
    return copy;
  }
  return nullptr;
}

bool FindDeflatedContainer(const uint8_t* plain, size_t plain_len, std::vector<uint8_t>* deflated) {
  Cache& cache = TheCache();
  std::lock_guard<std::mutex> lock(cache.mutex);
  for (size_t i = 0; i < cache.entries.size(); ++i) {
    if (!SameBytes(cache.entries[i].plain, plain, plain_len)) continue;
    *deflated = cache.Touch(i).deflated;
    return true;
  }
  return false;
}

bool WorthKeeping(size_t block_len, size_t plain_len) {
  return block_len <= kLargestKept && plain_len <= kLargestKept;
}

void KeepContainer(KnownContainer known) {
  if (!WorthKeeping(known.block.size(), known.plain.size())) return;
  Cache& cache = TheCache();
  std::lock_guard<std::mutex> lock(cache.mutex);
  for (size_t i = 0; i < cache.entries.size(); ++i) {
    const KnownContainer& e = cache.entries[i];
    // An entry already kept only moves to the front; the new copies are dropped.
    if (SameKey(e.key, known.key) && e.block == known.block) {
      cache.Touch(i);
      return;
    }
  }
  if (cache.entries.size() == kEntries) cache.entries.pop_back();
  cache.entries.insert(cache.entries.begin(), std::move(known));
}

}  // namespace oesqx::seal
