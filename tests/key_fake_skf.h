// An in-process SKF driver for tests: its entry points are installed
// straight into a slot of g_oSKFFunc, its devices, applications, containers
// and files are plain data the test sets up, and every call is counted.
// It shows what a real key rarely does: lists without their end, names that
// fill the buffer, oversized certificates and headers, failing writes.
#ifndef OESQX_TESTS_KEY_FAKE_SKF_H
#define OESQX_TESTS_KEY_FAKE_SKF_H

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "keys/keys.h"
#include "test_support.h"

namespace oesqx::test {

// One container of the fake application: OpenContainer matches `name` exactly, and an empty `cert`
// makes ExportCertificate answer SAR_CERTNOTFOUNTERR.
struct FakeContainer {
  std::string name;
  Bytes cert;  // signing certificate (DER)
};

struct FakeFile {
  // Capacity fixed by CreateFile: WriteFile refuses any write ending past it with SAR_NO_ROOM.
  // ReadFile only returns bytes in `data`, so a created but unwritten file reads as empty.
  uint32_t size = 0;
  Bytes data;  // the bytes written so far (at most size)
};

struct FakeApp {
  std::string name;
  std::vector<FakeContainer> containers;
  std::map<std::string, FakeFile> files;
  std::string pin = "123456";
  std::string admin_pin = "12345678";
  // `retries` drops by one on each wrong PIN, and at 0 every VerifyPIN is refused as locked. A
  // right PIN or an unblock sets it back to `max_retries`.
  ULONG max_retries = 6, retries = 6;
  // Reported by GetPINInfo; ChangePIN clears it and UnblockPIN leaves it as it is.
  bool default_pin = true;
};

struct FakeDevice {
  std::string name;
  std::string serial;
  std::vector<FakeApp> apps;
  DEVINFO info{};  // serial copied in at connect unless preset
  // When true, GetDevInfo hands back `info` untouched, so SerialNumber may be unterminated or
  // differ from `serial`.
  bool raw_info = false;
};

// The whole state of the fake, one instance behind Fake(). Handles refer to devices, applications
// and containers by index, so tests change these vectors only while no handle is open.
struct FakeSkf {
  std::vector<FakeDevice> devices;
  // When set, returned by SKF_EnumDev as it is (with this size).
  bool raw_dev_list = false;
  // Raw bytes for SKF_EnumDev, which may lack the closing empty name. The size reported is
  // `dev_list_size`, not the number of bytes copied.
  std::string dev_list;
  ULONG dev_list_size = 0;
  // Certificate length reported beyond the buffer (0: honest).
  ULONG cert_len_claim = 0;
  // This call of SKF_WriteFile (counted from 1) fails (0: none).
  int write_fail_call = 0;
  // Returned by both sign calls after they have filled their output, so a failing signature still
  // leaves bytes behind.
  ULONG sign_result = SAR_OK;
  // Keyed by the SKF entry-point name; each fake call counts itself first, before any check can
  // fail.
  std::map<std::string, int> calls;
  // New adds one and Close takes one away, so a value other than 0 after a test means handles were
  // left open.
  int open_handles = 0;

  // Uses find rather than operator[] so that asking about a name never called adds no entry.
  int Calls(const std::string& name) const {
    auto it = calls.find(name);
    return it == calls.end() ? 0 : it->second;
  }
  int TotalCalls() const {
    int n = 0;
    for (const auto& c : calls) n += c.second;
    return n;
  }
};

// A function-local static, so it exists before any installed entry point runs; InstallFakeSkf
// resets it by assignment.
inline FakeSkf& Fake() {
  static FakeSkf fake;
  return fake;
}

namespace fake_skf {

// What every DEVHANDLE, HAPPLICATION and HCONTAINER given out by the fake points to. The indices
// left unused by the kind stay 0, e.g. a device handle has app = con = 0.
struct Handle {
  int kind;  // 1 device, 2 application, 3 container
  size_t dev = 0, app = 0, con = 0;
};

// operator[] creates the counter at 0 on the first call of a name.
inline void Count(const char* name) { ++Fake().calls[name]; }

inline Handle* New(int kind, size_t dev, size_t app = 0, size_t con = 0) {
  ++Fake().open_handles;
  return new Handle{kind, dev, app, con};
}
// A null handle is refused without changing `open_handles`.
inline ULONG Close(void* h) {
  if (h == nullptr) return SAR_INVALIDHANDLEERR;
  --Fake().open_handles;
  delete static_cast<Handle*>(h);
  return SAR_OK;
}
// Reads only the device and application indices, without checking `kind`; the fake passes it
// application handles.
inline FakeApp& AppOf(void* h) {
  auto* x = static_cast<Handle*>(h);
  return Fake().devices[x->dev].apps[x->app];
}

// Writes a list of names as the interface does: each terminated, then an
// empty name; *size in: room, out: bytes.
inline ULONG PutList(const std::vector<std::string>& names, LPSTR out, ULONG* size) {
  // Example: names {"A", "BC"} give "A\0BC\0\0", 6 bytes.
  std::string all;
  for (const auto& n : names) all += n + '\0';
  all += '\0';
  // A null buffer is the size query and succeeds. A buffer that is too small copies nothing and
  // fails. In both cases *size receives the full length needed.
  if (out == nullptr || *size < all.size()) {
    *size = static_cast<ULONG>(all.size());
    return out == nullptr ? SAR_OK : SAR_BUFFER_TOO_SMALL;
  }
  std::memcpy(out, all.data(), all.size());
  *size = static_cast<ULONG>(all.size());
  return SAR_OK;
}

// The BOOL present-only flag is ignored, so every device is listed.
inline ULONG EnumDev(BOOL, LPSTR list, ULONG* size) {
  Count("SKF_EnumDev");
  FakeSkf& f = Fake();
  if (f.raw_dev_list) {
    // Copies at most the room given, then reports `dev_list_size`, which can be larger than both
    // the buffer and the bytes copied.
    const size_t n = std::min<size_t>(f.dev_list.size(), *size);
    std::memcpy(list, f.dev_list.data(), n);
    *size = f.dev_list_size;
    return SAR_OK;
  }
  std::vector<std::string> names;
  for (const auto& d : f.devices) names.push_back(d.name);
  // With no devices the size is 0 and nothing is written, not even the single closing zero that
  // PutList would produce.
  if (names.empty()) {
    *size = 0;
    return SAR_OK;
  }
  return PutList(names, list, size);
}

// The first device with a matching name wins. Each success opens one more handle, and no match
// gives SAR_FAIL.
inline ULONG ConnectDev(LPCSTR name, DEVHANDLE* h) {
  Count("SKF_ConnectDev");
  for (size_t i = 0; i < Fake().devices.size(); ++i) {
    if (Fake().devices[i].name == name) {
      *h = New(1, i);
      return SAR_OK;
    }
  }
  return SAR_FAIL;
}

inline ULONG DisConnectDev(DEVHANDLE h) {
  Count("SKF_DisConnectDev");
  return Close(h);
}

inline ULONG GetDevInfo(DEVHANDLE h, DEVINFO* info) {
  Count("SKF_GetDevInfo");
  // The preset `info` is copied first. Unless `raw_info` is set, only SerialNumber is then
  // replaced: it is zero-filled and gets at most its size minus one bytes of `serial`, so it
  // always ends in a zero.
  FakeDevice& d = Fake().devices[static_cast<Handle*>(h)->dev];
  *info = d.info;
  if (!d.raw_info) {
    std::memset(info->SerialNumber, 0, sizeof(info->SerialNumber));
    std::strncpy(info->SerialNumber, d.serial.c_str(), sizeof(info->SerialNumber) - 1);
  }
  return SAR_OK;
}

inline ULONG EnumApplication(DEVHANDLE h, LPSTR list, ULONG* size) {
  Count("SKF_EnumApplication");
  std::vector<std::string> names;
  // Always goes through PutList, so an empty application list still yields the one closing zero.
  for (const auto& a : Fake().devices[static_cast<Handle*>(h)->dev].apps) names.push_back(a.name);
  return PutList(names, list, size);
}

inline ULONG OpenApplication(DEVHANDLE h, LPCSTR name, HAPPLICATION* app) {
  Count("SKF_OpenApplication");
  const size_t dev = static_cast<Handle*>(h)->dev;
  auto& apps = Fake().devices[dev].apps;
  for (size_t i = 0; i < apps.size(); ++i) {
    if (apps[i].name == name) {
      *app = New(2, dev, i);
      return SAR_OK;
    }
  }
  // A missing name has its own error code here, unlike ConnectDev and OpenContainer, which give
  // SAR_FAIL.
  return SAR_APPLICATION_NOT_EXISTS;
}

inline ULONG CloseApplication(HAPPLICATION h) {
  Count("SKF_CloseApplication");
  return Close(h);
}

inline ULONG EnumContainer(HAPPLICATION h, LPSTR list, ULONG* size) {
  Count("SKF_EnumContainer");
  std::vector<std::string> names;
  for (const auto& c : AppOf(h).containers) names.push_back(c.name);
  return PutList(names, list, size);
}

inline ULONG OpenContainer(HAPPLICATION h, LPCSTR name, HCONTAINER* con) {
  Count("SKF_OpenContainer");
  auto* x = static_cast<Handle*>(h);
  auto& cons = AppOf(h).containers;
  for (size_t i = 0; i < cons.size(); ++i) {
    if (cons[i].name == name) {
      *con = New(3, x->dev, x->app, i);
      return SAR_OK;
    }
  }
  return SAR_FAIL;
}

inline ULONG CloseContainer(HCONTAINER h) {
  Count("SKF_CloseContainer");
  return Close(h);
}

// The BOOL choosing the signing or exchange certificate is ignored; the same certificate comes
// back either way.
inline ULONG ExportCertificate(HCONTAINER h, BOOL, BYTE* out, ULONG* len) {
  Count("SKF_ExportCertificate");
  auto* x = static_cast<Handle*>(h);
  const Bytes& cert = Fake().devices[x->dev].apps[x->app].containers[x->con].cert;
  if (cert.empty()) return SAR_CERTNOTFOUNTERR;
  if (Fake().cert_len_claim != 0) {
    // Copies as much of the certificate as fits, then reports the claimed length as success. The
    // claim can exceed both the buffer and the real certificate.
    std::memcpy(out, cert.data(), std::min<size_t>(cert.size(), *len));
    *len = Fake().cert_len_claim;
    return SAR_OK;
  }
  // In honest mode there is no size query. A short buffer fails and leaves *len as it was.
  if (*len < cert.size()) return SAR_BUFFER_TOO_SMALL;
  std::memcpy(out, cert.data(), cert.size());
  *len = static_cast<ULONG>(cert.size());
  return SAR_OK;
}

inline ULONG VerifyPIN(HAPPLICATION h, ULONG, LPCSTR pin, ULONG* retries) {
  Count("SKF_VerifyPIN");
  FakeApp& a = AppOf(h);
  // Locking is checked before the PIN, so even the right PIN fails once `retries` is 0. Example
  // from 2 retries: a wrong PIN leaves 1, another wrong PIN leaves 0 (still SAR_PIN_INCORRECT),
  // and the next call gets SAR_PIN_LOCKED.
  if (a.retries == 0) {
    *retries = 0;
    return SAR_PIN_LOCKED;
  }
  if (a.pin == pin) {
    a.retries = a.max_retries;
    *retries = a.retries;
    return SAR_OK;
  }
  *retries = --a.retries;
  return SAR_PIN_INCORRECT;
}

inline ULONG GetPINInfo(HAPPLICATION h, ULONG, ULONG* max, ULONG* remain, BOOL* def) {
  Count("SKF_GetPINInfo");
  FakeApp& a = AppOf(h);
  *max = a.max_retries;
  *remain = a.retries;
  *def = a.default_pin ? 1 : 0;
  return SAR_OK;
}

inline ULONG ChangePIN(HAPPLICATION h, ULONG, LPCSTR old_pin, LPCSTR new_pin, ULONG* retries) {
  Count("SKF_ChangePIN");
  FakeApp& a = AppOf(h);
  // Goes through VerifyPIN, so SKF_VerifyPIN is counted too and a wrong old PIN uses up a retry.
  // The new PIN is taken as given.
  ULONG rv = VerifyPIN(h, USER_TYPE, old_pin, retries);
  if (rv != SAR_OK) return rv;
  a.pin = new_pin;
  a.default_pin = false;
  return SAR_OK;
}

inline ULONG UnblockPIN(HAPPLICATION h, LPCSTR admin, LPCSTR new_pin, ULONG* retries) {
  Count("SKF_UnblockPIN");
  FakeApp& a = AppOf(h);
  // The administrator PIN has no retry count. A wrong one changes nothing and always reports 5.
  if (a.admin_pin != admin) {
    *retries = 5;
    return SAR_PIN_INCORRECT;
  }
  a.pin = new_pin;
  a.retries = a.max_retries;
  return SAR_OK;
}

inline ULONG CreateFile(HAPPLICATION h, LPCSTR name, ULONG size, ULONG, ULONG) {
  Count("SKF_CreateFile");
  FakeApp& a = AppOf(h);
  // The access-right arguments are ignored. A name already present is refused, and the new file
  // starts with no data.
  if (a.files.count(name) != 0) return SAR_FILE_ALREADY_EXIST;
  a.files[name].size = size;
  return SAR_OK;
}

inline ULONG DeleteFile(HAPPLICATION h, LPCSTR name) {
  Count("SKF_DeleteFile");
  return AppOf(h).files.erase(name) != 0 ? SAR_OK : SAR_FILE_NOT_EXIST;
}

inline ULONG ReadFile(HAPPLICATION h, LPCSTR name, ULONG offset, ULONG size, BYTE* out, ULONG* len) {
  Count("SKF_ReadFile");
  FakeApp& a = AppOf(h);
  auto it = a.files.find(name);
  if (it == a.files.end()) return SAR_FILE_NOT_EXIST;
  const Bytes& d = it->second.data;
  // An offset equal to the data length reads 0 bytes and succeeds. The count is the smallest of
  // the request, the bytes left and the buffer room: for 10 bytes of data, offset 4, size 100 and
  // *len 3, it copies 3.
  if (offset > d.size()) return SAR_INDATALENERR;
  const size_t n = std::min<size_t>({size, d.size() - offset, *len});
  std::memcpy(out, d.data() + offset, n);
  *len = static_cast<ULONG>(n);
  return SAR_OK;
}

inline ULONG WriteFile(HAPPLICATION h, LPCSTR name, ULONG offset, const BYTE* data, ULONG size) {
  Count("SKF_WriteFile");
  FakeSkf& f = Fake();
  FakeApp& a = AppOf(h);
  auto it = a.files.find(name);
  if (it == a.files.end()) return SAR_FILE_NOT_EXIST;
  FakeFile& file = it->second;
  // Checks against the capacity, not the current data. For a size-8 file, a write at offset 6 of 3
  // bytes gives SAR_NO_ROOM.
  if (offset + size > file.size) return SAR_NO_ROOM;
  // resize zero-fills any gap, so a write at offset 4 into an empty file leaves bytes 0 to 3 as
  // zero.
  if (file.data.size() < offset + size) file.data.resize(offset + size);
  // The counter already includes this call, so write_fail_call = 2 fails the second SKF_WriteFile
  // since the install. The data has already been resized, so a failed write still lengthens the
  // file.
  if (f.write_fail_call != 0 && f.Calls("SKF_WriteFile") == f.write_fail_call) {
    // A failing key may leave part of the new bytes behind.
    std::memcpy(file.data.data() + offset, data, size / 2);
    return SAR_WRITEFILEERR;
  }
  std::memcpy(file.data.data() + offset, data, size);
  return SAR_OK;
}

inline ULONG ECCSignData(HCONTAINER, const BYTE*, ULONG len, PECCSIGNATUREBLOB sig) {
  Count("SKF_ECCSignData");
  // Only 32-byte input is signed. The whole signature blob is filled with one repeated byte,
  // whatever `sign_result` is.
  if (len != 32) return SAR_INDATALENERR;
  std::memset(sig, 0x11, sizeof(*sig));
  return Fake().sign_result;
}

inline ULONG RSASignData(HCONTAINER, const BYTE*, ULONG len, BYTE* out, ULONG* out_len) {
  Count("SKF_RSASignData");
  // Needs exactly 35 input bytes and room for 256 output bytes, then writes 256 copies of one byte
  // and reports that length.
  if (len != 35 || *out_len < 256) return SAR_INDATALENERR;
  std::memset(out, 0x22, 256);
  *out_len = 256;
  return Fake().sign_result;
}

}  // namespace fake_skf

// Installs the fake into SKF slot `slot` (its handle is the program's own,
// so closing the slot is harmless) and resets its state.
inline void InstallFakeSkf(int slot = 0) {
  // Resets counters, handles, devices and failure settings before any entry point can be reached
  // through the slot.
  Fake() = FakeSkf();
  SKFFUNC& t = g_oSKFFunc[slot];
  // Zeroing leaves every entry point not assigned below null.
  std::memset(&t, 0, sizeof(t));
  // dlopen with a null name returns a handle to the running program itself, so `hDll` is non-null.
  t.hDll = ::dlopen(nullptr, RTLD_NOW);
  namespace f = fake_skf;
  t.SKF_EnumDev = f::EnumDev;
  t.SKF_ConnectDev = f::ConnectDev;
  t.SKF_DisConnectDev = f::DisConnectDev;
  t.SKF_GetDevInfo = f::GetDevInfo;
  t.SKF_EnumApplication = f::EnumApplication;
  t.SKF_OpenApplication = f::OpenApplication;
  t.SKF_CloseApplication = f::CloseApplication;
  t.SKF_EnumContainer = f::EnumContainer;
  t.SKF_OpenContainer = f::OpenContainer;
  t.SKF_CloseContainer = f::CloseContainer;
  t.SKF_ExportCertificate = f::ExportCertificate;
  t.SKF_VerifyPIN = f::VerifyPIN;
  t.SKF_GetPINInfo = f::GetPINInfo;
  t.SKF_ChangePIN = f::ChangePIN;
  t.SKF_UnblockPIN = f::UnblockPIN;
  t.SKF_CreateFile = f::CreateFile;
  t.SKF_DeleteFile = f::DeleteFile;
  t.SKF_ReadFile = f::ReadFile;
  t.SKF_WriteFile = f::WriteFile;
  t.SKF_ECCSignData = f::ECCSignData;
  t.SKF_RSASignData = f::RSASignData;
}

// Adds device `name` (serial `serial`) with application "APP" holding one
// container per certificate, named "CON0", "CON1"...
inline FakeApp& AddFakeDevice(const std::vector<Bytes>& certs, const std::string& name = "DEV",
                              const std::string& serial = "S1") {
  // Returns a reference into Fake().devices. Adding another device can reallocate the vector and
  // leave earlier references dangling.
  FakeDevice d;
  d.name = name;
  d.serial = serial;
  FakeApp a;
  a.name = "APP";
  // An empty `certs` gives an application with no containers.
  for (size_t i = 0; i < certs.size(); ++i)
    a.containers.push_back({"CON" + std::to_string(i), certs[i]});
  d.apps.push_back(a);
  Fake().devices.push_back(d);
  return Fake().devices.back().apps[0];
}

}  // namespace oesqx::test

#endif
