// OES_SetValue: each setting of the table, its limits, and PINs kept out of
// the debug log.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/debuglog.h"
#include "common/settings.h"
#include "keys/keys.h"
#include "key_test_support.h"
#include "oes/oes_api.h"
#include "seal/seal_types.h"
#include "test_support.h"


namespace oesqx::test {
namespace {

class OesSetValue : public ::testing::Test {
 protected:
  void TearDown() override {
    // Every text setting the tests touch is emptied, driver slots 0 and 31 included, so no value
    // leaks into the next test.
    for (char* s : {g_cSKFPin, g_cCertIssueFilter, g_cCertSerialFilter, g_cCertDNFilter,
                    g_cCertRmvDNFilter, g_cSealServAddr, g_cSealPubServAddr, g_oSKFDll[0], g_oSKFDll[31]})
      s[0] = '\0';
    g_nOESSetFlag = 0;
    g_blEncSeal = 0;
    g_nCardType = 0;
  }
  PathRoot root_;
};

TEST_F(OesSetValue, TextSettingsAndTheirLimits) {
  const struct {
    const char* name;
    char* field;
    size_t kept;  // at most this many characters
  } cases[] = {
      {"SET_SKFKEY_PIN", g_cSKFPin, 63},
      {"SET_FILTERISSUE_CERTFROMSTORE", g_cCertIssueFilter, 511},
      {"SET_FILTERDN_CERTFROMSTORE", g_cCertDNFilter, 255},
      {"SET_FILTERRMVDN_CERTFROMSTORE", g_cCertRmvDNFilter, 255},
      {"SET_SEALSERV_ADDR", g_cSealServAddr, 299},
      {"SET_SEALPUBSERV_ADDR", g_cSealPubServAddr, 299},
      {"SET_SKFDRIVER_PATH:0", g_oSKFDll[0], 255},
      {"SET_SKFDRIVER_PATH:31", g_oSKFDll[31], 255},
  };
  // Each setting takes a short value, keeps only its first `kept` characters of a value 21 longer,
  // and is emptied by a null value.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(0, OES_SetValue(c.name, "value 1"));
    EXPECT_STREQ("value 1", c.field);
    const std::string longer(c.kept + 21, 'x');
    EXPECT_EQ(0, OES_SetValue(c.name, longer.c_str()));
    EXPECT_EQ(longer.substr(0, c.kept), c.field);
    EXPECT_EQ(0, OES_SetValue(c.name, nullptr));
    EXPECT_STREQ("", c.field);
  }
}

// Only slot numbers 0 to 31 are accepted. Out-of-range, non-numeric, negative and empty slot
// numbers all give -121 and store nothing.
TEST_F(OesSetValue, DriverSlotNumbers) {
  for (const char* name : {"SET_SKFDRIVER_PATH:32", "SET_SKFDRIVER_PATH:x", "SET_SKFDRIVER_PATH:-1",
                           "SET_SKFDRIVER_PATH:"}) {
    EXPECT_EQ(-121, OES_SetValue(name, "/lib/x.so")) << name;
  }
  EXPECT_STREQ("", g_oSKFDll[0]);
}

TEST_F(OesSetValue, SerialFilterRunsTogetherAndRefusesWhatDoesNotFit) {
  // Spaces are removed before the serial filter is stored.
  EXPECT_EQ(0, OES_SetValue("SET_FILTERSERIAL_CERTFROMSTORE", "1A 2B 3C 4D"));
  EXPECT_STREQ("1A2B3C4D", g_cCertSerialFilter);
  std::string fits;
  // Even steps add "B" and odd steps add "A ": 128 + 127 × 2 = 382 characters, which is 255 once
  // the spaces are gone.
  for (int i = 0; i < 255; ++i) fits += i % 2 ? "A " : "B";
  EXPECT_EQ(0, OES_SetValue("SET_FILTERSERIAL_CERTFROMSTORE", fits.c_str()));
  EXPECT_EQ(255u, std::strlen(g_cCertSerialFilter));
  const std::string too_long = fits + "C";
  // One more character makes 256, which is refused with OES_ERR_PARAM, and the stored filter keeps
  // its earlier value.
  EXPECT_EQ(OES_ERR_PARAM, OES_SetValue("SET_FILTERSERIAL_CERTFROMSTORE", too_long.c_str()));
  EXPECT_EQ(255u, std::strlen(g_cCertSerialFilter));  // unchanged
  EXPECT_EQ(0, OES_SetValue("SET_FILTERSERIAL_CERTFROMSTORE", nullptr));
  EXPECT_STREQ("", g_cCertSerialFilter);
}

TEST_F(OesSetValue, SwitchesAndFlags) {
  const struct {
    const char* name;
    const char* value;
    int flag;
    unsigned char enc;
  } steps[] = {
      {"SET_ENABLE_SEALSERV", "0", 1, 0},     {"SET_ENABLE_PUBLISHSERV", "no", 3, 0},
      {"SET_ENABLE_SEALSERV", "1", 2, 0},     {"SET_ENABLE_PUBLISHSERV", "1x", 0, 0},
      {"SET_ENABLE_SEALSERV", nullptr, 1, 0}, {"SET_ENC_SEAL", "1", 1, 1},
      {"SET_ENC_SEAL", "0", 1, 0},            {"SET_ENC_SEAL", "12", 1, 1},
      {"SET_ENC_SEAL", nullptr, 1, 0},
  };
  // The steps depend on each other's flags. "0", "no" and null switch a server off by setting its
  // bit (seal server 1, publishing server 2); "1" and "1x" clear it. For SET_ENC_SEAL, "1" and
  // "12" give 1, while "0" and null give 0.
  for (const auto& s : steps) {
    EXPECT_EQ(0, OES_SetValue(s.name, s.value));
    EXPECT_EQ(s.flag, g_nOESSetFlag) << s.name << " " << (s.value ? s.value : "null");
    EXPECT_EQ(s.enc, g_blEncSeal) << s.name;
  }
}

TEST_F(OesSetValue, ResetKeyUnknownNamesAndPinCheck) {
  std::strcpy(g_cSKFPin, "1234");
  g_nCardType = 85;
  // Resetting the key empties the PIN and sets the card type back to 0.
  EXPECT_EQ(0, OES_SetValue("SET_RESET_KEY", nullptr));
  EXPECT_STREQ("", g_cSKFPin);
  EXPECT_EQ(0, g_nCardType);
  EXPECT_EQ(OES_ERR_GENERAL, OES_SetValue("SET_NOTHING", "1"));
  EXPECT_EQ(OES_ERR_GENERAL, OES_SetValue(nullptr, "1"));
  // Names are matched whole, so a known name with an extra suffix is as unknown as a made-up or
  // null name.
  EXPECT_EQ(OES_ERR_GENERAL, OES_SetValue("SET_SKFKEY_PIN_", "1"));  // whole-name match
  ResetKeys();  // no key: the code of the key opening
  // PIN verification without a key returns the key opening's own code, -200.
  EXPECT_EQ(-200, OES_SetValue("VERIFY_KEY_PIN", "1234"));
}

TEST_F(OesSetValue, PinsNeverReachTheLog) {
  // The log directory must exist for the debug log to be written at all.
  root_.MakeDir("/var/quorix/log/");
  OES_SetValue("SET_SKFKEY_PIN", "pin-secret-1");
  OES_SetValue("VERIFY_KEY_PIN", "pin-secret-2");
  OES_SetValue("SET_SEALSERV_ADDR", "10.0.0.9");
  const Bytes log = ReadFile(root_.path() + dbg::CurrentFileForTest());
  const std::string text(log.begin(), log.end());
  EXPECT_EQ(std::string::npos, text.find("pin-secret"));
  // The setting names, the verification's follow-up line and non-secret values are logged; only
  // the PIN values are left out.
  for (const char* line : {"G_SetValue", "SET_SKFKEY_PIN", "VERIFY_KEY_PIN", "InitCardInforamtion ret=", "10.0.0.9"})
    EXPECT_NE(std::string::npos, text.find(line)) << line;
}

}  // namespace
}  // namespace oesqx::test
