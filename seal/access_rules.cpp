// Access and validity rules of CSealOperator: validity periods, access
// settings (type 90), department and user control lists (types 5, 102/3),
// and, for standard seals, whether the key holds one of the seal's
// certificates. The checks only read the seal data.
#include <cstring>
#include <ctime>
#include <strings.h>

#include "common/byte_reader.h"
#include "common/debuglog.h"
#include "crypto/digest.h"
#include "dialogs/dialogs.h"
#include "keys/keys.h"
#include "seal/container.h"
#include "seal/day_number.h"
#include "seal/seal_operator.h"
#include "seal/v7_seal.h"

namespace {

// Set in the combined flags, the caller's check value must equal the stored dwCheck, else -14.
constexpr unsigned short kFlagCheckValue = 0x0001;
// Set in the combined flags, VerifyAccess returns -15 once the other checks pass.
constexpr unsigned short kFlagRefused = 0x0002;
// Set in a record's own access item, VerifyAccessPwd requires the password whose MD5 the item
// stores.
constexpr unsigned short kFlagPassword = 0x0004;
// High byte of permitted operations: once any bit here is set, every high-byte operation bit asked
// for must be among them.
constexpr unsigned short kPermittedMask = 0xFF00;

constexpr char kKeyUnreachable[] = "连接智能卡出错，请检查智能卡和计算机的连接";

// Validity is judged on the local calendar, as the user sees the date.
unsigned int TodayLocalDayNumber() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return static_cast<unsigned int>(
      oesqx::seal::DayNumber(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday));
}

// The first access-setting item under `parent`, with any identifier, or null when there is none.
SEAL_ACCESS_SETTING_V6* AccessItem(SEAL_ENCDATA_HEADER_V6* container, unsigned int parent) {
  return reinterpret_cast<SEAL_ACCESS_SETTING_V6*>(CSealOperator::GetSealItem(
      SEAL_ITEM_ACCESS, SEAL_ITEM_ACCESS, 0, parent, nullptr, container));
}

// Zero-terminated text at `offset` of an item, bounded by the item's length.
bool ItemText(const SEAL_ITEM_V6* item, size_t offset, const char** text, size_t* len) {
  // False at or past the item's end; otherwise the text runs to its first zero byte or, if
  // unterminated, to the item's end, so callers rely on *len.
  const size_t size = item->dwLength;
  if (offset >= size) return false;
  const char* start = reinterpret_cast<const char*>(item) + offset;
  const void* end = std::memchr(start, 0, size - offset);
  *text = start;
  *len = end != nullptr ? static_cast<const char*>(end) - start : size - offset;
  return true;
}

bool SameText(const char* a, size_t alen, const char* b, bool ignoreCase) {
  // `b` must be zero-terminated; comparing lengths first keeps "ab" from matching "abc".
  if (std::strlen(b) != alen) return false;
  return ignoreCase ? strncasecmp(a, b, alen) == 0 : std::memcmp(a, b, alen) == 0;
}

// Masks of the operation bits granted to the caller (own) and to everybody
// else (other).
struct Grants {
  unsigned short own = 0;
  unsigned short other = 0;
  bool Refuses(unsigned short operation) const {
    // Refused only when another entry grants the bit and no own entry does: own 0x0001 and other
    // 0x0003 refuse operation 0x0002, while a bit nobody names stays allowed.
    return (other & ~own & operation) != 0;
  }
};

// Entries follow the fixed head as two 16-bit values, a flag byte, a length byte and that many
// name bytes, read within the stated length for at most wCount entries.
Grants DepartmentGrants(const SEAL_DEPT_CTRL_V6* list, const char* department) {
  Grants g;
  oesqx::ByteReader entries(reinterpret_cast<const uint8_t*>(list), list->head.dwLength);
  if (!entries.Seek(sizeof(SEAL_DEPT_CTRL_V6))) return g;
  for (unsigned i = 0; i < list->wCount; ++i) {
    uint16_t value = 0, bits = 0;
    uint8_t flag = 0, len = 0;
    const uint8_t* name = nullptr;
    if (!entries.ReadU16(&value) || !entries.ReadU16(&bits) || !entries.ReadU8(&flag) ||
        !entries.ReadU8(&len) || !entries.ReadBytes(len, &name)) {
      break;  // an entry that does not fit ends the list
    }
    const void* nul = std::memchr(name, 0, len);
    const size_t name_len = nul != nullptr ? static_cast<const uint8_t*>(nul) - name : len;
    if (SameText(reinterpret_cast<const char*>(name), name_len, department, true)) {
      g.own |= bits;
    } else {
      g.other |= bits;
    }
  }
  return g;
}

}  // namespace

bool CSealOperator::VerifyValidTime(SEAL_DATA_V6* record) {
  if (m_blV7Mode) return true;
  if (record == nullptr) return false;
  // End 0 means no limit; the start is not consulted, and the end day itself still counts.
  if (record->dwValidEnd == 0) return true;
  return TodayLocalDayNumber() <= record->dwValidEnd;
}

bool CSealOperator::VerifyValidTimeAccurate(SEAL_DATA_V6* record, unsigned int moment) {
  if (record == nullptr) return false;
  const unsigned int from = record->dwValidStart;
  const unsigned int until = record->dwValidEnd;
  if (from == 0 && until == 0) return true;
  // Ticks are ten seconds, 8640 per day, so moment 86400 is day 10; both ends are inclusive and 0
  // leaves an end open.
  const unsigned int day = moment == 0 ? TodayLocalDayNumber() : moment / 8640;
  if (until != 0 && until < day) return false;
  return from == 0 || day >= from;
}

int CSealOperator::VerifyAccess(unsigned short operation, unsigned int check,
                                SEAL_DATA_V6* record) {
  if (m_blV7Mode) return 0;
  if (m_pSealData == nullptr) return -3;
  SEAL_ACCESS_SETTING_V6* root = AccessItem(m_pSealData, SEAL_ROOT_ID);
  SEAL_ACCESS_SETTING_V6* own =
      record != nullptr ? AccessItem(m_pSealData, record->head.dwID) : root;
  // Own and root flags combine, so root restrictions bind every record; with no record only the
  // root's apply.
  unsigned short flags = own != nullptr ? own->wAccessFlags : 0;
  if (record != nullptr && root != nullptr) flags |= root->wAccessFlags;
  if (flags == 0 || operation == 0) return 0;
  // Example: flags 0x0100 with operation 0x0300 leave 0x0200 unpermitted, so -14.
  if ((flags & kPermittedMask) != 0 && (operation & kPermittedMask & ~flags) != 0) return -14;
  if ((flags & kFlagCheckValue) != 0) {
    // The root's check value rules; a seal file without root settings
    // falls back to the record's own item, which asked for the check.
    const SEAL_ACCESS_SETTING_V6* source = root != nullptr ? root : own;
    if (source == nullptr || source->dwCheck != check) return -14;
  }
  return (flags & kFlagRefused) != 0 ? -15 : 0;
}

bool CSealOperator::VerifyAccessPwd(SEAL_DATA_V6* record, const char* password, bool) {
  if (m_blV7Mode) return true;
  if (record == nullptr) return false;
  const SEAL_ACCESS_SETTING_V6* item = AccessItem(m_pSealData, record->head.dwID);
  // Only the record's own item decides; root flags never ask for a password.
  if (item == nullptr || (item->wAccessFlags & kFlagPassword) == 0) return true;
  if (password == nullptr || password[0] == '\0') return false;
  unsigned char md5[16];
  // The digest covers the password without its terminator.
  GenerateMD5(md5, reinterpret_cast<const unsigned char*>(password),
              static_cast<unsigned int>(std::strlen(password)));
  return std::memcmp(md5, item->bPwdMD5, sizeof(md5)) == 0;
}

int CSealOperator::VerifyCtrlAccess(unsigned short operation, const char* user,
                                    const char* department, bool checkKey,
                                    SEAL_DATA_V6* record) {
  if (m_blV7Mode) {
    SES_SEAL_S* seal = nullptr;
    for (POSITION pos = m_oV7SealList.GetHeadPosition(); pos != nullptr;) {
      SES_SEAL_S* s = m_oV7SealList.GetNext(pos);
      if (s != nullptr && record != nullptr && s->pSealData == record) {
        seal = s;
        break;
      }
    }
    if (seal == nullptr) return -3;
    // Without key checking, or for a seal with no certificates, the seal is allowed.
    if (!checkKey || seal->oCertList.GetCount() == 0) return 0;
    if (InitCardInforamtion() != 0) {
      oesqx::dbg::Str("ReadSealData No Cert");
      MessageBox(nullptr, 2, kKeyUnreachable);
      return -15;
    }
    for (POSITION pos = seal->oCertList.GetHeadPosition(); pos != nullptr;) {
      SES_CERT_S* cert = seal->oCertList.GetNext(pos);
      // A certificate whose public key the key confirms (result 0) allows the seal; none gives
      // -12.
      if (cert != nullptr && CertVerifyPublicKey(cert->bData, cert->nLen) == 0) return 0;
    }
    return -12;
  }

  if (record == nullptr || m_pSealData == nullptr) return -3;
  const unsigned int id = record->head.dwID;
  if (department != nullptr) {
    const SEAL_DEPT_CTRL_V6* list = GetDeptCtrlData(id);
    // Departments are checked before users, so a refusal by both reports -13; a null department or
    // user skips that list.
    if (list != nullptr && DepartmentGrants(list, department).Refuses(operation)) return -13;
  }
  if (user != nullptr) {
    Grants g;
    for (USER_CTRL_SETTING_V6* ctrl = GetUserCtrlData(id, 0, nullptr); ctrl != nullptr;
         ctrl = GetUserCtrlData(id, 0, ctrl)) {
      if (ctrl->dwRefID == 0) continue;
      const SEAL_USER_DATA_V6* item = GetUserData(ctrl->dwRefID);
      if (item == nullptr) continue;  // a control naming no user is ignored
      const char* name = nullptr;
      size_t len = 0;
      // The name is the text after the fixed user item, matched case-sensitively; a user with no
      // such text counts as another user.
      const bool named = ItemText(&item->head, sizeof(SEAL_USER_DATA_V6), &name, &len);
      if (named && SameText(name, len, user, false)) {
        g.own |= ctrl->wOperation;
      } else {
        g.other |= ctrl->wOperation;
      }
    }
    if (g.Refuses(operation)) return -11;
  }
  return 0;
}
