// HTTP transport: URL splitting, the request head, form joining, and the
// response reader against scripted peers (framing, caps, time limits).
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "net/http_socket.h"
#include "net/limits.h"
#include "net/xml_http_client.h"
#include "net_peer.h"

namespace oesqx::test {
namespace {

// The scheme and host come back in upper case, the scheme defaults to HTTP, and the port defaults
// to 80 even for HTTPS. An empty port, one above 65535, or one with a non-digit fails and leaves
// empty parts.
TEST(HttpUrl, SplitsUrls) {
  struct Case {
    const char* url;
    bool ok;
    const char* scheme;
    const char* host;
    const char* path;
    int port;
  };
  const Case cases[] = {
      {"HTTP://10.0.0.5:8080/GetSealList", true, "HTTP", "10.0.0.5", "/GetSealList", 8080},
      {"10.0.0.5/x", true, "HTTP", "10.0.0.5", "/x", 80},
      {"http://10.0.0.5/GetCurSeal", true, "HTTP", "10.0.0.5", "/GetCurSeal", 80},
      {"https://10.0.0.5/", true, "HTTPS", "10.0.0.5", "/", 80},
      {"http://host-a.b/Mixed/Case?q=1", true, "HTTP", "HOST-A.B", "/Mixed/Case?q=1", 80},
      // A port without a scheme makes the host the scheme.
      {"10.0.0.5:8080/x", true, "10.0.0.5", "8080", "/x", 80},
      {"http://10.0.0.5:/x", false, "", "", "", 80},
      {"http://10.0.0.5:99999/x", false, "", "", "", 80},
      {"http://10.0.0.5:80a/x", false, "", "", "", 80},
  };
  for (const Case& c : cases) {
    char scheme[32], host[256], path[1024];
    int port = -1;
    EXPECT_EQ(CAmHttpSocket::ParseURL(c.url, scheme, host, path, &port), c.ok) << c.url;
    EXPECT_STREQ(scheme, c.scheme) << c.url;
    EXPECT_STREQ(host, c.host) << c.url;
    EXPECT_STREQ(path, c.path) << c.url;
    EXPECT_EQ(port, c.port) << c.url;
  }
}

TEST(HttpUrl, RefusesPartsThatDoNotFit) {
  char scheme[32], host[256], path[1024];
  int port = 0;
  // The buffers hold 32, 256 and 1024 bytes including the terminator, so a 32-character scheme, a
  // 256-character host and a path of "/" plus 1023 characters each fail, while a 1023-character
  // path fits exactly.
  const std::string long_scheme = std::string(32, 'a') + "://1.2.3.4/";
  const std::string long_host = "http://" + std::string(256, '1') + "/";
  const std::string long_path = "http://1.2.3.4/" + std::string(1023, 'p');
  const std::string fits = "http://1.2.3.4/" + std::string(1022, 'p');
  EXPECT_FALSE(CAmHttpSocket::ParseURL(long_scheme.c_str(), scheme, host, path, &port));
  EXPECT_FALSE(CAmHttpSocket::ParseURL(long_host.c_str(), scheme, host, path, &port));
  EXPECT_FALSE(CAmHttpSocket::ParseURL(long_path.c_str(), scheme, host, path, &port));
  EXPECT_TRUE(CAmHttpSocket::ParseURL(fits.c_str(), scheme, host, path, &port));
  EXPECT_EQ(std::strlen(path), 1023u);
}

TEST(HttpUrl, ValidHostChar) {
  // Only letters, digits, '-', '.' and ':' are host characters; the high byte 0x80 is refused.
  for (char c : std::string("azAZ09-.:")) EXPECT_TRUE(CAmHttpSocket::ValidHostChar(c)) << c;
  for (char c : std::string("/ _?@\x80")) EXPECT_FALSE(CAmHttpSocket::ValidHostChar(c)) << c;
}

TEST(HttpForm, JoinsArgumentsInOrder) {
  XMLHttpClient client;
  char buf[64];
  // With no arguments the result is empty and the length is 0.
  EXPECT_EQ(client.GetPostArguments(buf, sizeof(buf)), 0);
  EXPECT_STREQ(buf, "");
  ASSERT_EQ(client.AddPostArguments("A", "1"), 0);
  ASSERT_EQ(client.AddPostArguments("B", "2", true), 0);
  // The pairs are joined with '&' in the order added, and the length returned leaves out the
  // terminator.
  EXPECT_EQ(client.GetPostArguments(buf, sizeof(buf)), 7);
  EXPECT_STREQ(buf, "A=1&B=2");
  client.InitilizePostArguments();
  EXPECT_EQ(client.GetPostArguments(buf, sizeof(buf)), 0);
}

TEST(HttpForm, RefusesWhatDoesNotFit) {
  XMLHttpClient client;
  // The value is copied as it is, with no encoding of '+', '/' or '='.
  client.AddPostArguments("KEY", "value+/=");
  char buf[13];
  std::memset(buf, 'x', sizeof(buf));
  EXPECT_EQ(client.GetPostArguments(buf, 13), 12);  // exactly fits with its terminator
  EXPECT_STREQ(buf, "KEY=value+/=");
  std::memset(buf, 'x', sizeof(buf));
  // One byte short of room fails with -1 and zeroes the whole buffer rather than leaving part of
  // the text.
  EXPECT_EQ(client.GetPostArguments(buf, 12), -1);  // never cut
  EXPECT_EQ(std::string(buf, 12), std::string(12, '\0'));
  EXPECT_EQ(client.GetLastError(), XMLHttpClient::kErrTooLong);

  // A null value and a 256-character name are refused; a 255-character name is accepted.
  EXPECT_EQ(client.AddPostArguments("N", nullptr), XMLHttpClient::kErrBadArgument);
  EXPECT_EQ(client.AddPostArguments(std::string(256, 'n').c_str(), "v"), XMLHttpClient::kErrBadArgument);
  EXPECT_EQ(client.AddPostArguments(std::string(255, 'n').c_str(), "v"), 0);
}

// Sends one request to a peer that answers `raw`; the body or "<null>".
struct PageResult {
  std::string body;
  int length;
  std::string request;
};
PageResult Fetch(const std::string& raw, const char* post = "KEY=1") {
  ScriptedPeer peer(ScriptedPeer::Reply(raw));
  CAmHttpSocket socket;
  // On entry length holds the body's size; GetPage replaces it with the response body's length.
  int length = post != nullptr ? static_cast<int>(std::strlen(post)) : 0;
  const char* body = socket.GetPage(peer.Url("/p").c_str(), post, &length, true);
  const auto requests = peer.Requests();
  return {body != nullptr ? std::string(body, length) : "<null>", length,
          requests.empty() ? std::string() : requests[0]};
}

TEST(HttpRequest, HeadLinesInOrder) {
  const PageResult post = Fetch(HttpReply("x"), "ABCDEFGHIJKL");
  // The request line is followed by Accept, then Content-Length and the content type only for a
  // POST, then a Host with no port, then a blank line and the body.
  EXPECT_EQ(post.request,
            "POST /p HTTP/1.1\r\nAccept:*/*\r\nContent-Length: 12\r\nHost: 127.0.0.1\r\n"
            "Content-Type: application/x-www-form-urlencoded\r\n\r\nABCDEFGHIJKL");
  const PageResult get = Fetch(HttpReply("x"), nullptr);
  EXPECT_EQ(get.request, "GET /p HTTP/1.1\r\nAccept:*/*\r\nHost: 127.0.0.1\r\n\r\n");

  ScriptedPeer peer(ScriptedPeer::Reply(HttpReply("x")));
  CAmHttpSocket socket;
  int length = 0;
  ASSERT_NE(socket.GetPage(("http://127.0.0.1:" + std::to_string(peer.port())).c_str(), nullptr, &length, false),
            nullptr);
  // A URL with no path is requested as "/".
  EXPECT_EQ(peer.Requests().at(0).rfind("GET / HTTP/1.1\r\n", 0), 0u);
}

TEST(HttpResponse, Framing) {
  struct Case {
    const char* name;
    std::string raw;
    std::string body;  // "<null>" for none
  };
  // A header line of over 8200 bytes makes the head longer than the reader accepts.
  const std::string big_head = "HTTP/1.1 200 OK\r\nX: " + std::string(8200, 'h') + "\r\nContent-Length: 2\r\n\r\nab";
  const Case cases[] = {
      {"content length", HttpReply("hello"), "hello"},
      {"odd head length", "HTTP/1.1 200 OK\r\nContent-Length:3\r\n\r\nabc", "abc"},
      {"lf only head", "HTTP/1.1 200 OK\nContent-Length: 2\n\nhi", "hi"},
      {"shorter than announced", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nabc", "abc"},
      {"length zero", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", "<null>"},
      {"status ignored", "HTTP/1.1 500 Oops\r\nContent-Length: 4\r\n\r\nfail", "fail"},
      {"chunks of 4 and 6", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nabcd\r\n6\r\nefghij\r\n0\r\n\r\n",
       "abcdefghij"},
      {"chunk extension", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nA;x=y\r\n0123456789\r\n0\r\n\r\n",
       "0123456789"},
      {"first chunk zero", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", "<null>"},
      {"chunked closed early", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nabcd\r\n6\r\nef",
       "abcdef"},
      {"no framing", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nloose body", "<null>"},
      {"no head end", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n", "<null>"},
      {"head too long", big_head, "<null>"},
  };
  // Each case gets its own scripted peer, so the cases are independent.
  for (const Case& c : cases) EXPECT_EQ(Fetch(c.raw).body, c.body) << c.name;
}

TEST(HttpResponse, RefusesOversizedOrMalformedBodies) {
  const char* chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  // The cases are 2^40 bytes, one byte over 64 MiB, and a negative length; a chunk one byte over
  // the cap; a chunk just under the cap of which 100 bytes arrive before the peer closes, and
  // those bytes are kept; a 70-digit size line; a non-hexadecimal size; and an empty size line.
  const std::string cases[] = {
      "HTTP/1.1 200 OK\r\nContent-Length: 1099511627776\r\n\r\nabc",
      "HTTP/1.1 200 OK\r\nContent-Length: 67108865\r\n\r\nabc",
      "HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\nabc",
      std::string(chunked) + "4000001\r\nabc",                      // one chunk above the cap
      std::string(chunked) + "3FFFFFF\r\n" + std::string(100, 'a'),  // then closes: kept below
      std::string(chunked) + std::string(70, '0') + "4\r\nabcd\r\n0\r\n\r\n",  // size line too long
      std::string(chunked) + "zz\r\nabcd\r\n0\r\n\r\n",                        // not hexadecimal
      std::string(chunked) + "4\r\nabcd\r\n\r\n",                              // empty size line
  };
  const char* expected[] = {"<null>", "<null>", "<null>", "<null>", nullptr, "<null>", "<null>", "<null>"};
  for (size_t i = 0; i < std::size(cases); ++i) {
    const PageResult r = Fetch(cases[i]);
    EXPECT_EQ(r.body, expected[i] != nullptr ? expected[i] : std::string(100, 'a')) << i;
  }
}

TEST(HttpResponse, ChunkSumAboveTheCapIsRefused) {
  // 64 MiB in one chunk, then one more byte.
  ScriptedPeer peer([](int fd, const std::string&, const std::atomic<bool>&) {
    ScriptedPeer::Send(fd, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4000000\r\n");
    const std::string block(1 << 20, 'z');
    for (int i = 0; i < 64; ++i) ScriptedPeer::Send(fd, block);
    ScriptedPeer::Send(fd, "\r\n1\r\nz\r\n0\r\n\r\n");
  });
  CAmHttpSocket socket;
  int length = 0;
  EXPECT_EQ(socket.GetPage(peer.Url().c_str(), nullptr, &length, false), nullptr);
  EXPECT_EQ(length, 0);
}

class HttpTimeLimit : public ::testing::Test {
 protected:
  // 300 ms to connect and 600 ms for the exchange let stalled peers fail quickly; TearDown's zeros
  // bring back the defaults.
  void SetUp() override { net::SetTimeoutsForTest(300, 600); }
  void TearDown() override { net::SetTimeoutsForTest(0, 0); }
};

TEST_F(HttpTimeLimit, DefaultsAreTenAndSixtySeconds) {
  // Zeros select the defaults of 10 s to connect and 60 s for the exchange.
  net::SetTimeoutsForTest(0, 0);
  EXPECT_EQ(net::CurrentTimeouts().connect_ms, 10'000);
  EXPECT_EQ(net::CurrentTimeouts().exchange_ms, 60'000);
}

TEST_F(HttpTimeLimit, StalledPeersFailTheExchange) {
  // The three peers are: one that never answers, one that sends a head and 3 of its 10 body bytes
  // and then stops, and one that sends a chunk every 50 ms and never finishes. The last one is
  // never idle long enough to trip a gap limit, so only the limit on the whole exchange can end
  // it.
  const ScriptedPeer::Handler handlers[] = {
      ScriptedPeer::Silent(),
      [](int fd, const std::string&, const std::atomic<bool>& stopping) {  // head, then nothing
        ScriptedPeer::Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc");
        while (!stopping) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      },
      [](int fd, const std::string&, const std::atomic<bool>& stopping) {  // a trickle that never ends
        ScriptedPeer::Send(fd, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
        while (!stopping) {
          ScriptedPeer::Send(fd, "1\r\nx\r\n");
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
      },
  };
  for (const auto& handler : handlers) {
    ScriptedPeer peer(handler);
    CAmHttpSocket socket;
    int length = 5;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(socket.GetPage(peer.Url().c_str(), "KEY=1", &length, true), nullptr);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, std::chrono::seconds(5));
    // A failed exchange sets the length to 0, even though it came in as 5.
    EXPECT_EQ(length, 0);
  }
}

TEST_F(HttpTimeLimit, ConnectIsBounded) {
  // A listener that never accepts, its queue filled: further connection
  // attempts get no answer at all.
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof(sa);
  // Binding to port 0 and reading the port back gets a free loopback port. The backlog of 0 and
  // four non-blocking connects fill the accept queue, and the pause lets them settle.
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)), 0);
  ASSERT_EQ(::listen(listener, 0), 0);
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&sa), &len), 0);
  std::vector<int> fillers;
  for (int i = 0; i < 4; ++i) {
    fillers.push_back(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    ::connect(fillers.back(), reinterpret_cast<sockaddr*>(&sa), sizeof(sa));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // Connecting gets 200 ms of an exchange that could last 5 s.
  net::SetTimeoutsForTest(200, 5000);
  CAmHttpSocket socket;
  int length = 0;
  const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(sa.sin_port)) + "/";
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(socket.GetPage(url.c_str(), nullptr, &length, false), nullptr);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  for (int fd : fillers) ::close(fd);
  ::close(listener);
}

TEST(HttpRequest, RefusedBeforeSending) {
  CAmHttpSocket socket;
  int length = 0;
  // A null URL sets the error flag to -1.
  EXPECT_EQ(socket.GetPage(nullptr, nullptr, &length, false), nullptr);
  EXPECT_EQ(socket.GetErrorFlag(), -1);
  ScriptedPeer peer(ScriptedPeer::Reply(HttpReply("x")));
  const std::string port = std::to_string(peer.port());
  // An HTTPS URL, a host name, and a path that makes the head longer than 1023 bytes are each
  // refused with flag 0, and nothing reaches the peer.
  const std::string refused[] = {
      "https://127.0.0.1:" + port + "/",
      "http://localhost:" + port + "/",  // names are not resolved
      "http://127.0.0.1:" + port + "/" + std::string(1000, 'p'),  // head over 1023 bytes
  };
  for (const std::string& url : refused) {
    length = 0;
    EXPECT_EQ(socket.GetPage(url.c_str(), nullptr, &length, false), nullptr) << url;
    EXPECT_EQ(socket.GetErrorFlag(), 0);
  }
  EXPECT_TRUE(peer.Requests().empty());
}

}  // namespace
}  // namespace oesqx::test
