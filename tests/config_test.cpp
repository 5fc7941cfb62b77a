#include "common/config.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "common/settings.h"
#include "test_support.h"

namespace oesqx {
namespace {

// Puts every setting back to its load-time default.
void ResetSettings() {
  config::ResetForTest();
  g_blUtf8Mode = 1;
  g_blEncTransParam = 0;
  g_blJianCeMode = 0;
  g_cSealServAddr[0] = g_cSealPubServAddr[0] = g_cXTMDll[0] = g_cXTMAppName[0] = '\0';
  std::memset(g_oSKFDll, 0, sizeof(g_oSKFDll));
  std::memset(g_cPKCSDll, 0, sizeof(g_cPKCSDll));
  config::SetPendingUploadHook(nullptr);
}

// The upload hook the offline log installs when the library loads; the
// tests replace it and put it back, so later tests in this process find it.
const std::function<void()>& InstalledUploadHook() {
  static const std::function<void()> hook = config::SetPendingUploadHook(nullptr);
  return hook;
}

// A configuration file as an administrator leaves it: owned by this user,
// writable by nobody else, whatever the umask.
void WriteConfig(const std::string& path, const std::string& text) {
  test::WriteFile(path, text);
  ::chmod(path.c_str(), 0644);
}

class ConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstalledUploadHook();
    ResetSettings();
  }
  void TearDown() override {
    ResetSettings();
    config::SetPendingUploadHook(InstalledUploadHook());
  }
  void Apply(const std::string& text) { config::ApplyText(text.c_str()); }
  test::PathRoot root_;
};

struct ValueCase {
  const char* text;
  const char* expected_serv_addr;
};

TEST_F(ConfigTest, ValueKeyForms) {
  const std::string max_value(299, 'a');
  const std::string too_long(300, 'b');
  const std::string max_line = "ServAddr=" + max_value;
  const std::string long_line = "ServAddr=" + too_long;
  const ValueCase cases[] = {
      {"ServAddr   =   10.0.0.5\r\n", "10.0.0.5"},
      {"[section]\nServAddr=1.2.3.4\nother", "1.2.3.4"},
      {"ServAddr: 10.0.0.5\n", ""},                    // no "=": nothing taken
      {"ServAddr=\n", ""},                             // empty value
      {"MyServAddr=5.6.7.8", "5.6.7.8"},                // substring match
      {"ServAddr=1.1.1.1  \n", "1.1.1.1  "},           // trailing spaces kept
      {"ServAddr=a\nServAddr=b\n", "a"},                // first occurrence only
      {max_line.c_str(), max_value.c_str()},
      {long_line.c_str(), ""},
  };
  for (const ValueCase& c : cases) {
    ResetSettings();
    Apply(c.text);
    EXPECT_STREQ(c.expected_serv_addr, g_cSealServAddr) << c.text;
  }
}

// A line whose first non-blank character is "#" or ";" is a comment, for
// value keys and flag keys alike; text after a key elsewhere on a line is
// not.
TEST_F(ConfigTest, CommentLinesAreSkipped) {
  const struct {
    const char* text;
    const char* serv_addr;
    unsigned char jiance;
  } cases[] = {
      {"# ServAddr=http://127.0.0.1:9\nServAddr=10.0.0.5\n", "10.0.0.5", 0},
      {"  ; ServAddr=1.1.1.1\r\n\tServAddr = 2.2.2.2\r\n", "2.2.2.2", 0},
      {"\t# JIANCE_MODE=1 (disabled)\n", "", 0},
      {"[main] JIANCE_MODE=1 ; checking on\n", "", 1},
      {"ServAddr=a#b\n#\n", "a#b", 0},
      {"#ServAddr=only in a comment", "", 0},
  };
  for (const auto& c : cases) {
    ResetSettings();
    Apply(c.text);
    EXPECT_STREQ(c.serv_addr, g_cSealServAddr) << c.text;
    EXPECT_EQ(c.jiance, g_blJianCeMode) << c.text;
  }
  // Items read on their own (the page-origin list) skip comments alike.
  char value[64] = {};
  EXPECT_FALSE(config::TakeValue("# AllowedOrigins=https://old.example\n", "AllowedOrigins", value, 63));
  EXPECT_TRUE(config::TakeValue("# AllowedOrigins=https://old.example\nAllowedOrigins = https://a.example\n",
                                "AllowedOrigins", value, 63));
  EXPECT_STREQ("https://a.example", value);
}

TEST_F(ConfigTest, FlagKeysMustBeWrittenWithoutSpaces) {
  Apply("ANSI_MODE = 1\nJIANCE_MODE=1\n");
  EXPECT_EQ(1, g_blUtf8Mode);
  EXPECT_EQ(1, g_blJianCeMode);
  EXPECT_EQ(0, g_blEncTransParam);
  Apply("ANSI_MODE=1\nENC_TRANSPARAM_MODE=1");
  EXPECT_EQ(0, g_blUtf8Mode);
  EXPECT_EQ(1, g_blEncTransParam);
}

TEST_F(ConfigTest, DriverSlots) {
  Apply("SKF_DLL_PATH10=/usr/lib/ten.so\nSKF_DLL_PATH1=/usr/lib/one.so\n"
        "PKCS_DLL_PATH7=/usr/lib/p7.so\nXTM_DLL_PATH=/opt/x.so\nXTM_APP_NAME=app\n");
  // The search for slot 1 passes the slot-10 line, where "0" follows, and
  // goes on to its own.
  EXPECT_STREQ("/usr/lib/ten.so", g_oSKFDll[10]);
  EXPECT_STREQ("/usr/lib/one.so", g_oSKFDll[1]);
  EXPECT_STREQ("/usr/lib/p7.so", g_cPKCSDll[7]);
  EXPECT_STREQ("/opt/x.so", g_cXTMDll);
  EXPECT_STREQ("app", g_cXTMAppName);
}

TEST_F(ConfigTest, ValuesAreBoundedByTheirGlobal) {
  const std::string name(63, 'n');
  Apply("XTM_APP_NAME=" + name + "\n");
  EXPECT_EQ(name, g_cXTMAppName);
  ResetSettings();
  Apply("XTM_APP_NAME=" + name + "x\n");
  EXPECT_STREQ("", g_cXTMAppName);
}

TEST_F(ConfigTest, ReadsTheFirstReadableFileOnce) {
  root_.MakeDir("/var/quorix/");
  root_.MakeDir("/usr/lib/");
  const std::string first = root_.path() + "/var/quorix/plugin.ini";
  WriteConfig(first, "ServAddr=first\n");
  WriteConfig(root_.path() + "/usr/lib/plugin.ini", "ServAddr=second\nANSI_MODE=1");
  if (::geteuid() == 0) {
    // root reads any file: make the first one unopenable with a link loop
    ::unlink(first.c_str());
    ASSERT_EQ(0, ::symlink(first.c_str(), first.c_str()));
  } else {
    ::chmod(first.c_str(), 0);
  }
  int uploads = 0;
  config::SetPendingUploadHook([&] { ++uploads; });
  ReadOESServAdd();
  EXPECT_EQ(1, g_blReadSealServInf);
  EXPECT_STREQ("second", g_cSealServAddr);
  EXPECT_EQ(0, g_blUtf8Mode);
  EXPECT_EQ(0, uploads);  // no publishing server configured

  g_cSealServAddr[0] = '\0';
  ReadOESServAdd();  // processed once per process
  EXPECT_STREQ("", g_cSealServAddr);
}

TEST_F(ConfigTest, AddressSetBeforehandKeepsTheFileUnread) {
  root_.MakeDir("/usr/lib/");
  WriteConfig(root_.path() + "/usr/lib/plugin.ini", "SKF_DLL_PATH0=/x.so\n");
  std::strcpy(g_cSealServAddr, "preset");
  ReadOESServAdd();
  EXPECT_EQ(0, g_blReadSealServInf);
  EXPECT_STREQ("", g_oSKFDll[0]);
}

TEST_F(ConfigTest, PublishingServerTriggersTheUpload) {
  WriteConfig(root_.path() + "/tmp/plugin.ini", "PublishAddr=http://10.1.1.1:8080\n");
  int uploads = 0;
  config::SetPendingUploadHook([&] { ++uploads; });
  ReadOESServAdd();
  EXPECT_STREQ("http://10.1.1.1:8080", g_cSealPubServAddr);
  EXPECT_EQ(1, uploads);
}

TEST_F(ConfigTest, MissingOrEmptyFileKeepsDefaults) {
  WriteConfig(root_.path() + "/tmp/plugin.ini", "");
  ReadOESServAdd();
  EXPECT_EQ(1, g_blReadSealServInf);
  EXPECT_EQ(1, g_blUtf8Mode);
  EXPECT_STREQ("", g_cSealServAddr);
}

// The first file names driver libraries that get loaded: one that is not a
// regular file, is reached through a link, belongs to another user, may be
// written by others, or is oversized is skipped for the next one (and a FIFO
// must not stall the read).
TEST_F(ConfigTest, UntrustedFilesAreSkipped) {
  root_.MakeDir("/var/quorix/");
  const std::string first = root_.path() + "/var/quorix/plugin.ini";
  const std::string good = root_.path() + "/tmp/plugin.ini";
  const std::string elsewhere = root_.File("elsewhere.ini");
  const auto plain = [&](const std::string& text, mode_t mode) {
    return [&, text, mode] {
      test::WriteFile(first, text);
      ::chmod(first.c_str(), mode);
    };
  };
  const std::string at_bound = "ServAddr=first\n" + std::string(65536 - 15, ' ');
  const struct {
    const char* what;
    std::function<void()> make;
    const char* expected;
  } cases[] = {
      {"trusted", plain("ServAddr=first\n", 0644), "first"},
      {"64 KiB", plain(at_bound, 0600), "first"},
      {"over 64 KiB", plain(at_bound + " ", 0600), "second"},
      {"group-writable", plain("ServAddr=first\n", 0664), "second"},
      {"world-writable", plain("ServAddr=first\n", 0646), "second"},
      {"FIFO", [&] { ASSERT_EQ(0, ::mkfifo(first.c_str(), 0644)); }, "second"},
      {"folder", [&] { root_.MakeDir("/var/quorix/plugin.ini"); }, "second"},
      {"link to a good file",
       [&] {
         WriteConfig(elsewhere, "ServAddr=first\n");
         ASSERT_EQ(0, ::symlink(elsewhere.c_str(), first.c_str()));
       },
       "second"},
      {"link to /dev/zero", [&] { ASSERT_EQ(0, ::symlink("/dev/zero", first.c_str())); }, "second"},
  };
  WriteConfig(good, "ServAddr=second\n");
  for (const auto& c : cases) {
    ResetSettings();
    std::filesystem::remove_all(first);
    c.make();
    ReadOESServAdd();
    EXPECT_STREQ(c.expected, g_cSealServAddr) << c.what;
  }
  if (::geteuid() == 0) {  // only root can give a file away
    ResetSettings();
    std::filesystem::remove_all(first);
    WriteConfig(first, "ServAddr=first\n");
    ASSERT_EQ(0, ::chown(first.c_str(), 65534, 65534));
    ReadOESServAdd();
    EXPECT_STREQ("second", g_cSealServAddr) << "owned by another user";
  }
}

}  // namespace
}  // namespace oesqx
