// The seal of the stamp last shown or verified: the information and picture
// calls fall back to it when they are given no seal data.
#ifndef OESQX_OES_REMEMBERED_SEAL_H
#define OESQX_OES_REMEMBERED_SEAL_H

#include <cstddef>
#include <cstdint>

extern "C" {
// A malloc'd copy of the seal data and its length; null and 0 when none.
extern unsigned char* g_pbVerifySeal;
extern int g_nVerifySealLen;
}

namespace oesqx::oes {

// Replaces the remembered seal by a copy of `size` bytes. On allocation
// failure (or an empty or oversized input) nothing is remembered.
void RememberSeal(const uint8_t* data, size_t size);
// Forgets it (for tests and shutdown).
void ForgetSeal();

// The information and picture calls' seal: the caller's data, or the
// remembered seal when the caller gives none (null or a length below 1).
inline void SealOrRemembered(const unsigned char** data, int* len) {
  if (*data != nullptr && *len >= 1) return;
  *data = g_pbVerifySeal;
  *len = g_nVerifySealLen;
}

}  // namespace oesqx::oes

#endif
