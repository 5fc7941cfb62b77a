/*
 * Implements the shared test helpers on POSIX calls: folders made with mkdtemp and removed
 * recursively, a global gtest environment that gives each test process a private root for fixed
 * paths, and PathRoot, which swaps in its own root and restores the default one when it is
 * destroyed. Tools run either through popen, with errors merged into output, or on a
 * pseudo-terminal that types answers at prompts. RunProcessesAtOnce releases forked children
 * together by closing a pipe they all read.
 */
#include "test_support.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <vector>
#include <thread>

#include "common/debuglog.h"
#include "common/paths.h"

namespace fs = std::filesystem;

namespace oesqx::test {

TempDir::TempDir() {
  char tmpl[] = "/tmp/oqxt.XXXXXX";
  // mkdtemp replaces the six X's in place, so tmpl names the created folder afterwards; failure
  // throws rather than leaving path_ empty.
  if (::mkdtemp(tmpl) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps the destructor from throwing when the folder is already gone or
  // cannot be fully removed.
  fs::remove_all(path_, ec);
}

namespace {

// Every test process gets a private root for the fixed paths, so no test
// writes a log file to the real /tmp or reads this machine's configuration.
// Child processes (the command-line tool) inherit it through the environment.
class DefaultRootEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    dir_ = std::make_unique<TempDir>();
    // Created before the root is switched so that redirected "/tmp/" paths have a folder to land
    // in.
    fs::create_directories(dir_->path() + "/tmp");
    ::setenv("OESQX_PATH_ROOT", dir_->path().c_str(), 1);
    // The environment variable reaches child processes, while SetRootForTest redirects this
    // process, so both are set.
    paths::SetRootForTest(dir_->path());
    // Outside a ScopedDialogScript a dialog must never wait for a person:
    // the default root holds the scripted library too, which shows nothing
    // and cancels every PIN request.
    fs::create_directories(dir_->path() + "/usr/lib");
    // copy_file without options throws if the target exists; the root was just made, so here it
    // does not.
    fs::copy_file(OESQX_DIALOG_SCRIPT_LIB, dir_->path() + "/usr/lib/libqxdlgcb.so");
  }
  void TearDown() override {
    // Same order as PathRoot's destructor: debug log state is reset before the root is cleared and
    // the folder removed.
    dbg::ResetForTest();
    paths::SetRootForTest("");
    dir_.reset();
  }
  // Empty before SetUp and after TearDown; PathRoot's destructor restores this process to this
  // value.
  static std::string Root() { return dir_ ? dir_->path() : std::string(); }

 private:
  // Static so PathRoot can read the default root without holding the registered environment
  // instance.
  static std::unique_ptr<TempDir> dir_;
};

std::unique_ptr<TempDir> DefaultRootEnvironment::dir_;
::testing::Environment* const kDefaultRoot =
    ::testing::AddGlobalTestEnvironment(new DefaultRootEnvironment);

}  // namespace

PathRoot::PathRoot() {
  fs::create_directories(path() + "/tmp");
  dbg::ResetForTest();
  paths::SetRootForTest(path());
  // The caller's environment value is saved for the destructor; an unset variable leaves outer_
  // empty.
  if (const char* before = std::getenv("OESQX_PATH_ROOT")) outer_ = before;
  ::setenv("OESQX_PATH_ROOT", path().c_str(), 1);
}

PathRoot::~PathRoot() {
  dbg::ResetForTest();
  // Returns this process to the default root, not to whatever root was active when this PathRoot
  // was made.
  paths::SetRootForTest(DefaultRootEnvironment::Root());
  // An empty outer_ means the variable was unset before, so it is removed rather than set to "".
  if (outer_.empty()) ::unsetenv("OESQX_PATH_ROOT");
  else ::setenv("OESQX_PATH_ROOT", outer_.c_str(), 1);
}

std::string PathRoot::MakeDir(const std::string& fixed) const {
  // `fixed` is appended as-is and should start with a slash: "/var/quorix/log/" gives
  // "<root>/var/quorix/log/".
  const std::string dir = path() + fixed;
  fs::create_directories(dir);
  return dir;
}

Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  // The extra parentheses around the first iterator stop the line being parsed as a function
  // declaration.
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const Bytes& data) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

void WriteFile(const std::string& path, const std::string& text) { WriteFile(path, ToBytes(text)); }

std::vector<std::string> ListDir(const std::string& path) {
  std::vector<std::string> names;
  std::error_code ec;
  // Names only, in the iterator's unspecified order; a missing or unreadable folder gives an empty
  // list because ec takes the error.
  for (const auto& e : fs::directory_iterator(path, ec)) names.push_back(e.path().filename());
  return names;
}

CommandRun RunShell(const std::string& command) {
  CommandRun r;
  // Appending 2>&1 makes the shell send standard error into the same pipe, so out interleaves both
  // streams.
  FILE* p = ::popen((command + " 2>&1").c_str(), "r");
  if (p == nullptr) return r;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof(buf), p)) > 0) r.out.append(buf, n);
  const int status = ::pclose(p);
  // pclose returns a wait status; a command ended by a signal reports -1.
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

CommandRun RunTool(const std::string& args) {
  // setsid -w runs the tool in a new session with no controlling terminal and waits for it, so its
  // exit status comes back through pclose.
  return RunShell("setsid -w " + std::string(OESQX_TOOL_FILE) + " " + args);
}

CommandRun RunToolOnTerminal(const std::string& args, const std::vector<std::string>& answers) {
  CommandRun r;
  int master = -1;
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
  if (pid < 0) return r;
  if (pid == 0) {
    const std::string command = std::string(OESQX_TOOL_FILE) + " " + args;
    ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // answered counts answers typed; prompt_from marks where output after the last answer starts, so
  // a prompt already answered is not answered again when more output arrives.
  size_t answered = 0, prompt_from = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  bool timed_out = false;
  for (;;) {
    if (std::chrono::steady_clock::now() > deadline) {
      timed_out = true;
      ::kill(pid, SIGKILL);
      break;
    }
    pollfd p{master, POLLIN, 0};
    // A 100 ms poll lets the deadline be checked even while the tool prints nothing.
    if (::poll(&p, 1, 100) <= 0) continue;
    char buf[1024];
    const ssize_t n = ::read(master, buf, sizeof(buf));
    if (n <= 0) break;  // the tool closed the terminal (EIO)
    r.out.append(buf, static_cast<size_t>(n));
    const size_t end = r.out.find_last_not_of(' ');
    // end must be a colon with at least one character after it: "Enter PIN: " (size 11) has end 9
    // and 10 < 11, so it is answered; "Enter PIN:" has end 9 and 10 < 10 fails.
    if (answered < answers.size() && end != std::string::npos && end >= prompt_from && r.out[end] == ':' &&
        end + 1 < r.out.size()) {
      const std::string line = answers[answered++] + "\n";
      if (::write(master, line.data(), line.size()) != static_cast<ssize_t>(line.size())) break;
      prompt_from = r.out.size();
    }
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(master);
  // A timed-out run reports -1 even though the child was reaped.
  r.exit_code = !timed_out && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

int RunProcessesAtOnce(int count, const std::function<bool(int)>& body) {
  int start[2];
  if (::pipe(start) != 0) throw std::runtime_error("pipe");
  std::vector<pid_t> children;
  for (int i = 0; i < count; ++i) {
    const pid_t pid = ::fork();
    if (pid < 0) break;
    if (pid == 0) {
      ::close(start[1]);
      char go;
      // read returns 0 only at end of file, once every write end is closed: each child closes its
      // inherited copy, then the parent's close releases them all together.
      const bool released = ::read(start[0], &go, 1) == 0;  // end of file: the parent closed it
      ::_exit(released && body(i) ? 0 : 1);
    }
    children.push_back(pid);
  }
  ::close(start[0]);
  ::close(start[1]);
  // Only children that exited with status 0 count; a body returning false, a failed fork or a
  // killed child does not.
  int succeeded = 0;
  for (pid_t pid : children) {
    int status = 0;
    if (::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0) ++succeeded;
  }
  return succeeded;
}

long EndedProcessId() {
  const pid_t pid = ::fork();
  // The child exits at once and is reaped below, so its id names no live process unless the system
  // reuses it.
  if (pid == 0) ::_exit(0);
  if (pid < 0) throw std::runtime_error("fork");
  ::waitpid(pid, nullptr, 0);
  return static_cast<long>(pid);
}

std::string Hex(const uint8_t* data, size_t len) {
  // Two uppercase digits per byte: {0x0A, 0xFF} gives "0AFF".
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (size_t i = 0; i < len; ++i) {
    out += digits[data[i] >> 4];
    out += digits[data[i] & 15];
  }
  return out;
}

Bytes Unhex(const std::string& hex) {
  Bytes out;
  // nibble holds the first digit of a pair, or -1; other characters are skipped, so "0a ff" gives
  // {0x0A, 0xFF}, and a final unpaired digit is dropped.
  int nibble = -1;
  for (char c : hex) {
    int v;
    if (c >= '0' && c <= '9') v = c - '0';
    else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    else continue;
    if (nibble < 0) {
      nibble = v;
    } else {
      out.push_back(static_cast<uint8_t>(nibble << 4 | v));
      nibble = -1;
    }
  }
  return out;
}

int WaitOrKill(pid_t pid, std::chrono::seconds grace) {
  const auto deadline = std::chrono::steady_clock::now() + grace;
  int status = 0;
  pid_t done = 0;
  // Polls every 20 ms with WNOHANG so the grace period can end while the child still runs.
  while ((done = ::waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // Still running at the deadline: killed, then reaped so no zombie remains.
  if (done == 0) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return -1;
  }
  // A waitpid error leaves done at -1, which also reports -1.
  return done == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace oesqx::test
