// The tool's commands over the server calls: usage errors, failures and
// what they write (the examples' test covers a whole successful run).
#include <gtest/gtest.h>

#include <string>

#include "test_support.h"
#include "webseal_writer.h"

namespace oesqx {
namespace {

using test::RunTool;
using namespace test::webseal;

// Each case runs the tool with one command line and checks the exit code and a phrase in its
// output. Exit 2 marks argument problems, 1 marks failures met while doing the work, and 0 marks
// success.
TEST(SrvCli, ExitCodesAndMessages) {
  test::TempDir dir;
  test::WriteFile(dir.File("seal.v6"), MakeV6Seal(20, 20, "I", "N"));
  // 24577 bytes is one byte over the 24576-byte seal file that webseal create still takes, so this
  // file triggers the "larger than" message.
  test::WriteFile(dir.File("big"), Bytes(24577, 1));
  test::WriteFile(dir.File("text.txt"), std::string("WebSignDataBegin::seal_name:x;::WebSignDataEnd;"));
  test::WriteFile(dir.File("pic.txt"), std::string("not a picture"));
  const std::string seal = dir.File("seal.v6");
  struct Case {
    std::string args;
    int exit_code;
    const char* says;
  };
  // The last case exits 2 naming --scale, while the same picture without a scale exits 1. The
  // scale of 5 is therefore refused before the picture is read.
  const std::vector<Case> cases = {
      {"webseal convert", 2, "for its arguments"},
      {"webseal convert " + dir.File("text.txt") + " x", 1, "cannot be converted"},
      {"webseal convert " + dir.File("none") + " x", 1, "cannot read"},
      {"webseal create " + dir.File("o") + " --name n --position p --user u", 2, "for its arguments"},
      {"webseal create - --seal " + seal + " --name 'a;b' --position p --user u --unsigned", 1, "without ';'"},
      {"webseal create - --seal " + dir.File("big") + " --name n --position p --user u --unsigned", 1, "larger than"},
      {"webseal create - --seal " + dir.File("none") + " --name n --position p --user u --unsigned", 1, "cannot read"},
      {"webseal create - --seal " + seal + " --name n --position p --user u --unsigned", 0, "WebSignDataBegin::"},
      {"seal from-picture " + dir.File("pic.txt") + " " + dir.File("o") + " --id I", 2, "for its arguments"},
      {"seal from-picture " + dir.File("pic.txt") + " " + dir.File("o") + " --id I --name N", 1, "not a picture"},
      {"seal from-picture " + dir.File("pic.txt") + " " + dir.File("o") + " --id I --name N --scale 5", 2, "--scale"},
  };
  for (const Case& c : cases) {
    // On failure the command line and the tool's whole output are printed, so a changed message is
    // easy to spot.
    const test::CommandRun run = RunTool(c.args);
    EXPECT_EQ(run.exit_code, c.exit_code) << c.args << "\n" << run.out;
    EXPECT_NE(run.out.find(c.says), std::string::npos) << c.args << "\n" << run.out;
  }
}

}  // namespace
}  // namespace oesqx
