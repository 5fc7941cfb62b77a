// Seal server round trips to a server on 127.0.0.1 in this process, one
// request per connection. Ours: NormalHttpLink posting a GetSealList-sized
// form and reading a seal-list-sized reply, and the same for a 1 MiB
// GetCurSeal reply. Peer: libcurl's easy interface posting the same body to
// the same server. Timed on real time (two threads take part). The calls
// write their debug log lines (set OESQX_PATH_ROOT to a scratch folder).
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "net/http_link.h"

#ifdef OESQX_HAVE_CURL
#include <curl/curl.h>
#endif

namespace {

// The same form body is posted on every request. The test server only counts its bytes through
// Content-Length and never parses them.
const char kListForm[] =
    "KEY_SN=5F3A09C1D2E4B7A6&KEY_DN=CN=Zhang San,OU=Finance,O=Example Ltd,C=CN&KEY_NAME=Zhang San"
    "&KEY_ISSUER=Example Root CA&CLIENT_SYSTEM=4";

// Builds four records, "S1000\r\nSeal number 0V*+" through "S1003…3V*+", and wraps them between
// "DataBegin::0::" and "::DataEnd".
std::string ListReply() {
  std::string data;
  for (int i = 0; i < 4; ++i) data += "S" + std::to_string(1000 + i) + "\r\nSeal number " + std::to_string(i) + "V*+";
  return "DataBegin::0::" + data + "::DataEnd";
}

std::string SealReply() {
  const size_t size = size_t{1} << 20;
  std::string reply = "DataBegin::0::";
  const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  while (reply.size() < size - 9) reply += alphabet[reply.size() % 64];
  return reply + "::DataEnd";
}

// Answers every connection with one fixed reply, then closes it.
class Server {
 public:
  // The whole HTTP response is built once. The zeroed address has port 0, so the kernel picks a
  // free loopback port, and getsockname reads it back for the URL. The thread starts last, after
  // url_ and response_ are set.
  explicit Server(std::string body) {
    response_ = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\nContent-Length: " +
                std::to_string(body.size()) + "\r\n\r\n" + body;
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(sa);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof(sa));
    ::listen(fd_, 64);
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &len);
    url_ = "http://127.0.0.1:" + std::to_string(ntohs(sa.sin_port)) + "/GetSealList";
    thread_ = std::thread([this] { Run(); });
  }
  // stop_ is raised first. Run checks it at least once per 20 ms poll timeout, so join returns,
  // and the listening socket is closed only after the thread has ended.
  ~Server() {
    stop_ = true;
    thread_.join();
    ::close(fd_);
  }
  const std::string& url() const { return url_; }

 private:
  void Run() {
    std::string in;
    char buf[16384];
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      in.clear();
      // need stays npos until the header ends. It then becomes header end + 4 + Content-Length:
      // for example, a header ending at 150 with a length of 120 needs 274 bytes. A closed or
      // failed recv also ends the read.
      size_t need = std::string::npos;
      while (in.size() < need) {
        const ssize_t n = ::recv(c, buf, sizeof(buf), 0);
        if (n <= 0) break;
        in.append(buf, size_t(n));
        const size_t end = in.find("\r\n\r\n");
        if (need == std::string::npos && end != std::string::npos) {
          // The search runs over the whole buffer. cl + 15 skips the 15 characters of
          // "Content-Length:", and a missing header counts as length 0.
          const char* cl = strcasestr(in.c_str(), "Content-Length:");
          need = end + 4 + (cl != nullptr ? std::strtoul(cl + 15, nullptr, 10) : 0);
        }
      }
      // send may write only part of the response, so it loops until all of it has gone.
      // MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE.
      for (size_t off = 0; off < response_.size();) {
        const ssize_t n = ::send(c, response_.data() + off, response_.size() - off, MSG_NOSIGNAL);
        if (n <= 0) break;
        off += size_t(n);
      }
      ::close(c);
    }
  }

  int fd_ = -1;
  std::string url_;
  std::string response_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Each case gets its own server. A null result ends the run with an error, and the returned buffer
// is released with free on every iteration. Bytes processed counts only the reply body, not the
// HTTP headers.
void RunOurs(benchmark::State& state, const std::string& reply) {
  Server server(reply);
  for (auto _ : state) {
    char *begin = nullptr, *end = nullptr;
    char* r = NormalHttpLink(server.url().c_str(), kListForm, begin, end, nullptr);
    if (r == nullptr) {
      state.SkipWithError("exchange failed");
      break;
    }
    benchmark::DoNotOptimize(end - begin);
    std::free(r);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(reply.size()));
}

void Ours_LinkListRoundTrip(benchmark::State& state) { RunOurs(state, ListReply()); }
void Ours_LinkSeal1MiB(benchmark::State& state) { RunOurs(state, SealReply()); }
BENCHMARK(Ours_LinkListRoundTrip)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(Ours_LinkSeal1MiB)->UseRealTime()->Unit(benchmark::kMicrosecond);

#ifdef OESQX_HAVE_CURL
// Returning size * n tells curl that every byte was taken. Any other value would make the transfer
// fail.
size_t Append(char* data, size_t size, size_t n, void* out) {
  static_cast<std::string*>(out)->append(data, size * n);
  return size * n;
}

// One easy handle serves all iterations, and the body is cleared before each one. Reserving the
// reply's size up front keeps the 1 MiB case from regrowing the string.
void RunPeer(benchmark::State& state, const std::string& reply) {
  Server server(reply);
  curl_global_init(CURL_GLOBAL_DEFAULT);
  CURL* curl = curl_easy_init();
  std::string body;
  body.reserve(reply.size() + 1);
  curl_easy_setopt(curl, CURLOPT_URL, server.url().c_str());
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, kListForm);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Append);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, 10000L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 60000L);
  for (auto _ : state) {
    body.clear();
    if (curl_easy_perform(curl) != CURLE_OK) {
      state.SkipWithError("curl failed");
      break;
    }
    // Scanning for the end marker makes the whole received body be read.
    benchmark::DoNotOptimize(std::strstr(body.c_str(), "::DataEnd"));
  }
  curl_easy_cleanup(curl);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(reply.size()));
}

void Peer_LinkListRoundTrip(benchmark::State& state) { RunPeer(state, ListReply()); }
void Peer_LinkSeal1MiB(benchmark::State& state) { RunPeer(state, SealReply()); }
BENCHMARK(Peer_LinkListRoundTrip)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(Peer_LinkSeal1MiB)->UseRealTime()->Unit(benchmark::kMicrosecond);
#endif

}  // namespace
