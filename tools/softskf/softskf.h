/* The software SKF key's own export beside the SKF entry points: how many
 * handles are open, so tests can check that no session is left half open.
 * kind: 0 all, 1 devices, 2 applications, 3 containers. */
#ifndef OESQX_TOOLS_SOFTSKF_SOFTSKF_H
#define OESQX_TOOLS_SOFTSKF_SOFTSKF_H

#include "keys/skf_api.h"

#ifdef __cplusplus
extern "C" {
#endif

__attribute__((visibility("default"))) ULONG SoftSKF_OpenHandles(ULONG kind);
typedef ULONG (*PFN_SoftSKF_OpenHandles)(ULONG kind);

#ifdef __cplusplus
}
#endif

#endif
