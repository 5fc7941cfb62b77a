// The process PIN cache, the PIN dialog, and the clock of the card window.
#include <string.h>

#include "crypto/digest.h"
#include "dialogs/dialogs.h"
#include "keys/key_internal.h"

namespace oesqx::keys {

static_assert(sizeof(g_cSKFPin) == OESQX_PIN_BUFFER_SIZE, "the dialog fills the PIN cache");

void StorePin(const char* pin, int max) {
  // The cache is wiped first so no byte of an earlier, longer PIN survives. `max` + 1 must not
  // exceed the 64-byte cache, which holds for kPinMaxLogin and kPinMaxChange.
  ClearPin();
  // Reads no further into the caller's PIN than what is kept.
  CopySetting(g_cSKFPin, static_cast<size_t>(max) + 1, pin,
              pin != nullptr ? static_cast<long>(strnlen(pin, static_cast<size_t>(max))) : -1);
}

void ClearPin() { explicit_bzero(g_cSKFPin, sizeof(g_cSKFPin)); }

bool HasPin() { return g_cSKFPin[0] != '\0'; }

bool AskPin() {
  // Clearing first means a dialog that writes nothing leaves the cache empty, so AskPin returns
  // false. The last byte is forced to zero in case the dialog fills the whole buffer.
  ClearPin();
  ShowPinDialog(g_cSKFPin);
  g_cSKFPin[sizeof(g_cSKFPin) - 1] = '\0';
  return HasPin();
}

SKFFUNC* CurrentSkf() {
  // Null both for an index outside the table and for a slot whose library is not loaded.
  if (g_nSKFIndex < 0 || g_nSKFIndex >= OESQX_SKF_SLOTS) return nullptr;
  SKFFUNC* f = &g_oSKFFunc[g_nSKFIndex];
  return f->hDll != nullptr ? f : nullptr;
}

namespace {
ClockFn g_clock = nullptr;
}

void SetClockForTest(ClockFn clock) { g_clock = clock; }

uint32_t Now() { return static_cast<uint32_t>(g_clock != nullptr ? g_clock() : std::time(nullptr)); }

void Sha1DigestInfo(const uint8_t* data, size_t len, uint8_t out[35]) {
  // There are 15 fixed header bytes, followed by the 20-byte hash GenerateSHA writes, 35 in all.
  static const uint8_t kPrefix[15] = {0x30, 0x21, 0x30, 0x09, 0x06, 0x05, 0x2B, 0x0E,
                                      0x03, 0x02, 0x1A, 0x05, 0x00, 0x04, 0x14};
  memcpy(out, kPrefix, sizeof(kPrefix));
  GenerateSHA(out + 15, data, static_cast<unsigned int>(len));
}

}  // namespace oesqx::keys
