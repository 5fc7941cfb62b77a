/* Building the electronic signature structure of a stamp with the key. */
#ifndef OESQX_OES_SIGNATURE_API_H
#define OESQX_OES_SIGNATURE_API_H

#include "common/export.h"

OESQX_EXTERN_C_BEGIN

/* Builds the signature structure over the seal data, the document property
 * (at most 127 bytes are written), the digest (at most 63 bytes) and the
 * signing time, and signs it with the open key (opened here when no
 * certificate is loaded). bmFlag non-zero adds the three classification
 * texts (NUL-terminated, null for empty) to version-4 structures. On
 * success *out is a new malloc'd buffer of *outLength bytes that the caller
 * frees, and the result is 0. Otherwise: 8193 bad arguments, 8199 no key,
 * 8209 no signing certificate, 8201 no seal record, or the key's signing
 * result unchanged; *out is then left null. */
OESQX_API int CertAddSeal(const unsigned char* seal, int sealLength, const unsigned char* property,
                          int propertyLength, const unsigned char* digest, int digestLength,
                          const unsigned char* signTime, int signTimeLength, int bmFlag,
                          const char* classification, const char* classifiedTime,
                          const char* classificationPeriod, unsigned char** out, int* outLength);

OESQX_EXTERN_C_END

#endif
