// Stand-ins for the key functions until the key code joins this branch:
// every call fails plainly and no key is ever open.
#include "oes/key_calls.h"

extern "C" {

bool oesqx_key_calls_pending = true;

unsigned char g_bKeyCert[16384] = {0};
int g_nKeyCertLen = 0;
int g_AlgKeyType = 0;
int g_nCardType = 0;
char g_cSKFPin[64] = {0};
char g_cCertIssueFilter[512] = {0};
char g_cCertSerialFilter[256] = {0};
char g_cCertDNFilter[256] = {0};
char g_cCertRmvDNFilter[256] = {0};

int InitCardInforamtion(void) { return -200; }

int CertSignData(unsigned char*, int, unsigned char** out, unsigned short* outLen, int*) {
  if (out != nullptr) *out = nullptr;
  if (outLen != nullptr) *outLen = 0;
  return -200;
}

int CertLogin(const char*) { return -200; }
void FreeSKF(int) {}
void PKCSFree(PKCS11FUNC*) {}
void LoadSKFDrv(int) {}

}  // extern "C"
