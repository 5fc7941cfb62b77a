/* The seven calls of the XTM key middleware, as function-pointer types for
 * run-time loading. Every call returns 0 on success and a middleware code
 * otherwise. The application name is the first argument of all but Init and
 * Fini; lengths are int, in/out where passed by pointer (buffer size in,
 * bytes produced out). A middleware implementation defines
 * XTM_API_PROTOTYPES (and XTM_API_EXPORT, e.g. to a visibility attribute)
 * before including this header to get the prototypes. */
#ifndef OESQX_KEYS_XTM_API_H
#define OESQX_KEYS_XTM_API_H

#ifdef __cplusplus
extern "C" {
#endif

/* Certificate kind asked of XTMW_ReadCert_N: the signing certificate. */
#define XTM_CERT_SIGN 13

/* Algorithm identifiers XTMW_SignEx and XTMW_VerifyEx take: SM3 hashing and
 * SM2 signing. */
#define XTM_HASH_ALG "1.2.156.197.1.1000.11"
#define XTM_SIGN_ALG "1.2.156.197.1.1000.8"

#define XTM_API_FUNCTIONS(X)                                                 \
  X(XTMW_Init, (void))                                                       \
  X(XTMW_ReadCert_N, (const char* appName, int certKind,                     \
                      unsigned char* cert, int* certLen))                    \
  X(XTMW_ReadData_N, (const char* appName, const char* itemName,             \
                      unsigned char* data, int* dataLen))                    \
  X(XTMW_WriteData_N, (const char* appName, const char* itemName,            \
                       const unsigned char* data, int dataLen))              \
  X(XTMW_SignEx, (const char* appName, const char* hashAlg,                  \
                  const char* signAlg, const unsigned char* data,            \
                  int dataLen, unsigned char* sig, int* sigLen,              \
                  unsigned char* extra, int* extraLen))                      \
  X(XTMW_VerifyEx, (const char* appName, const char* hashAlg,                \
                    const char* signAlg, const unsigned char* cert,          \
                    int certLen, const unsigned char* data, int dataLen,     \
                    const unsigned char* sig, int sigLen))                   \
  X(XTMW_Fini, (void))

#define XTM_API_DECLARE_PFN(name, args) typedef int (*PFN_##name) args;
XTM_API_FUNCTIONS(XTM_API_DECLARE_PFN)
#undef XTM_API_DECLARE_PFN

#ifdef XTM_API_PROTOTYPES
#ifndef XTM_API_EXPORT
#define XTM_API_EXPORT
#endif
#define XTM_API_DECLARE_PROTO(name, args) XTM_API_EXPORT int name args;
XTM_API_FUNCTIONS(XTM_API_DECLARE_PROTO)
#undef XTM_API_DECLARE_PROTO
#endif

#ifdef __cplusplus
}
#endif

#endif
