// Applications and their PINs. Retry counters live in the store, so a
// lock survives the process; login state belongs to the open handle.
#include <openssl/crypto.h>

#include "tools/softskf/driver.h"

using namespace softskf;

namespace {

// A folder counts as an application only if it is a store folder whose application record loads.
bool AppPresent(const std::string& dir) {
  softkey::AppState state;
  return softkey::IsStoreDir(dir) && softkey::LoadApp(dir, &state);
}

// Checks `pin` against `rec`, counting a failure or restoring the counter
// on success in the record (the caller saves it when *changed).
ULONG CheckPin(softkey::PinRecord& rec, const char* pin, bool* changed) {
  *changed = false;
  // A locked record refuses even the right PIN, and the counter stays at 0.
  if (rec.remaining == 0) return SAR_PIN_LOCKED;
  // A null PIN is counted as a wrong attempt.
  if (pin != nullptr && softkey::PinMatches(rec, pin)) {
    // Saving is needed only if the counter had dropped; for example, with max 6 and 4 left, a
    // right PIN restores 6.
    if (rec.remaining != rec.max_retries) {
      rec.remaining = rec.max_retries;
      *changed = true;
    }
    return SAR_OK;
  }
  // For example, with 1 attempt left a wrong PIN leaves 0 and reports SAR_PIN_LOCKED instead of
  // SAR_PIN_INCORRECT.
  --rec.remaining;
  *changed = true;
  return rec.remaining == 0 ? SAR_PIN_LOCKED : SAR_PIN_INCORRECT;
}

// The PIN record of a kind, or null for an unknown kind.
softkey::PinRecord* Record(softkey::AppState& state, ULONG type) {
  if (type == USER_TYPE) return &state.user;
  if (type == ADMIN_TYPE) return &state.admin;
  return nullptr;
}

// Any type other than USER_TYPE sets the admin flag, so callers check the type with Record first.
void SetLogin(Application* app, ULONG type, bool on) {
  (type == USER_TYPE ? app->user_logged_in : app->admin_logged_in) = on;
}

}  // namespace

extern "C" {

ULONG SKF_EnumApplication(DEVHANDLE hDev, LPSTR szAppName, ULONG* pulSize) {
  return Guarded("SKF_EnumApplication", [&]() -> ULONG {
    Device* dev = Find<Device>(hDev, Kind::kDevice);
    if (dev == nullptr) return SAR_INVALIDHANDLEERR;
    // A valid handle still fails once the device has been unplugged.
    if (!DevicePresent(dev->dir)) return SAR_DEVICE_REMOVED;
    std::vector<std::string> names;
    for (const std::string& name : softkey::ListStore(dev->dir, true))
      if (AppPresent(dev->dir + "/" + name)) names.push_back(name);
    return PutNameList(names, szAppName, pulSize);
  });
}

ULONG SKF_OpenApplication(DEVHANDLE hDev, LPCSTR szAppName, HAPPLICATION* phApplication) {
  return Guarded("SKF_OpenApplication", [&]() -> ULONG {
    Device* dev = Find<Device>(hDev, Kind::kDevice);
    if (dev == nullptr) return SAR_INVALIDHANDLEERR;
    if (szAppName == nullptr || phApplication == nullptr) return SAR_INVALIDPARAMERR;
    // The name is checked before it is joined into a path.
    if (!softkey::ValidName(szAppName)) return SAR_APPLICATION_NAME_INVALID;
    if (!DevicePresent(dev->dir)) return SAR_DEVICE_REMOVED;
    const std::string dir = dev->dir + "/" + szAppName;
    if (!AppPresent(dir)) return SAR_APPLICATION_NOT_EXISTS;
    auto app = std::make_unique<Application>();
    app->name = szAppName;
    app->dir = dir;
    // The application keeps its own copies of the paths, so it stays usable after the device
    // handle is closed.
    app->device_dir = dev->dir;
    *phApplication = AddHandle(std::move(app));
    return SAR_OK;
  });
}

ULONG SKF_CloseApplication(HAPPLICATION hApplication) {
  return Guarded("SKF_CloseApplication", [&]() -> ULONG {
    // Login state lives in the handle, so an application opened again starts logged out.
    return RemoveHandle(hApplication, Kind::kApplication) ? SAR_OK : SAR_INVALIDHANDLEERR;
  });
}

ULONG SKF_VerifyPIN(HAPPLICATION hApplication, ULONG ulPINType, LPCSTR szPIN, ULONG* pulRetryCount) {
  return Guarded("SKF_VerifyPIN", [&]() -> ULONG {
    Application* app = Find<Application>(hApplication, Kind::kApplication);
    if (app == nullptr) return SAR_INVALIDHANDLEERR;
    // The counter is read, checked and stored by one process at a time.
    softkey::FolderLock lock(app->dir);
    if (!lock.locked()) return SAR_FILEERR;
    softkey::AppState state;
    if (!softkey::LoadApp(app->dir, &state)) return SAR_FILEERR;
    softkey::PinRecord* rec = Record(state, ulPINType);
    // An unknown type is rejected without touching either counter.
    if (rec == nullptr) return SAR_USER_TYPE_INVALID;
    bool changed = false;
    ULONG rv = CheckPin(*rec, szPIN, &changed);
    // A failed attempt counts only once it is stored.
    if (changed && !softkey::SaveApp(app->dir, state)) rv = SAR_FILEERR;
    // Reports the attempts left after this one, on failure too.
    if (pulRetryCount != nullptr) *pulRetryCount = rec->remaining;
    // A failed check logs that PIN type out, even if an earlier check had logged it in.
    SetLogin(app, ulPINType, rv == SAR_OK);
    return rv;
  });
}

ULONG SKF_ChangePIN(HAPPLICATION hApplication, ULONG ulPINType, LPCSTR szOldPin, LPCSTR szNewPin,
                    ULONG* pulRetryCount) {
  return Guarded("SKF_ChangePIN", [&]() -> ULONG {
    Application* app = Find<Application>(hApplication, Kind::kApplication);
    if (app == nullptr) return SAR_INVALIDHANDLEERR;
    if (szOldPin == nullptr || szNewPin == nullptr) return SAR_INVALIDPARAMERR;
    // The counter is read, checked and stored by one process at a time.
    softkey::FolderLock lock(app->dir);
    if (!lock.locked()) return SAR_FILEERR;
    softkey::AppState state;
    if (!softkey::LoadApp(app->dir, &state)) return SAR_FILEERR;
    softkey::PinRecord* rec = Record(state, ulPINType);
    if (rec == nullptr) return SAR_USER_TYPE_INVALID;
    // The new PIN's length is checked before the old PIN, so a bad length costs no attempt.
    if (!softkey::PinLengthOk(szNewPin)) return SAR_PIN_LEN_RANGE;
    bool changed = false;
    ULONG rv = CheckPin(*rec, szOldPin, &changed);
    if (rv == SAR_OK) {
      rec->hash = softkey::HashPin(szNewPin);
      rec->is_default = false;
      changed = true;
      if (rec->hash.empty()) return SAR_FAIL;
    }
    if (changed && !softkey::SaveApp(app->dir, state)) rv = SAR_FILEERR;
    if (pulRetryCount != nullptr) *pulRetryCount = rec->remaining;
    // On success the login state is left as it was.
    if (rv != SAR_OK) SetLogin(app, ulPINType, false);
    return rv;
  });
}

ULONG SKF_GetPINInfo(HAPPLICATION hApplication, ULONG ulPINType, ULONG* pulMaxRetryCount,
                     ULONG* pulRemainRetryCount, BOOL* pbDefaultPin) {
  return Guarded("SKF_GetPINInfo", [&]() -> ULONG {
    Application* app = Find<Application>(hApplication, Kind::kApplication);
    if (app == nullptr) return SAR_INVALIDHANDLEERR;
    if (pulMaxRetryCount == nullptr || pulRemainRetryCount == nullptr || pbDefaultPin == nullptr)
      return SAR_INVALIDPARAMERR;
    // Read-only, so no folder lock is taken.
    softkey::AppState state;
    if (!softkey::LoadApp(app->dir, &state)) return SAR_FILEERR;
    const softkey::PinRecord* rec = Record(state, ulPINType);
    if (rec == nullptr) return SAR_USER_TYPE_INVALID;
    *pulMaxRetryCount = rec->max_retries;
    *pulRemainRetryCount = rec->remaining;
    *pbDefaultPin = rec->is_default ? TRUE : FALSE;
    return SAR_OK;
  });
}

ULONG SKF_UnblockPIN(HAPPLICATION hApplication, LPCSTR szAdminPIN, LPCSTR szNewUserPIN,
                     ULONG* pulRetryCount) {
  return Guarded("SKF_UnblockPIN", [&]() -> ULONG {
    Application* app = Find<Application>(hApplication, Kind::kApplication);
    if (app == nullptr) return SAR_INVALIDHANDLEERR;
    if (szAdminPIN == nullptr || szNewUserPIN == nullptr) return SAR_INVALIDPARAMERR;
    // Checked before the admin PIN, so a bad length costs no admin attempt.
    if (!softkey::PinLengthOk(szNewUserPIN)) return SAR_PIN_LEN_RANGE;
    // The counter is read, checked and stored by one process at a time.
    softkey::FolderLock lock(app->dir);
    if (!lock.locked()) return SAR_FILEERR;
    softkey::AppState state;
    if (!softkey::LoadApp(app->dir, &state)) return SAR_FILEERR;
    bool changed = false;
    // The attempt is counted against the admin record only.
    ULONG rv = CheckPin(state.admin, szAdminPIN, &changed);
    if (rv == SAR_OK) {
      state.user.hash = softkey::HashPin(szNewUserPIN);
      if (state.user.hash.empty()) return SAR_FAIL;
      // Also unlocks a locked user PIN by restoring its full counter.
      state.user.remaining = state.user.max_retries;
      state.user.is_default = false;
      changed = true;
    }
    if (changed && !softkey::SaveApp(app->dir, state)) rv = SAR_FILEERR;
    // Reports the admin attempts left, not the user's.
    if (pulRetryCount != nullptr) *pulRetryCount = state.admin.remaining;
    // Only the admin login changes; the user login flag is left alone.
    app->admin_logged_in = rv == SAR_OK;
    return rv;
  });
}

ULONG SKF_ClearSecureState(HAPPLICATION hApplication) {
  return Guarded("SKF_ClearSecureState", [&]() -> ULONG {
    Application* app = Find<Application>(hApplication, Kind::kApplication);
    if (app == nullptr) return SAR_INVALIDHANDLEERR;
    // Clears only this handle's logins; the stored counters are not touched.
    app->user_logged_in = app->admin_logged_in = false;
    return SAR_OK;
  });
}

}  // extern "C"
