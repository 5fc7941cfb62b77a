/*
 * Keeps every open handle in a map from its address to the owned object, and one recursive lock
 * that EnterEntryPoint takes and LeaveEntryPoint releases around each entry point through Guarded.
 * AddHandle, FindHandle and RemoveHandle do not lock, so they rely on being called inside that
 * pair. CountHandles takes the lock itself. PutNameList and PutBytes give results through the
 * length-query convention.
 */
#include "tools/softskf/handles.h"

#include <cstring>
#include <mutex>
#include <unordered_map>

#include "tools/softskf/faults.h"

namespace softskf {
namespace {

// Recursive, so a thread already holding it (as inside an entry point) can lock again without
// deadlock.
std::recursive_mutex g_lock;
// A plain static: whatever a caller left open is freed when the driver is
// unloaded or the process ends.
std::unordered_map<HANDLE, std::unique_ptr<Object>>& Table() {
  static std::unordered_map<HANDLE, std::unique_ptr<Object>> table;
  return table;
}

}  // namespace

ULONG EnterEntryPoint(const char* name) {
  g_lock.lock();
  // Set on each entry so that store writes made under this lock obey OESQX_SOFTKEY_FAIL.
  softkey::SetStoreFaultVariable(softkey::kSkfFaultVariable);
  // Preset so that a rule without ":CODE" makes the entry point return SAR_FAIL.
  uint32_t code = SAR_FAIL;
  return softkey::ShouldFail(softkey::kSkfFaultVariable, name, &code) ? code : SAR_OK;
}

void LeaveEntryPoint() { g_lock.unlock(); }

HANDLE AddHandle(std::unique_ptr<Object> object) {
  HANDLE h = object.get();
  Table()[h] = std::move(object);
  return h;
}

// kAny matches every kind; a live handle of another kind is reported as unknown, like a missing
// one.
Object* FindHandle(HANDLE h, Kind kind) {
  const auto it = Table().find(h);
  if (it == Table().end() || (kind != Kind::kAny && it->second->kind != kind)) return nullptr;
  return it->second.get();
}

bool RemoveHandle(HANDLE h, Kind kind) {
  if (FindHandle(h, kind) == nullptr) return false;
  // Erasing destroys the owned object, so earlier pointers from FindHandle must not be used after
  // this.
  Table().erase(h);
  return true;
}

unsigned long CountHandles(Kind kind) {
  std::lock_guard<std::recursive_mutex> lock(g_lock);
  unsigned long n = 0;
  for (const auto& entry : Table())
    if (kind == Kind::kAny || entry.second->kind == kind) ++n;
  return n;
}

// For example {"A", "BC"} becomes "A\0BC\0\0" (6 bytes), and an empty list becomes a single "\0"
// (1 byte).
ULONG PutNameList(const std::vector<std::string>& names, LPSTR out, ULONG* size) {
  if (size == nullptr) return SAR_INVALIDPARAMERR;
  std::string list;
  for (const std::string& name : names) list.append(name).push_back('\0');
  list.push_back('\0');
  return PutBytes(softkey::Bytes(list.begin(), list.end()), reinterpret_cast<BYTE*>(out), size);
}

ULONG PutBytes(const softkey::Bytes& data, BYTE* out, ULONG* size) {
  if (size == nullptr) return SAR_INVALIDPARAMERR;
  const ULONG need = static_cast<ULONG>(data.size());
  if (out == nullptr) {
    *size = need;
    return SAR_OK;
  }
  // The size is reported on both the query and the too-small paths, so a caller can allocate and
  // call again.
  if (*size < need) {
    *size = need;
    return SAR_BUFFER_TOO_SMALL;
  }
  if (need != 0) std::memcpy(out, data.data(), need);
  *size = need;
  return SAR_OK;
}

}  // namespace softskf
