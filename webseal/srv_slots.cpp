// Opening, closing and walking web seal sets in the 16 slots. Only the slot
// table is guarded: the search for a free slot and its filling, the
// emptying of a slot, and every read of a slot's pointer.
#include "webseal/srv_slots.h"


#include <cstring>
#include <mutex>
#include <new>

#include "common/debuglog.h"
#include "webseal/srv_seal_util.h"
#include "webseal/web_ctrl.h"

WEB_OBJ* g_pWebObj[16] = {};

namespace oesqx::srv {
namespace {

std::mutex& SlotLock() {
  static std::mutex lock;
  return lock;
}

// Releases a set that was in a slot.
void DestroySet(WEB_OBJ* set) {
  if (set == nullptr) return;
  FreeWebSealObj(set, 0);
  delete set;
}

}  // namespace

void (*g_openHookForTest)() = nullptr;

int TakeSlot(WEB_OBJ* set) {
  std::lock_guard<std::mutex> hold(SlotLock());
  for (int i = 0; i < 16; ++i) {
    if (g_pWebObj[i] == nullptr) {
      g_pWebObj[i] = set;
      return i + 1;
    }
  }
  return 0;
}

WEB_OBJ* ReleaseSlot(int slot) {
  if (!SlotInRange(slot)) return nullptr;
  std::lock_guard<std::mutex> hold(SlotLock());
  WEB_OBJ* set = g_pWebObj[slot - 1];
  g_pWebObj[slot - 1] = nullptr;
  return set;
}

WEB_OBJ* SlotSet(int slot) {
  if (!SlotInRange(slot)) return nullptr;
  std::lock_guard<std::mutex> hold(SlotLock());
  return g_pWebObj[slot - 1];
}

WEB_CTRL_INFO* LoadControl(int slot, const char* name, const char* form_data, WEB_OBJ** set_out) {
  WEB_OBJ* set = SlotSet(slot);
  if (set_out != nullptr) *set_out = set;
  if (set == nullptr) return nullptr;
  WEB_CTRL_INFO* c = webseal::FindControl(*set, name);
  if (c == nullptr || SubLoadWebSeal(c, set->m_cSealPwd, form_data) != 1) return nullptr;
  return c;
}

}  // namespace oesqx::srv

extern "C" int SrvSealUtil_openWebSeal(const char* data, const char* password) {
  using namespace oesqx;
  dbg::Str("openWebSeal S");
  WEB_OBJ* set = new (std::nothrow) WEB_OBJ;
  if (set == nullptr) return 0;
  const int slot = srv::TakeSlot(set);
  if (slot == 0) {
    delete set;
    dbg::Str("openData timeout");
    return 0;
  }
  try {
    if (srv::g_openHookForTest != nullptr) srv::g_openHookForTest();
    if (password != nullptr && password[0] != '\0') {
      webseal::CopyField(set->m_cSealPwd, password, std::strlen(password));
    }
    if (data != nullptr) webseal::DecodePageData(data, set);
  } catch (...) {
    // The slot goes back: nobody else has its number yet.
    srv::DestroySet(srv::ReleaseSlot(slot));
    dbg::Str("openWebSeal E");
    return 0;
  }
  return slot;
}

extern "C" int SrvSealUtil_closeWebSeal(int slot) {
  using namespace oesqx;
  dbg::Str("closeWebSeal");
  if (!srv::SlotInRange(slot)) return 0;
  srv::DestroySet(srv::ReleaseSlot(slot));
  return 1;
}

extern "C" int SrvSealUtil_nextWebSeal(char* name, int slot, const char* current) {
  using namespace oesqx;
  if (!srv::SlotInRange(slot)) return 0;
  WEB_OBJ* set = srv::SlotSet(slot);
  if (set == nullptr) return -1;
  const WEB_CTRL_INFO* found = webseal::NextControl(*set, current);
  if (found == nullptr) return -1;
  const size_t len = strnlen(found->m_cName, SRVSEAL_NAME_SIZE - 1);
  if (name != nullptr) {
    std::memcpy(name, found->m_cName, len);
    name[len] = '\0';
  }
  return static_cast<int>(len) + 1;
}
