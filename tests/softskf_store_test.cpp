// The software keys' store files: names, link safety, size bounds, and the
// failure rules tests use.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "softkey_fixture.h"
#include "tools/softskf/faults.h"
#include "tools/softskf/store_io.h"

namespace oesqx::test {
namespace {

TEST(SoftKeyStoreFiles, NamesAreShortPlainAndNeverHidden) {
  const struct {
    const char* name;
    bool valid;
  } cases[] = {
      {"QXSeal", true},          {"Soft Key 0", true},    {"密钥", true},
      {"", false},               {".", false},            {"..", false},
      {".hidden", false},        {"a/b", false},          {"tab\there", false},
      {"0123456789012345678901234567890", true},  // 31 bytes
      {"01234567890123456789012345678901", false},
  };
  for (const auto& c : cases) EXPECT_EQ(softkey::ValidName(c.name), c.valid) << c.name;
}

TEST(SoftKeyStoreFiles, NeverWritesOrReadsThroughALink) {
  TempDir dir;
  const std::string outside = dir.File("outside");
  WriteFile(outside, std::string("precious"));
  ASSERT_EQ(::mkdir(dir.File("store").c_str(), 0700), 0);

  // A link at the target name is replaced, its target left alone.
  const std::string target = dir.File("store/record");
  ASSERT_EQ(::symlink(outside.c_str(), target.c_str()), 0);
  Bytes got;
  EXPECT_FALSE(softkey::ReadStoreFile(target, &got));
  ASSERT_TRUE(softkey::WriteStoreText(target, "new"));
  EXPECT_EQ(ReadFile(outside), ToBytes("precious"));
  struct stat st;
  ASSERT_EQ(::lstat(target.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // A linked folder is not written into.
  ASSERT_EQ(::symlink(dir.File("store").c_str(), dir.File("linked").c_str()), 0);
  EXPECT_FALSE(softkey::WriteStoreText(dir.File("linked/other"), "x"));
  EXPECT_FALSE(softkey::IsStoreDir(dir.File("linked")));
  EXPECT_EQ(ListDir(dir.File("store")), std::vector<std::string>{"record"});
}

// Temporary files of writers that were killed go with the next write of
// the same file; a live writer's, and other files', stay.
TEST(SoftKeyStoreFiles, KilledWritersTemporaryFilesGoWithTheNextWrite) {
  TempDir dir;
  const std::string gone = std::to_string(EndedProcessId());
  const std::string alive = std::to_string(static_cast<long>(::getppid()));
  const std::string stale = dir.File(".record.tmp." + gone + ".0123456789abcdef");
  const std::vector<std::string> kept = {dir.File(".record.tmp." + alive + ".0123456789abcdef"),
                                         dir.File(".other.tmp." + gone + ".0123456789abcdef"),
                                         dir.File(".record.tmp." + gone + ".short")};
  WriteFile(stale, std::string("half"));
  for (const std::string& p : kept) WriteFile(p, std::string("half"));
  ASSERT_TRUE(softkey::WriteStoreText(dir.File("record"), "new"));
  EXPECT_NE(::access(stale.c_str(), F_OK), 0);
  for (const std::string& p : kept) EXPECT_EQ(::access(p.c_str(), F_OK), 0) << p;
}

// A FIFO planted in the store is refused at once instead of holding the
// reader until someone writes to it.
TEST(SoftKeyStoreFiles, PlantedFifoIsRefusedAtOnce) {
  TempDir dir;
  const std::string fifo = dir.File("application.ini");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  Bytes got;
  EXPECT_FALSE(softkey::ReadStoreFile(fifo, &got));
}

TEST(SoftKeyStoreFiles, OversizedFilesAreRefusedUnread) {
  TempDir dir;
  const std::string path = dir.File("big");
  WriteFile(path, std::string());
  ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(softkey::kMaxStoreFile) + 1), 0);
  Bytes got;
  EXPECT_FALSE(softkey::ReadStoreFile(path, &got));
  ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(softkey::kMaxStoreFile)), 0);
  EXPECT_TRUE(softkey::ReadStoreFile(path, &got));
  EXPECT_EQ(got.size(), softkey::kMaxStoreFile);
}

TEST(SoftKeyStoreFiles, FailureRulesPickTheCallsToFail) {
  const struct {
    const char* rules;
    const char* name;
    const char* pattern;  // one letter per call: F fails, . passes
    uint32_t code;        // code reported by failing calls
  } cases[] = {
      {"A=2", "A", ".F..", 7},
      {"A=2+", "A", ".FFF", 7},
      {"A=1:0x99", "A", "F...", 0x99},
      {"B=1,A=3:12", "A", "..F.", 12},
      {"B=1", "A", "....", 7},
      {"A=0,A,=1,A=x,A=1:", "A", "....", 7},  // malformed rules are ignored
  };
  int n = 0;
  for (const auto& c : cases) {
    // A fresh variable per case: counting starts when a new value is seen.
    const std::string var = "OESQX_TEST_FAIL_RULES_" + std::to_string(n++);
    ScopedEnv env(var.c_str(), c.rules);
    std::string got;
    uint32_t code = 0;
    for (size_t i = 0; i < std::strlen(c.pattern); ++i) {
      uint32_t this_code = 7;
      const bool fail = softkey::ShouldFail(var.c_str(), c.name, &this_code);
      got += fail ? 'F' : '.';
      if (fail) code = this_code;
    }
    EXPECT_EQ(got, c.pattern) << c.rules;
    if (got.find('F') != std::string::npos) {
      EXPECT_EQ(code, c.code) << c.rules;
    }
  }
}

}  // namespace
}  // namespace oesqx::test
