// The private keys of the software key's containers.
#ifndef OESQX_TOOLS_SOFTSKF_KEYS_H
#define OESQX_TOOLS_SOFTSKF_KEYS_H

#include <openssl/evp.h>

#include "tools/softskf/handles.h"

namespace softskf {

// The container's signing key, read from the store on first use and kept
// with the handle; null when missing or not of the container's type.
EVP_PKEY* SignKey(Container* con);

}  // namespace softskf

#endif
