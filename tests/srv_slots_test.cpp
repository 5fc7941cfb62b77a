// The 16 web seal slots: opening, closing, walking the stamps of a set.
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "srv_support.h"

namespace oesqx {
namespace {

using namespace test::srv;

class SrvSlots : public SrvTest {};

// Slots are handed out from 1 upward and a 17th opening gets 0. After slot 5 is closed, the next
// opening reuses 5, leaving no slot free.
TEST_F(SrvSlots, SeventeenthOpeningWaitsForAClose) {
  for (int i = 1; i <= 16; ++i) EXPECT_EQ(SrvSealUtil_openWebSeal("", nullptr), i);
  EXPECT_EQ(SrvSealUtil_openWebSeal("", nullptr), 0);
  EXPECT_EQ(SrvSealUtil_closeWebSeal(5), 1);
  EXPECT_EQ(SrvSealUtil_openWebSeal("", nullptr), 5);
  EXPECT_EQ(FreeSlots(), 0);
}

TEST_F(SrvSlots, CloseResults) {
  // Numbers outside 1 to 16 give 0.
  EXPECT_EQ(SrvSealUtil_closeWebSeal(0), 0);
  EXPECT_EQ(SrvSealUtil_closeWebSeal(17), 0);
  EXPECT_EQ(SrvSealUtil_closeWebSeal(-3), 0);
  // Closing a free slot that is in range still succeeds.
  EXPECT_EQ(SrvSealUtil_closeWebSeal(3), 1);  // a free slot
  const int slot = SrvSealUtil_openWebSeal(SealBlock("A", MakeV6Seal(20, 20, "I", "N")).c_str(), "pw");
  ASSERT_EQ(slot, 1);
  EXPECT_STREQ(oesqx::srv::SlotSet(slot)->m_cSealPwd, "pw");
  EXPECT_EQ(SrvSealUtil_closeWebSeal(slot), 1);
  // After closing, the slot has no set left.
  EXPECT_EQ(oesqx::srv::SlotSet(slot), nullptr);
}

// Data without any stamp, null data and store data that fails its checks
// still take a slot (and give it back on close).
TEST_F(SrvSlots, DataWithoutStampsKeepsItsSlot) {
  for (const char* data : {"", "no web seal here", "QUJD", static_cast<const char*>(nullptr)}) {
    const int slot = SrvSealUtil_openWebSeal(data, nullptr);
    EXPECT_EQ(slot, 1) << (data ? data : "null");
    // With no stamp in the set, -1 is returned, and a null name buffer is accepted.
    EXPECT_EQ(SrvSealUtil_nextWebSeal(nullptr, slot, nullptr), -1);
    EXPECT_EQ(SrvSealUtil_closeWebSeal(slot), 1);
  }
}

TEST_F(SrvSlots, AnOpeningThatFailsInsideGivesItsSlotBack) {
  // The hook throws inside the opening. The call must catch it, return 0 and free the slot again,
  // so all 16 slots stay free and the next opening gets 1.
  oesqx::srv::g_openHookForTest = [] { throw std::bad_alloc(); };
  EXPECT_EQ(SrvSealUtil_openWebSeal("", nullptr), 0);
  oesqx::srv::g_openHookForTest = nullptr;
  EXPECT_EQ(FreeSlots(), 16);
  EXPECT_EQ(SrvSealUtil_openWebSeal("", nullptr), 1);
}

TEST_F(SrvSlots, NextWalksTheStampsInOrder) {
  const Bytes seal = MakeV6Seal(20, 20, "I", "N");
  const std::string data = SealBlock("A", seal) + SealBlock("B", seal);
  const int slot = SrvSealUtil_openWebSeal(data.c_str(), nullptr);
  ASSERT_GE(slot, 1);
  struct Case {
    int slot;
    const char* current;
    int result;
    const char* name;
  };
  // A null or empty current name gives the first stamp, and a known name gives the one after it.
  // The last or an unknown name gives -1 and an empty name; an unopened slot gives -1;
  // out-of-range slots give 0.
  const Case cases[] = {
      {slot, nullptr, 2, "A"}, {slot, "", 2, "A"},   {slot, "A", 2, "B"}, {slot, "B", -1, ""},
      {slot, "C", -1, ""},     {slot + 1, "", -1, ""}, {0, "", 0, ""},      {17, "A", 0, ""},
  };
  for (const Case& c : cases) {
    char name[SRVSEAL_NAME_SIZE] = {};
    EXPECT_EQ(SrvSealUtil_nextWebSeal(name, c.slot, c.current), c.result)
        << c.slot << " " << (c.current ? c.current : "null");
    EXPECT_STREQ(name, c.name);
  }
  // A null name buffer still gets the same result.
  EXPECT_EQ(SrvSealUtil_nextWebSeal(nullptr, slot, "A"), 2);
}

}  // namespace
}  // namespace oesqx
