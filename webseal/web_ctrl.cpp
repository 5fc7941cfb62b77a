// Making, resetting and destroying web seal controls; releasing a set.
#include "webseal/web_ctrl.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>

#include "common/encoding.h"
#include "webseal/pen_note.h"

namespace oesqx::webseal {

// The () value-initialises the control, so every pointer starts null and every number starts at
// zero.
WEB_CTRL_INFO* NewControl() { return new WEB_CTRL_INFO(); }

// Frees the decoded buffers and the pen note, then rebuilds the control from zeroed fields. Only
// the split's name, second name, position, raw data and load fields are carried over. The raw data
// stays owned by the control.
void ResetDecoded(WEB_CTRL_INFO* c) {
  std::free(c->m_pSealData);
  std::free(c->m_pCert);
  std::free(c->m_pSign);
  delete c->m_pPenNote;
  // Everything after the raw data is decoded; keep the split's fields.
  WEB_CTRL_INFO kept{};
  kept.m_blLoaded = c->m_blLoaded;
  kept.m_nLoadResult = c->m_nLoadResult;
  std::memcpy(kept.m_cName, c->m_cName, sizeof(kept.m_cName));
  std::memcpy(kept.m_cName2, c->m_cName2, sizeof(kept.m_cName2));
  std::memcpy(kept.m_cPosition, c->m_cPosition, sizeof(kept.m_cPosition));
  kept.m_pRawData = c->m_pRawData;
  kept.m_nRawLen = c->m_nRawLen;
  // After a reset the verified flag starts at 1 and the scale at 100, whatever they were before.
  kept.m_blVerified = 1;
  kept.m_nScale = 100;
  *c = kept;
}

void DeleteControl(WEB_CTRL_INFO* c) {
  if (c == nullptr) return;
  // ResetDecoded keeps m_pRawData, so it is freed here afterwards.
  ResetDecoded(c);
  std::free(c->m_pRawData);
  delete c;
}

bool NameInUse(const WEB_OBJ& obj, const char* name) {
  for (POSITION pos = obj.m_lstCtrl.GetHeadPosition(); pos != nullptr;) {
    if (std::strcmp(obj.m_lstCtrl.GetNext(pos)->m_cName, name) == 0) return true;
  }
  return false;
}

bool SecondNameInUse(const WEB_OBJ& obj, const char* name) {
  for (POSITION pos = obj.m_lstCtrl.GetHeadPosition(); pos != nullptr;) {
    if (std::strcmp(obj.m_lstCtrl.GetNext(pos)->m_cName2, name) == 0) return true;
  }
  return false;
}

// A null or empty name matches the first control. Names compare exactly, and among duplicates the
// first wins.
WEB_CTRL_INFO* FindControl(const WEB_OBJ& obj, const char* name) {
  for (POSITION pos = obj.m_lstCtrl.GetHeadPosition(); pos != nullptr;) {
    WEB_CTRL_INFO* c = obj.m_lstCtrl.GetNext(pos);
    if (name == nullptr || name[0] == '\0' || std::strcmp(c->m_cName, name) == 0) return c;
  }
  return nullptr;
}

// For a list A, B, C: current "B" returns C, and current "C" returns null. A null or empty current
// returns A, or null for an empty list.
const WEB_CTRL_INFO* NextControl(const WEB_OBJ& obj, const char* current) {
  POSITION pos = obj.m_lstCtrl.GetHeadPosition();
  if (current == nullptr || current[0] == '\0') {
    return pos != nullptr ? obj.m_lstCtrl.GetNext(pos) : nullptr;
  }
  while (pos != nullptr) {
    if (std::strcmp(obj.m_lstCtrl.GetNext(pos)->m_cName, current) == 0) {
      // GetNext has already moved pos past the match, so this returns the element after it.
      return pos != nullptr ? obj.m_lstCtrl.GetNext(pos) : nullptr;
    }
  }
  return nullptr;
}

std::string FieldUtf8(const char (&field)[64]) {
  // The field may fill all 64 bytes without a zero, hence strnlen. Text that is not UTF-8 goes
  // through FieldToUtf8.
  const std::string text(field, strnlen(field, sizeof(field)));
  return IsUTF8String(text.c_str()) ? text : FieldToUtf8(field);
}

void CopyField(char* field, const char* text, size_t len) {
  size_t n = 0;
  while (n < len && n < kMaxText && text[n] != '\0') ++n;
  if (n != 0) std::memcpy(field, text, n);
  field[n] = '\0';
}

unsigned char* MallocCopy(const void* data, size_t len) {
  // Both zero length and a failed malloc give null.
  if (len == 0) return nullptr;
  auto* p = static_cast<unsigned char*>(std::malloc(len));
  if (p != nullptr) std::memcpy(p, data, len);
  return p;
}

bool IsTextForm(const unsigned char* data, size_t len) {
  // The prefix comparison ignores case.
  return data != nullptr && len >= kTextBeginLen &&
         strncasecmp(reinterpret_cast<const char*>(data), kTextBegin, kTextBeginLen) == 0;
}

int DecodePageData(const char* data, WEB_OBJ* obj) {
  // The prefix decides which decoder runs; `data` must not be null here.
  return strncasecmp(data, kTextBegin, kTextBeginLen) == 0 ? DecodeSimpleData(data, obj) : DecodeStoreData(data, obj);
}

}  // namespace oesqx::webseal

extern "C" WEB_OBJ* FreeWebSealObj(WEB_OBJ* obj, int index) {
  using namespace oesqx::webseal;
  if (obj == nullptr) return nullptr;
  // Index 0 deletes every control. A positive index deletes the control at that 1-based position,
  // or none past the end. A negative index deletes none.
  if (index == 0) {
    for (POSITION pos = obj->m_lstCtrl.GetHeadPosition(); pos != nullptr;) {
      DeleteControl(obj->m_lstCtrl.GetNext(pos));
    }
    obj->m_lstCtrl.RemoveAll();
  } else if (index > 0) {
    int i = 1;
    for (POSITION pos = obj->m_lstCtrl.GetHeadPosition(); pos != nullptr; ++i) {
      // The position is saved before GetNext advances it, because RemoveAt needs the removed
      // element's own position.
      POSITION here = pos;
      WEB_CTRL_INFO* c = obj->m_lstCtrl.GetNext(pos);
      if (i == index) {
        DeleteControl(c);
        obj->m_lstCtrl.RemoveAt(here);
        break;
      }
    }
  }
  // The password is cleared on every call with a set, even when no control was removed.
  std::memset(obj->m_cSealPwd, 0, sizeof(obj->m_cSealPwd));
  return obj;
}
