// OES_SetValue: the run-time settings a document reader may change. PINs
// never reach the debug log.
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/debuglog.h"
#include "common/settings.h"
#include "keys/keys.h"
#include "oes/oes_api.h"
#include "oes/oes_settings.h"
#include "seal/seal_types.h"

extern "C" {
OES_API int g_nOESSetFlag = 0;
}

namespace {

namespace dbg = oesqx::dbg;
using oesqx::CopySetting;

constexpr int kBadSlot = -121;
constexpr char kDriverPathPrefix[] = "SET_SKFDRIVER_PATH:";
constexpr size_t kDriverPathPrefixLen = sizeof(kDriverPathPrefix) - 1;  // 19

// Ends the key sessions so that the next key operation selects a
// certificate again under the new filters.
void CloseSkf() { FreeSKF(true); }
void CloseBoth() {
  FreeSKF(true);
  PKCSFree(nullptr);
}

int SetDriverPath(const char* name, const char* value) {
  const char* number = name + kDriverPathPrefixLen;
  char* end = nullptr;
  const long slot = std::strtol(number, &end, 10);
  if ((slot == 0 && number[0] != '0') || slot < 0 || slot > 31) return kBadSlot;
  CopySetting(g_oSKFDll[slot], sizeof(g_oSKFDll[slot]), value);
  LoadSKFDrv(static_cast<int>(slot));
  return OES_OK;
}

// The serial filter is kept without spaces; a value that does not fit its
// field is refused and the filter stays as it was.
int SetSerialFilter(const char* value) {
  std::string serial;
  for (const char* p = value; p != nullptr && *p != '\0'; ++p) {
    if (*p != ' ') serial += *p;
    if (serial.size() >= sizeof(g_cCertSerialFilter)) return OES_ERR_PARAM;
  }
  CloseBoth();
  CopySetting(g_cCertSerialFilter, sizeof(g_cCertSerialFilter), serial.c_str());
  return OES_OK;
}

void SetFlagBit(int bit, const char* value) {
  if (value != nullptr && value[0] == '1') {
    g_nOESSetFlag &= ~bit;
  } else {
    g_nOESSetFlag |= bit;
  }
}

int VerifyPin(const char* value) {
  const int opened = InitCardInforamtion();
  dbg::LabelInt("InitCardInforamtion ret=", opened);
  if (opened == 0 || g_nKeyCertLen > 0) return CertLogin(value);
  return opened;
}

}  // namespace

namespace oesqx::oes {

bool IsPinSetting(const char* name) {
  return name != nullptr &&
         (std::strcmp(name, "SET_SKFKEY_PIN") == 0 || std::strcmp(name, "VERIFY_KEY_PIN") == 0);
}

}  // namespace oesqx::oes

extern "C" OES_API int OES_SetValue(const char* pName, const char* pValue) {
  dbg::Str("G_SetValue");
  const std::string name = pName != nullptr ? pName : "";
  if (pName != nullptr) dbg::Str(pName);
  if (pValue != nullptr && !oesqx::oes::IsPinSetting(pName)) dbg::Str(pValue);

  if (name.compare(0, kDriverPathPrefixLen, kDriverPathPrefix) == 0)
    return SetDriverPath(name.c_str(), pValue);
  if (name == "SET_SKFKEY_PIN") {
    CopySetting(g_cSKFPin, sizeof(g_cSKFPin), pValue);
  } else if (name == "SET_FILTERISSUE_CERTFROMSTORE") {
    CloseBoth();
    CopySetting(g_cCertIssueFilter, sizeof(g_cCertIssueFilter), pValue);
  } else if (name == "SET_FILTERSERIAL_CERTFROMSTORE") {
    return SetSerialFilter(pValue);
  } else if (name == "SET_FILTERDN_CERTFROMSTORE") {
    CloseSkf();
    CopySetting(g_cCertDNFilter, sizeof(g_cCertDNFilter), pValue);
  } else if (name == "SET_FILTERRMVDN_CERTFROMSTORE") {
    CloseBoth();
    CopySetting(g_cCertRmvDNFilter, sizeof(g_cCertRmvDNFilter), pValue);
  } else if (name == "SET_SEALSERV_ADDR") {
    CopySetting(g_cSealServAddr, sizeof(g_cSealServAddr), pValue);
  } else if (name == "SET_SEALPUBSERV_ADDR") {
    CopySetting(g_cSealPubServAddr, sizeof(g_cSealPubServAddr), pValue);
  } else if (name == "SET_ENC_SEAL") {
    g_blEncSeal = pValue != nullptr && std::strtol(pValue, nullptr, 10) != 0 ? 1 : 0;
  } else if (name == "SET_RESET_KEY") {
    CloseBoth();
    g_cSKFPin[0] = '\0';
    g_nCardType = 0;
  } else if (name == "VERIFY_KEY_PIN") {
    return VerifyPin(pValue);
  } else if (name == "SET_ENABLE_SEALSERV") {
    SetFlagBit(oesqx::oes::kSealServerOff, pValue);
  } else if (name == "SET_ENABLE_PUBLISHSERV") {
    SetFlagBit(oesqx::oes::kPublishServerOff, pValue);
  } else {
    return OES_ERR_GENERAL;
  }
  return OES_OK;
}
