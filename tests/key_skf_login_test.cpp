// SKF login, the PIN cache and the PIN dialog; PIN change and unblock; the
// key information text.
#include <gtest/gtest.h>

#include <string>

#include "common/debuglog.h"
#include "dialog_script.h"
#include "key_fake_skf.h"
#include "key_test_support.h"

namespace oesqx::test {
namespace {

class KeySkfLogin : public ::testing::Test {
 protected:
  // Each test gets a fresh fake in slot 0 with device "DEV", serial "S1", application "APP" and
  // one container. The fake's user PIN is "123456" with 6 retries.
  void SetUp() override {
    ResetKeys();
    InstallFakeSkf(0);
    AddFakeDevice({MakeCert("User")});
    ASSERT_EQ(InitCardInforamtion(), 0);
  }
  void TearDown() override { ResetKeys(); }
  // The reference stays valid only while no device is added to the fake.
  FakeApp& App() { return Fake().devices[0].apps[0]; }
  // Checks every byte of the PIN cache, not just the first, so a partly cleared PIN counts as not
  // wiped.
  bool PinWiped() const {
    for (char c : g_cSKFPin)
      if (c != 0) return false;
    return true;
  }
  std::string DebugLog() const {
    const Bytes b = ReadFile(root_.path() + dbg::CurrentFileForTest());
    return std::string(b.begin(), b.end());
  }

  PathRoot root_;
  ScopedDialogScript dialogs_{root_};
};

TEST_F(KeySkfLogin, DialogWhenNothingIsCached) {
  const struct {
    const char* answer;
    int expected;
    bool cancelled;
  } cases[] = {{"cancel", -102, true}, {"999999", -201, false}, {"123456", 0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    // Closing the key and clearing the PIN before each case means nothing is cached or logged in,
    // so each case opens exactly one dialog.
    FreeSKF(false);
    keys::ClearPin();
    dialogs_.Clear();
    dialogs_.AnswerPins({c.answer});
    EXPECT_EQ(SKFLogin(nullptr), c.expected);
    // One dialog, no second chance after a typed PIN.
    EXPECT_EQ(dialogs_.PinRequests().size(), 1u);
    EXPECT_EQ(g_blCancelLogin, c.cancelled ? 1 : 0);
    EXPECT_EQ(g_blSKFLogin, c.expected == 0 ? 1 : 0);
  }
}

TEST_F(KeySkfLogin, CachedWrongPinIsWipedAndAskedOnceMore) {
  // The cached PIN is wrong for the fake, so the login falls back to one dialog. The typed PIN
  // then logs in and replaces the cache.
  keys::StorePin("654321", keys::kPinMaxLogin);
  dialogs_.AnswerPins({"123456"});
  EXPECT_EQ(SKFLogin(nullptr), 0);
  EXPECT_EQ(dialogs_.PinRequests(), std::vector<std::string>{"123456"});
  EXPECT_STREQ(g_cSKFPin, "123456");

  FreeSKF(false);
  // In the second round the typed PIN is wrong too: login fails with -201 and the cache is wiped.
  keys::StorePin("654321", keys::kPinMaxLogin);
  dialogs_.Clear();
  dialogs_.AnswerPins({"111111"});
  EXPECT_EQ(SKFLogin(nullptr), -201);
  EXPECT_TRUE(PinWiped());
  EXPECT_EQ(dialogs_.PinRequests().size(), 1u);
}

TEST_F(KeySkfLogin, GivenPinHasNoSecondChanceAndLocks) {
  // With 2 retries, two wrong given PINs use them up. The second is reported as -405, and no
  // dialog is shown either time.
  App().retries = 2;
  EXPECT_EQ(SKFLogin("000000"), -201);
  EXPECT_TRUE(PinWiped());
  EXPECT_EQ(SKFLogin("000000"), -405);
  EXPECT_TRUE(dialogs_.PinRequests().empty());
  // A logged-in session needs no PIN until it is closed.
  App().retries = 6;
  ASSERT_EQ(SKFLogin("123456"), 0);
  // Counters are cleared after the login, so only the calls made by the next login are counted.
  Fake().calls.clear();
  EXPECT_EQ(SKFLogin(nullptr), 0);
  EXPECT_EQ(Fake().Calls("SKF_VerifyPIN"), 0);
}

TEST_F(KeySkfLogin, PinsNeverReachTheDebugLog) {
  // Each PIN is a distinct string, so any copy of it in the log can be found. The VerifyPIN error
  // line checked below shows the log was written.
  EXPECT_EQ(SKFLogin("S3cretPIN"), -201);
  EXPECT_EQ(SKFChangePin("Old5ecret", "New5ecret"), -209);
  EXPECT_EQ(SKFUnblockPIN("Adm1nPIN", "Unbl0cked"), -209);
  const std::string log = DebugLog();
  ASSERT_NE(log.find("SKF_VerifyPIN, Err="), std::string::npos);
  for (const char* pin : {"S3cretPIN", "Old5ecret", "New5ecret", "Adm1nPIN", "Unbl0cked"})
    EXPECT_EQ(log.find(pin), std::string::npos) << pin;
}

TEST_F(KeySkfLogin, ChangeAndUnblockReplaceTheCachedPin) {
  ASSERT_EQ(SKFChangePin("123456", "222222"), 0);
  EXPECT_STREQ(g_cSKFPin, "222222");
  EXPECT_EQ(App().pin, "222222");
  App().retries = 1;
  // With one retry left, a wrong old PIN uses it up and gives -405. The unblock then succeeds with
  // the fake's administrator PIN and restores all retries.
  EXPECT_EQ(SKFChangePin("999999", "333333"), -405);
  EXPECT_EQ(SKFUnblockPIN("12345678", "444444"), 0);
  EXPECT_STREQ(g_cSKFPin, "444444");
  EXPECT_EQ(App().retries, App().max_retries);
}

TEST_F(KeySkfLogin, InfoTextFromDevinfo) {
  DEVINFO& info = Fake().devices[0].info;
  info.Version = {1, 2};
  std::strcpy(info.Manufacturer, "Maker");
  std::strcpy(info.Issuer, "Issuer");
  std::strcpy(info.Label, "Label");
  info.FirmwareVersion = {3, 4};
  info.TotalSpace = 65536;
  info.FreeSpace = 1024;
  char out[OESQX_KEY_INFO_SIZE];
  // The serial comes from the device's `serial` ("S1") because `raw_info` is off. The retry counts
  // and the default-PIN flag come from the fake application.
  ASSERT_EQ(SKFGetInfos(out), 0);
  EXPECT_STREQ(out,
               "版本:1.2\r\n设备厂商:Maker\r\n发行厂商:Issuer\r\n设备标签:Label\r\n序列号:S1\r\n"
               "固件版本:3.4\r\n总空间:65536\r\n可用空间:1024\r\n最大重试次数:6\r\n"
               "剩余重试次数:6\r\n默认PIN码:是\r\n状态:活动");
}

TEST_F(KeySkfLogin, InfoTextWithUnterminatedFieldsStaysInItsBuffer) {
  FakeDevice& d = Fake().devices[0];
  d.raw_info = true;
  // Every text field is filled with no terminating zero, so the info text must stop at each
  // field's size. For example, the manufacturer gives exactly 64 'M's.
  std::memset(d.info.Manufacturer, 'M', sizeof(d.info.Manufacturer));
  std::memset(d.info.Issuer, 'I', sizeof(d.info.Issuer));
  std::memset(d.info.Label, 'L', sizeof(d.info.Label));
  std::memset(d.info.SerialNumber, 'S', sizeof(d.info.SerialNumber));
  std::memset(d.info.Reserved, 'R', sizeof(d.info.Reserved));
  // No retries left, so the status line reads as locked.
  App().retries = 0;
  char out[OESQX_KEY_INFO_SIZE + 16];
  // Bytes past OESQX_KEY_INFO_SIZE keep 0x7F unless the call writes beyond its buffer.
  std::memset(out, 0x7F, sizeof(out));
  // The key is reopened: its serial now reads differently.
  FreeSKF(true);
  d.serial = std::string(32, 'S');
  ASSERT_EQ(SKFGetInfos(out), 0);
  const std::string text = out;
  EXPECT_NE(text.find("设备厂商:" + std::string(64, 'M') + "\r\n"), std::string::npos);
  EXPECT_NE(text.find("序列号:" + std::string(32, 'S') + "\r\n"), std::string::npos);
  EXPECT_NE(text.find("状态:锁定"), std::string::npos);
  // Every byte past the info buffer's size must still hold the fill value.
  for (size_t i = OESQX_KEY_INFO_SIZE; i < sizeof(out); ++i) EXPECT_EQ(out[i], 0x7F);
}

}  // namespace
}  // namespace oesqx::test
