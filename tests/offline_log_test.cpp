// The offline verification log: records, digest file, tamper messages,
// upload, and the guarantees around them (no record lost to a failed upload,
// to a concurrent process or to a planted link).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>
#include <string>
#include <vector>

#include "common/config.h"
#include "common/settings.h"
#include "crypto/digest.h"
#include "dialog_script.h"
#include "oes/offline_log.h"
#include "test_support.h"

// Declared here so the configuration test below can call it directly.
extern "C" void ReadOESServAdd(void);

namespace oesqx::test {
namespace {

namespace fs = std::filesystem;

// The digest file holds the raw 32-byte SM3 digest of the decoded log text, so this returns the
// digest as bytes in a string for a direct comparison.
std::string Sm3(const std::string& text) {
  unsigned char d[32];
  GenerateSM3(d, reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  return std::string(reinterpret_cast<char*>(d), 32);
}

std::string AsText(const Bytes& b) { return std::string(b.begin(), b.end()); }

// Each test gets a private root with the log and seal folders. The network poster is replaced: it
// records each body and its error text, answers with server_answers_, and runs during_post_ while
// the post is in progress.
class OfflineLog : public ::testing::Test {
 protected:
  void SetUp() override {
    root_.MakeDir("/var/quorix/log/");
    root_.MakeDir("/var/quorix/seal/");
    // The lambda captures this, so TearDown removes it; otherwise a later test would call into a
    // destroyed fixture.
    offline::SetPosterForTest([this](const std::string& body, const char* error) {
      sent_.push_back(body);
      errors_.push_back(error != nullptr ? error : "");
      if (during_post_) during_post_();
      return server_answers_;
    });
  }
  void TearDown() override { offline::SetPosterForTest(nullptr); }

  std::string LogPath() const { return root_.path() + "/var/quorix/log/quorixoff.bin"; }
  std::string DigestPath() const { return root_.path() + "/var/quorix/seal/offquorix.dat"; }
  // The log file holds the records base64-encoded; the text read from it is what gets digested and
  // sent.
  std::string LogText() const { return Unbase64(AsText(ReadFile(LogPath()))); }
  std::vector<ShownMessage> Shown() const { return dialogs_.Messages(); }

  PathRoot root_;
  ScopedDialogScript dialogs_{root_};
  std::vector<std::string> sent_, errors_;
  bool server_answers_ = true;
  std::function<void()> during_post_;
};

// Each record is a Type/OESSealId/OESTime/OESCode/CheckTm line ending in "||", so the text ends
// with "||". The digest file matches the whole text, and the log is not readable by others.
TEST_F(OfflineLog, RecordsAccumulateUnderTheirDigest) {
  offline::Record("A", "T1", 0, false);
  offline::Record("B", "T2", 8208, false);
  const std::string text = LogText();
  EXPECT_EQ(text.find("Type:1;OESSealId:A;OESTime:T1;OESCode:0;CheckTm:"), 0u);
  EXPECT_NE(text.find("||Type:1;OESSealId:B;OESTime:T2;OESCode:8208;CheckTm:"), std::string::npos);
  EXPECT_EQ(text.size() - text.rfind("||"), 2u);
  EXPECT_EQ(AsText(ReadFile(DigestPath())), Sm3(text));
  EXPECT_TRUE(sent_.empty());
  EXPECT_EQ(fs::status(LogPath()).permissions() & fs::perms::others_read, fs::perms::none);
}

TEST_F(OfflineLog, RecordAnsweredByTheServerLeavesNoFiles) {
  // With the last argument true the record is posted at once. When the server accepts it, nothing
  // is stored; when it does not, the record goes to the log, as the second half shows.
  offline::Record("A", "T1", 0, true);
  ASSERT_EQ(sent_.size(), 1u);
  EXPECT_EQ(sent_[0].rfind("OESOffline=Type:1;OESSealId:A;", 0), 0u);
  EXPECT_EQ(errors_[0], "");  // no message box for a single record
  EXPECT_FALSE(fs::exists(LogPath()));
  EXPECT_FALSE(fs::exists(DigestPath()));

  server_answers_ = false;
  offline::Record("B", "T2", 0, true);
  EXPECT_NE(LogText().find("OESSealId:B;"), std::string::npos);
}

// Upload sends the whole decoded text after "OESOffline=", passes the poster an error text for a
// batch, clears both files, and shows no dialog when the post succeeds.
TEST_F(OfflineLog, UploadSendsEverythingThenClears) {
  offline::Record("A", "T1", 0, false);
  offline::Record("B", "T2", 0, false);
  const std::string text = LogText();
  offline::Upload();
  ASSERT_EQ(sent_.size(), 1u);
  EXPECT_EQ(sent_[0], "OESOffline=" + text);
  EXPECT_EQ(errors_[0], "上传印章离线验证信息过程出错");
  EXPECT_FALSE(fs::exists(LogPath()));
  EXPECT_FALSE(fs::exists(DigestPath()));
  EXPECT_TRUE(Shown().empty());
}

TEST_F(OfflineLog, FailedUploadKeepsTheRecords) {
  offline::Record("A", "T1", 0, false);
  const std::string text = LogText();
  server_answers_ = false;
  offline::Upload();
  EXPECT_EQ(LogText(), text);
  EXPECT_FALSE(fs::exists(DigestPath()));  // removed after every upload
  server_answers_ = true;
  offline::Upload();
  ASSERT_EQ(sent_.size(), 2u);
  EXPECT_EQ(sent_[1], "OESOffline=" + text);
  EXPECT_FALSE(fs::exists(LogPath()));
}

// A record made while the post is in progress survives: only what was sent is removed, and the
// digest is remade over what is left.
TEST_F(OfflineLog, RecordsMadeDuringAnUploadSurviveIt) {
  offline::Record("A", "T1", 0, false);
  during_post_ = [] { offline::Record("LATE", "T9", 0, false); };
  offline::Upload();
  during_post_ = nullptr;
  const std::string text = LogText();
  EXPECT_EQ(text.find("Type:1;OESSealId:LATE;"), 0u);
  EXPECT_EQ(text.find("OESSealId:A;"), std::string::npos);
  EXPECT_EQ(AsText(ReadFile(DigestPath())), Sm3(text));
}

TEST_F(OfflineLog, TamperedLogIsShownKeptAndSentNextTime) {
  offline::Record("A", "T1", 0, false);
  std::string text = LogText();
  // Offset 10 after "OESSealId:" lands on the seal ID itself, so A becomes Z and the digest no
  // longer matches.
  text[text.find("OESSealId:A") + 10] = 'Z';
  WriteFile(LogPath(), Base64(text));
  // A mismatch shows the tamper message, sends nothing, keeps the log and removes the digest.
  offline::Upload();
  EXPECT_EQ(Shown(), (std::vector<ShownMessage>{{2, "离线日志文件被非法篡改"}}));
  EXPECT_TRUE(sent_.empty());
  EXPECT_TRUE(fs::exists(LogPath()));
  EXPECT_FALSE(fs::exists(DigestPath()));
  offline::Upload();  // no digest now: the edited log goes out
  ASSERT_EQ(sent_.size(), 1u);
  EXPECT_EQ(sent_[0], "OESOffline=" + text);
}

TEST_F(OfflineLog, DeletedLogAndDamagedDigest) {
  offline::Record("A", "T1", 0, false);
  // A log that is gone while its digest remains counts as deleted; the leftover digest is removed.
  fs::remove(LogPath());
  offline::Upload();
  EXPECT_EQ(Shown(), (std::vector<ShownMessage>{{2, "离线日志文件被非法删除"}}));
  EXPECT_FALSE(fs::exists(DigestPath()));

  dialogs_.Clear();
  offline::Record("B", "T1", 0, false);
  // 31 bytes, one short of an SM3 digest. Both the digest file and the log are then reported, in
  // that order, and nothing is sent.
  WriteFile(DigestPath(), std::string(31, 'x'));
  offline::Upload();
  EXPECT_EQ(Shown(), (std::vector<ShownMessage>{{2, "离线日志绑定文件被非法篡改"},
                                                {2, "离线日志文件被非法篡改"}}));
  EXPECT_TRUE(sent_.empty());
}

// An empty log is deleted silently, with nothing posted and nothing shown.
TEST_F(OfflineLog, EmptyLogIsRemoved) {
  WriteFile(LogPath(), std::string());
  offline::Upload();
  EXPECT_FALSE(fs::exists(LogPath()));
  EXPECT_TRUE(sent_.empty());
  EXPECT_TRUE(Shown().empty());
}

// Links planted at both paths must be replaced with real files, so the file they point to keeps
// its content.
TEST_F(OfflineLog, PlantedLinksAreReplacedNotFollowed) {
  const std::string victim = root_.File("victim");
  WriteFile(victim, std::string("keep me"));
  fs::create_symlink(victim, LogPath());
  fs::create_symlink(victim, DigestPath());
  offline::Record("A", "T1", 0, false);
  EXPECT_EQ(AsText(ReadFile(victim)), "keep me");
  EXPECT_FALSE(fs::is_symlink(LogPath()));
  EXPECT_NE(LogText().find("OESSealId:A;"), std::string::npos);
}

// The log folder is gone, so the record is not kept. No digest is written either, which keeps the
// pair in step.
TEST_F(OfflineLog, MissingFolderLosesNoCallerData) {
  fs::remove_all(root_.path() + "/var/quorix/log");
  offline::Record("A", "T1", 0, false);  // logged as not kept; nothing else happens
  EXPECT_FALSE(fs::exists(LogPath()));
  EXPECT_FALSE(fs::exists(DigestPath()));
}

TEST_F(OfflineLog, ConcurrentProcessesLoseNoRecord) {
  constexpr int kProcesses = 4, kRecords = 25;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // The child appends its records and leaves with _exit, which skips the exit handlers of the
    // test process it is a copy of.
    if (pid == 0) {
      for (int i = 0; i < kRecords; ++i) {
        offline::Record(("P" + std::to_string(p) + "-" + std::to_string(i)).c_str(), "T", 0, false);
      }
      ::_exit(0);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const std::string text = LogText();
  size_t count = 0;
  // Each record ends in exactly one "||", so counting separators counts records: 4 × 25 = 100 must
  // all be there.
  for (size_t at = text.find("||"); at != std::string::npos; at = text.find("||", at + 2)) ++count;
  EXPECT_EQ(count, static_cast<size_t>(kProcesses * kRecords));
  // A digest that matches after concurrent appends shows that each append and digest update
  // happened as one step.
  EXPECT_EQ(AsText(ReadFile(DigestPath())), Sm3(text));
}

// Eight processes start at once with 40 records waiting, each uploading as
// it reads its configuration: the server gets every record once.
TEST_F(OfflineLog, ProcessesUploadingAtOnceSendEachRecordOnce) {
  constexpr int kProcesses = 8, kRecords = 40;
  for (int i = 0; i < kRecords; ++i) offline::Record(("R" + std::to_string(i)).c_str(), "T", 0, false);
  const std::string sent = root_.File("sent");
  // The exchange takes a while, as over a network; what is sent is kept in
  // a file the processes share.
  offline::SetPosterForTest([sent](const std::string& body, const char*) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const int fd = ::open(sent.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    const bool ok = fd >= 0 && ::write(fd, body.data(), body.size()) == static_cast<ssize_t>(body.size());
    if (fd >= 0) ::close(fd);
    return ok;
  });
  EXPECT_EQ(RunProcessesAtOnce(kProcesses, [](int) {
              offline::Upload();
              return true;
            }),
            kProcesses);
  const std::string text = AsText(ReadFile(sent));
  for (int i = 0; i < kRecords; ++i) {
    // The trailing ";" keeps R1 from matching R10 to R19.
    const std::string id = "OESSealId:R" + std::to_string(i) + ";";
    const size_t first = text.find(id);
    EXPECT_NE(first, std::string::npos) << id;
    // A second find, starting after the first match, must find nothing.
    EXPECT_EQ(text.find(id, first + 1), std::string::npos) << id << " sent twice";
  }
  EXPECT_FALSE(fs::exists(LogPath()));
}

// A record that cannot be written (here: the file size limit, as a full
// disk would) is reported as not kept, and the log and its digest stay the
// pair they were: the next upload sends them without a tamper message.
TEST_F(OfflineLog, RecordThatCannotBeWrittenLeavesTheLogInStep) {
  offline::Record("A", "T1", 0, false);
  offline::Record("B", "T2", 0, false);
  const Bytes log = ReadFile(LogPath()), digest = ReadFile(DigestPath());
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The digest fits under the limit, the longer log does not.
    const rlimit limit{log.size() + 8, log.size() + 8};
    ::signal(SIGXFSZ, SIG_IGN);
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const offline::RecordOutcome out = offline::Record("C", "T3", 0, false);
    // The outcome travels back as "kind:reason" through the pipe, because the child ends with
    // _exit.
    const std::string text = std::to_string(out.kind) + ":" + out.reason;
    ::_exit(::write(report[1], text.data(), text.size()) > 0 ? 0 : 1);
  }
  ::close(report[1]);
  char buf[128] = {};
  const ssize_t n = ::read(report[0], buf, sizeof(buf) - 1);
  ::close(report[0]);
  ::waitpid(pid, nullptr, 0);
  // n is guarded because a failed read returns -1.
  EXPECT_EQ(std::string(buf, n > 0 ? static_cast<size_t>(n) : 0),
            std::to_string(offline::RecordOutcome::kNotKept) + ":file too large");
  // The failed record left the old log and digest exactly as they were.
  EXPECT_EQ(ReadFile(LogPath()), log);
  EXPECT_EQ(ReadFile(DigestPath()), digest);
  // No temporary ".new-" file may be left in either folder.
  for (const char* dir : {"/var/quorix/log", "/var/quorix/seal"}) {
    for (const std::string& name : ListDir(root_.path() + dir))
      EXPECT_EQ(name.find(".new-"), std::string::npos) << name << " left behind";
  }
  offline::Upload();
  EXPECT_TRUE(Shown().empty());
  ASSERT_EQ(sent_.size(), 1u);
  // The next upload sends the two earlier records with no tamper message, proving the pair stayed
  // matched.
  EXPECT_EQ(sent_[0], "OESOffline=" + Unbase64(AsText(log)));
}

TEST(OfflineLogFailures, ReasonsReadAsAPersonWouldSayThem) {
  const struct {
    int error;
    const char* text;
  } cases[] = {{ENOSPC, "disk full"}, {EDQUOT, "disk quota exceeded"}, {EFBIG, "file too large"},
               {ENOENT, "log folder missing"}, {EACCES, "permission denied"}, {EIO, "input/output error"}};
  // WriteFailureText turns an errno into the plain reason used in RecordOutcome.
  for (const auto& c : cases) EXPECT_EQ(offline::WriteFailureText(c.error), c.text) << c.error;
}

// Temporary files of writers that were killed are removed by the next write
// of the same file; those of a live writer and fresh ones of unknown owner
// stay.
TEST_F(OfflineLog, KilledWritersTemporaryFilesAreRemovedByTheNextWrite) {
  // Temporary names take the form <path>.new-<pid>-<tail> or <path>.new-<tail>. A file whose pid
  // has ended is removed, while one whose pid is alive (here the test's parent process) stays.
  const std::string gone = std::to_string(EndedProcessId());
  const std::string alive = std::to_string(static_cast<long>(::getppid()));
  const std::vector<std::string> stale = {LogPath() + ".new-" + gone + "-0badf00d",
                                          DigestPath() + ".new-" + gone + "-0badf00d",
                                          LogPath() + ".new-00c0ffee"};
  // Kept as well: a pid-less name that is fresh, and a name with an ended pid but a tail unlike
  // the others'.
  const std::vector<std::string> kept = {LogPath() + ".new-" + alive + "-0badf00d", DigestPath() + ".new-12345678",
                                         LogPath() + ".new-" + gone + "-notours"};
  for (const std::string& p : stale) WriteFile(p, std::string("half"));
  for (const std::string& p : kept) WriteFile(p, std::string("half"));
  // Only stale[2] is given an old time; the pid-less name is removed only when it is old.
  const timeval old[2] = {{1000000000, 0}, {1000000000, 0}};
  ::utimes(stale[2].c_str(), old);  // written by a writer without a process id, long ago
  // These files are cleaned up only when a record actually writes.
  offline::Record("A", "T1", 0, false);
  for (const std::string& p : stale) EXPECT_FALSE(fs::exists(p)) << p;
  for (const std::string& p : kept) EXPECT_TRUE(fs::exists(p)) << p;
  EXPECT_NE(LogText().find("OESSealId:A;"), std::string::npos);
}

TEST_F(OfflineLog, ReadingTheConfigurationUploads) {
  offline::Record("A", "T1", 0, false);
  const std::string ini = root_.path() + "/tmp/plugin.ini";
  // The poster is replaced, so this address is never contacted. The file is made owner-only before
  // it is read.
  WriteFile(ini, std::string("PublishAddr = http://127.0.0.1:9\r\n"));
  fs::permissions(ini, fs::perms::owner_read | fs::perms::owner_write);
  // Any server address left by an earlier test would skip the reading.
  config::ResetForTest();
  g_cSealPubServAddr[0] = g_cSealServAddr[0] = '\0';
  // Reading the configuration triggers an upload: exactly one post, after which the log is gone.
  ReadOESServAdd();
  EXPECT_EQ(sent_.size(), 1u);
  EXPECT_FALSE(fs::exists(LogPath()));
  // The address and configuration are cleared again so later tests start without them.
  g_cSealPubServAddr[0] = g_cSealServAddr[0] = '\0';
  config::ResetForTest();
}

}  // namespace
}  // namespace oesqx::test
