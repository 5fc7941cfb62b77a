#include "oes/remembered_seal.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>

extern "C" {
unsigned char* g_pbVerifySeal = nullptr;
int g_nVerifySealLen = 0;
}

namespace oesqx::oes {
namespace {

// Readers and writers of the remembered seal may run on different threads.
std::mutex& SealMutex() {
  static std::mutex m;
  return m;
}

void ForgetLocked() {
  std::free(g_pbVerifySeal);
  g_pbVerifySeal = nullptr;
  g_nVerifySealLen = 0;
}

}  // namespace

void ForgetSeal() {
  std::lock_guard<std::mutex> lock(SealMutex());
  ForgetLocked();
}

void RememberSeal(const uint8_t* data, size_t size) {
  // Copied before the old copy is freed: `data` may point into it.
  unsigned char* copy = nullptr;
  if (data != nullptr && size != 0 && size <= INT_MAX) {
    copy = static_cast<unsigned char*>(std::malloc(size));
    if (copy != nullptr) std::memcpy(copy, data, size);
  }
  std::lock_guard<std::mutex> lock(SealMutex());
  ForgetLocked();
  if (copy == nullptr) return;
  g_pbVerifySeal = copy;
  g_nVerifySealLen = static_cast<int>(size);
}

void SealOrRemembered(const unsigned char** data, int* len, std::vector<uint8_t>* held) {
  if (*data != nullptr && *len >= 1) return;
  std::lock_guard<std::mutex> lock(SealMutex());
  held->assign(g_pbVerifySeal, g_pbVerifySeal + g_nVerifySealLen);
  *data = held->empty() ? nullptr : held->data();
  *len = static_cast<int>(held->size());
}

}  // namespace oesqx::oes
