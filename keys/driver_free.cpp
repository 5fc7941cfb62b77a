// Ending key sessions: SKF handles, a PKCS#11 slot's session, the XTM
// middleware session.
#include <cstdlib>
#include <cstring>

#include "common/debuglog.h"
#include "keys/key_internal.h"

using namespace oesqx;

extern "C" void FreeSKF(bool full) {
  // Handles are closed only for a valid driver index, but the login flag below is reset in every
  // case.
  if (g_nSKFIndex >= 0 && g_nSKFIndex < OESQX_SKF_SLOTS) {
    const SKFFUNC& f = g_oSKFFunc[g_nSKFIndex];
    if (g_hSKFCon != nullptr) {
      dbg::Str("SKF_CloseContainerw");
      // Container, then application, then device are closed, innermost first. Each handle is
      // cleared even when the driver lacks the close function.
      if (f.SKF_CloseContainer != nullptr) f.SKF_CloseContainer(g_hSKFCon);
    }
    g_hSKFCon = nullptr;
    if (g_hSKFApp != nullptr) {
      dbg::Str("SKF_CloseApplicationx");
      if (f.SKF_CloseApplication != nullptr) f.SKF_CloseApplication(g_hSKFApp);
    }
    g_hSKFApp = nullptr;
    if (g_hSKFCard != nullptr) {
      dbg::Str("SKF_CloseApplicationy");
      if (f.SKF_DisConnectDev != nullptr) f.SKF_DisConnectDev(g_hSKFCard);
    }
    g_hSKFCard = nullptr;
    dbg::Str("SKF_CloseAll");
  }
  g_blSKFLogin = 0;
  // A partial free keeps the chosen driver, names and cached certificate, so only the sessions
  // must be reopened.
  if (!full) return;
  dbg::Str("FreeAll");
  g_nSKFIndex = -1;
  g_cSKFDrv[0] = g_cSKFApp[0] = g_cSKFContainer[0] = g_cSKFDev[0] = '\0';
  g_cSKFCertID[0] = '\0';
  std::memset(g_bKeyCert, 0, sizeof(g_bKeyCert));
  g_AlgKeyType = 0;
  g_nKeyCertLen = 0;
  g_nCardType = OESQX_CARD_NONE;
}

extern "C" void PKCSFree(PKCS11FUNC* func) {
  // A null argument means the current table; when there is none either, the call does nothing.
  if (func == nullptr) func = g_pCurrPKCSFunc;
  if (func == nullptr) return;
  if (func->blInit) {
    // The session is closed before C_Finalize, which ends the library's use.
    if (func->hSession != 0 && func->C_CloseSession != nullptr) func->C_CloseSession(func->hSession);
    func->hSession = 0;
    if (func->C_Finalize != nullptr) func->C_Finalize(nullptr);
    func->blInit = 0;
    func->blLogin = 0;
    func->nSlotID = 0;
    // The certificate ID and certificate are owned by the table and released with free().
    std::free(func->pCertID);
    func->pCertID = nullptr;
    func->nCertIDLen = 0;
    std::free(func->pCert);
    func->pCert = nullptr;
    func->nCertLen = 0;
  }
  // The current-table pointer must not outlive the state it pointed to.
  if (func == g_pCurrPKCSFunc) g_pCurrPKCSFunc = nullptr;
}

extern "C" void FreeXTM(void) {
  // XTMW_Fini runs only when the library is loaded and was initialised, so a second call does
  // nothing.
  if (g_hXTMDll != nullptr && g_blXTMHasInit) {
    dbg::Str("XTMW_Fini");
    if (XTMW_Fini != nullptr) XTMW_Fini();
    g_blXTMHasInit = 0;
  }
  dbg::Str("XTM_CloseAll");
  // The cached key certificate length is cleared even when no XTM session was open.
  g_nKeyCertLen = 0;
}
