// The key and settings methods as page script calls them: SetValue and the
// globals each key writes, driver slots, PIN check, change and unblock with
// the key's retry counter, key information, and the origin gate.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <regex>
#include <string>

#include "keys/keys.h"
#include "plugin_page.h"

namespace oesqx::test {
namespace {

namespace fs = std::filesystem;

class KeyMethods : public OpenPluginPage {
 protected:
  // The key's remaining user PIN tries, from the key information text.
  int RetriesLeft() {
    const std::string info = Text("GetKeyInfos");
    std::smatch m;
    if (!std::regex_search(info, m, std::regex("剩余重试次数:(\\d+)"))) return -1;
    return std::stoi(m[1]);
  }
  json SetValue(const std::string& key, const std::string& value) { return Call("SetValue", {key, value}); }
  std::string DriverPath(int slot) { return Global("g_oSKFDll", "text", 256, static_cast<size_t>(slot) * 256); }
  bool DriverLoaded(int slot) { return Global("g_oSKFFunc", "ptr", 0, static_cast<size_t>(slot) * sizeof(SKFFUNC)); }
  // The software driver copied into a private folder (the build folder's
  // own permissions are not this test's business).
  std::string PrivateDriver(const std::string& name, unsigned mode = 0755) {
    const std::string dir = files_.path() + "/" + name;
    fs::create_directories(dir);
    ::chmod(dir.c_str(), 0700);
    const std::string path = dir + "/libsoftskf.so";
    fs::copy_file(OESQX_SOFTSKF_LIB, path);
    ::chmod(path.c_str(), mode);
    return path;
  }
};

TEST_F(KeyMethods, SetValueWritesTheSettings) {
  const std::string s320(320, 's'), d300(300, 'd');
  struct Case {
    const char* key;
    std::string value;
    int result;
    const char* global;  // null: nothing to look at
    const char* type;    // "text" or "byte"
    size_t size;
    json expected;
  } cases[] = {
      {"SET_ENC_SEAL", "1", 1, "g_blEncSeal", "byte", 1, 1},
      {"SET_ENC_SEAL", "0", 1, "g_blEncSeal", "byte", 1, 0},
      {"SET_ENC_SEAL", "12abc", 1, "g_blEncSeal", "byte", 1, 1},
      {"set_enc_seal", "0", -239, "g_blEncSeal", "byte", 1, 1},  // keys are case-sensitive
      {"SET_SEALSERV_ADDR", s320, 1, "g_cSealServAddr", "text", 300, s320.substr(0, 299)},
      {"SET_SEALSERV_ADDR", "127.0.0.1:9", 1, "g_cSealServAddr", "text", 300, "127.0.0.1:9"},
      {"SET_SEALPUBSERV_ADDR", "127.0.0.1:10", 1, "g_cSealPubServAddr", "text", 300, "127.0.0.1:10"},
      {"SET_SKFKEY_PIN", std::string(70, '7'), 1, "g_cSKFPin", "text", 64, std::string(63, '7')},
      {"SET_FILTERISSUE_CERTFROMSTORE", std::string(600, 'i'), 1, "g_cCertIssueFilter", "text", 512,
       std::string(511, 'i')},
      {"SET_FILTERSERIAL_CERTFROMSTORE", "01 AB 3F", 1, "g_cCertSerialFilter", "text", 256, "01AB3F"},
      // A serial that does not fit is refused and the filter stays.
      {"SET_FILTERSERIAL_CERTFROMSTORE", std::string(256, 'A'), -121, "g_cCertSerialFilter", "text", 256,
       "01AB3F"},
      {"SET_FILTERDN_CERTFROMSTORE", d300, 1, "g_cCertDNFilter", "text", 256, d300.substr(0, 255)},
      {"SET_FILTERRMVDN_CERTFROMSTORE", "CN=Old", 1, "g_cCertRmvDNFilter", "text", 256, "CN=Old"},
      {"SET_FILTERISSUE_CERTFROMSTORE", "", 1, "g_cCertIssueFilter", "text", 512, ""},
      {"", "1", -239, nullptr, nullptr, 0, nullptr},
      // Switches of the document readers' interface only.
      {"SET_ENABLE_SEALSERV", "0", -239, "g_nOESSetFlag", "int", 4, 0},
      {"SET_SKFKEY_PIN_", "1", -239, nullptr, nullptr, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " = " + c.value.substr(0, 20));
    const json r = SetValue(c.key, c.value);
    EXPECT_TRUE(r["return"]);
    EXPECT_EQ(c.result, r["value"]);
    if (c.global == nullptr) continue;
    EXPECT_EQ(c.expected, Global(c.global, c.type, c.size));
  }
}

TEST_F(KeyMethods, DriverSlots) {
  const std::string good = PrivateDriver("good");
  struct Case {
    std::string key;
    std::string value;
    bool script_error;  // the browser's result for the call
    int slot;           // -1: no slot changes
    bool loaded;
  } cases[] = {
      {"SET_SKFDRIVER_PATH:5", good, true, 5, true},
      {"SET_SKFDRIVER_PATH:0", good, true, 0, true},
      {"SET_SKFDRIVER_PATH:31", good, true, 31, true},
      {"SET_SKFDRIVER_PATH:32", "/x.so", false, -1, false},
      {"SET_SKFDRIVER_PATH:x", "/x.so", false, -1, false},
      {"SET_SKFDRIVER_PATH:-1", "/x.so", false, -1, false},
      {"SET_SKFDRIVER_PATH:", "/x.so", false, -1, false},
      // A library others could have written is not loaded: the slot stays
      // empty although the setting is made.
      {"SET_SKFDRIVER_PATH:6", PrivateDriver("shared", 0777), true, 6, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    const json r = SetValue(c.key, c.value);
    EXPECT_EQ(!c.script_error, r["return"]);
    EXPECT_EQ("void", r["type"]);
    if (c.slot >= 0) {
      EXPECT_EQ(c.value, DriverPath(c.slot));
      EXPECT_EQ(c.loaded, DriverLoaded(c.slot));
    }
  }
  for (int slot : {1, 4, 7, 30}) EXPECT_EQ("", DriverPath(slot)) << slot;
  EXPECT_NE(std::string::npos, DebugLog().find("SKF driver refused: " + files_.path() + "/shared/libsoftskf.so: writable by others"));

  // The key is found through a driver named at run time when slot 0 holds
  // nothing else.
  EXPECT_EQ(1, SetValue("VERIFY_KEY_PIN", "123456")["value"]);
  SetValue("SET_SKFDRIVER_PATH:0", PrivateDriver("shared0", 0666));
  for (int slot : {5, 31}) SetValue("SET_SKFDRIVER_PATH:" + std::to_string(slot), "");
  EXPECT_EQ(-200, SetValue("VERIFY_KEY_PIN", "123456")["value"]);
}

TEST_F(KeyMethods, PinCheckChangeAndUnblockCountTries) {
  struct Step {
    const char* method;
    const char* a;
    const char* b;  // the value of SetValue("VERIFY_KEY_PIN", b)
    int result;
    int retries_left;
  } steps[] = {
      {"SetValue", "VERIFY_KEY_PIN", "123456", 1, 6},
      {"SetValue", "VERIFY_KEY_PIN", "000000", -201, 5},
      {"ChangeKeyPIN", "000000", "111111", -209, 4},
      {"ChangeKeyPIN", "123456", "", -201, 4},  // refused before the key sees it
      {"ChangeKeyPIN", "", "111111", -201, 4},
      {"ChangeKeyPIN", "123456", "654321", 0, 6},
      {"SetValue", "VERIFY_KEY_PIN", "123456", -201, 5},
      {"SetValue", "VERIFY_KEY_PIN", "654321", 1, 6},
      {"UnblockKeyPIN", "87654321", "222222", -209, 6},
      {"UnblockKeyPIN", "12345678", "", -201, 6},
      {"SetValue", "VERIFY_KEY_PIN", "1", -201, 5},
      {"SetValue", "VERIFY_KEY_PIN", "2", -201, 4},
      {"SetValue", "VERIFY_KEY_PIN", "3", -201, 3},
      {"SetValue", "VERIFY_KEY_PIN", "4", -201, 2},
      {"SetValue", "VERIFY_KEY_PIN", "5", -201, 1},
      {"SetValue", "VERIFY_KEY_PIN", "6", -405, 0},
      {"SetValue", "VERIFY_KEY_PIN", "654321", -405, 0},  // locked: even the right PIN
      {"UnblockKeyPIN", "12345678", "222222", 0, 6},
      {"SetValue", "VERIFY_KEY_PIN", "222222", 1, 6},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(std::string(s.method) + " " + s.a + " " + s.b);
    EXPECT_EQ(s.result, Number(s.method, {s.a, s.b}));
    EXPECT_EQ(s.retries_left, RetriesLeft());
  }
  // No dialog was needed for any of it.
  EXPECT_TRUE(dialogs_.Messages().empty());
  EXPECT_TRUE(dialogs_.PinRequests().empty());
}

TEST_F(KeyMethods, KeyInformationAndNoKey) {
  const std::string info = Text("GetKeyInfos");
  for (const char* item : {"设备标签:", "序列号:", "最大重试次数:6", "剩余重试次数:6", "状态:活动"})
    EXPECT_NE(std::string::npos, info.find(item)) << item << " in " << info;
  key_.SetPlugged("SoftKey0", false);
  SetValue("SET_RESET_KEY", "");
  EXPECT_EQ("", Text("GetKeyInfos"));
  EXPECT_EQ(-200, SetValue("VERIFY_KEY_PIN", "123456")["value"]);
}

TEST_F(KeyMethods, ResetForgetsTheKeyAndWipesThePin) {
  ASSERT_EQ(1, SetValue("VERIFY_KEY_PIN", "123456")["value"]);
  EXPECT_EQ(OESQX_CARD_SKF, Global("g_nCardType", "int"));
  // A shorter PIN leaves nothing of the longer one behind it.
  SetValue("SET_SKFKEY_PIN", "pin-secret-0123456789");
  SetValue("SET_SKFKEY_PIN", "12");
  EXPECT_EQ("3132" + std::string(124, '0'), Global("g_cSKFPin", "hex", 64));
  EXPECT_EQ(1, SetValue("SET_RESET_KEY", "anything")["value"]);
  EXPECT_EQ(0, Global("g_nCardType", "int"));
  EXPECT_EQ(std::string(128, '0'), Global("g_cSKFPin", "hex", 64));

  // PINs never reach the debug log; other values do.
  SetValue("VERIFY_KEY_PIN", "pin-secret-2");
  SetValue("SET_SEALSERV_ADDR", "10.0.0.9");
  const std::string log = DebugLog();
  EXPECT_EQ(std::string::npos, log.find("pin-secret"));
  for (const char* line : {"SET_SKFKEY_PIN", "VERIFY_KEY_PIN", "10.0.0.9"})
    EXPECT_NE(std::string::npos, log.find(line)) << line;
}

TEST_F(KeyMethods, OtherOriginsReachNeitherKeyNorSettings) {
  SetOrigin("https://elsewhere.example");
  const std::string good = PrivateDriver("good");
  struct Case {
    const char* method;
    json args;
    json refused;
  } cases[] = {
      {"GetKeyInfos", json::array(), ""},
      {"UnblockKeyPIN", {"12345678", "1"}, -403},
      {"ChangeKeyPIN", {"123456", "1"}, -403},
      {"SetValue", {"SET_SEALSERV_ADDR", "10.9.9.9"}, -403},
      {"SetValue", {"VERIFY_KEY_PIN", "123456"}, -403},
      // Refused like every other key: a result, not a script error.
      {"SetValue", {"SET_SKFDRIVER_PATH:5", good}, -403},
  };
  for (const Case& c : cases) {
    const json r = Call(c.method, c.args.get<std::vector<json>>());
    EXPECT_TRUE(r["return"]) << c.method;
    EXPECT_EQ(c.refused, r["value"]) << c.method << " " << c.args.dump();
  }
  EXPECT_EQ("", Global("g_cSealServAddr", "text", 300));
  EXPECT_EQ("", DriverPath(5));
  EXPECT_EQ(0, Global("g_nCardType", "int"));
  EXPECT_NE(std::string::npos, DebugLog().find("origin refused: https://elsewhere.example"));
}

}  // namespace
}  // namespace oesqx::test
