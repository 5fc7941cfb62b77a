/*
 * Tests the debug logger with a fake clock. SetUp installs the clock and TearDown removes it, so
 * each test sets the time stamps, file names and twelve-hour switch by moving g_fake_now. The
 * logger reports absolute names such as /tmp/..., and the tests read or stat them under
 * root_.path(). The cases cover where the file goes and its mode, the exact bytes of each line
 * form, switching and delayed deletion, planted links, retry timing, and threads and forked
 * processes.
 */
#include "common/debuglog.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "test_support.h"

namespace oesqx {
namespace {

using test::PathRoot;
using test::ReadFile;

// Atomic because the threaded test advances it from several threads while the logger reads it
// through FakeNow.
std::atomic<std::time_t> g_fake_now{0};
std::time_t FakeNow() { return g_fake_now; }

// A fixed local time of day makes the line prefix predictable.
std::time_t LocalTime(int hour, int min, int sec) {
  struct tm t = {};
  t.tm_year = 2024 - 1900;
  t.tm_mon = 2;
  t.tm_mday = 15;
  t.tm_hour = hour;
  t.tm_min = min;
  t.tm_sec = sec;
  t.tm_isdst = -1;
  return std::mktime(&t);
}

class DebugLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // This local time shows up as 080509 in every line prefix and in the file name after the date
    // digits.
    g_fake_now = LocalTime(8, 5, 9);
    dbg::SetClockForTest(FakeNow);
  }
  void TearDown() override {
    dbg::ResetForTest();
    dbg::SetClockForTest(nullptr);
  }
  std::string Contents() const {
    auto b = ReadFile(root_.path() + dbg::CurrentFileForTest());
    return std::string(b.begin(), b.end());
  }
  PathRoot root_;
};

TEST_F(DebugLogTest, FallsBackToTmpWithTimeAndRandomInName) {
  dbg::Str("hello");
  const std::string name = dbg::CurrentFileForTest();
  // The name is the fake time to the second plus four digits. With no log folder it lands under
  // /tmp and must be created readable and writable by the owner only.
  EXPECT_TRUE(std::regex_match(name, std::regex(R"(/tmp/oes20240315080509\d{4}\.txt)"))) << name;
  struct stat st = {};
  ASSERT_EQ(0, ::lstat((root_.path() + name).c_str(), &st));
  EXPECT_EQ(0600u, st.st_mode & 0777);
}

TEST_F(DebugLogTest, PrefersTheLogFolderWhenItExists) {
  root_.MakeDir("/var/quorix/log/");
  dbg::Str("x");
  EXPECT_EQ(0u, dbg::CurrentFileForTest().rfind("/var/quorix/log/oes", 0));
}

TEST_F(DebugLogTest, LineForms) {
  // Worked bytes at 08:05:09: Str writes "080509  str=" plus text, Int only the number, and
  // LabelInt its label after the time. A null Str adds nothing, and Data writes "data=3" then the
  // raw bytes with no line end.
  dbg::Str("OES_GetSeal S");
  dbg::Int(-8193);
  dbg::LabelInt("C_Login=", 160);
  dbg::Str(nullptr);  // writes nothing
  dbg::Data("\x01\x00\x02", 3);
  const std::string expected =
      "080509  str=OES_GetSeal S\r\n-8193\r\n080509  C_Login=160\r\n080509  data=3" +
      std::string("\x01\x00\x02", 3);
  EXPECT_EQ(expected, Contents());
}

TEST_F(DebugLogTest, SwitchesAfterTwelveHoursAndDeletesTheOldFileLater) {
  dbg::Str("first");
  const std::string first = dbg::CurrentFileForTest();

  // A file serves for up to exactly 43200 seconds; one second more opens a new one and remembers
  // the old one as previous.
  g_fake_now += 43200;  // exactly 12 hours: still the same file
  dbg::Str("same");
  EXPECT_EQ(first, dbg::CurrentFileForTest());

  g_fake_now += 1;
  dbg::Str("second");
  const std::string second = dbg::CurrentFileForTest();
  ASSERT_FALSE(second.empty());
  EXPECT_NE(first, second);
  EXPECT_EQ(first, dbg::PreviousFileForTest());
  EXPECT_EQ(0, ::access((root_.path() + first).c_str(), F_OK));

  // The old file survives 30 seconds after the switch and is removed by the first write 31 seconds
  // after it.
  g_fake_now += 30;  // not yet past the grace time
  dbg::Str("still");
  EXPECT_EQ(0, ::access((root_.path() + first).c_str(), F_OK));

  g_fake_now += 1;
  dbg::Str("gone");
  EXPECT_NE(0, ::access((root_.path() + first).c_str(), F_OK));
  const std::string text = Contents();
  EXPECT_NE(std::string::npos, text.find("str=second"));
  EXPECT_NE(std::string::npos, text.find("str=gone"));
}

// The fallback folder is shared: a link planted under the name we would use
// must not be followed, and an existing file must not be truncated.
TEST_F(DebugLogTest, NeverFollowsALinkOrTruncatesAForeignFile) {
  const std::string tmp = root_.path() + "/tmp/";
  const std::string victim = root_.File("victim.txt");
  test::WriteFile(victim, std::string("precious"));
  std::srand(7);
  // Each of the 10000 four-digit suffixes for this second is a link to the victim, so whichever is
  // drawn, the logger must open nothing.
  for (int r = 0; r < 10000; ++r) {
    char name[64];
    std::snprintf(name, sizeof(name), "oes20240315080509%04d.txt", r);
    ASSERT_EQ(0, ::symlink(victim.c_str(), (tmp + name).c_str()));
  }
  dbg::Str("must not land in the victim");
  EXPECT_TRUE(dbg::CurrentFileForTest().empty());
  auto b = ReadFile(victim);
  EXPECT_EQ("precious", std::string(b.begin(), b.end()));
}

TEST_F(DebugLogTest, NoWritableFolderLogsNothingAndRetriesOnlyAfterTwelveHours) {
  // With no folder to write into nothing is opened, and even after /tmp reappears the logger
  // waits: at +60 it still logs nothing, and at +43260 it opens a file.
  std::filesystem::remove_all(root_.path() + "/tmp");
  dbg::Str("lost");
  EXPECT_TRUE(dbg::CurrentFileForTest().empty());
  std::filesystem::create_directories(root_.path() + "/tmp");
  g_fake_now += 60;
  dbg::Str("still lost");
  EXPECT_TRUE(dbg::CurrentFileForTest().empty());
  g_fake_now += 43200;
  dbg::Str("found");
  EXPECT_FALSE(dbg::CurrentFileForTest().empty());
}

// Server programs log from many threads at once, across file switches.
TEST_F(DebugLogTest, ManyThreadsAcrossSwitchesKeepWholeLinesAndOneFile) {
  constexpr int kThreads = 8, kLines = 1500;
  const std::string pad(40, 'x');
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &pad] {
      for (int i = 0; i < kLines; ++i) {
        if (i % 100 == 99) g_fake_now += 43201;  // every thread forces switches
        if (i % 100 == 49) g_fake_now += 31;     // and retires previous files
        dbg::Str(("t" + std::to_string(t) + "-" + std::to_string(i) + "-" + pad).c_str());
        dbg::Int(t * 100000 + i);
      }
    });
  }
  for (auto& th : threads) th.join();
  // One more grace step retires the last previous file, so exactly one should remain.
  g_fake_now += 31;
  dbg::Str("end");

  const auto files = test::ListDir(root_.path() + "/tmp");
  ASSERT_EQ(1u, files.size());
  // getline splits on \n and keeps the \r. A line is whole only as a prefixed str line or a bare
  // number, so text mixed within a line fails.
  const std::regex whole(R"(\d{6}  str=(t\d-\d+-x{40}|end)\r|\d+\r)");
  std::istringstream in(Contents());
  int lines = 0;
  for (std::string line; std::getline(in, line); ++lines) {
    ASSERT_TRUE(std::regex_match(line, whole)) << "torn line: " << line;
  }
  EXPECT_GT(lines, 0);
}

// Processes started in the same second (here: forked children, which share
// the C library generator's state) each keep a log file of their own.
TEST_F(DebugLogTest, ProcessesOfTheSameSecondUseDifferentNames) {
  constexpr int kChildren = 3;
  std::vector<pid_t> children;
  for (int i = 0; i < kChildren; ++i) {
    // Children share the parent's random generator state and clock second, yet each must open its
    // own file. _exit reports whether one was opened without running the framework's exit
    // handling.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      dbg::Str("child");
      ::_exit(dbg::CurrentFileForTest().empty() ? 1 : 0);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(pid, ::waitpid(pid, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a child kept no log";
  }
  EXPECT_EQ(static_cast<size_t>(kChildren), test::ListDir(root_.path() + "/tmp").size());
}

}  // namespace
}  // namespace oesqx
