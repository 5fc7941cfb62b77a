// Script methods: key information, PINs and the settings. The settings are
// the process-wide ones OES_SetValue writes too, through the same
// operations; only the keys and the result codes page script sees differ.
#include <cstdlib>
#include <cstring>

#include "common/debuglog.h"
#include "common/settings.h"
#include "keys/driver_trust.h"
#include "keys/keys.h"
#include "oes/oes_settings.h"
#include "plugin/methods.h"
#include "seal/seal_types.h"

namespace oesqx::plugin::script {
namespace {

constexpr int kSettingDone = 1;
constexpr int kEmptyPin = -201;
constexpr int kUnknownSetting = -239;

bool Empty(const MethodCall& call, size_t i) { return call.CText(i)[0] == '\0'; }

// Key administration calls that take two PINs.
MethodResult TwoPins(const MethodCall& call, int (*fn)(const char*, const char*)) {
  if (Empty(call, 0) || Empty(call, 1)) return MethodResult::Number(kEmptyPin);
  return MethodResult::Number(fn(call.CText(0), call.CText(1)));
}

template <size_t N>
int StoreText(char (&field)[N], const char* value) {
  CopySetting(field, N, value);
  return kSettingDone;
}

// A filter change also ends the key sessions, so the next key operation
// chooses its certificate under the new filter.
template <size_t N>
int StoreFilter(char (&field)[N], const char* value) {
  oes::CloseKeySessions();
  return StoreText(field, value);
}

struct Setting {
  const char* key;
  int (*apply)(const char* value);
};

// Keys compared whole and case-sensitively.
const Setting kSettings[] = {
    {"SET_ENC_SEAL",
     [](const char* v) {
       g_blEncSeal = std::strtol(v, nullptr, 10) != 0 ? 1 : 0;
       return kSettingDone;
     }},
    {"SET_SEALSERV_ADDR", [](const char* v) { return StoreText(g_cSealServAddr, v); }},
    {"SET_SEALPUBSERV_ADDR", [](const char* v) { return StoreText(g_cSealPubServAddr, v); }},
    {"SET_SKFKEY_PIN",
     [](const char* v) {
       oes::SetPinSetting(v);
       return kSettingDone;
     }},
    {"SET_RESET_KEY",
     [](const char*) {
       oes::ResetKeySession();
       FreeXTM();
       return kSettingDone;
     }},
    {"VERIFY_KEY_PIN",
     [](const char* v) {
       const int rc = oes::VerifyKeyPin(v);
       return rc != 0 ? rc : kSettingDone;
     }},
    {"SET_FILTERISSUE_CERTFROMSTORE", [](const char* v) { return StoreFilter(g_cCertIssueFilter, v); }},
    // A serial that would not fit its field is refused; the filter stays.
    {"SET_FILTERSERIAL_CERTFROMSTORE",
     [](const char* v) { return oes::SetSerialFilter(v) ? kSettingDone : kArgErrorCode; }},
    {"SET_FILTERDN_CERTFROMSTORE", [](const char* v) { return StoreFilter(g_cCertDNFilter, v); }},
    {"SET_FILTERRMVDN_CERTFROMSTORE", [](const char* v) { return StoreFilter(g_cCertRmvDNFilter, v); }},
};

}  // namespace

MethodResult GetKeyInfos(const MethodCall&) {
  char info[OESQX_KEY_INFO_SIZE] = {};
  SKFGetInfos(info);
  info[sizeof info - 1] = '\0';
  return MethodResult::Text(info);
}

MethodResult UnblockKeyPIN(const MethodCall& call) { return TwoPins(call, ::SKFUnblockPIN); }

MethodResult ChangeKeyPIN(const MethodCall& call) { return TwoPins(call, ::SKFChangePin); }

MethodResult SetValue(const MethodCall& call) {
  const char* key = call.CText(0);
  const char* value = call.CText(1);
  dbg::Str(key);
  if (!oes::IsPinSetting(key)) dbg::Str(value);

  if (std::strncmp(key, oes::kDriverPathPrefix, oes::kDriverPathPrefixLen) == 0) {
    const int slot = oes::DriverPathSlot(key);
    // A bad slot changes nothing and gives no result; a driver named
    // answers the page with a script error, as pages have always seen it.
    if (slot < 0) return MethodResult::Void();
    keys::SetSkfDriverAtRunTime(slot, value);
    return MethodResult::ScriptError();
  }
  for (const Setting& s : kSettings) {
    if (std::strcmp(key, s.key) == 0) return MethodResult::Number(s.apply(value));
  }
  return MethodResult::Number(kUnknownSetting);
}

}  // namespace oesqx::plugin::script
