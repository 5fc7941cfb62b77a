#include "oes/remembered_seal.h"

#include <climits>
#include <cstdlib>
#include <cstring>

extern "C" {
unsigned char* g_pbVerifySeal = nullptr;
int g_nVerifySealLen = 0;
}

namespace oesqx::oes {

void ForgetSeal() {
  std::free(g_pbVerifySeal);
  g_pbVerifySeal = nullptr;
  g_nVerifySealLen = 0;
}

void RememberSeal(const uint8_t* data, size_t size) {
  // Copied before the old copy is freed: `data` may point into it.
  unsigned char* copy = nullptr;
  if (data != nullptr && size != 0 && size <= INT_MAX) {
    copy = static_cast<unsigned char*>(std::malloc(size));
    if (copy != nullptr) std::memcpy(copy, data, size);
  }
  ForgetSeal();
  if (copy == nullptr) return;
  g_pbVerifySeal = copy;
  g_nVerifySealLen = static_cast<int>(size);
}

}  // namespace oesqx::oes
