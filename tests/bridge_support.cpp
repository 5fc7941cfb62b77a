/*
 * Gives tests raw HTTP access to the bridge and a spawned bridge process whose output is captured.
 * RawExchange connects over loopback, sends the bytes on a writer thread while the calling thread
 * reads until close or the deadline, and ParseAnswer splits what came into status, lower-cased
 * headers and body. RawRequest and HostLine build the bytes it sends. BridgeProcess spawns the
 * tool with stdout and stderr on one pipe and reads it until the port announcement appears; Stop
 * signals, reaps and drains the rest.
 */
#include "bridge_support.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <thread>

#include "test_support.h"

extern char** environ;

namespace oesqx::test {
namespace {

using Clock = std::chrono::steady_clock;

// Clamped to 0 once the deadline has passed, so poll returns at once instead of getting a negative
// timeout, which would make it wait forever.
int MillisLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// Leaves a untouched (status 0) unless in starts with an HTTP/1.1 status line and holds a complete
// header block. The status is atoi of the text after it, e.g. "HTTP/1.1 404 Not Found" gives 404.
// Header lines are split at their first colon, names lower-cased for HttpAnswer's lookups, and
// lines without a colon are skipped. The body is everything after the blank line; Content-Length
// and chunking are not used.
void ParseAnswer(const std::string& in, HttpAnswer* a) {
  const size_t end = in.find("\r\n\r\n");
  if (in.compare(0, 9, "HTTP/1.1 ") != 0 || end == std::string::npos) return;
  a->status = std::atoi(in.c_str() + 9);
  size_t line = in.find("\r\n") + 2;
  while (line < end) {
    const size_t next = in.find("\r\n", line);
    const std::string text = in.substr(line, next - line);
    const size_t colon = text.find(':');
    if (colon != std::string::npos) {
      std::string name = text.substr(0, colon);
      std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
      a->headers.emplace(name, text.substr(text.find_first_not_of(' ', colon + 1)));
    }
    line = next + 2;
  }
  a->body = in.substr(end + 4);
}

}  // namespace

// Close-on-exec keeps this socket out of any bridge process spawned later; the caller owns the
// returned descriptor and must close it.
int ConnectLoopback(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(port));
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0) return fd;
  if (fd >= 0) ::close(fd);
  return -1;
}

// A failed connect returns a default answer with status 0. The deadline starts after connecting,
// so wait bounds only the exchange. closed is set only for an orderly end of stream; a timeout or
// read error leaves it false, and whatever bytes came are still parsed.
HttpAnswer RawExchange(int port, const std::string& raw, std::chrono::milliseconds wait, bool ipv6) {
  HttpAnswer answer;
  int fd = -1;
  if (ipv6) {
    fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in6 sa{};
    sa.sin6_family = AF_INET6;
    sa.sin6_port = htons(static_cast<uint16_t>(port));
    sa.sin6_addr = in6addr_loopback;
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
      ::close(fd);
      fd = -1;
    }
  } else {
    fd = ConnectLoopback(port);
  }
  if (fd < 0) return answer;
  const Clock::time_point deadline = Clock::now() + wait;
  // Written on a thread of its own, so a server that answers before it has
  // read everything (a refused body) does not leave us blocked.
  std::thread writer([fd, &raw] {
    size_t sent = 0;
    while (sent < raw.size()) {
      // MSG_NOSIGNAL keeps a peer that already closed from raising SIGPIPE in the test process;
      // the failing send just ends the loop.
      const ssize_t n = ::send(fd, raw.data() + sent, raw.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<size_t>(n);
    }
  });
  std::string in;
  char buf[65536];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, MillisLeft(deadline)) <= 0) break;
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) {
      answer.closed = n == 0;
      break;
    }
    in.append(buf, static_cast<size_t>(n));
  }
  ::shutdown(fd, SHUT_RDWR);
  // The shutdown above wakes a writer still blocked in send, so this join cannot hang; closing
  // only after the join keeps the writer off a closed or reused descriptor.
  writer.join();
  ::close(fd);
  ParseAnswer(in, &answer);
  return answer;
}

std::string RawRequest(const std::string& method, const std::string& path, const std::vector<std::string>& headers,
                       const std::string& body) {
  std::string raw = method + " " + path + " HTTP/1.1\r\n";
  for (const std::string& h : headers) raw += h + "\r\n";
  if (!body.empty()) raw += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  return raw + "\r\n" + body;
}

std::string HostLine(int port) { return "Host: 127.0.0.1:" + std::to_string(port); }

BridgeProcess::BridgeProcess(std::vector<std::string> env, std::vector<std::string> extra_args) {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return;
  std::vector<std::string> args = {OESQX_TOOL_FILE, "bridge", "--port", "0"};
  args.insert(args.end(), extra_args.begin(), extra_args.end());
  std::vector<std::string> environment;
  for (char** e = environ; *e != nullptr; ++e) environment.push_back(*e);
  for (const std::string& item : env) {
    // name keeps the "=", so "A=" does not match "AB=1". Matching inherited entries are removed
    // and the item is added back only when it has a value: "X=1" replaces X, "X=" drops it.
    const std::string name = item.substr(0, item.find('=') + 1);
    environment.erase(std::remove_if(environment.begin(), environment.end(),
                                     [&](const std::string& e) { return e.rfind(name, 0) == 0; }),
                      environment.end());
    if (item.size() > name.size()) environment.push_back(item);
  }
  std::vector<char*> argv, envp;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, out[1], 2);
  // pid_ is reset on failure so Stop and the destructor do nothing.
  if (::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  // The parent's write end is closed so reads see end of file once the child's copies are gone.
  out_fd_ = out[0];
  if (pid_ < 0) return;
  // The announcement comes once connections are accepted.
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(30);
  static const std::regex announced("serving http://127\\.0\\.0\\.1:([0-9]+)");
  std::smatch m;
  // The whole accumulated output is searched each time, so an announcement split across two reads
  // is still found. The 30-second deadline covers the whole wait; on timeout or end of output
  // port_ stays 0 and the child is left for Stop or the destructor.
  while (!std::regex_search(output_, m, announced)) {
    pollfd p{out_fd_, POLLIN, 0};
    if (::poll(&p, 1, MillisLeft(deadline)) <= 0) return;
    char buf[4096];
    const ssize_t n = ::read(out_fd_, buf, sizeof buf);
    if (n <= 0) return;
    output_.append(buf, static_cast<size_t>(n));
  }
  port_ = std::atoi(m[1].str().c_str());
}

// Clearing pid_ after WaitOrKill makes a second Stop or the destructor a no-op; the remaining pipe
// output, such as shutdown messages, is appended to output_.
int BridgeProcess::Stop(int signal) {
  if (pid_ < 0) return -1;
  ::kill(pid_, signal);
  const int exit_code = WaitOrKill(pid_, std::chrono::seconds(20));
  pid_ = -1;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(out_fd_, buf, sizeof buf)) > 0) output_.append(buf, static_cast<size_t>(n));
  return exit_code;
}

BridgeProcess::~BridgeProcess() {
  if (pid_ >= 0) Stop(SIGTERM);
  if (out_fd_ >= 0) ::close(out_fd_);
}

}  // namespace oesqx::test
