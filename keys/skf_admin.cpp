// SKF key administration: the key information text, PIN change and unblock.
#include <cstdio>
#include <cstring>
#include <string>

#include "common/debuglog.h"
#include "keys/key_internal.h"

using namespace oesqx;

namespace {

// Copies `text` into `out` (OESQX_KEY_INFO_SIZE bytes), cut before a
// character that would not fit whole.
void CopyCut(char* out, const std::string& text) {
  size_t n = text.size();
  // The cut keeps at most OESQX_KEY_INFO_SIZE - 1 bytes for the terminator, then backs up over
  // UTF-8 continuation bytes (10xxxxxx). For example, a cut falling on the second byte of a 3-byte
  // character moves back to that character's first byte and drops it whole.
  if (n > OESQX_KEY_INFO_SIZE - 1) {
    n = OESQX_KEY_INFO_SIZE - 1;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  }
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

// The SKF table when a device is open (opening one if needed); null with
// *rc set otherwise.
const SKFFUNC* OpenDevice(const char* no_app_log, int* rc) {
  *rc = 0;
  // A device is opened only when no card handle is held, so repeated calls reuse the open one.
  if (g_hSKFCard == nullptr) {
    *rc = InitSKFApp();
    if (*rc != 0) {
      dbg::Str(no_app_log);
      return nullptr;
    }
  }
  const SKFFUNC* f = keys::CurrentSkf();
  // Reaching here with no table reports -200, with no device call made.
  if (f == nullptr) *rc = -200;
  return f;
}

}  // namespace

extern "C" int SKFGetInfos(char* out) {
  oesqx::keys::SessionLock key_session;
  int rc = 0;
  const SKFFUNC* f = OpenDevice("SKFGetInfos NoApp", &rc);
  if (f == nullptr) return rc;
  // A driver without the entry point reports -6, like SKFLogin.
  if (f->SKF_GetPINInfo == nullptr) {
    dbg::Str("SKFGetInfos NoSKF_GetPINInfo");
    return -6;
  }
  if (out == nullptr) return -121;
  ULONG max_retry = 0, remain = 0;
  BOOL is_default = 0;
  ULONG rv = f->SKF_GetPINInfo(g_hSKFApp, USER_TYPE, &max_retry, &remain, &is_default);
  if (rv != SAR_OK) {
    dbg::LabelInt("SKF_GetPINInfo, Err=", static_cast<long long>(rv));
    return -209;
  }
  DEVINFO info;
  std::memset(&info, 0, sizeof(info));
  // A driver without SKF_GetDevInfo takes the same -209 path as a failing one.
  rv = f->SKF_GetDevInfo != nullptr ? f->SKF_GetDevInfo(g_hSKFCard, &info) : SAR_NOTSUPPORTYETERR;
  if (rv != SAR_OK) {
    dbg::LabelInt("SKF_GetDevInfo Err=", static_cast<long long>(rv));
    return -209;
  }
  // The device's fixed-width character fields are passed with their sizes rather than read as C
  // strings.
  const std::string manufacturer = keys::TextField(info.Manufacturer, sizeof(info.Manufacturer));
  const std::string issuer = keys::TextField(info.Issuer, sizeof(info.Issuer));
  const std::string label = keys::TextField(info.Label, sizeof(info.Label));
  const std::string serial = keys::TextField(info.SerialNumber, sizeof(info.SerialNumber));
  // snprintf bounds the text to 2048 bytes. CopyCut then fits it to the caller's buffer.
  char text[2048];
  std::snprintf(text, sizeof(text),
                "版本:%d.%d\r\n设备厂商:%s\r\n发行厂商:%s\r\n设备标签:%s\r\n序列号:%s\r\n"
                "固件版本:%d.%d\r\n总空间:%u\r\n可用空间:%u\r\n最大重试次数:%u\r\n"
                "剩余重试次数:%u\r\n默认PIN码:%s\r\n状态:%s",
                info.Version.major, info.Version.minor, manufacturer.c_str(), issuer.c_str(),
                label.c_str(), serial.c_str(), info.FirmwareVersion.major,
                info.FirmwareVersion.minor, info.TotalSpace, info.FreeSpace, max_retry, remain,
                is_default ? "是" : "否", remain > 0 ? "活动" : "锁定");
  CopyCut(out, text);
  return 0;
}

extern "C" int SKFUnblockPIN(const char* admin_pin, const char* new_pin) {
  oesqx::keys::SessionLock key_session;
  int rc = 0;
  const SKFFUNC* f = OpenDevice("SKFUnblockPIN NoApp", &rc);
  if (f == nullptr) return rc;
  if (f->SKF_UnblockPIN == nullptr) {
    dbg::Str("SKFUnblockPIN NoSKF_UnblockPIN");
    return -6;
  }
  dbg::Str("SKFUnblockPIN, S");
  if (admin_pin == nullptr || new_pin == nullptr) return -121;
  ULONG retries = 0;
  const ULONG rv = f->SKF_UnblockPIN(g_hSKFApp, admin_pin, new_pin, &retries);
  if (rv != SAR_OK) {
    dbg::LabelInt("SKFUnblockPIN, Err=", static_cast<long long>(rv));
    return -209;
  }
  // The cache takes the new PIN, so the next login uses it without asking.
  keys::StorePin(new_pin, keys::kPinMaxChange);
  return 0;
}

extern "C" int SKFChangePin(const char* old_pin, const char* new_pin) {
  oesqx::keys::SessionLock key_session;
  int rc = 0;
  const SKFFUNC* f = OpenDevice("SKFChangePin NoApp", &rc);
  if (f == nullptr) return rc;
  if (f->SKF_ChangePIN == nullptr) {
    dbg::Str("SKFChangePin NoSKF_ChangePIN");
    return -6;
  }
  dbg::Str("SKFChangePin, S");
  if (old_pin == nullptr || new_pin == nullptr) return -121;
  ULONG retries = 0;
  const ULONG rv = f->SKF_ChangePIN(g_hSKFApp, USER_TYPE, old_pin, new_pin, &retries);
  if (rv != SAR_OK) {
    dbg::LabelInt("SKF_ChangePIN, Err=", static_cast<long long>(rv));
    // A failure with no retries left reports -405, like a failed login. Any other failure reports
    // -209.
    return retries == 0 ? -405 : -209;
  }
  // Stored only after the driver accepted the change, so a failed change keeps the old cached PIN.
  keys::StorePin(new_pin, keys::kPinMaxChange);
  return 0;
}
