// Opening the key in use and logging in to it for a command, with messages
// that say what to do next (tries left, how to unblock, how to give a PIN).
#ifndef OESQX_TOOLS_OESQX_KEY_ACCESS_H
#define OESQX_TOOLS_OESQX_KEY_ACCESS_H

#include <cstdint>
#include <string>

#include "tools/oesqx/options.h"

namespace oesqx::cli {

// The seal object on SKF keys: a file of this size holding a 4-byte length
// and the seal file.
inline constexpr uint32_t kSealObjectSize = 30000;
inline constexpr uint32_t kSealObjectLimit = kSealObjectSize - 4;

// Reads the configuration; without an SKF driver (or XTM middleware)
// configured, the software key drivers that come with the tool are used.
void UseSoftKeyDriverWhenNoneIsSet();
// The driver given with --driver, else as UseSoftKeyDriverWhenNoneIsSet.
void UseKeyDriver(const KeyOptions& k);

// Finds the key (an SKF key when `skf_only`). 0, or 1 after a message.
int OpenKey(const std::string& what, bool skf_only);

// The PIN given with --pin or --pin-stdin into *pin (empty when neither).
// False after a message.
bool TakePin(const PinOptions& o, std::string* pin);

// Opens the key (as OpenKey) and logs in with the given PIN, or lets the
// library ask for one (on the terminal). 0, or 1 after a message.
int LogInToKey(const std::string& what, const PinOptions& o, bool skf_only);

// Tries left for the SKF user (or administrator) PIN; -1 when unknown.
int PinTriesLeft(bool admin);

// What went wrong with a PIN: told by the code (-201 wrong, -405 locked,
// -102 none entered), or known otherwise (the tries left before and after).
enum class PinTrouble { kByCode, kWrong, kLocked };

// Reports a failed login or PIN operation of `what` (the library's `code`)
// and returns 1.
int PinFail(const std::string& what, int code, bool admin = false, PinTrouble trouble = PinTrouble::kByCode);

}  // namespace oesqx::cli

#endif
