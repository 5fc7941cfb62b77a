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

// The file holds only "abc", and each algorithm's expected digest is compared against the start of
// the tool's output.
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
    // RunTool runs the tool as its own process with this one argument string and returns its exit
    // code together with the text it printed in `out`.
    const RunResult r = RunTool(std::string("digest ") + c.algo + " " + file);
    EXPECT_EQ(0, r.exit_code) << r.out;
    // rfind with start 0 equals 0 only when the output begins with the hex digest, so whatever
    // follows the digest on the line is not compared.
    EXPECT_EQ(0u, r.out.rfind(c.hex, 0)) << r.out;
  }
  // An algorithm outside the accepted set is a usage error and exits 2, while a missing input file
  // is a run-time failure and exits 1.
  EXPECT_EQ(2, RunTool("digest sha512 " + file).exit_code);
  EXPECT_EQ(1, RunTool("digest sm3 " + dir_.File("missing")).exit_code);
}

TEST_F(CliTest, Base64AndCompressedTextRoundTrips) {
  test::Bytes data;
  // Each byte is i*7 + (i >> 9) cut to 8 bits. For example, i = 600 gives 4200 + 1 = 4201, which
  // stores 105. This yields 70000 bytes with no short period.
  for (int i = 0; i < 70000; ++i) data.push_back(static_cast<uint8_t>(i * 7 + (i >> 9)));
  const std::string in = dir_.File("in.bin");
  test::WriteFile(in, data);
  // Each text form encodes the binary file to text and decodes that text into a second file, which
  // must equal the original bytes.
  for (const char* form : {"base64", "ctext"}) {
    const std::string text = dir_.File(std::string(form) + ".txt");
    const std::string back = dir_.File(std::string(form) + ".bin");
    // ASSERT rather than EXPECT stops the test here, so a failed encode is not followed by a
    // decode of a file that was never written.
    ASSERT_EQ(0, RunTool(std::string(form) + " encode " + in + " " + text).exit_code) << form;
    ASSERT_EQ(0, RunTool(std::string(form) + " decode " + text + " " + back).exit_code) << form;
    EXPECT_EQ(data, test::ReadFile(back)) << form;
  }
  const std::string plain = dir_.File("plain.txt");
  test::WriteFile(plain, std::string("not compressed text"));
  // Text that is not in the compressed text form makes `decode` exit 1 rather than pass it
  // through.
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
  // The output path starts out as a symbolic link to `victim`. Writing through that link would
  // overwrite "keep me".
  ASSERT_EQ(0, ::symlink(victim.c_str(), out.c_str()));
  ASSERT_EQ(0, RunTool("base64 encode " + in + " " + out).exit_code);
  const test::Bytes written = test::ReadFile(out), kept = test::ReadFile(victim);
  EXPECT_EQ("YWJj", std::string(written.begin(), written.end()));
  EXPECT_EQ("keep me", std::string(kept.begin(), kept.end()));
  // lstat does not follow links, so S_ISREG shows that the link itself was replaced by a regular
  // file.
  struct stat st {};
  ASSERT_EQ(0, ::lstat(out.c_str(), &st));
  EXPECT_TRUE(S_ISREG(st.st_mode));
}

TEST_F(CliTest, InfoAndDemo) {
  const RunResult info = RunTool("info");
  EXPECT_EQ(0, info.exit_code);
  EXPECT_NE(std::string::npos, info.out.find("provider: QX"));
  const RunResult demo = RunTool("demo " + dir_.File("demo"));
  EXPECT_EQ(0, demo.exit_code) << demo.out;
  EXPECT_NE(std::string::npos, demo.out.find("demo finished"));
  // The demo's stamp verifies against its CA with the document: VALID.
  EXPECT_NE(std::string::npos, demo.out.find("result          VALID")) << demo.out;
  // An unknown top-level command is a usage error, exit 2.
  EXPECT_EQ(2, RunTool("no-such-command").exit_code);
}

// Which plugin.ini was read, why the others were skipped, and what is in force.
TEST_F(CliTest, InfoTellsWhichConfigurationWasRead) {
  // PathRoot places the paths the tool searches under root.path(), as the expected messages below
  // show. Only the /tmp copy of plugin.ini is created.
  test::PathRoot root;
  const std::string ini = root.path() + "/tmp/plugin.ini";
  test::WriteFile(ini, std::string("ServAddr=http://127.0.0.1:9\nJIANCE_MODE=1\n"));
  // chmod runs after the write so the mode is exactly 0666 whatever the umask. A file writable by
  // others must be reported and skipped.
  ASSERT_EQ(0, ::chmod(ini.c_str(), 0666));
  RunResult r = RunTool("info");
  EXPECT_NE(r.out.find(root.path() + "/var/quorix/plugin.ini: missing\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(ini + ": writable by others\n"), std::string::npos) << r.out;
  // With the only existing file skipped, no seal server is in force and no trusted root store
  // exists.
  EXPECT_NE(r.out.find("seal server          none\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("root store           " + root.path() + "/var/quorix/seal/rootcer (missing): no trusted root configured"),
            std::string::npos)
      << r.out;
  // At 0600 the same file is read, and its two settings appear in the next `info` output.
  ASSERT_EQ(0, ::chmod(ini.c_str(), 0600));
  r = RunTool("info");
  EXPECT_NE(r.out.find(ini + ": read\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("seal server          http://127.0.0.1:9\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("checking mode        on\n"), std::string::npos) << r.out;
}

// One parser for every command: help everywhere, usage errors exit 2 and
// never touch a file named like an option.
TEST_F(CliTest, HelpVersionAndUsageErrors) {
  // Each case gives an argument string, the exit status it must produce, and a piece of text its
  // output must contain. Help exits 0, and every usage error exits 2.
  const struct {
    std::string args;
    int exit_code;
    const char* says;
  } cases[] = {
      {"--help", 0, "Usage: oesqx [OPTIONS] COMMAND"},
      {"-h", 0, "  verify                      check a stamp"},
      {"help", 0, "Exit status:"},
      {"help seal make", 0, "Usage: oesqx seal make [OPTIONS] PICTURE OUT"},
      {"seal make --help", 0, "--fit-key"},
      {"verify --help", 0, "Usage: oesqx verify [OPTIONS] STAMP"},
      {"key change-pin --help", 0, "PINs not given are asked on the terminal."},
      {"--version", 0, "oesqx 2.0"},
      {"", 2, "Usage: oesqx"},
      {"no-such-command", 2, "unknown command 'no-such-command'"},
      {"help no-such-command", 2, "no command 'no-such-command'"},
      {"seal", 2, "A subcommand is required"},
      {"digest sha512 x", 2, "digest: ALGORITHM: sha512 not in {sm3,sha1,md5}"},
      {"verify", 2, "Run 'oesqx verify --help' for its arguments."},
      {"verify x --digest 00 --document y", 2, "at most 1"},
      {"stamp --seal QX-1 -o x", 2, "Exactly 1"},
      {"seal sample x 8", 2, "SIZE: Value 8 not in range 16 to 4096"},
  };
  for (const auto& c : cases) {
    const RunResult r = RunTool(c.args);
    EXPECT_EQ(c.exit_code, r.exit_code) << c.args << "\n" << r.out;
    EXPECT_NE(std::string::npos, r.out.find(c.says)) << c.args << "\n" << r.out;
  }
  // "--help" after a command is its help, not a file name.
  EXPECT_NE(0, ::access("--help", F_OK));
}

// "-" is standard input or output.
TEST_F(CliTest, DashIsStandardInputAndOutput) {
  // RunShell runs through a shell so a pipe can feed standard input. With "-" as the input and
  // output, the encoded text is the whole of `out`.
  RunResult r = test::RunShell("printf abc | " + std::string(OESQX_TOOL_FILE) + " base64 encode - -");
  EXPECT_EQ(0, r.exit_code) << r.out;
  EXPECT_EQ("YWJj", r.out);
  r = test::RunShell("printf abc | " + std::string(OESQX_TOOL_FILE) + " digest sm3 -");
  // The digest line ends with two spaces and the name given, here "-".
  EXPECT_EQ(0u, r.out.rfind("66c7f0f462eeedd9d1f2d46bdc10e4e24167c4875cf2f7a2297da02b8f4ba8e0  -", 0)) << r.out;
  // A file called "-" is still reachable as "./-".
  test::WriteFile(dir_.File("-"), std::string("abc"));
  // The cd makes "./-" and "out.txt" resolve inside the test directory. "./-" names the file
  // there, not standard input.
  r = test::RunShell("cd " + dir_.path() + " && " + OESQX_TOOL_FILE + " base64 encode ./- out.txt");
  EXPECT_EQ(0, r.exit_code) << r.out;
  const test::Bytes out = test::ReadFile(dir_.File("out.txt"));
  EXPECT_EQ("YWJj", std::string(out.begin(), out.end()));
}

// Inputs that are not regular files, or exceed the 512 MiB data bound, are
// refused with a message before anything waits on them or reads without end.
TEST_F(CliTest, RefusesInputsThatAreNotBoundedFiles) {
  const std::string fifo = dir_.File("fifo");
  ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
  // resize_file extends the empty file without writing data. (512u << 20) + 1 = 536870913 bytes,
  // one byte over the bound.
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
  // Every case exits 1 with its message, and the output file must not exist afterwards, so the
  // refusal comes before any output is opened.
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
  // (1 << 31) + 1 = 2147483649 bytes, which is beyond the largest int (2147483647). The length
  // must be carried in a wider type.
  std::filesystem::resize_file(big, (uint64_t{1} << 31) + 1);
  const RunResult r = RunTool("digest sm3 " + big);
  EXPECT_EQ(0, r.exit_code) << r.out;
  EXPECT_EQ(0u, r.out.rfind("6f9d81cc9c80c44399635100cca33ca0cebd308417dbb8adf92ccc1b5a7cb173", 0))
      << r.out;
}

// Compressed text that inflates past 64 MiB fails instead of yielding the
// first 64 MiB as the whole data.
TEST_F(CliTest, CompressedTextPastTheOutputBoundFails) {
  // 80u << 20 = 83886080 zero bytes, which is 16 MiB past the 64 MiB bound. Zeros compress to a
  // short text, so the file stays small.
  const test::Bytes zeros(80u << 20, 0);
  char* text = nullptr;
  // EncodeDataToStr returns the text's length and hands out a buffer that the caller frees with
  // std::free.
  const int n = EncodeDataToStr(zeros.data(), static_cast<int>(zeros.size()), &text);
  ASSERT_GT(n, 0);
  const std::string in = dir_.File("bomb.txt"), out = dir_.File("bomb.bin");
  test::WriteFile(in, std::string(text, static_cast<size_t>(n)));
  std::free(text);
  const RunResult r = RunTool("ctext decode " + in + " " + out);
  EXPECT_EQ(1, r.exit_code) << r.out;
  // No output file may be left behind, not even a truncated one.
  EXPECT_NE(0, ::access(out.c_str(), F_OK));
}

}  // namespace
}  // namespace oesqx
