/* The PKCS#11 types and function-pointer types, from the system's
 * PKCS#11 header (p11-kit). */
#ifndef OESQX_KEYS_PKCS11_TYPES_H
#define OESQX_KEYS_PKCS11_TYPES_H

#include <p11-kit/pkcs11.h>

#endif
