/*
 * Starts the plug-in host as a child process with its standard input and output on two pipes, then
 * trades newline-ended JSON lines with it. The constructor copies the inherited environment,
 * replaces OESQX_PATH_ROOT with the given root and reads the host's first line as the greeting.
 * Send writes one command, and ReadLine buffers bytes until a whole answer line is there.
 * StartPage chains init, new, window and the script-object query, and stops at the first step that
 * fails.
 */
#include "plugin_host.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "test_support.h"

extern char** environ;

namespace oesqx::test {
namespace {

// A command that takes longer than this has hung.
constexpr int kAnswerTimeoutMs = 30000;

}  // namespace

bool HaveDisplay() {
  const char* display = std::getenv("DISPLAY");
  return display != nullptr && display[0] != '\0';
}

PluginHost::PluginHost(const std::string& root) {
  int in[2], out[2];
  // O_CLOEXEC keeps the parent's pipe ends out of the child. The dup2 actions give the child new
  // copies on 0 and 1, and those copies do not carry the flag.
  if (pipe2(in, O_CLOEXEC) != 0) return;
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(in[0]);
    close(in[1]);
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  std::vector<std::string> env_text;
  for (char** e = environ; *e != nullptr; ++e) {
    // Any inherited OESQX_PATH_ROOT is dropped, so the child sees exactly one, set to root.
    if (std::string(*e).rfind("OESQX_PATH_ROOT=", 0) != 0) env_text.push_back(*e);
  }
  env_text.push_back("OESQX_PATH_ROOT=" + root);
  std::vector<char*> env;
  // env points into the strings of env_text, so env_text must stay alive until posix_spawn
  // returns.
  for (std::string& s : env_text) env.push_back(s.data());
  env.push_back(nullptr);
  std::string host = OESQX_PLUGHOST_FILE, library = OESQX_LIBRARY_FILE;
  char* argv[] = {host.data(), library.data(), nullptr};
  if (posix_spawn(&pid_, host.c_str(), &actions, nullptr, argv, env.data()) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
  // Closing the child's ends in the parent lets the host see end of input once to_host_ closes. It
  // also lets ReadLine see end of file once the host exits.
  close(in[0]);
  close(out[1]);
  to_host_ = in[1];
  from_host_ = out[0];
  if (pid_ > 0) greeting_ = ReadLine();
}

PluginHost::~PluginHost() {
  if (to_host_ >= 0) close(to_host_);  // end of input ends the host
  if (from_host_ >= 0) close(from_host_);
  if (pid_ > 0) WaitOrKill(pid_, std::chrono::seconds(5));
}

// One read may hold several answers or part of one, so the bytes after the first newline stay in
// pending_ for the next call. A line that is not JSON, 30 seconds of silence or end of file each
// become an error object instead of an exception.
json PluginHost::ReadLine() {
  for (;;) {
    const size_t newline = pending_.find('\n');
    if (newline != std::string::npos) {
      const std::string line = pending_.substr(0, newline);
      pending_.erase(0, newline + 1);
      json answer = json::parse(line, nullptr, false);
      return answer.is_discarded() ? json{{"error", "not JSON: " + line}} : answer;
    }
    pollfd p{from_host_, POLLIN, 0};
    if (poll(&p, 1, kAnswerTimeoutMs) <= 0) return {{"error", "no answer"}};
    char buffer[4096];
    const ssize_t n = read(from_host_, buffer, sizeof buffer);
    if (n <= 0) return {{"error", "the host ended"}};
    pending_.append(buffer, static_cast<size_t>(n));
  }
}

json PluginHost::Send(const json& command) {
  if (pid_ <= 0) return {{"error", "no host"}};
  // Each command goes out as one dumped line ending in a newline, the same framing ReadLine
  // expects of the answers.
  const std::string line = command.dump() + "\n";
  if (write(to_host_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
    return {{"error", "cannot write to the host"}};
  }
  return ReadLine();
}

bool PluginHost::StartPage(int width, int height) {
  // A missing "return" counts as -1, that is as failure. Variable 15 asks for the script object,
  // and a missing "object" field also fails the chain.
  return Send({{"cmd", "init"}}).value("return", -1) == 0 && Send({{"cmd", "new"}}).value("return", -1) == 0 &&
         Send({{"cmd", "window"}, {"width", width}, {"height", height}}).value("return", -1) == 0 &&
         Send({{"cmd", "getvalue"}, {"variable", 15}}).value("object", false);
}

}  // namespace oesqx::test
