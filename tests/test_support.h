// Small helpers shared by the tests: a private folder that redirects the
// component's fixed paths, file reading and writing, hex and Base64 text.
#ifndef OESQX_TESTS_TEST_SUPPORT_H
#define OESQX_TESTS_TEST_SUPPORT_H

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/base64.h"

namespace oesqx::test {

using Bytes = std::vector<uint8_t>;

// A fresh folder under /tmp, removed with everything in it on destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// A TempDir that is also the root of every fixed path while it lives
// ("/tmp/" becomes "<dir>/tmp/", "/var/quorix/" becomes "<dir>/var/quorix/"),
// for this process and the tool processes it starts. The folders tmp/ is
// created; others are created by MakeDir.
class PathRoot : public TempDir {
 public:
  PathRoot();
  ~PathRoot();
  // Creates <root><fixed> (for example "/var/quorix/log/") with parents.
  std::string MakeDir(const std::string& fixed) const;

 private:
  std::string outer_;  // the root the tool processes had before
};

Bytes ReadFile(const std::string& path);
void WriteFile(const std::string& path, const Bytes& data);
void WriteFile(const std::string& path, const std::string& text);
std::vector<std::string> ListDir(const std::string& path);

// A shell command's exit code (-1 when it did not exit normally) and its
// standard output and error together.
struct CommandRun {
  int exit_code = -1;
  std::string out;
};
CommandRun RunShell(const std::string& command);
// The oesqx tool with the given arguments, in a session of its own without
// a controlling terminal (so it can never stop to ask whoever runs the
// tests for a PIN).
CommandRun RunTool(const std::string& args);
// The oesqx tool on a pseudo-terminal that is its controlling terminal:
// whenever what it shows ends in ": " (a prompt), the next answer is typed
// and Enter pressed. `out` is what the terminal showed, echo included.
// Gives up (exit code -1) after 60 seconds.
CommandRun RunToolOnTerminal(const std::string& args, const std::vector<std::string>& answers);

// Runs `body(i)` in `count` child processes that all start at the same
// moment (they wait on a pipe the parent closes), for races between
// processes. The number of children that ended with body() true.
int RunProcessesAtOnce(int count, const std::function<bool(int)>& body);

// The id of a process that has just ended (a child made and reaped), for
// files that name a writer which is gone.
long EndedProcessId();

// Waits up to `grace` for the child `pid` to end, then kills it; its exit
// code, or -1 when it was killed or did not exit normally.
int WaitOrKill(pid_t pid, std::chrono::seconds grace);

std::string Hex(const uint8_t* data, size_t len);
inline std::string Hex(const Bytes& b) { return Hex(b.data(), b.size()); }
Bytes Unhex(const std::string& hex);  // ignores spaces
inline Bytes ToBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Base64 through the component's own helpers.
inline std::string Base64(const uint8_t* data, size_t len) { return ::oesqx::Base64Text(data, len); }
inline std::string Base64(const Bytes& b) { return Base64(b.data(), b.size()); }
inline std::string Base64(const std::string& s) {
  return Base64(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}
inline std::string Unbase64(const std::string& text) { return ::oesqx::Base64Decoded(text); }

}  // namespace oesqx::test

#endif
