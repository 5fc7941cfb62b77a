// The key commands of the oesqx tool, as a new user runs them against a
// software key.
#include <gtest/gtest.h>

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
  EXPECT_NE(run.out.find("wrong PIN, 5 tries left (-201)"), std::string::npos) << run.out;
  run = RunTool("key change-pin 123456 24681357");
  EXPECT_EQ(run.exit_code, 0) << run.out;
  run = RunTool("key unblock 00000000 123456");
  EXPECT_EQ(run.exit_code, 1) << run.out;
}

// PIN changes say what happened: a wrong PIN with the tries left, a new PIN
// the key refused and why, a locked PIN and how to unblock it.
TEST_F(KeyCommand, PinChangesSayWhatHappened) {
  ASSERT_EQ(RunTool("key create " + store_.File("key") + " --sm2 --name 'Test User'").exit_code, 0);
  const struct {
    std::string args;
    int exit_code;
    const char* says;
  } steps[] = {
      {"key change-pin 123456 12", 1, "the key refused the new PIN (no try was used): it has 2 characters, keys commonly take 6 to 16"},
      {"key change-pin 654321 24681357", 1, "wrong PIN, 5 tries left"},
      {"key change-pin 1", 2, "give both PINs, or neither"},
      {"key put-seal " + store_.File("none") + " --pin 123456", 1, "cannot read"},
      {"key unblock 00000000 24681357", 1, "wrong administrator PIN, 5 tries left"},
  };
  for (const auto& s : steps) {
    const CommandRun run = RunTool(s.args);
    EXPECT_EQ(run.exit_code, s.exit_code) << s.args << "\n" << run.out;
    EXPECT_NE(run.out.find(s.says), std::string::npos) << s.args << "\n" << run.out;
  }
  WriteFile(store_.File("seal.bin"), Bytes(100, 0x6B));
  CommandRun run;
  for (int i = 0; i < 5; ++i) run = RunTool("key put-seal " + store_.File("seal.bin") + " --pin 999999");
  EXPECT_NE(run.out.find("the key's PIN is locked; unblock it with 'oesqx key unblock ADMIN-PIN NEW-PIN' (-405)"),
            std::string::npos)
      << run.out;

  // On a terminal the PINs are asked, the new one twice, none echoed.
  run = RunToolOnTerminal("key unblock", {"12345678", "24681357", "24681357"});
  EXPECT_EQ(run.exit_code, 0) << run.out;
  EXPECT_NE(run.out.find("Administrator PIN: "), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("24681357"), std::string::npos) << run.out;
  run = RunToolOnTerminal("key change-pin", {"24681357", "11223344", "11223355"});
  EXPECT_EQ(run.exit_code, 1) << run.out;
  EXPECT_NE(run.out.find("the new PINs differ; nothing was changed"), std::string::npos) << run.out;
  run = RunToolOnTerminal("key put-seal " + store_.File("seal.bin"), {"24681357"});
  EXPECT_EQ(run.exit_code, 0) << run.out;
  WriteFile(store_.File("pins.txt"), std::string("24681357\n11223344\n"));
  run = RunTool("key change-pin --pin-stdin < " + store_.File("pins.txt"));
  EXPECT_EQ(run.exit_code, 0) << run.out;
}

// A seal too large for the key's seal object is refused with its size, the
// limit and the fix; --fit-key lowers the depth, then the size, until the
// seal fits.
TEST_F(KeyCommand, SealsFitTheKey) {
  ASSERT_EQ(RunTool("key create " + store_.File("key") + " --sm2 --name 'Test User'").exit_code, 0);
  const std::string noise = store_.File("noise.bmp");
  const CommandRun drawn =
      RunShell("convert -seed 7 -size 300x300 xc: +noise Random -type TrueColor BMP3:'" + noise + "'");
  ASSERT_EQ(drawn.exit_code, 0) << drawn.out;
  CommandRun run = RunTool("seal make " + noise + " " + store_.File("big.seal") + " --id F --name Fit");
  EXPECT_EQ(run.exit_code, 0) << run.out;
  EXPECT_NE(run.out.find("(more than the 29996 bytes a key's seal object holds; --fit-key fits it to the key)"),
            std::string::npos)
      << run.out;
  const size_t big = ReadFile(store_.File("big.seal")).size();
  run = RunTool("key put-seal " + store_.File("big.seal") + " --pin 123456");
  EXPECT_EQ(run.exit_code, 1) << run.out;
  EXPECT_NE(run.out.find("is " + std::to_string(big) + " bytes, the key's seal object holds at most 29996"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("--bits 8"), std::string::npos) << run.out;

  for (const char* make : {"seal make", "seal from-picture"}) {
    SCOPED_TRACE(make);
    const std::string out = store_.File("fit.seal");
    run = RunTool(std::string(make) + " " + noise + " " + out + " --id F --name Fit --fit-key");
    EXPECT_EQ(run.exit_code, 0) << run.out;
    EXPECT_NE(run.out.find("fitted to the key: 8 bits, "), std::string::npos) << run.out;
    EXPECT_LE(ReadFile(out).size(), 29996u);
    run = RunTool("key put-seal " + out + " --pin 123456");
    EXPECT_EQ(run.exit_code, 0) << run.out;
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
