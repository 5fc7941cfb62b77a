// The switches of g_nOESSetFlag, which settings carry a PIN, and the
// setting operations OES_SetValue shares with the script method SetValue.
#ifndef OESQX_OES_OES_SETTINGS_H
#define OESQX_OES_OES_SETTINGS_H

#include <cstddef>

namespace oesqx::oes {

inline constexpr int kSealServerOff = 1;     // seals come from the key
inline constexpr int kPublishServerOff = 2;  // no online status checks

// True for the setting names whose value is a PIN (never logged).
bool IsPinSetting(const char* name);

// "SET_SKFDRIVER_PATH:" followed by a slot number names an SKF driver.
inline constexpr char kDriverPathPrefix[] = "SET_SKFDRIVER_PATH:";
inline constexpr size_t kDriverPathPrefixLen = sizeof(kDriverPathPrefix) - 1;  // 19
// The slot such a name names: 0 to 31 as a decimal number after the
// colon (0 only when written with the digit 0 right there); -1 for a bad
// number or a name without the prefix.
int DriverPathSlot(const char* name);

// Replaces the cached key PIN with `pin` (at most 63 bytes; null empties
// it); the old PIN is wiped first.
void SetPinSetting(const char* pin);
// Ends the SKF and PKCS#11 sessions, so that the next key operation
// chooses a certificate again under the current filters.
void CloseKeySessions();
// Ends both sessions, wipes the cached PIN and forgets the card type.
void ResetKeySession();
// Stores the serial filter with every space removed, after ending both
// sessions. False, with nothing changed, when it would not fit.
bool SetSerialFilter(const char* value);
// Opens the key and logs in with `pin`: the login's code, or the code of
// the key opening when no key (and no certificate) is there.
int VerifyKeyPin(const char* pin);

}  // namespace oesqx::oes

#endif
