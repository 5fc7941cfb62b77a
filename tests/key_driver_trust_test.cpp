// SKF drivers named at run time load only from files and folders that
// nobody but root or this user can have written; drivers named in the
// configuration file load as before.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "common/debuglog.h"
#include "key_test_support.h"
#include "softkey_fixture.h"
#include "test_support.h"

// As the OES interface declares it.
extern "C" int OES_SetValue(const char* pName, const char* pValue);

namespace oesqx::test {
namespace {

namespace fs = std::filesystem;

constexpr int kSlot = 7;
constexpr uid_t kOtherUser = 65534;  // nobody

class DriverTrust : public ::testing::Test {
 protected:
  void SetUp() override { ResetKeys(); }
  void TearDown() override {
    OES_SetValue("SET_SKFDRIVER_PATH:7", nullptr);
    ResetKeys();
  }

  // A copy of the software driver at `dir`/libdrv.so, folders made 0700.
  std::string CopyDriver(const std::string& dir) const {
    fs::create_directories(dir);
    ::chmod(dir.c_str(), 0700);
    const std::string path = dir + "/libdrv.so";
    fs::copy_file(OESQX_SOFTSKF_LIB, path, fs::copy_options::overwrite_existing);
    ::chmod(path.c_str(), 0755);
    return path;
  }

  bool Loaded() const { return g_oSKFFunc[kSlot].hDll != nullptr; }

  std::string Log() const {
    const Bytes log = ReadFile(root_.path() + dbg::CurrentFileForTest());
    return std::string(log.begin(), log.end());
  }

  PathRoot root_;
  TempDir dir_;
};

TEST_F(DriverTrust, RunTimePathsLoadOnlyFromFilesOthersCannotWrite) {
  const std::string base = dir_.path();
  struct Case {
    const char* what;
    // Prepares the files; returns the value to set.
    std::function<std::string()> prepare;
    const char* refusal;  // null: the driver loads
    bool needs_root = false;
  } cases[] = {
      {"private folder", [&] { return CopyDriver(base + "/a"); }, nullptr},
      {"group-writable file",
       [&] {
         const std::string p = CopyDriver(base + "/b");
         ::chmod(p.c_str(), 0775);
         return p;
       },
       "writable by others"},
      {"world-writable file",
       [&] {
         const std::string p = CopyDriver(base + "/c");
         ::chmod(p.c_str(), 0757);
         return p;
       },
       "writable by others"},
      {"group-writable folder",
       [&] {
         const std::string p = CopyDriver(base + "/d");
         ::chmod((base + "/d").c_str(), 0770);
         return p;
       },
       "folder writable by others"},
      {"shared folder like /tmp",
       [&] {
         const std::string p = CopyDriver(base + "/e");
         ::chmod((base + "/e").c_str(), 01777);
         return p;
       },
       "folder writable by others"},
      {"link in a shared folder to a private file",
       [&] {
         const std::string target = CopyDriver(base + "/f");
         fs::create_directories(base + "/g");
         ::chmod((base + "/g").c_str(), 01777);
         fs::create_symlink(target, base + "/g/libdrv.so");
         return base + "/g/libdrv.so";
       },
       nullptr},
      {"private link to a file in a shared folder",
       [&] {
         const std::string target = CopyDriver(base + "/h");
         ::chmod((base + "/h").c_str(), 0777);
         fs::create_directories(base + "/i");
         fs::create_symlink(target, base + "/i/libdrv.so");
         return base + "/i/libdrv.so";
       },
       "folder writable by others"},
      {"missing file", [&] { return base + "/none/libdrv.so"; }, "not found"},
      {"folder in place of the file",
       [&] {
         fs::create_directories(base + "/j/libdrv.so");
         return base + "/j/libdrv.so";
       },
       "not a regular file"},
      {"file of another user",
       [&] {
         const std::string p = CopyDriver(base + "/k");
         EXPECT_EQ(0, ::chown(p.c_str(), kOtherUser, kOtherUser));
         return p;
       },
       "owned by another user", true},
      {"folder of another user",
       [&] {
         const std::string p = CopyDriver(base + "/l");
         EXPECT_EQ(0, ::chown((base + "/l").c_str(), kOtherUser, kOtherUser));
         return p;
       },
       "folder owned by another user", true},
      // A refused candidate is absent: the next one of the list is tried.
      {"refused candidate, then a good one",
       [&] {
         const std::string bad = CopyDriver(base + "/m");
         ::chmod(bad.c_str(), 0777);
         return bad + ";" + CopyDriver(base + "/n");
       },
       nullptr},
      // A bare name is looked up in the fixed driver folders, each checked.
      {"bare name in the driver folder",
       [&] {
         CopyDriver(root_.path() + "/usr/lib64");
         ::chmod((root_.path() + "/usr/lib64").c_str(), 0755);
         return std::string("libdrv.so");
       },
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needs_root && ::geteuid() != 0) continue;  // only root can give files away
    const std::string value = c.prepare();
    EXPECT_EQ(0, OES_SetValue("SET_SKFDRIVER_PATH:7", value.c_str()));
    EXPECT_EQ(value, g_oSKFDll[kSlot]);  // the setting itself is kept as given
    EXPECT_EQ(c.refusal == nullptr, Loaded());
    if (c.refusal != nullptr) {
      EXPECT_NE(std::string::npos, Log().find(std::string(": ") + c.refusal)) << Log();
    }
  }
}

TEST_F(DriverTrust, RefusedDriverLeavesTheKeyAbsent) {
  SoftKeyStore key;
  key.Add(SoftKeyStore::Sm2());
  const std::string good = CopyDriver(dir_.path() + "/good");
  const std::string bad = CopyDriver(dir_.path() + "/bad");
  ::chmod(bad.c_str(), 0666);
  // Only slot 0 holds a driver: the refused one means no key at all.
  EXPECT_EQ(0, OES_SetValue("SET_SKFDRIVER_PATH:0", bad.c_str()));
  EXPECT_EQ(-200, InitCardInforamtion());
  EXPECT_EQ(0, OES_SetValue("SET_SKFDRIVER_PATH:0", good.c_str()));
  g_dwPreCardInitTime = 0;
  EXPECT_EQ(0, InitCardInforamtion());
  EXPECT_EQ(OESQX_CARD_SKF, g_nCardType);
  OES_SetValue("SET_SKFDRIVER_PATH:0", nullptr);
}

TEST_F(DriverTrust, ConfiguredDriversAreNotChecked) {
  // The configuration file is itself held to the same rules; what it names
  // loads as it always did.
  const std::string path = CopyDriver(dir_.path() + "/conf");
  ::chmod(path.c_str(), 0777);
  std::strcpy(g_oSKFDll[kSlot], path.c_str());
  LoadSKFDrv(kSlot);
  EXPECT_TRUE(Loaded());
  // Named again at run time, the same file is refused.
  EXPECT_EQ(0, OES_SetValue("SET_SKFDRIVER_PATH:7", path.c_str()));
  EXPECT_FALSE(Loaded());
}

}  // namespace
}  // namespace oesqx::test
