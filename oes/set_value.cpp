// OES_SetValue: the run-time settings a document reader may change. PINs
// never reach the debug log.
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/debuglog.h"
#include "common/settings.h"
#include "keys/driver_trust.h"
#include "keys/key_internal.h"
#include "keys/keys.h"
#include "oes/oes_api.h"
#include "oes/oes_settings.h"
#include "seal/seal_types.h"

extern "C" {
// Holds the off bits that UseSealServer and UsePublishServer test. Starting at 0 leaves both
// servers enabled whenever their addresses are set.
OES_API int g_nOESSetFlag = 0;
}

namespace {

namespace dbg = oesqx::dbg;
namespace oes = oesqx::oes;
using oesqx::CopySetting;

// Returned for a driver-path setting whose slot number fails to parse or falls outside the slots.
constexpr int kBadSlot = -121;

// A value starting with '1' clears the off bit and so enables the server. Any other value, or
// null, sets the bit and disables it.
void SetFlagBit(int bit, const char* value) {
  if (value != nullptr && value[0] == '1') {
    g_nOESSetFlag &= ~bit;
  } else {
    g_nOESSetFlag |= bit;
  }
}

}  // namespace

namespace oesqx::oes {

bool IsPinSetting(const char* name) {
  return name != nullptr &&
         (std::strcmp(name, "SET_SKFKEY_PIN") == 0 || std::strcmp(name, "VERIFY_KEY_PIN") == 0);
}

// strtol gives 0 for text without digits, so 0 is accepted only when the text starts with '0'. For
// example, "3" gives slot 3, while "x" gives -1. Slots must lie in [0, OESQX_SKF_SLOTS).
int DriverPathSlot(const char* name) {
  if (name == nullptr || std::strncmp(name, kDriverPathPrefix, kDriverPathPrefixLen) != 0) return -1;
  const char* number = name + kDriverPathPrefixLen;
  const long slot = std::strtol(number, nullptr, 10);
  if ((slot == 0 && number[0] != '0') || slot < 0 || slot >= OESQX_SKF_SLOTS) return -1;
  return static_cast<int>(slot);
}

void SetPinSetting(const char* pin) { keys::StorePin(pin, keys::kPinMaxChange); }

void CloseKeySessions() {
  FreeSKF(true);
  PKCSFree(nullptr);
}

void ResetKeySession() {
  CloseKeySessions();
  keys::ClearPin();
  g_nCardType = 0;
}

// Spaces are removed, and the result must leave room for a NUL in the filter buffer. A serial that
// reaches the buffer size is rejected before any session is closed, and the old filter is kept.
bool SetSerialFilter(const char* value) {
  std::string serial;
  for (const char* p = value; p != nullptr && *p != '\0'; ++p) {
    if (*p != ' ') serial += *p;
    if (serial.size() >= sizeof(g_cCertSerialFilter)) return false;
  }
  CloseKeySessions();
  CopySetting(g_cCertSerialFilter, sizeof(g_cCertSerialFilter), serial.c_str());
  return true;
}

int VerifyKeyPin(const char* pin) {
  const int opened = InitCardInforamtion();
  dbg::LabelInt("InitCardInforamtion ret=", opened);
  // Logs in when the card opened, or when a key certificate is already held even though opening
  // failed. Otherwise the open error is returned as is.
  if (opened == 0 || g_nKeyCertLen > 0) return CertLogin(pin);
  return opened;
}

}  // namespace oesqx::oes

extern "C" OES_API int OES_SetValue(const char* pName, const char* pValue) {
  dbg::Str("G_SetValue");
  const std::string name = pName != nullptr ? pName : "";
  if (pName != nullptr) dbg::Str(pName);
  // PIN values are skipped here, so they never reach the debug log; their names still do.
  if (pValue != nullptr && !oesqx::oes::IsPinSetting(pName)) dbg::Str(pValue);

  // Driver-path names are handled first, by prefix, before the exact-name matches below.
  if (name.compare(0, oes::kDriverPathPrefixLen, oes::kDriverPathPrefix) == 0) {
    const int slot = oes::DriverPathSlot(name.c_str());
    if (slot < 0) return kBadSlot;
    oesqx::keys::SetSkfDriverAtRunTime(slot, pValue);
    return OES_OK;
  }
  if (name == "SET_SKFKEY_PIN") {
    oes::SetPinSetting(pValue);
  } else if (name == "SET_FILTERISSUE_CERTFROMSTORE") {
    oes::CloseKeySessions();
    CopySetting(g_cCertIssueFilter, sizeof(g_cCertIssueFilter), pValue);
  } else if (name == "SET_FILTERSERIAL_CERTFROMSTORE") {
    return oes::SetSerialFilter(pValue) ? OES_OK : OES_ERR_PARAM;
  } else if (name == "SET_FILTERDN_CERTFROMSTORE") {
    FreeSKF(true);  // the PKCS#11 session stays
    CopySetting(g_cCertDNFilter, sizeof(g_cCertDNFilter), pValue);
  } else if (name == "SET_FILTERRMVDN_CERTFROMSTORE") {
    oes::CloseKeySessions();
    CopySetting(g_cCertRmvDNFilter, sizeof(g_cCertRmvDNFilter), pValue);
  } else if (name == "SET_SEALSERV_ADDR") {
    CopySetting(g_cSealServAddr, sizeof(g_cSealServAddr), pValue);
  } else if (name == "SET_SEALPUBSERV_ADDR") {
    CopySetting(g_cSealPubServAddr, sizeof(g_cSealPubServAddr), pValue);
  } else if (name == "SET_ENC_SEAL") {
    // A nonzero integer turns encryption on. Null, "0" or text without leading digits turns it
    // off.
    g_blEncSeal = pValue != nullptr && std::strtol(pValue, nullptr, 10) != 0 ? 1 : 0;
  } else if (name == "SET_RESET_KEY") {
    oes::ResetKeySession();
  } else if (name == "VERIFY_KEY_PIN") {
    return oes::VerifyKeyPin(pValue);
  } else if (name == "SET_ENABLE_SEALSERV") {
    SetFlagBit(oesqx::oes::kSealServerOff, pValue);
  } else if (name == "SET_ENABLE_PUBLISHSERV") {
    SetFlagBit(oesqx::oes::kPublishServerOff, pValue);
  } else {
    // Unknown names change nothing and return OES_ERR_GENERAL. Only the serial filter and
    // VERIFY_KEY_PIN return a result other than OES_OK or this.
    return OES_ERR_GENERAL;
  }
  return OES_OK;
}
