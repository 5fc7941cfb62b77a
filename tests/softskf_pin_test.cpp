// PINs of the software SKF key: retry counters kept in the store, lock,
// unblock with the administrator PIN, change, and login per handle.
#include <gtest/gtest.h>

#include "softskf_driver.h"

namespace oesqx::test {
namespace {

class SoftSkfPin : public ::testing::Test {
 protected:
  // Each test starts from a fresh store with one SM2 key, so both PIN counters begin full.
  void SetUp() override { store_.Add(SoftKeyStore::Sm2()); }

  ULONG Verify(HAPPLICATION app, ULONG type, const char* pin, ULONG* retries) {
    return d_.SKF_VerifyPIN(app, type, pin, retries);
  }
  // Both PIN types report a maximum of 6. def starts at 2, neither TRUE nor FALSE, so the check
  // proves the driver wrote it.
  void ExpectInfo(HAPPLICATION app, ULONG type, ULONG remaining, BOOL is_default) {
    ULONG max = 0, left = 0;
    BOOL def = 2;
    ASSERT_EQ(d_.SKF_GetPINInfo(app, type, &max, &left, &def), SAR_OK);
    EXPECT_EQ(max, 6u);
    EXPECT_EQ(left, remaining);
    EXPECT_EQ(def, is_default);
  }

  SoftKeyStore store_;
  SkfDriver d_;
};

TEST_F(SoftSkfPin, WrongPinsCountDownToALockThatOutlivesTheHandle) {
  {
    SkfSession s(d_);
    ULONG retries = 0;
    // Two wrong PINs leave 5, then 4 attempts.
    for (ULONG left = 5; left >= 4; --left) {
      EXPECT_EQ(Verify(s.app(), USER_TYPE, "000000", &retries), SAR_PIN_INCORRECT);
      EXPECT_EQ(retries, left);
    }
    ExpectInfo(s.app(), USER_TYPE, 4, TRUE);
    EXPECT_EQ(Verify(s.app(), USER_TYPE, "123456", &retries), SAR_OK);
    EXPECT_EQ(retries, 6u) << "a right PIN restores the counter";
    // Five more wrong PINs take the counter from 5 down to 1, and the sixth attempt below locks it
    // at 0.
    for (ULONG left = 5; left >= 1; --left) {
      EXPECT_EQ(Verify(s.app(), USER_TYPE, "000000", &retries), SAR_PIN_INCORRECT);
      EXPECT_EQ(retries, left);
    }
    EXPECT_EQ(Verify(s.app(), USER_TYPE, "000000", &retries), SAR_PIN_LOCKED);
    EXPECT_EQ(retries, 0u);
  }
  // A new session, opened after the first was closed, still finds the lock because the counter is
  // kept in the store.
  SkfSession again(d_);
  ULONG retries = 9;
  EXPECT_EQ(Verify(again.app(), USER_TYPE, "123456", &retries), SAR_PIN_LOCKED) << "locked even for the right PIN";
  EXPECT_EQ(retries, 0u);
  ExpectInfo(again.app(), USER_TYPE, 0, TRUE);
  // User failures leave the administrator counter untouched.
  ExpectInfo(again.app(), ADMIN_TYPE, 6, TRUE);
  // Type 7 is neither of the two PIN types the driver accepts here.
  EXPECT_EQ(Verify(again.app(), 7, "123456", &retries), SAR_USER_TYPE_INVALID);
}

TEST_F(SoftSkfPin, AdministratorPinUnblocksWithANewUserPin) {
  SkfSession s(d_);
  ULONG retries = 0;
  // Six wrong PINs lock the user PIN.
  for (int i = 0; i < 6; ++i) Verify(s.app(), USER_TYPE, "000000", &retries);
  ASSERT_EQ(retries, 0u);

  // A 3-character new user PIN is refused before the administrator PIN costs an attempt.
  EXPECT_EQ(d_.SKF_UnblockPIN(s.app(), "12345678", "123", &retries), SAR_PIN_LEN_RANGE);
  ExpectInfo(s.app(), ADMIN_TYPE, 6, TRUE);  // a refused new PIN costs no attempt
  EXPECT_EQ(d_.SKF_UnblockPIN(s.app(), "wrongadmin", "654321", &retries), SAR_PIN_INCORRECT);
  EXPECT_EQ(retries, 5u);
  EXPECT_EQ(d_.SKF_UnblockPIN(s.app(), "12345678", "654321", &retries), SAR_OK);
  EXPECT_EQ(retries, 6u);
  // Unblocking sets the new user PIN, restores its 6 attempts and marks it as no longer the
  // default.
  ExpectInfo(s.app(), USER_TYPE, 6, FALSE);
  EXPECT_EQ(Verify(s.app(), USER_TYPE, "123456", &retries), SAR_PIN_INCORRECT);
  EXPECT_EQ(Verify(s.app(), USER_TYPE, "654321", &retries), SAR_OK);
}

TEST_F(SoftSkfPin, ChangeNeedsTheOldPinAndAValidNewOne) {
  SkfSession s(d_);
  ULONG retries = 0;
  // A wrong old PIN costs an attempt, leaving 5.
  EXPECT_EQ(d_.SKF_ChangePIN(s.app(), USER_TYPE, "000000", "abcdef", &retries), SAR_PIN_INCORRECT);
  EXPECT_EQ(retries, 5u);
  // A new PIN of 17 characters is refused.
  EXPECT_EQ(d_.SKF_ChangePIN(s.app(), USER_TYPE, "123456", "abcdefghijklmnopq", &retries), SAR_PIN_LEN_RANGE);
  ASSERT_EQ(d_.SKF_ChangePIN(s.app(), USER_TYPE, "123456", "abcdef", &retries), SAR_OK);
  // A successful change restores the counter to 6.
  EXPECT_EQ(retries, 6u);
  ExpectInfo(s.app(), USER_TYPE, 6, FALSE);
  EXPECT_EQ(Verify(s.app(), USER_TYPE, "123456", &retries), SAR_PIN_INCORRECT);
  EXPECT_EQ(Verify(s.app(), USER_TYPE, "abcdef", &retries), SAR_OK);
  ASSERT_EQ(d_.SKF_ChangePIN(s.app(), ADMIN_TYPE, "12345678", "87654321", &retries), SAR_OK);
  // Only the changed administrator PIN now unblocks.
  EXPECT_EQ(d_.SKF_UnblockPIN(s.app(), "87654321", "123456", &retries), SAR_OK);
}

TEST_F(SoftSkfPin, AnAttemptThatCannotBeCountedFailsAndLogsNobodyIn) {
  SkfSession s(d_);
  ULONG retries = 0;
  ASSERT_EQ(Verify(s.app(), USER_TYPE, "000000", &retries), SAR_PIN_INCORRECT);
  {
    // The trailing plus keeps store writes failing through the block, so an attempt cannot be
    // recorded and both the wrong and the right PIN return SAR_FILEERR.
    FailOnDemand fail("store_write=1+");
    EXPECT_EQ(Verify(s.app(), USER_TYPE, "000000", &retries), SAR_FILEERR) << "a wrong PIN never goes uncounted";
    EXPECT_EQ(Verify(s.app(), USER_TYPE, "123456", &retries), SAR_FILEERR);
  }
  // Still 5: the wrong PIN in the block went unrecorded, and the right one reset nothing.
  ExpectInfo(s.app(), USER_TYPE, 5, TRUE);
  s.Open();
  ECCSIGNATUREBLOB blob;
  const BYTE e[32] = {1};
  // The right PIN tried in the failing block did not log the session in.
  EXPECT_EQ(d_.SKF_ECCSignData(s.con, e, 32, &blob), SAR_USER_NOT_LOGGED_IN);
}

TEST_F(SoftSkfPin, LoginBelongsToTheApplicationHandle) {
  SkfSession a(d_);
  SkfSession b(d_);
  ASSERT_EQ(a.Login(), SAR_OK);
  a.Open();
  b.Open();
  ECCSIGNATUREBLOB blob;
  const BYTE e[32] = {1};
  EXPECT_EQ(d_.SKF_ECCSignData(a.con, e, 32, &blob), SAR_OK);
  // b opened the same container but has no login of its own.
  EXPECT_EQ(d_.SKF_ECCSignData(b.con, e, 32, &blob), SAR_USER_NOT_LOGGED_IN);
  ULONG retries = 0;
  EXPECT_EQ(d_.SKF_VerifyPIN(a.app(), USER_TYPE, "000000", &retries), SAR_PIN_INCORRECT);
  EXPECT_EQ(d_.SKF_ECCSignData(a.con, e, 32, &blob), SAR_USER_NOT_LOGGED_IN) << "a failed attempt logs out";
}

// Wrong PINs tried by many processes at once each cost one attempt: the
// counter cannot be read by two of them before either stores it.
TEST_F(SoftSkfPin, ParallelWrongPinsFromManyProcessesLockTheKey) {
  constexpr int kProcesses = 24;
  // Each process connects on its own and counts any result other than SAR_OK. Only six attempts
  // exist, so once they are used up the remaining processes are refused as locked and still count,
  // making all 24.
  const int counted = RunProcessesAtOnce(kProcesses, [this](int) {
    DEVHANDLE dev = nullptr;
    HAPPLICATION app = nullptr;
    ULONG retries = 0;
    return d_.SKF_ConnectDev("SoftKey0", &dev) == SAR_OK && d_.SKF_OpenApplication(dev, "QXSeal", &app) == SAR_OK &&
           d_.SKF_VerifyPIN(app, USER_TYPE, "000000", &retries) != SAR_OK;
  });
  EXPECT_EQ(counted, kProcesses);
  SkfSession s(d_);
  // The counter ends at 0, and even the right PIN is refused.
  ExpectInfo(s.app(), USER_TYPE, 0, TRUE);
  ULONG retries = 9;
  EXPECT_EQ(Verify(s.app(), USER_TYPE, "123456", &retries), SAR_PIN_LOCKED);
}

}  // namespace
}  // namespace oesqx::test
