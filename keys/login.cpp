// PIN login to SKF and PKCS#11 keys: a PIN given by the caller, else the
// cached PIN (with one second chance through the dialog), else the dialog.
// PINs are never logged.
#include <cstring>

#include "common/debuglog.h"
#include "keys/key_internal.h"

using namespace oesqx;

namespace {

// A null pointer and an empty string both count as no PIN, so either one sends the login on to the
// cached PIN or to the dialog.
bool Given(const char* pin) { return pin != nullptr && pin[0] != '\0'; }

// Turns the retry count the driver reports after a failed verification into a result: 0 tries left
// gives -405, and any other count, such as 3, gives -201.
int RetryCode(ULONG retries) { return retries == 0 ? -405 : -201; }

// A session that is already logged in counts as success, so logging in again over an open login
// does not fail.
bool LoginOk(CK_RV rv) { return rv == CKR_OK || rv == CKR_USER_ALREADY_LOGGED_IN; }

// Logs in as the normal user with whatever PIN sits in g_cSKFPin, so callers store the PIN or ask
// for it first. The length comes from strlen, so the cache must hold a terminated string.
CK_RV P11Login(PKCS11FUNC* f) {
  return f->C_Login(f->hSession, CKU_USER, reinterpret_cast<CK_UTF8CHAR*>(g_cSKFPin),
                    std::strlen(g_cSKFPin));
}

}  // namespace

extern "C" int SKFLogin(const char* pin) {
  // The lock is held for the whole login, including any PIN dialog, so no other key function runs
  // between storing a PIN and verifying it.
  oesqx::keys::SessionLock key_session;
  // Reset on every call, so the flag reports only a dialog cancelled during this login.
  g_blCancelLogin = 0;
  dbg::Str("SKFLogin S");
  if (g_hSKFCard == nullptr) {
    const int rc = InitSKFApp();
    if (rc != 0) {
      dbg::Str("SKFLogin NoApp");
      return rc;
    }
  }
  SKFFUNC* f = keys::CurrentSkf();
  if (f == nullptr || f->SKF_VerifyPIN == nullptr || g_hSKFApp == nullptr) return -6;

  // Set only when the PIN came from the cache. A failure may then be a stale cached PIN, and that
  // earns one more try through the dialog.
  bool second_chance = false;
  if (Given(pin)) {
    keys::StorePin(pin, keys::kPinMaxLogin);
    dbg::Str("SKFLogin Pin");
  } else {
    // With no PIN given, an existing login is kept and the device is not asked again.
    if (g_blSKFLogin) return 0;
    if (!keys::HasPin()) {
      if (!keys::AskPin()) {
        dbg::Str("!g_cSKFPin");
        g_blCancelLogin = 1;
        return -102;
      }
    } else {
      second_chance = true;
    }
  }

  ULONG retries = 0;
  dbg::Str("SKF_VerifyPIN, S");
  ULONG rv = f->SKF_VerifyPIN(g_hSKFApp, USER_TYPE, g_cSKFPin, &retries);
  if (rv != SAR_OK) {
    dbg::LabelInt("SKF_VerifyPIN, Err=", static_cast<long long>(rv));
    // The rejected PIN is dropped from the cache before any return, so the next call does not
    // reuse it.
    keys::ClearPin();
    if (!second_chance) return RetryCode(retries);
    if (!keys::AskPin()) {
      g_blCancelLogin = 1;
      return -102;
    }
    // Zeroed so that the code returned after a second failure reflects only the second
    // verification.
    retries = 0;
    rv = f->SKF_VerifyPIN(g_hSKFApp, USER_TYPE, g_cSKFPin, &retries);
    if (rv != SAR_OK) {
      keys::ClearPin();
      dbg::LabelInt("SKF_VerifyPIN2, Err=", static_cast<long long>(rv));
      return RetryCode(retries);
    }
  }
  dbg::Str("SKFLogin OK");
  // Read by the no-PIN path above, so later calls without a PIN return at once.
  g_blSKFLogin = 1;
  return 0;
}

extern "C" int PKCSLogin(PKCS11FUNC* f, const char* pin) {
  oesqx::keys::SessionLock key_session;
  dbg::Str("P11Login S");
  if (f == nullptr || !f->blInit) {
    dbg::Str("P11Login NoApp");
    return -203;
  }
  // When already logged in and no PIN is given, any cached PIN is sent again through C_Login. A
  // given PIN equal to the cached one needs no new login, and a different one falls through and
  // logs in with it.
  if (f->blLogin) {
    if (!Given(pin)) {
      if (!keys::HasPin()) return 0;
      if (LoginOk(P11Login(f))) return 0;
      keys::ClearPin();
      return -201;
    }
    if (std::strcmp(pin, g_cSKFPin) == 0) return 0;
  }

  bool second_chance = false;
  if (Given(pin)) {
    keys::StorePin(pin, keys::kPinMaxLogin);
    dbg::Str("P11Login Pin");
  } else if (keys::HasPin()) {
    second_chance = true;
  } else if (!keys::AskPin()) {
    dbg::Str("!g_cSKFPin");
    return -102;
  }

  CK_RV rv = P11Login(f);
  if (!LoginOk(rv)) {
    dbg::LabelInt("C_Login, Err=", static_cast<long long>(rv));
    // A PIN the caller gave, or one typed just now, is not asked for again. Only a failed cached
    // PIN gets the dialog.
    if (!second_chance) return -201;
    if (!keys::AskPin()) return -102;
    rv = P11Login(f);
    if (!LoginOk(rv)) {
      dbg::LabelInt("C_Login2, Err=", static_cast<long long>(rv));
      return -201;
    }
  }
  // Later calls test this flag to decide whether a login is already in place.
  f->blLogin = 1;
  dbg::Str("P11Login OK");
  return 0;
}
