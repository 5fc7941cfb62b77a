#include "net_peer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "test_support.h"

extern char** environ;

namespace oesqx::test {
namespace {

// Each wait for more request bytes ends after this long, so a client that stops sending ends the
// read instead of blocking the peer thread.
constexpr int kPeerReadMs = 2000;  // a client that sends nothing more

// Reads a request: the head, then as many body bytes as Content-Length says.
std::string ReadRequest(int fd) {
  std::string in;
  char buf[65536];
  // need stays npos until the blank line ending the head arrives, then becomes head length plus
  // Content-Length: "\r\n\r\n" at offset 100 with Content-Length 7 gives 100 + 4 + 7 = 111.
  size_t need = std::string::npos;
  while (in.size() < need) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, kPeerReadMs) <= 0) break;
    const ssize_t n = ::recv(fd, buf, sizeof(buf), 0);
    if (n <= 0) break;
    in.append(buf, static_cast<size_t>(n));
    const size_t end = in.find("\r\n\r\n");
    if (need == std::string::npos && end != std::string::npos) {
      const size_t cl = in.find("Content-Length: ");
      // Content-Length counts only when found before the blank line, so body text cannot set it,
      // and without it the body is 0 bytes; 16 is the length of "Content-Length: ".
      need = end + 4 + (cl != std::string::npos && cl < end ? std::strtoul(in.c_str() + cl + 16, nullptr, 10) : 0);
    }
  }
  return in;
}

}  // namespace

ScriptedPeer::ScriptedPeer(Handler handler) : handler_(std::move(handler)) {
  // With sin_port left 0 the kernel picks a free port, which getsockname reads back; if any step
  // fails, port_ stays 0 and Url names port 0.
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int one = 1;
  ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof(sa);
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)) == 0 && ::listen(listen_fd_, 16) == 0 &&
      ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&sa), &len) == 0) {
    port_ = ntohs(sa.sin_port);
  }
  thread_ = std::thread([this] { Run(); });
}

ScriptedPeer::~ScriptedPeer() {
  // Run checks stopping_ at each 20 ms poll and Silent handlers watch it, so the join returns soon
  // after the current handler ends; the listening socket is closed only after the join, so the
  // thread never polls a closed descriptor.
  stopping_ = true;
  thread_.join();
  ::close(listen_fd_);
}

void ScriptedPeer::Run() {
  while (!stopping_) {
    pollfd p{listen_fd_, POLLIN, 0};
    if (::poll(&p, 1, 20) <= 0) continue;
    const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    const std::string request = ReadRequest(fd);
    {
      // Recorded under mu_ before the handler runs, because Requests() reads the list from the
      // test thread.
      std::lock_guard<std::mutex> lock(mu_);
      requests_.push_back(request);
    }
    handler_(fd, request, stopping_);
    ::close(fd);
  }
}

std::string ScriptedPeer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<std::string> ScriptedPeer::Requests() const {
  std::lock_guard<std::mutex> lock(mu_);
  return requests_;
}

void ScriptedPeer::Send(int fd, const std::string& text) {
  size_t off = 0;
  while (off < text.size()) {
    // MSG_NOSIGNAL keeps a closed client from raising SIGPIPE; partial sends loop, and an error or
    // zero ends the write silently.
    const ssize_t n = ::send(fd, text.data() + off, text.size() - off, MSG_NOSIGNAL);
    if (n <= 0) return;
    off += static_cast<size_t>(n);
  }
}

ScriptedPeer::Handler ScriptedPeer::Reply(std::string raw) {
  return [raw](int fd, const std::string&, const std::atomic<bool>&) { Send(fd, raw); };
}

ScriptedPeer::Handler ScriptedPeer::Silent() {
  return [](int, const std::string&, const std::atomic<bool>& stopping) {
    while (!stopping) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  };
}

std::string ScriptedPeer::BodyOf(const std::string& request) {
  const size_t end = request.find("\r\n\r\n");
  return end == std::string::npos ? std::string() : request.substr(end + 4);
}

std::string HttpReply(const std::string& body) {
  return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// begin and end are read only for a non-null reply; otherwise they are left unread and ok stays
// false.
Reply Take(char* reply, char*& begin, char*& end) {
  Reply r;
  if (reply != nullptr) {
    r.ok = true;
    r.data.assign(begin, end);
    std::free(reply);
  }
  return r;
}

ReferenceServers::ReferenceServers(const std::string& folder, const std::string& options)
    : db_(folder + "/seal.db") {
  const std::string ports = folder + "/ports";
  ::unlink(ports.c_str());
  const std::string script = std::string(OESQX_SEALSERVER_DIR) + "/sealadmin.py";
  std::vector<std::string> args = {"python3", "-B", script, "serve", "--db", db_, "--seal-port", "0",
                                   "--publish-port", "0", "--port-file", ports,
                                   "--parent-pid", std::to_string(::getpid())};
  std::istringstream extra(options);
  // Options are split on whitespace, so no option value can contain a space.
  for (std::string word; extra >> word;) args.push_back(word);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The servers' standard output goes to /dev/null; standard error is left as it is.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  if (::posix_spawnp(&pid_, "python3", &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
  if (pid_ < 0) return;
  // The port file appears, whole, once both servers listen.
  for (int i = 0; i < 1500 && seal_port_ == 0; ++i) {  // at most 30 s
    std::ifstream in(ports);
    std::string line;
    while (std::getline(in, line)) {
      if (line.rfind("seal=", 0) == 0) seal_port_ = std::atoi(line.c_str() + 5);
      if (line.rfind("publish=", 0) == 0) publish_port_ = std::atoi(line.c_str() + 8);
    }
    if (seal_port_ == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

ReferenceServers::~ReferenceServers() {
  if (pid_ < 0) return;
  ::kill(pid_, SIGTERM);
  // Termination is requested first, then WaitOrKill gets up to 5 s.
  WaitOrKill(pid_, std::chrono::seconds(5));
}

std::string ReferenceServers::SealUrl() const { return "http://127.0.0.1:" + std::to_string(seal_port_); }
std::string ReferenceServers::PublishUrl() const {
  return "http://127.0.0.1:" + std::to_string(publish_port_) + "/";
}

std::string ReferenceServers::Admin(const std::string& args, bool* ok) const {
  const CommandRun run =
      RunShell("python3 -B '" + std::string(OESQX_SEALSERVER_DIR) + "/sealadmin.py' " + args + " --db '" + db_ + "'");
  if (ok != nullptr) *ok = run.exit_code == 0;
  return run.out;
}

bool ReferenceServers::AddSeal(const std::string& id, const std::string& name, const std::string& file,
                               const std::string& holder) const {
  bool ok = false;
  Admin("add-seal --id '" + id + "' --name '" + name + "' --file '" + file + "' --holder '" + holder + "'", &ok);
  return ok;
}

}  // namespace oesqx::test
