/* The key functions and key state the OES calls use. */
#ifndef OESQX_OES_KEY_CALLS_H
#define OESQX_OES_KEY_CALLS_H

#include "keys/keys.h"

#endif
