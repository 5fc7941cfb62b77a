/* The key functions and key state the OES calls use: opening the key,
 * signing with it, logging in, closing sessions, loading a driver slot, and
 * the certificate, algorithm, PIN and filter globals of the open key. */
#ifndef OESQX_OES_KEY_CALLS_H
#define OESQX_OES_KEY_CALLS_H

#ifdef __cplusplus
extern "C" {
#endif

typedef struct PKCS11FUNC PKCS11FUNC;

extern unsigned char g_bKeyCert[16384];
extern int g_nKeyCertLen;
extern int g_AlgKeyType;
extern int g_nCardType;
extern char g_cSKFPin[64];
extern char g_cCertIssueFilter[512];
extern char g_cCertSerialFilter[256];
extern char g_cCertDNFilter[256];
extern char g_cCertRmvDNFilter[256];

int InitCardInforamtion(void);
int CertSignData(unsigned char* data, int len, unsigned char** out, unsigned short* outLen,
                 int* type);
int CertLogin(const char* pin);
void FreeSKF(int full);
void PKCSFree(PKCS11FUNC* func);
void LoadSKFDrv(int slot);

#ifdef __cplusplus
}
#endif

#endif
