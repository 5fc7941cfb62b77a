// The key commands of the oesqx tool, as a new user runs them against a
// software key.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "test_support.h"

namespace oesqx::test {
namespace {

class KeyCommand : public ::testing::Test {
 protected:
  void SetUp() override { ::setenv("OESQX_SOFTKEY_DIR", store_.File("key").c_str(), 1); }
  void TearDown() override { ::unsetenv("OESQX_SOFTKEY_DIR"); }
  TempDir store_;
};

TEST_F(KeyCommand, CreateThenUseTheKey) {
  const std::string dir = store_.File("key");
  CommandRun run = RunTool("key create " + dir + " --sm2 --name 'Test User'");
  ASSERT_EQ(run.exit_code, 0) << run.out;

  run = RunTool("key info");
  ASSERT_EQ(run.exit_code, 0) << run.out;
  EXPECT_NE(run.out.find("设备标签:SoftKey0"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("状态:活动"), std::string::npos);

  run = RunTool("key user");
  ASSERT_EQ(run.exit_code, 0) << run.out;
  EXPECT_NE(run.out.find("user: Test User\n"), std::string::npos) << run.out;

  const Bytes seal(3000, 0x6B);
  WriteFile(store_.File("seal.bin"), seal);
  run = RunTool("key put-seal " + store_.File("seal.bin") + " --pin 123456");
  ASSERT_EQ(run.exit_code, 0) << run.out;
  run = RunTool("key get-seal " + store_.File("out.bin"));
  ASSERT_EQ(run.exit_code, 0) << run.out;
  EXPECT_EQ(ReadFile(store_.File("out.bin")), seal);

  run = RunTool("key put-seal " + store_.File("seal.bin") + " --pin 999999");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.out.find("wrong PIN (-201)"), std::string::npos) << run.out;
  run = RunTool("key change-pin 123456 24681357");
  EXPECT_EQ(run.exit_code, 0) << run.out;
  run = RunTool("key unblock 00000000 123456");
  EXPECT_EQ(run.exit_code, 1) << run.out;
}

// A FIFO planted as the key's application record makes the key commands
// fail at once, not hang.
TEST_F(KeyCommand, PlantedFifoInTheStoreFailsInsteadOfHanging) {
  const std::string dir = store_.File("key");
  ASSERT_EQ(RunTool("key create " + dir + " --sm2 --name 'Test User'").exit_code, 0);
  const std::string record = dir + "/SoftKey0/QXSeal/application.ini";
  ASSERT_EQ(::unlink(record.c_str()), 0);
  ASSERT_EQ(::mkfifo(record.c_str(), 0600), 0);
  for (const char* args : {"key info", "key change-pin 123456 654321"}) {
    const CommandRun run = RunShell("timeout 60 " + std::string(OESQX_TOOL_FILE) + " " + args);
    EXPECT_EQ(run.exit_code, 1) << args << ": " << run.out;  // timeout would give 124
  }
}

TEST_F(KeyCommand, NoKeyAndUsage) {
  CommandRun run = RunTool("key info");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.out.find("no key found (-200)"), std::string::npos) << run.out;
  for (const char* args : {"key", "key info extra", "key change-pin 1", "key frobnicate"}) {
    run = RunTool(args);
    EXPECT_EQ(run.exit_code, 2) << args;
  }
}

// With no XTM middleware configured, the tool loads the stand-in that comes
// with it, so a store made by "key create --xtm" is the key in use; a
// middleware installed at its usual place is never hidden by the stand-in.
TEST_F(KeyCommand, XtmStandInServesUnlessMiddlewareIsInstalled) {
  const std::string xtm = store_.File("xtm");
  CommandRun run = RunTool("key create " + xtm + " --xtm --name 'Xtm Holder'");
  ASSERT_EQ(run.exit_code, 0) << run.out;

  struct Case {
    const char* what;
    bool middleware_installed;
    int exit_code;
    const char* output;
  };
  for (const Case& c : {Case{"no middleware", false, 0, "user: Xtm Holder\n"},
                        Case{"middleware installed", true, 1, "no key found (-200)"}}) {
    SCOPED_TRACE(c.what);
    TempDir root;
    std::filesystem::create_directories(root.File("tmp"));
    if (c.middleware_installed) {
      // Not a loadable library: the key cannot open, and nothing stands in.
      std::filesystem::create_directories(root.File("opt/sdt_cdm/lib"));
      WriteFile(root.File("opt/sdt_cdm/lib/libXTMidWare.so"), std::string("not a library"));
    }
    run = RunShell("OESQX_PATH_ROOT=" + root.path() + " OESQX_XTM_DIR=" + xtm + " " +
                   OESQX_TOOL_FILE + " key user");
    EXPECT_EQ(run.exit_code, c.exit_code) << run.out;
    EXPECT_NE(run.out.find(c.output), std::string::npos) << run.out;
  }
}

}  // namespace
}  // namespace oesqx::test
