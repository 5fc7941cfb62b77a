/* The XTM middleware stand-in: result codes and its own extra export.
 * Store: $OESQX_XTM_DIR (default $XDG_DATA_HOME/oesqx/xtm or
 * ~/.local/share/oesqx/xtm); failures on demand: $OESQX_XTM_FAIL (rules as
 * for the software SKF key, names XTMW_*). See tools/softskf/README.md. */
#ifndef OESQX_TOOLS_XTM_STANDIN_XTM_STANDIN_H
#define OESQX_TOOLS_XTM_STANDIN_XTM_STANDIN_H

#define XTM_OK 0
#define XTM_ERR_NOT_INIT 0x2001  /* a call before XTMW_Init */
#define XTM_ERR_PARAM 0x2002     /* null, negative or malformed argument */
#define XTM_ERR_NO_STORE 0x2003  /* the store folder is missing */
#define XTM_ERR_NOT_FOUND 0x2004 /* no such certificate or item */
#define XTM_ERR_BUFFER 0x2005    /* buffer too small; the length needed is stored */
#define XTM_ERR_IO 0x2006        /* the store could not be written */
#define XTM_ERR_ALG 0x2007       /* unknown algorithm identifier */
#define XTM_ERR_VERIFY 0x2008    /* signature not valid */
#define XTM_ERR_SIGN 0x2009      /* signing failed */
#define XTM_ERR_INJECTED 0x20FF  /* failure asked for in OESQX_XTM_FAIL */

/* Signatures are 96 bytes: r, s (32 bytes each, big-endian) and the SM3
 * digest of the signed data. */
#define XTM_SIGNATURE_SIZE 96

#ifdef __cplusplus
extern "C" {
#endif

/* 1 between a successful XTMW_Init and XTMW_Fini, else 0. */
__attribute__((visibility("default"))) int XTMStandin_IsInitialised(void);
typedef int (*PFN_XTMStandin_IsInitialised)(void);

#ifdef __cplusplus
}
#endif

#endif
