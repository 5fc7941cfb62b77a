// The reference servers' limits and access rule: many clients at once, a
// client that sends slowly, the shared secret, the database's mode.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "dialog_script.h"
#include "net/requests.h"
#include "net_peer.h"
#include "test_support.h"

namespace oesqx::test {
namespace {

using Clock = std::chrono::steady_clock;

const net::KeyIdentity kHolder{"0A1B2C", "CN=Zhang San,O=Test", "Zhang San", "Test CA"};

// A connected socket to 127.0.0.1:port whose reads and writes give up after
// `seconds`; -1 when it does not connect.
int Connect(int port, int seconds) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const timeval limit{seconds, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(port));
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Sends a seal list request and reads the reply to its end.
std::string Ask(int port, int seconds) {
  const int fd = Connect(port, seconds);
  if (fd < 0) return "";
  const std::string body = "KEY_SN=0A1B2C&KEY_DN=x&KEY_NAME=x&KEY_ISSUER=x&CLIENT_SYSTEM=4";
  const std::string request = "POST /GetSealList HTTP/1.0\r\nContent-Length: " + std::to_string(body.size()) +
                              "\r\n\r\n" + body;
  std::string reply;
  if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
    char buf[4096];
    for (ssize_t n; (n = ::recv(fd, buf, sizeof(buf), 0)) > 0;) reply.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return reply;
}

// 200 clients at once, while another client sends a byte every half second:
// every client is answered, and the slow one is cut off at the request
// deadline (2 s here) instead of holding a worker for ever. The clients
// give up after 20 s, far beyond what a served request takes.
TEST(SealServerLimits, TwoHundredClientsAndASlowOneAreAllServed) {
  constexpr int kClients = 200;
  TempDir dir;
  WriteFile(dir.File("seal.bin"), std::string("seal"));
  ReferenceServers servers(dir.path(), "--deadline 2");
  ASSERT_TRUE(servers.running());
  ASSERT_TRUE(servers.AddSeal("S1", "N", dir.File("seal.bin"), "0A1B2C"));
  const int port = servers.seal_port();

  std::atomic<double> slow_cut_after{-1};
  std::thread slow([&] {
    const int fd = Connect(port, 20);
    const auto start = Clock::now();
    const std::string request = "POST /GetSealList HTTP/1.0\r\nContent-Length: 100\r\n\r\n";
    for (size_t i = 0; fd >= 0 && Clock::now() - start < std::chrono::seconds(20); ++i) {
      const char byte = request[i % request.size()];
      if (::send(fd, &byte, 1, MSG_NOSIGNAL) != 1) break;
      char buf[512];
      const timeval wait{0, 500000};
      ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
      const ssize_t n = ::recv(fd, buf, sizeof(buf), 0);
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) break;  // closed by the server
    }
    slow_cut_after = std::chrono::duration<double>(Clock::now() - start).count();
    if (fd >= 0) ::close(fd);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));

  std::atomic<int> answered{0};
  std::vector<std::thread> clients;
  for (int i = 0; i < kClients; ++i) {
    clients.emplace_back([&] {
      if (Ask(port, 20).find("DataBegin::0::S1\r\nNV*+::DataEnd") != std::string::npos) ++answered;
    });
  }
  for (std::thread& t : clients) t.join();
  slow.join();
  EXPECT_EQ(answered.load(), kClients);
  EXPECT_GE(slow_cut_after.load(), 1.5);
  EXPECT_LT(slow_cut_after.load(), 10.0) << "the slow client was never cut off";

  struct stat st {};
  ASSERT_EQ(::stat(servers.db().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// With a shared secret, only requests whose path begins with it are served:
// the component carries it in the server addresses of plugin.ini.
TEST(SealServerLimits, SharedSecretGuardsBothServers) {
  TempDir dir;
  const std::string secret = "b6d1c0f3a9e24e57";
  WriteFile(dir.File("secret"), secret + "\n");
  ::chmod(dir.File("secret").c_str(), 0600);
  WriteFile(dir.File("seal.bin"), std::string("seal"));
  ReferenceServers servers(dir.path(), "--secret-file " + dir.File("secret"));
  ASSERT_TRUE(servers.running());
  ASSERT_TRUE(servers.AddSeal("S1", "N", dir.File("seal.bin"), "0A1B2C"));
  PathRoot root;
  ScopedDialogScript dialogs(root);
  char *begin = nullptr, *end = nullptr;

  const std::string with = servers.SealUrl() + "/" + secret;
  Reply list = Take(net::PostGetSealList(with.c_str(), kHolder, begin, end), begin, end);
  ASSERT_TRUE(list.ok);
  EXPECT_EQ(list.data, "S1\r\nNV*+");
  const std::string publish = servers.PublishUrl() + secret + "/";
  EXPECT_TRUE(Take(net::PostOffline(net::ServerRequest::kOfflineUpload, publish.c_str(), "Type:1;x||", begin, end),
                   begin, end).ok);

  const struct {
    const char* what;
    std::string url;
  } refused[] = {
      {"no secret", servers.SealUrl()},
      {"another secret", servers.SealUrl() + "/b6d1c0f3a9e24e58"},
      {"the secret later in the path", servers.SealUrl() + "/x/" + secret},
  };
  for (const auto& r : refused) {
    dialogs.Clear();
    EXPECT_FALSE(Take(net::PostGetSealList(r.url.c_str(), kHolder, begin, end), begin, end).ok) << r.what;
    EXPECT_EQ(dialogs.Messages(), (std::vector<ShownMessage>{{2, "未授权的请求"}})) << r.what;
  }
  EXPECT_FALSE(Take(net::PostOffline(net::ServerRequest::kOfflineUpload, servers.PublishUrl().c_str(),
                                     "Type:1;forged||", begin, end),
                    begin, end).ok);
  EXPECT_EQ(servers.Admin("offline-records").find("forged"), std::string::npos);
}

}  // namespace
}  // namespace oesqx::test
