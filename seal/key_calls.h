// What the seal access rules need of the key subsystem: opening the key and
// telling whether a certificate is the key's own.
#ifndef OESQX_SEAL_KEY_CALLS_H
#define OESQX_SEAL_KEY_CALLS_H

#include "keys/keys.h"

#endif
