// The process-wide key state: driver tables, the key in use, the PIN
// cache and the certificate selection filters, all in one place, with the
// lock that gives it to one thread at a time.
#include "keys/key_internal.h"
#include "keys/session_lock.h"

extern "C" {

SKFFUNC g_oSKFFunc[OESQX_SKF_SLOTS];
int g_nSKFIndex = -1;
PKCS11FUNC g_oPKCSFunc[OESQX_PKCS_SLOTS];
PKCS11FUNC* g_pCurrPKCSFunc = nullptr;
void* g_hXTMDll = nullptr;
// The XTM entry points, PFN_<name> <name> = nullptr for each call.
#define OESQX_XTM_DEFINE(name, args) PFN_##name name = nullptr;
XTM_API_FUNCTIONS(OESQX_XTM_DEFINE)
#undef OESQX_XTM_DEFINE
unsigned char g_blXTMHasInit = 0;
unsigned char g_blHasLoadCertDrv = 0;

int g_nCardType = OESQX_CARD_NONE;
uint32_t g_dwPreCardInitTime = 0;
unsigned char g_bKeyCert[16384];
int g_nKeyCertLen = 0;
int g_AlgKeyType = 0;
char g_cSKFPin[64];
unsigned char g_blSKFLogin = 0;
unsigned char g_blCancelLogin = 0;
char g_cSKFDrv[128];
char g_cSKFDev[256];
char g_cSKFApp[128];
char g_cSKFContainer[128];
char g_cSKFCertID[64];
DEVHANDLE g_hSKFCard = nullptr;
HAPPLICATION g_hSKFApp = nullptr;
HCONTAINER g_hSKFCon = nullptr;
char g_cCertID[64];
char g_cCertIssueFilter[512];
char g_cCertSerialFilter[256];
char g_cCertDNFilter[256];
char g_cCertRmvDNFilter[256];

}  // extern "C"

namespace oesqx::keys {

PkcsFoundKey g_pkcsFoundKey[OESQX_PKCS_SLOTS];

std::recursive_mutex& SessionMutex() {
  static std::recursive_mutex mutex;
  return mutex;
}

}  // namespace oesqx::keys
