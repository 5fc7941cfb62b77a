// The seal of the stamp last shown or verified: the information and picture
// calls fall back to it when they are given no seal data.
#ifndef OESQX_OES_REMEMBERED_SEAL_H
#define OESQX_OES_REMEMBERED_SEAL_H

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" {
// A malloc'd copy of the seal data and its length; null and 0 when none.
// Changed only under the remembered seal's lock, by the functions below.
extern unsigned char* g_pbVerifySeal;
extern int g_nVerifySealLen;
}

namespace oesqx::oes {

// Replaces the remembered seal by a copy of `size` bytes. On allocation
// failure (or an empty or oversized input) nothing is remembered.
void RememberSeal(const uint8_t* data, size_t size);
// Forgets it (for tests and shutdown).
void ForgetSeal();

// The information and picture calls' seal: the caller's data, or, when the
// caller gives none (null or a length below 1), a copy of the remembered
// seal taken into `*held`, so that a verification on another thread cannot
// free it while it is read. Null and 0 when there is neither.
void SealOrRemembered(const unsigned char** data, int* len, std::vector<uint8_t>* held);

}  // namespace oesqx::oes

#endif
