// Finding an SKF key and choosing its certificate: search order, filters,
// the 4-second window, and driver answers that do not fit their buffers.
#include <gtest/gtest.h>

#include <string>

#include "key_fake_skf.h"
#include "key_test_support.h"

namespace oesqx::test {
namespace {

// Fixture for device and certificate selection: each test starts from an empty fake SKF driver and
// builds its own devices.
class KeySkfSelect : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetKeys();
    InstallFakeSkf(0);
  }
  void TearDown() override {
    ResetKeys();
    // A selection that fails, or one that ResetKeys has released, must leave no handle open.
    EXPECT_EQ(Fake().open_handles, 0) << "a handle was left open";
  }
  static void AddDevice(const std::string& name, const std::string& serial,
                        const std::vector<Bytes>& certs) {
    AddFakeDevice(certs, name, serial);
  }
  // Static because SetClockForTest takes a plain function pointer. The value is never reset, so
  // tests only move it forward from its current value.
  static std::time_t clock_now;
  static std::time_t Clock() { return clock_now; }
};
std::time_t KeySkfSelect::clock_now = 1000000;

// Without filters the first container of the first device wins; its device, application and
// container handles stay open as the session.
TEST_F(KeySkfSelect, FirstContainerOfFirstDeviceWithoutFilters) {
  const Bytes first = MakeCert("First"), second = MakeCert("Second");
  AddDevice("DEV1", "S1", {first});
  AddDevice("DEV2", "S2", {second});
  ASSERT_EQ(InitCardInforamtion(), 0);
  EXPECT_EQ(g_nCardType, OESQX_CARD_SKF);
  EXPECT_STREQ(g_cSKFDrv, "DEV1");
  EXPECT_STREQ(g_cSKFContainer, "CON0");
  EXPECT_STREQ(g_cSKFCertID, "S1");
  EXPECT_EQ(g_nSKFIndex, 0);
  EXPECT_EQ(Bytes(g_bKeyCert, g_bKeyCert + g_nKeyCertLen), first);
  EXPECT_EQ(g_AlgKeyType, 1);
  EXPECT_EQ(Fake().open_handles, 3);  // device, application, container stay open
}

TEST_F(KeySkfSelect, SerialFilterChoosesSecondKeyAndStops) {
  const Bytes first = MakeCert("First"), second = MakeCert("Second"), third = MakeCert("Third");
  AddDevice("DEV1", "S1", {first});
  AddDevice("DEV2", "S2", {second});
  AddDevice("DEV3", "S3", {third});
  // Case and spaces of the certificate's serial text do not matter.
  std::string serial;
  // The filter is built in lower case without spaces to show that matching ignores both.
  for (char c : SerialOf(second))
    if (c != ' ') serial += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  oesqx::CopySetting(g_cCertSerialFilter, sizeof(g_cCertSerialFilter), serial.c_str());
  ASSERT_EQ(InitSKFApp(), 0);
  EXPECT_STREQ(g_cSKFDrv, "DEV2");
  // DEV3 was never looked at: connected twice, DEV1 and DEV2 once each
  // during the search, then DEV2 again to open it.
  EXPECT_EQ(Fake().Calls("SKF_ConnectDev"), 3);
}

TEST_F(KeySkfSelect, IssuerFilterItemsAndPrefixes) {
  // ResetKeys at the start of each pass clears every filter, so this setting is overwritten and
  // each pass sets it again.
  oesqx::CopySetting(g_cCertIssueFilter, sizeof(g_cCertIssueFilter), "ABC CA;XYZ%");
  const struct {
    const char* issuer;
    bool chosen;
  } cases[] = {{"ABC CA", true}, {"XYZ Root", true}, {"XY", true}, {"Other CA", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.issuer);
    ResetKeys();
    InstallFakeSkf(0);
    oesqx::CopySetting(g_cCertIssueFilter, sizeof(g_cCertIssueFilter), "ABC CA;XYZ%");
    AddDevice("DEV", "S", {MakeCert("User", c.issuer)});
    EXPECT_EQ(InitSKFApp(), c.chosen ? 0 : -200);
  }
}

TEST_F(KeySkfSelect, ExclusionWinsOverSerialFilter) {
  const Bytes excluded = MakeCert("Excluded User");
  AddDevice("DEV", "S", {excluded});
  std::string serial;
  for (char c : SerialOf(excluded))
    if (c != ' ') serial += c;
  oesqx::CopySetting(g_cCertSerialFilter, sizeof(g_cCertSerialFilter), serial.c_str());
  // The certificate matches the serial filter, but the exclusion filter also matches its DN and
  // wins, so nothing is chosen.
  oesqx::CopySetting(g_cCertRmvDNFilter, sizeof(g_cCertRmvDNFilter), "Excluded");
  EXPECT_EQ(InitSKFApp(), -200);
}

TEST_F(KeySkfSelect, DriverAnswersOutsideTheirBuffers) {
  const Bytes cert = MakeCert("User");
  const struct {
    const char* what;
    std::string list;
    ULONG size;
    int expected;
  } cases[] = {
      // The list's last name without its terminator is not a name.
      {"unterminated", std::string(1024, 'A'), 1024, -200},
      {"size beyond the buffer", std::string("DEV\0\0", 5), 5000, 0},
      {"no final empty name", std::string("DEV\0", 4), 4, 0},
      {"name too long for the session", std::string(200, 'B') + '\0' + '\0', 202, -200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ResetKeys();
    InstallFakeSkf(0);
    AddDevice("DEV", "S", {cert});
    // The copy of the first device is renamed so that the long name refers to a real device.
    Fake().devices.push_back(Fake().devices[0]);
    Fake().devices[1].name = std::string(200, 'B');
    Fake().raw_dev_list = true;
    Fake().dev_list = c.list;
    Fake().dev_list_size = c.size;
    EXPECT_EQ(InitSKFApp(), c.expected);
  }
}

TEST_F(KeySkfSelect, CertificateLongerThanItsBufferIsRefused) {
  AddDevice("DEV", "S", {MakeCert("User")});
  // The driver claims 9000 bytes for the certificate; selection fails with -200 and leaves no
  // certificate stored.
  Fake().cert_len_claim = 9000;
  EXPECT_EQ(InitSKFApp(), -200);
  EXPECT_EQ(g_nKeyCertLen, 0);
}

TEST_F(KeySkfSelect, WindowTrustsTheKeyThenRechecksItsSerial) {
  keys::SetClockForTest(&KeySkfSelect::Clock);
  AddDevice("DEV1", "S1", {MakeCert("First")});
  AddDevice("DEV2", "S2", {MakeCert("Second")});
  ASSERT_EQ(InitCardInforamtion(), 0);
  Fake().calls.clear();
  // Three seconds is inside the 4-second window, so the earlier selection is trusted without any
  // driver call.
  clock_now += 3;
  ASSERT_EQ(InitCardInforamtion(), 0);
  EXPECT_EQ(Fake().TotalCalls(), 0);

  // Now 5 seconds have passed since the selection.
  clock_now += 2;  // past the window: one device-info call, same key
  ASSERT_EQ(InitCardInforamtion(), 0);
  EXPECT_EQ(Fake().TotalCalls(), 1);
  EXPECT_EQ(Fake().Calls("SKF_GetDevInfo"), 1);

  // The key was swapped for another with a different serial: search again.
  Fake().devices[0].serial = "OTHER";
  // The serial no longer matches, so a full search runs again and picks up the new serial.
  clock_now += 5;
  Fake().calls.clear();
  ASSERT_EQ(InitCardInforamtion(), 0);
  EXPECT_GT(Fake().Calls("SKF_EnumDev"), 0);
  EXPECT_STREQ(g_cSKFCertID, "OTHER");
}

TEST_F(KeySkfSelect, FreeKeepsOrForgetsTheSelection) {
  const Bytes cert = MakeCert("User");
  AddDevice("DEV", "S", {cert});
  ASSERT_EQ(InitSKFApp(), 0);
  // false closes every handle but keeps the driver index, names and certificate, so the next
  // InitSKFApp reopens by name without enumerating devices.
  FreeSKF(false);
  EXPECT_EQ(Fake().open_handles, 0);
  EXPECT_EQ(g_nSKFIndex, 0);
  EXPECT_STREQ(g_cSKFApp, "APP");
  EXPECT_EQ(g_nKeyCertLen, static_cast<int>(cert.size()));
  // Reopened from the names, without a search.
  Fake().calls.clear();
  ASSERT_EQ(InitSKFApp(), 0);
  EXPECT_EQ(Fake().Calls("SKF_EnumDev"), 0);
  // true also forgets the selection: index -1, empty names, no certificate, no card type.
  FreeSKF(true);
  EXPECT_EQ(g_nSKFIndex, -1);
  EXPECT_STREQ(g_cSKFApp, "");
  EXPECT_EQ(g_nKeyCertLen, 0);
  EXPECT_EQ(g_nCardType, 0);
}

TEST_F(KeySkfSelect, FailedStepsCloseWhatTheyOpened) {
  // The only certificate is not valid and the extra container is empty, so every opened step must
  // be closed again after the -200.
  AddDevice("DEV", "S", {Bytes{1, 2, 3}});  // not a certificate
  Fake().devices[0].apps[0].containers.push_back({"EMPTY", {}});
  EXPECT_EQ(InitSKFApp(), -200);
  EXPECT_EQ(Fake().open_handles, 0);
}

}  // namespace
}  // namespace oesqx::test
