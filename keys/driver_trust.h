// SKF drivers named at run time (OES_SetValue, the script SetValue): a
// caller that can name any library could have a file it wrote loaded into
// the process, so such a slot loads only libraries that nobody but root or
// this user can have written.
#ifndef OESQX_KEYS_DRIVER_TRUST_H
#define OESQX_KEYS_DRIVER_TRUST_H

#include <string>

namespace oesqx::keys {

// Stores `path` (at most 255 bytes; null empties it) as the driver list of
// SKF slot `slot` (0-31) and loads that slot at once. As long as the slot
// holds this text, its libraries load only when TrustedDriverFile accepts
// them; a refused library is treated as absent.
void SetSkfDriverAtRunTime(int slot, const char* path);

// True when SKF slot `slot` holds a driver list that was named at run time.
bool SkfSlotNamedAtRunTime(int slot);

// True when the library at `path` may be loaded: after resolving links it
// is a regular file owned by root or this user and writable by no one else,
// in a folder of the same kind. *real is then the resolved path (load that
// one, not `path`); otherwise *why says what was refused.
bool TrustedDriverFile(const std::string& path, std::string* real, std::string* why);

}  // namespace oesqx::keys

#endif
