// Access and validity rules over crafted V6 containers: validity periods,
// access settings (flags, permitted operations, check value, password),
// department and user control lists.
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "crypto/digest.h"
#include "seal/day_number.h"
#include "seal/seal_operator.h"
#include "seal_fixtures.h"
#include "test_support.h"

namespace oesqx::test {
namespace {

constexpr uint32_t kRecord = 2;

Bytes Record() { return test::Record(kRecord, 24, 1, 1, Bytes{0x10, 0x20, 0x30, 0}); }

// Access settings (type 90) under `parent`.
Bytes Access(uint32_t id, uint32_t parent, uint16_t flags, uint32_t check = 0,
             const std::string& password = "") {
  // The setting is an item of sizeof(SEAL_ACCESS_SETTING_V6) bytes, with the access flags at
  // offset 14, a 16-byte MD5 of the password from offset 16 and the 32-bit check value at offset
  // 48; an empty password leaves that digest area as Item made it.
  Bytes b = Item(id, parent, SEAL_ITEM_ACCESS, sizeof(SEAL_ACCESS_SETTING_V6));
  PutU16(&b, 14, flags);
  if (!password.empty()) {
    GenerateMD5(b.data() + 16, reinterpret_cast<const unsigned char*>(password.data()),
                static_cast<unsigned int>(password.size()));
  }
  PutU32(&b, 48, check);
  return b;
}

// One department entry for Departments: a name and the operation bits it governs.
struct DeptEntry {
  std::string name;
  uint16_t bits;
};

// Department control list (type 5) of the record.
Bytes Departments(uint32_t id, const std::vector<DeptEntry>& entries) {
  // The list has a 20-byte head with the entry count at offset 14. Each entry follows as two zero
  // bytes, the bits low byte first, a zero, a length byte that counts the terminating NUL, then
  // the name and its NUL.
  Bytes b = Item(id, kRecord, SEAL_ITEM_DEPT_CTRL, 20);
  PutU16(&b, 14, static_cast<uint16_t>(entries.size()));
  for (const DeptEntry& e : entries) {
    const uint8_t len = static_cast<uint8_t>(e.name.size() + 1);
    b.insert(b.end(), {0, 0, static_cast<uint8_t>(e.bits & 0xFF),
                       static_cast<uint8_t>(e.bits >> 8), 0, len});
    b.insert(b.end(), e.name.begin(), e.name.end());
    b.push_back(0);
  }
  // The item length at offset 0 is rewritten only after all entries are appended, so it covers
  // them.
  PutU32(&b, 0, static_cast<uint32_t>(b.size()));
  return b;
}

Bytes User(uint32_t id, const std::string& name) {
  // A user item hangs under the root, not the record, and holds its NUL-terminated name after a
  // 24-byte head.
  Bytes b = Item(id, SEAL_ROOT_ID, SEAL_ITEM_USER, 24);
  b.insert(b.end(), name.begin(), name.end());
  b.push_back(0);
  PutU32(&b, 0, static_cast<uint32_t>(b.size()));
  return b;
}

Bytes UserControl(uint32_t id, uint32_t user, uint16_t bits) {
  // Binds the user item whose id is at offset 16 to the operation bits at offset 20, under the
  // record.
  Bytes b = Item(id, kRecord, SEAL_ITEM_USER_CTRL, 24);
  PutU32(&b, 16, user);
  PutU16(&b, 20, bits);
  return b;
}

class SealAccess : public ::testing::Test {
 protected:
  // Loads a container of the record and `items`; returns the record.
  SEAL_DATA_V6* Load(std::vector<Bytes> items) {
    // The record always comes first, so every container has the record that GetSealData fetches by
    // kRecord, even when `items` is empty.
    items.insert(items.begin(), Record());
    const Bytes file = WriteV6File(Container(items), 5);
    EXPECT_GT(op_.LoadData(file.data(), static_cast<int>(file.size())), 0);
    return op_.GetSealData(kRecord, nullptr);
  }
  CSealOperator op_;
};

// Today's day number by the local calendar; tm_year and tm_mon are offsets, hence +1900 and +1.
unsigned int TodayLocal() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return static_cast<unsigned int>(seal::DayNumber(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday));
}

TEST_F(SealAccess, ValidityPeriods) {
  SEAL_DATA_V6* r = Load({});
  ASSERT_NE(r, nullptr);
  const unsigned int today = TodayLocal();
  struct Case {
    unsigned int from, until, moment;
    bool valid_time, accurate;
  } cases[] = {
      {0, 0, 0, true, true},
      {0, 0, 12345, true, true},
      {0, today, 0, true, true},
      {0, today - 1, 0, false, false},
      // Last ten seconds of the end day pass, the next day's first fails.
      {0, 8000, 8000 * 8640 + 8639, true, true},
      {0, 8000, 8001 * 8640, true, false},
      {8000, 0, 8000 * 8640, true, true},
      {8000, 0, 8000 * 8640 - 1, true, false},
  };
  for (const Case& c : cases) {
    r->dwValidStart = c.from;
    r->dwValidEnd = c.until;
    // VerifyValidTime judges against today, so a case that has a moment and whose end day lies
    // before today is checked only through the accurate form.
    if (c.moment == 0 || c.until == 0 || c.until >= today) {
      EXPECT_EQ(op_.VerifyValidTime(r), c.valid_time) << c.from << " " << c.until;
    }
    EXPECT_EQ(op_.VerifyValidTimeAccurate(r, c.moment), c.accurate)
        << c.from << " " << c.until << " " << c.moment;
  }
  EXPECT_FALSE(op_.VerifyValidTime(nullptr));
  EXPECT_FALSE(op_.VerifyValidTimeAccurate(nullptr, 0));
}

TEST_F(SealAccess, AccessSettings) {
  struct Case {
    const char* what;
    uint16_t root_flags;  // 0: no root item
    uint16_t own_flags;   // 0: no record item
    uint16_t operation;
    uint32_t check;
    int expected;
  } cases[] = {
      {"no settings", 0, 0, 1, 0, 0},
      {"operation 0", 0x0002, 0, 0, 0, 0},
      {"refused by the root", 0x0002, 0, 1, 0, -15},
      {"refused by the record", 0, 0x0002, 1, 0, -15},
      {"permitted operation", 0, 0x0100, 0x0100, 0, 0},
      {"operation not permitted", 0, 0x0100, 0x0200, 0, -14},
      {"low operation bits with a permitted set", 0, 0x0100, 0x0001, 0, 0},
      {"right check value", 0x0001, 0, 1, 77, 0},
      {"wrong check value", 0x0001, 0, 1, 78, -14},
      {"record asks, root holds the value", 7, 0x0001, 1, 77, 0},
      // No root item: the record's own item supplies the check value.
      {"record asks, no root item", 0, 0x0001, 1, 55, 0},
      {"record asks, no root item, wrong value", 0, 0x0001, 1, 77, -14},
  };
  for (const Case& c : cases) {
    std::vector<Bytes> items;
    // Root flags of 7 mark the case where a root item exists with no flags set but still carries
    // the check value 77. The record's own item carries 55.
    if (c.root_flags != 0) items.push_back(Access(20, SEAL_ROOT_ID, c.root_flags == 7 ? 0 : c.root_flags, 77));
    if (c.own_flags != 0) items.push_back(Access(21, kRecord, c.own_flags, 55));
    SEAL_DATA_V6* r = Load(items);
    ASSERT_NE(r, nullptr) << c.what;
    EXPECT_EQ(op_.VerifyAccess(c.operation, c.check, r), c.expected) << c.what;
  }
}

// With no record, VerifyAccess falls back to the root item, whose flag 0x0002 refuses the
// operation with -15. An operator with nothing loaded answers -3.
TEST_F(SealAccess, AccessWithoutRecordUsesTheRoot) {
  Load({Access(20, SEAL_ROOT_ID, 0x0002), Access(21, kRecord, 0)});
  EXPECT_EQ(op_.VerifyAccess(1, 0, nullptr), -15);
  CSealOperator empty;
  EXPECT_EQ(empty.VerifyAccess(1, 0, nullptr), -3);
}

TEST_F(SealAccess, AccessPassword) {
  struct Case {
    uint16_t flags;
    const char* given;
    bool expected;
  } cases[] = {
      {0x0000, nullptr, true},   // no password asked
      {0x0004, nullptr, false},
      {0x0004, "", false},
      {0x0004, "secret", true},
      {0x0004, "Secret", false},
  };
  for (const Case& c : cases) {
    // Each case stores the MD5 of "secret". The password is matched only when flag 0x0004 asks for
    // it, and the match is case-sensitive.
    SEAL_DATA_V6* r = Load({Access(21, kRecord, c.flags, 0, "secret")});
    EXPECT_EQ(op_.VerifyAccessPwd(r, c.given, false), c.expected) << (c.given ? c.given : "(null)");
  }
  // A record with no access item asks for no password. A null record fails even with the right
  // password.
  SEAL_DATA_V6* r = Load({});
  EXPECT_TRUE(op_.VerifyAccessPwd(r, nullptr, false));
  EXPECT_FALSE(op_.VerifyAccessPwd(nullptr, "secret", false));
}

TEST_F(SealAccess, DepartmentList) {
  // Only operations named by some entry are restricted. A department matches by full name
  // regardless of letter case, so a prefix such as "Fin" is refused with -13.
  SEAL_DATA_V6* r = Load({Departments(30, {{"Finance", 0x0002}})});
  ASSERT_NE(r, nullptr);
  struct Case {
    const char* department;
    uint16_t operation;
    int expected;
  } cases[] = {
      {"finance", 0x0002, 0},  // letter case does not count
      {"Sales", 0x0002, -13},
      {"Sales", 0x0001, 0},    // an operation no entry mentions
      {nullptr, 0x0002, 0},
      {"Fin", 0x0002, -13},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(op_.VerifyCtrlAccess(c.operation, nullptr, c.department, false, r), c.expected)
        << (c.department ? c.department : "(null)");
  }
}

TEST_F(SealAccess, DamagedDepartmentEntryEndsTheList) {
  Bytes list = Departments(30, {{"Finance", 0x0002}, {"Sales", 0x0002}});
  // The count now says 40 while only two entries exist. Reading stops at the end of the data, so
  // "Sales" is still found, and any name not listed is refused.
  PutU16(&list, 14, 40);  // claims far more entries than it holds
  SEAL_DATA_V6* r = Load({list});
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(op_.VerifyCtrlAccess(2, nullptr, "Sales", false, r), 0);
  EXPECT_EQ(op_.VerifyCtrlAccess(2, nullptr, "Other", false, r), -13);
}

TEST_F(SealAccess, UserControls) {
  // The control bound to user 99 names no user item, so its bits 0x0004 restrict nobody. That is
  // why "bob" may use 0x0004 while 0x0002 is reserved to "alice".
  SEAL_DATA_V6* r = Load({User(40, "alice"), UserControl(41, 40, 0x0002),
                          UserControl(42, 99, 0x0004)});  // user 99 is missing: ignored
  ASSERT_NE(r, nullptr);
  struct Case {
    const char* user;
    uint16_t operation;
    int expected;
  } cases[] = {
      {"alice", 0x0002, 0},
      {"Alice", 0x0002, -11},  // user names compare exactly
      {"bob", 0x0002, -11},
      {"bob", 0x0004, 0},
      {nullptr, 0x0002, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(op_.VerifyCtrlAccess(c.operation, c.user, nullptr, false, r), c.expected)
        << (c.user ? c.user : "(null)");
  }
  // A null record gives -3 before any user is compared.
  EXPECT_EQ(op_.VerifyCtrlAccess(2, "alice", nullptr, false, nullptr), -3);
}

}  // namespace
}  // namespace oesqx::test
