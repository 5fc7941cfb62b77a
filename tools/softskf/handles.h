// The driver's open handles: every HANDLE given out is the address of an
// object registered here, so a stale or foreign handle is refused instead
// of being dereferenced. All entry points run under one lock (Guarded).
#ifndef OESQX_TOOLS_SOFTSKF_HANDLES_H
#define OESQX_TOOLS_SOFTSKF_HANDLES_H

#include <memory>
#include <new>
#include <string>
#include <vector>

#include "crypto/ossl_ptr.h"
#include "keys/skf_api.h"
#include "tools/softskf/store.h"

namespace softskf {

enum class Kind { kAny = 0, kDevice = 1, kApplication = 2, kContainer = 3 };

struct Object {
  explicit Object(Kind k) : kind(k) {}
  virtual ~Object() = default;
  const Kind kind;
};

struct Device : Object {
  Device() : Object(Kind::kDevice) {}
  std::string name, dir;
};

struct Application : Object {
  Application() : Object(Kind::kApplication) {}
  std::string name, dir, device_dir;
  bool user_logged_in = false;
  bool admin_logged_in = false;
};

struct Container : Object {
  Container() : Object(Kind::kContainer) {}
  std::string name, dir;
  HAPPLICATION app = nullptr;  // login state is the application's
  softkey::ContainerType type = softkey::ContainerType::kEmpty;
  oesqx::ossl::PkeyPtr sign_key;  // loaded on first use
};

HANDLE AddHandle(std::unique_ptr<Object> object);
Object* FindHandle(HANDLE h, Kind kind);
template <typename T>
T* Find(HANDLE h, Kind kind) {
  return static_cast<T*>(FindHandle(h, kind));
}
bool RemoveHandle(HANDLE h, Kind kind);
unsigned long CountHandles(Kind kind);

// Takes the driver lock and returns the failure asked for in
// OESQX_SOFTKEY_FAIL for this call of `name` (SAR_OK: none); LeaveEntryPoint
// releases the lock.
ULONG EnterEntryPoint(const char* name);
void LeaveEntryPoint();

// Runs one entry point under the lock, with injected failures, turning any
// exception into a failure code.
template <typename F>
ULONG Guarded(const char* name, F&& body) {
  const ULONG injected = EnterEntryPoint(name);
  ULONG rv = injected;
  if (injected == SAR_OK) {
    try {
      rv = body();
    } catch (const std::bad_alloc&) {
      rv = SAR_MEMORYERR;
    } catch (...) {
      rv = SAR_FAIL;
    }
  }
  LeaveEntryPoint();
  return rv;
}

// Copies a NUL-separated name list ending in an empty name into a caller
// buffer following the length-query convention: a null buffer asks for
// the size; a small one gets SAR_BUFFER_TOO_SMALL and the size.
ULONG PutNameList(const std::vector<std::string>& names, LPSTR out, ULONG* size);
// The same for a byte string.
ULONG PutBytes(const softkey::Bytes& data, BYTE* out, ULONG* size);

}  // namespace softskf

#endif
