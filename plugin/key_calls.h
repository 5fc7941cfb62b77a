// The key functions this subsystem calls.
#ifndef OESQX_PLUGIN_KEY_CALLS_H
#define OESQX_PLUGIN_KEY_CALLS_H

#include "keys/keys.h"

#endif
