/*
 * Opens the key the commands use, logs into it, and turns PIN failures into messages. UseKeyDriver
 * reads the server configuration first and then writes a driver given on the command line into SKF
 * slot 0, so that driver wins; with none given, it falls back to the software key. LogInToKey
 * takes the PIN from the options or from one standard-input line, opens the key through OpenKey,
 * logs in, and wipes its copy of the PIN. PinFail maps the library's codes to wrong, locked or
 * no-PIN texts, adding the tries left when the open key is an SKF key.
 */
#include "tools/oesqx/key_access.h"

#include <cstdio>
#include <cstring>

#include "common/settings.h"
#include "keys/keys.h"
#include "tools/oesqx/messages.h"
#include "tools/oesqx/terminal.h"

namespace oesqx::cli {
namespace {

constexpr char kUnblockHint[] = "unblock it with 'oesqx key unblock ADMIN-PIN NEW-PIN'";

// For example, 1 gives "1 try left" and 3 gives "3 tries left".
std::string Tries(int n) { return std::to_string(n) + (n == 1 ? " try left" : " tries left"); }

}  // namespace

void UseKeyDriver(const KeyOptions& k) {
  ReadOESServAdd();  // a driver given here wins over the configuration's
  if (!k.driver.empty()) {
    CopySetting(g_oSKFDll[0], sizeof(g_oSKFDll[0]), k.driver.c_str());
  } else {
    UseSoftKeyDriverWhenNoneIsSet();
  }
}

// skf_only refuses any other card type after a successful initialisation, with exit code 1 rather
// than a library code.
int OpenKey(const std::string& what, bool skf_only) {
  const int rc = InitCardInforamtion();
  if (rc != 0) return Fail(what, rc);
  if (skf_only && g_nCardType != OESQX_CARD_SKF) {
    std::fprintf(stderr, "oesqx: %s: the key in use is not an SKF key\n", what.c_str());
    return 1;
  }
  return 0;
}

bool TakePin(const PinOptions& o, std::string* pin) {
  *pin = o.pin;
  if (!o.from_stdin) return true;
  if (!term::ClaimStdin("--pin-stdin")) return false;
  if (!term::ReadStdinLine(pin) || pin->empty()) {
    std::fprintf(stderr, "oesqx: --pin-stdin: standard input holds no PIN line\n");
    return false;
  }
  return true;
}

int LogInToKey(const std::string& what, const PinOptions& o, bool skf_only) {
  std::string pin;
  if (!TakePin(o, &pin)) return 1;
  if (const int rc = OpenKey(what, skf_only)) return rc;
  // An empty PIN reaches CertLogin as null, not as an empty string.
  const int rc = CertLogin(pin.empty() ? nullptr : pin.c_str());
  // The PIN bytes are wiped before the result is looked at, on both outcomes; explicit_bzero is
  // not removed as a dead store.
  explicit_bzero(pin.data(), pin.size());
  return rc == 0 ? 0 : PinFail(what, rc);
}

// Returns -1 when the open key is not SKF, the slot index is out of range, no application is open,
// or the driver lacks or fails SKF_GetPINInfo; callers then leave the count out.
int PinTriesLeft(bool admin) {
  if (g_nCardType != OESQX_CARD_SKF || g_nSKFIndex < 0 || g_nSKFIndex >= OESQX_SKF_SLOTS || g_hSKFApp == nullptr)
    return -1;
  const SKFFUNC& f = g_oSKFFunc[g_nSKFIndex];
  ULONG max = 0, remaining = 0;
  BOOL is_default = 0;
  if (f.SKF_GetPINInfo == nullptr ||
      f.SKF_GetPINInfo(g_hSKFApp, admin ? ADMIN_TYPE : USER_TYPE, &max, &remaining, &is_default) != SAR_OK)
    return -1;
  return static_cast<int>(remaining);
}

int PinFail(const std::string& what, int code, bool admin, PinTrouble trouble) {
  const char* which = admin ? "administrator PIN" : "PIN";
  const int left = PinTriesLeft(admin);
  if (trouble == PinTrouble::kByCode) {
    // With kByCode, -201 becomes kWrong and -405 becomes kLocked; any other code stays kByCode and
    // falls through to the -102 check and then to the generic Fail.
    trouble = code == -201 ? PinTrouble::kWrong : code == -405 ? PinTrouble::kLocked : trouble;
  }
  std::string text;
  if (trouble == PinTrouble::kWrong) {
    text = std::string("wrong ") + which + (left >= 0 ? ", " + Tries(left) : "");
  } else if (trouble == PinTrouble::kLocked) {
    // A locked administrator PIN gets no unblock hint, since unblocking needs that PIN.
    text = std::string("the key's ") + which + " is locked" + (admin ? "; the key cannot be unblocked" : "; " + std::string(kUnblockHint));
  } else if (code == -102) {
    text = "no PIN: " + (term::PinRefusal().empty() ? std::string("none was entered") : term::PinRefusal());
  } else {
    return Fail(what, code);
  }
  // Pending messages are flushed first so this line comes after them on stderr.
  term::FlushMessages();
  std::fprintf(stderr, "oesqx: %s: %s (%d)\n", what.c_str(), text.c_str(), code);
  return 1;
}

}  // namespace oesqx::cli
