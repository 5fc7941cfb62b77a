// The oesqx command-line tool, run as a separate process.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/compress.h"
#include "test_support.h"

namespace oesqx {
namespace {

using RunResult = test::CommandRun;
using test::RunTool;

class CliTest : public ::testing::Test {
 protected:
  test::TempDir dir_;
};

TEST_F(CliTest, DigestsOfAFile) {
  const std::string file = dir_.File("abc.txt");
  test::WriteFile(file, std::string("abc"));
  const struct {
    const char* algo;
    const char* hex;
  } cases[] = {
      {"sm3", "66c7f0f462eeedd9d1f2d46bdc10e4e24167c4875cf2f7a2297da02b8f4ba8e0"},
      {"sha1", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"md5", "900150983cd24fb0d6963f7d28e17f72"},
  };
  for (const auto& c : cases) {
    const RunResult r = RunTool(std::string("digest ") + c.algo + " " + file);
    EXPECT_EQ(0, r.exit_code) << r.out;
    EXPECT_EQ(0u, r.out.rfind(c.hex, 0)) << r.out;
  }
  EXPECT_EQ(2, RunTool("digest sha512 " + file).exit_code);
  EXPECT_EQ(1, RunTool("digest sm3 " + dir_.File("missing")).exit_code);
}

TEST_F(CliTest, Base64AndCompressedTextRoundTrips) {
  test::Bytes data;
  for (int i = 0; i < 70000; ++i) data.push_back(static_cast<uint8_t>(i * 7 + (i >> 9)));
  const std::string in = dir_.File("in.bin");
  test::WriteFile(in, data);
  for (const char* form : {"base64", "ctext"}) {
    const std::string text = dir_.File(std::string(form) + ".txt");
    const std::string back = dir_.File(std::string(form) + ".bin");
    ASSERT_EQ(0, RunTool(std::string(form) + " encode " + in + " " + text).exit_code) << form;
    ASSERT_EQ(0, RunTool(std::string(form) + " decode " + text + " " + back).exit_code) << form;
    EXPECT_EQ(data, test::ReadFile(back)) << form;
  }
  const std::string plain = dir_.File("plain.txt");
  test::WriteFile(plain, std::string("not compressed text"));
  EXPECT_EQ(1, RunTool("ctext decode " + plain + " " + dir_.File("x")).exit_code);
}

// Output files are written anew and renamed into place: a link planted at
// the output path is replaced, never written through.
TEST_F(CliTest, OutputsReplaceLinksInsteadOfFollowingThem) {
  const std::string in = dir_.File("in.bin");
  test::WriteFile(in, std::string("abc"));
  const std::string victim = dir_.File("victim");
  test::WriteFile(victim, std::string("keep me"));
  const std::string out = dir_.File("out.txt");
  for (const std::string& args : {"base64 encode " + in + " " + out, "seal sample " + out + " 32"}) {
    ::unlink(out.c_str());
    ASSERT_EQ(0, ::symlink(victim.c_str(), out.c_str()));
    ASSERT_EQ(0, RunTool(args).exit_code) << args;
    const test::Bytes kept = test::ReadFile(victim);
    EXPECT_EQ("keep me", std::string(kept.begin(), kept.end())) << args;
    struct stat st {};
    ASSERT_EQ(0, ::lstat(out.c_str(), &st));
    EXPECT_TRUE(S_ISREG(st.st_mode)) << args;
    EXPECT_GT(st.st_size, 3) << args;
  }
}

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 01000;
}

// Outputs follow the user's umask; the demo CA's private key is the user's
// alone whatever the umask.
TEST_F(CliTest, InfoAndDemo) {
  const RunResult info = RunTool("info");
  EXPECT_EQ(0, info.exit_code);
  EXPECT_NE(std::string::npos, info.out.find("provider: QX"));
  const std::string demo_dir = dir_.File("demo");
  const RunResult demo = test::RunShell("umask 000 && " + std::string(OESQX_TOOL_FILE) + " demo " + demo_dir);
  EXPECT_EQ(0, demo.exit_code) << demo.out;
  EXPECT_NE(std::string::npos, demo.out.find("demo finished"));
  EXPECT_EQ(0600u, ModeOf(demo_dir + "/demo-ca.key"));
  EXPECT_EQ(0644u, ModeOf(demo_dir + "/contract.stamp"));
  EXPECT_EQ(2, RunTool("no-such-command").exit_code);

  const std::string in = dir_.File("in.bin"), out = dir_.File("private.txt");
  test::WriteFile(in, std::string("abc"));
  ASSERT_EQ(0, test::RunShell("umask 077 && " + std::string(OESQX_TOOL_FILE) + " base64 encode " + in + " " + out)
                   .exit_code);
  EXPECT_EQ(0600u, ModeOf(out));
}

// Inputs that are not regular files, or exceed the 512 MiB data bound, are
// refused with a message before anything waits on them or reads without end.
TEST_F(CliTest, RefusesInputsThatAreNotBoundedFiles) {
  const std::string fifo = dir_.File("fifo");
  ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
  const std::string big = dir_.File("big.bin");  // sparse: 512 MiB + 1 byte
  test::WriteFile(big, std::string());
  std::filesystem::resize_file(big, (512u << 20) + 1);
  const std::string out = dir_.File("out");
  const struct {
    std::string args;
    const char* message;
  } cases[] = {
      {"digest sm3 " + dir_.path(), "is not a regular file"},
      {"seal show " + dir_.path(), "is not a regular file"},
      {"base64 encode /dev/zero " + out, "is not a regular file"},
      {"ctext encode " + fifo + " " + out, "is not a regular file"},
      {"webseal show " + fifo, "is not a regular file"},
      {"base64 encode " + big + " " + out, "is larger than 512 MiB"},
  };
  for (const auto& c : cases) {
    const RunResult r = RunTool(c.args);
    EXPECT_EQ(1, r.exit_code) << c.args << "\n" << r.out;
    EXPECT_NE(std::string::npos, r.out.find(c.message)) << c.args << "\n" << r.out;
    EXPECT_NE(0, ::access(out.c_str(), F_OK)) << c.args;
  }
}

// Files beyond an int of bytes are digested whole. Reference value from
// "openssl dgst -sm3" of the same 2 GiB + 1 zero bytes.
TEST_F(CliTest, DigestsFilesBeyondTwoGiB) {
  const std::string big = dir_.File("big.bin");
  test::WriteFile(big, std::string());
  std::filesystem::resize_file(big, (uint64_t{1} << 31) + 1);
  const RunResult r = RunTool("digest sm3 " + big);
  EXPECT_EQ(0, r.exit_code) << r.out;
  EXPECT_EQ(0u, r.out.rfind("6f9d81cc9c80c44399635100cca33ca0cebd308417dbb8adf92ccc1b5a7cb173", 0))
      << r.out;
}

// Compressed text that inflates past 64 MiB fails instead of yielding the
// first 64 MiB as the whole data.
TEST_F(CliTest, CompressedTextPastTheOutputBoundFails) {
  const test::Bytes zeros(80u << 20, 0);
  char* text = nullptr;
  const int n = EncodeDataToStr(zeros.data(), static_cast<int>(zeros.size()), &text);
  ASSERT_GT(n, 0);
  const std::string in = dir_.File("bomb.txt"), out = dir_.File("bomb.bin");
  test::WriteFile(in, std::string(text, static_cast<size_t>(n)));
  std::free(text);
  const RunResult r = RunTool("ctext decode " + in + " " + out);
  EXPECT_EQ(1, r.exit_code) << r.out;
  EXPECT_NE(0, ::access(out.c_str(), F_OK));
}

}  // namespace
}  // namespace oesqx
