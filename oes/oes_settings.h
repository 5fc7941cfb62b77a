// The switches of g_nOESSetFlag, and which settings carry a PIN.
#ifndef OESQX_OES_OES_SETTINGS_H
#define OESQX_OES_OES_SETTINGS_H

namespace oesqx::oes {

inline constexpr int kSealServerOff = 1;     // seals come from the key
inline constexpr int kPublishServerOff = 2;  // no online status checks

// True for the setting names whose value is a PIN (never logged).
bool IsPinSetting(const char* name);

}  // namespace oesqx::oes

#endif
