// Finding the key in use: SKF first, then the XTM middleware, then
// PKCS#11; the result is trusted for a few seconds without touching the key.
#include "common/debuglog.h"
#include "keys/key_internal.h"

using namespace oesqx;

extern "C" int InitCardInforamtion(void) {
  oesqx::keys::SessionLock key_session;
  dbg::Str("InitCardInforamtion start");
  if (!g_blHasLoadCertDrv) LoadCertDriver();
  if (g_nCardType != OESQX_CARD_NONE) {
    const uint32_t now = keys::Now();
    // The unsigned subtraction gives the elapsed time even if the clock value has wrapped. A
    // recent success is reused without touching the key.
    if (now - g_dwPreCardInitTime < keys::kCardWindowSeconds) return 0;
    g_dwPreCardInitTime = now;
    // A PKCS#11 key whose library still initialises keeps its type without probing again; the
    // timestamp is already renewed.
    if (g_nCardType == OESQX_CARD_PKCS && g_pCurrPKCSFunc != nullptr &&
        PKCSInit(g_pCurrPKCSFunc) == 0)
      return 0;
  }
  // From here the probe runs SKF, then XTM, then PKCS#11, and the first one that returns 0 wins.
  g_nCardType = OESQX_CARD_NONE;
  int rc = InitSKFApp();
  if (rc == 0) {
    g_nCardType = OESQX_CARD_SKF;
    dbg::Str("SKF OK");
  } else {
    g_AlgKeyType = 0;
    rc = InitXTMApp();
    if (rc == 0) {
      g_nCardType = OESQX_CARD_XTM;
      dbg::Str("XTM OK");
    } else {
      rc = InitPKCSCert();
      if (rc == 0) {
        keys::CachePkcsCert(g_pCurrPKCSFunc);
        g_nCardType = OESQX_CARD_PKCS;
        dbg::Str("PKCS OK");
      }
    }
  }
  // Only a success is timestamped, so after a failure the next call probes again at once.
  if (rc == 0) {
    g_dwPreCardInitTime = keys::Now();
    return 0;
  }
  dbg::LabelInt("InitCardInforamtion Err=", rc);
  return rc;
}

extern "C" int CertLogin(const char* pin) {
  oesqx::keys::SessionLock key_session;
  dbg::Str("CertLogin S");
  switch (g_nCardType) {
    case OESQX_CARD_SKF: return SKFLogin(pin);
    case OESQX_CARD_PKCS: return PKCSLogin(g_pCurrPKCSFunc, pin);
    // An XTM key needs no PIN step here, so the login succeeds without asking.
    case OESQX_CARD_XTM: return 0;
    // With no card type found, -200 is returned.
    default: return -200;
  }
}
