/* Smart keys: run-time driver loading (SKF, PKCS#11, the XTM middleware),
 * finding a key and choosing its signing certificate, PIN login, the seal
 * object stored on the key, and signing with the key.
 *
 * Results are 0 or a negative code unless a function says otherwise:
 *   -6    the SKF driver lacks the needed function
 *   -12   the XTM certificate does not parse
 *   -13   not the key's certificate (CertVerifyPublicKey)
 *   -102  PIN entry cancelled, or the chosen PKCS#11 certificate has no label
 *   -111  PKCS#11 initialisation left no current slot
 *   -131  output buffer too small (PKCSCertDecData)
 *   -200  no key found / no key in use / initialisation failed
 *   -201  wrong PIN (retries remain)
 *   -202  certificate not exported, signature type does not fit the key,
 *         PKCS#11 private key not found
 *   -203  PKCS#11 slot not initialised, no usable certificate, or sign or
 *         decrypt could not start
 *   -205  more than one PKCS#11 token present
 *   -206  no driver library
 *   -209  PIN information, change or unblock failed; the driver refused to
 *         sign; nothing found (CertReadTokenDataPKCS)
 *   -211  no seal data on the key
 *   -239  bad arguments (PKCSCertDecData)
 *   -405  PIN locked
 * Buffers handed out are malloc'd and released by the caller with free.
 * State is process-wide and unlocked: one caller at a time. */
#ifndef OESQX_KEYS_KEYS_H
#define OESQX_KEYS_KEYS_H

#include <stdbool.h>
#include <stdint.h>

#include "common/export.h"
#include "common/settings.h"
#include "keys/pkcs11_types.h"
#include "keys/skf_api.h"
#include "keys/xtm_api.h"

/* Card type codes (g_nCardType). */
#define OESQX_CARD_NONE 0
#define OESQX_CARD_SKF 85
#define OESQX_CARD_XTM 113
#define OESQX_CARD_PKCS 86

#define OESQX_SKF_SLOTS 32
#define OESQX_PKCS_SLOTS 8

/* One PKCS#11 driver slot. */
typedef struct PKCS11FUNC {
  void* hDll;                   /* library handle, null when the slot is empty */
  unsigned char blInit;         /* C_Initialize called (a session may be open) */
  unsigned char blLogin;        /* C_Login succeeded on the session */
  CK_SESSION_HANDLE hSession;   /* 0 when no session is open */
  CK_SLOT_ID nSlotID;           /* slot of the token in use */
  uint32_t nTokenIDHigh;        /* token ID from the token serial */
  uint32_t nTokenIDLow;
  unsigned char* pCertID;       /* CKA_ID of the chosen certificate (malloc'd) */
  uint32_t nCertIDLen;
  unsigned char* pCert;         /* chosen certificate, DER (malloc'd) */
  uint32_t nCertLen;
  CK_C_Initialize C_Initialize;
  CK_C_Finalize C_Finalize;
  CK_C_GetSlotList C_GetSlotList;
  CK_C_OpenSession C_OpenSession;
  CK_C_CloseSession C_CloseSession;
  CK_C_GetSessionInfo C_GetSessionInfo;
  CK_C_Login C_Login;
  CK_C_Logout C_Logout;
  CK_C_SetPIN C_SetPIN;
  CK_C_GetTokenInfo C_GetTokenInfo;
  CK_C_FindObjectsInit C_FindObjectsInit;
  CK_C_FindObjects C_FindObjects;
  CK_C_GetAttributeValue C_GetAttributeValue;
  CK_C_FindObjectsFinal C_FindObjectsFinal;
  CK_C_CreateObject C_CreateObject;
  CK_C_DestroyObject C_DestroyObject;
  CK_C_SignInit C_SignInit;
  CK_C_Sign C_Sign;
  CK_C_DecryptInit C_DecryptInit;
  CK_C_Decrypt C_Decrypt;
  CK_C_EncryptInit C_EncryptInit;
  CK_C_Encrypt C_Encrypt;
} PKCS11FUNC;

/* One SKF driver slot: the library handle, then its entry points (null
 * when the driver lacks one). */
typedef struct SKFFUNC {
  void* hDll;
  PFN_SKF_EnumDev SKF_EnumDev;
  PFN_SKF_ConnectDev SKF_ConnectDev;
  PFN_SKF_GetDevInfo SKF_GetDevInfo;
  PFN_SKF_GetDevState SKF_GetDevState;
  PFN_SKF_DisConnectDev SKF_DisConnectDev;
  PFN_SKF_EnumApplication SKF_EnumApplication;
  PFN_SKF_OpenApplication SKF_OpenApplication;
  PFN_SKF_CloseApplication SKF_CloseApplication;
  PFN_SKF_OpenContainer SKF_OpenContainer;
  PFN_SKF_CloseContainer SKF_CloseContainer;
  PFN_SKF_EnumContainer SKF_EnumContainer;
  PFN_SKF_GetConProperty SKF_GetConProperty;
  PFN_SKF_ExportCertificate SKF_ExportCertificate;
  PFN_SKF_GenRandom SKF_GenRandom;
  PFN_SKF_VerifyPIN SKF_VerifyPIN;
  PFN_SKF_DigestInit SKF_DigestInit;
  PFN_SKF_DigestUpdate SKF_DigestUpdate;
  PFN_SKF_DigestFinal SKF_DigestFinal;
  PFN_SKF_ECCSignData SKF_ECCSignData;
  PFN_SKF_ExtECCVerify SKF_ExtECCVerify;
  PFN_SKF_RSASignData SKF_RSASignData;
  PFN_SKF_ECCExportSessionKey SKF_ECCExportSessionKey;
  PFN_SKF_ImportSessionKey SKF_ImportSessionKey;
  PFN_SKF_EncryptInit SKF_EncryptInit;
  PFN_SKF_Encrypt SKF_Encrypt;
  PFN_SKF_EncryptUpdate SKF_EncryptUpdate;
  PFN_SKF_EncryptFinal SKF_EncryptFinal;
  PFN_SKF_DecryptInit SKF_DecryptInit;
  PFN_SKF_Decrypt SKF_Decrypt;
  PFN_SKF_DecryptUpdate SKF_DecryptUpdate;
  PFN_SKF_DecryptFinal SKF_DecryptFinal;
  PFN_SKF_CloseHandle SKF_CloseHandle;
  PFN_SKF_CreateFile SKF_CreateFile;
  PFN_SKF_WriteFile SKF_WriteFile;
  PFN_SKF_ReadFile SKF_ReadFile;
  PFN_SKF_DeleteFile SKF_DeleteFile;
  PFN_SKF_SetSymmKey SKF_SetSymmKey;
  PFN_SKF_ChangePIN SKF_ChangePIN;
  PFN_SKF_GetPINInfo SKF_GetPINInfo;
  PFN_SKF_UnblockPIN SKF_UnblockPIN;
} SKFFUNC;

OESQX_EXTERN_C_BEGIN

/* ---- Driver tables and loading ---- */

OESQX_API extern SKFFUNC g_oSKFFunc[OESQX_SKF_SLOTS];
OESQX_API extern int g_nSKFIndex; /* SKF slot in use, -1 when none */
OESQX_API extern PKCS11FUNC g_oPKCSFunc[OESQX_PKCS_SLOTS];
OESQX_API extern PKCS11FUNC* g_pCurrPKCSFunc;
OESQX_API extern void* g_hXTMDll;
OESQX_API extern PFN_XTMW_Init XTMW_Init;
OESQX_API extern PFN_XTMW_WriteData_N XTMW_WriteData_N;
OESQX_API extern PFN_XTMW_ReadData_N XTMW_ReadData_N;
OESQX_API extern PFN_XTMW_ReadCert_N XTMW_ReadCert_N;
OESQX_API extern PFN_XTMW_SignEx XTMW_SignEx;
OESQX_API extern PFN_XTMW_VerifyEx XTMW_VerifyEx;
OESQX_API extern PFN_XTMW_Fini XTMW_Fini;
OESQX_API extern unsigned char g_blXTMHasInit;
OESQX_API extern unsigned char g_blHasLoadCertDrv;

/* Loads every driver once per process (until FreeCertDriver). */
OESQX_API void LoadCertDriver(void);
/* (Re)loads the SKF drivers of one slot (0-31) or of all (negative). */
OESQX_API void LoadSKFDrv(int slot);
/* (Re)loads the PKCS#11 drivers of one slot (0-7) or of all (negative). */
OESQX_API void LoadPKCSDrv(int slot);
/* (Re)loads the XTM middleware. */
OESQX_API void LoadXTMDrv(void);
/* Closes the SKF container, application and device; `full` also forgets
 * the selected driver, the names and the cached certificate. */
OESQX_API void FreeSKF(bool full);
/* Ends the PKCS#11 session of `func` (null: the current slot). */
OESQX_API void PKCSFree(PKCS11FUNC* func);
/* Ends the XTM session. */
OESQX_API void FreeXTM(void);
/* Ends all sessions and unloads every driver. */
OESQX_API void FreeCertDriver(void);

/* ---- Key in use, selection filters, PIN ---- */

OESQX_API extern int g_nCardType;
OESQX_API extern uint32_t g_dwPreCardInitTime;
OESQX_API extern unsigned char g_bKeyCert[16384];
OESQX_API extern int g_nKeyCertLen;
OESQX_API extern int g_AlgKeyType; /* 1: SM2 key */
OESQX_API extern char g_cSKFPin[64];
OESQX_API extern unsigned char g_blSKFLogin;
OESQX_API extern unsigned char g_blCancelLogin;
OESQX_API extern char g_cSKFDrv[128];
OESQX_API extern char g_cSKFDev[256];
OESQX_API extern char g_cSKFApp[128];
OESQX_API extern char g_cSKFContainer[128];
OESQX_API extern char g_cSKFCertID[64];
OESQX_API extern DEVHANDLE g_hSKFCard;
OESQX_API extern HAPPLICATION g_hSKFApp;
OESQX_API extern HCONTAINER g_hSKFCon;
OESQX_API extern char g_cCertID[64];
OESQX_API extern char g_cCertIssueFilter[512];
OESQX_API extern char g_cCertSerialFilter[256];
OESQX_API extern char g_cCertDNFilter[256];
OESQX_API extern char g_cCertRmvDNFilter[256];

/* Finds a key of any kind (SKF, then XTM, then PKCS#11) and chooses its
 * certificate; trusts the last result for 4 seconds. */
OESQX_API int InitCardInforamtion(void);
OESQX_API int InitSKFApp(void);
OESQX_API int InitXTMApp(void);
OESQX_API int InitPKCSCert(void);
OESQX_API int PKCSInit(PKCS11FUNC* func);
OESQX_API int PKCSInitCert(PKCS11FUNC* func, bool flag);
OESQX_API int CertIDPKCS(PKCS11FUNC* func, bool release, uint32_t* high, uint32_t* low);

/* Login with `pin`, or with the cached PIN or the PIN dialog when null or
 * empty. */
OESQX_API int CertLogin(const char* pin);
OESQX_API int SKFLogin(const char* pin);
OESQX_API int PKCSLogin(PKCS11FUNC* func, const char* pin);

/* The key information text (UTF-8) into `out`, which must hold 1024 bytes;
 * never more is written. */
OESQX_API int SKFGetInfos(char* out);
OESQX_API int SKFUnblockPIN(const char* admin_pin, const char* new_pin);
OESQX_API int SKFChangePin(const char* old_pin, const char* new_pin);

/* Size of the SKFGetInfos output buffer. */
#define OESQX_KEY_INFO_SIZE 1024

/* ---- Seal objects on the key ---- */

/* The seal object of SKF keys: a file of that name, created with 30000
 * bytes, whose 4-byte length header leaves room for 29996 bytes of seal
 * data. */
#define OESQX_SKF_SEAL_OBJECT "QXSeal"
#define OESQX_SKF_SEAL_FILE_SIZE 30000
#define OESQX_SKF_SEAL_MAX_DATA 29996

OESQX_API int CertReadSeal(void* reserved, unsigned char** out, uint32_t* out_len);
OESQX_API int CertReadSealSKF(void* reserved, unsigned char** out, uint32_t* out_len);
OESQX_API int CertReadSealXTM(void* reserved, unsigned char** out, uint32_t* out_len);
OESQX_API int CertReadSealPKCS(PKCS11FUNC* func, bool release, void* reserved, unsigned char** out,
                               uint32_t* out_len);
/* Reads the data objects labelled `label` whose application names are
 * `app`, then `app` with "E" appended once per further part, and hands out
 * their values joined (calloc'd, one zero byte beyond *out_len). The part
 * names are built in a copy: `app` is left as given. 0, -209 nothing found
 * (or parts beyond 16 MiB in all: nothing is handed out), -206 no library,
 * or the code of PKCSInit. */
OESQX_API int CertReadTokenDataPKCS(PKCS11FUNC* func, bool release, const char* label, char* app,
                                    unsigned char** out, uint32_t* out_len);
/* Length read (or stored, with a null `out`), 0 on any failure. */
OESQX_API int SKFCertReadData(const char* name, unsigned char** out);
/* `len` on success, 0 on failure; a failed write leaves the previous
 * content in place. */
OESQX_API int SKFCertWriteData(const char* name, uint32_t file_size, const unsigned char* data,
                               int len);
/* 1 deleted, 0 failure. */
OESQX_API int SKFCertDelData(const char* name);
OESQX_API int XTMCertReadData(const char* name, unsigned char** out);
OESQX_API int XTMCertWriteData(const char* name, void* reserved, const unsigned char* data,
                               int len);
/* Always 1: the middleware offers no delete. */
OESQX_API int XTMCertDelData(void);

/* ---- Signing and identity ---- */

/* Signs `data` with the key in use; `type` (may be null) is the requested
 * signature type in and the produced one out (1 RSA/SHA-1, 2 SM2, 5 XTM). */
OESQX_API int CertSignData(const unsigned char* data, int len, unsigned char** sig,
                           unsigned short* sig_len, int* type);
OESQX_API int SKFCertSignData(const unsigned char* data, int len, unsigned char** sig,
                              unsigned short* sig_len, int* type);
OESQX_API int PKCSCertSignData(PKCS11FUNC* func, bool release, const unsigned char* data, int len,
                               unsigned char** sig, unsigned short* sig_len, int* type);
OESQX_API int XTMCertSignData(const unsigned char* data, int len, unsigned char** sig,
                              unsigned short* sig_len, int* type);
/* RSA decryption with the token's key; *out_len: in the size of `out`,
 * out the plaintext length. */
OESQX_API int PKCSCertDecData(PKCS11FUNC* func, bool release, const unsigned char* cipher,
                              int cipher_len, unsigned char* out, uint32_t* out_len);
/* User name, serial text, issuer name and subject DN text of the key's
 * certificate, each into a caller buffer of 256 bytes. */
OESQX_API int CertGetUser(void* reserved, char* name, char* serial, char* issuer, char* dn);
/* 0 when `cert` begins with the key's certificate, -13 when not. */
OESQX_API int CertVerifyPublicKey(const unsigned char* cert, int len);

OESQX_EXTERN_C_END

#endif
