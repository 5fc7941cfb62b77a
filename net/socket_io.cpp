/*
 * Wraps connect, send and receive on non-blocking sockets so that every wait is bounded by a
 * Deadline. Each call first tries its operation without blocking. Only when the operation would
 * block does it poll for the time the Deadline has left, and then it retries. Because all calls
 * can share one Deadline, the limit covers the whole exchange, not each call.
 */
#include "net/socket_io.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace oesqx::net {
namespace {

// Waits until fd is ready for `events`; false when the time ran out.
bool WaitReady(int fd, short events, int ms) {
  pollfd p{fd, events, 0};
  for (;;) {
    const int r = ::poll(&p, 1, ms);
    if (r > 0) return true;  // ready, or an error the next call will report
    // Zero from poll means the time ran out with the socket still not ready.
    if (r == 0) return false;
    // Other poll errors return true, so that the following recv or send reports the failure
    // itself.
    if (errno != EINTR) return true;
  }
}

}  // namespace

int Deadline::RemainingMs() const {
  // steady_clock does not follow wall-clock changes. A passed deadline gives a negative count,
  // which is clamped to 0 and treated by callers as expired.
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      end_ - std::chrono::steady_clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

long RecvSome(int fd, void* buf, size_t len, int flags, const Deadline& deadline) {
  for (;;) {
    const ssize_t n = ::recv(fd, buf, len, flags | MSG_DONTWAIT);
    if (n > 0) return static_cast<long>(n);
    if (n == 0) return kRecvClosed;
    if (errno == EINTR) continue;
    // Every error other than would-block is folded into kRecvClosed.
    if (errno != EAGAIN && errno != EWOULDBLOCK) return kRecvClosed;
    const int left = deadline.RemainingMs();
    // A spent deadline returns kRecvTimedOut without polling.
    if (left == 0 || !WaitReady(fd, POLLIN, left)) return kRecvTimedOut;
  }
}

long RecvFull(int fd, void* buf, size_t len, const Deadline& deadline) {
  size_t got = 0;
  while (got < len) {
    const long n = RecvSome(fd, static_cast<char*>(buf) + got, len - got, 0, deadline);
    if (n == kRecvTimedOut) return kRecvTimedOut;
    // A close midway returns the partial count, e.g. len 10 with 4 bytes before the close returns
    // 4. Callers compare the result with len.
    if (n == kRecvClosed) break;
    got += static_cast<size_t>(n);
  }
  return static_cast<long>(got);
}

bool SendAll(int fd, const void* buf, size_t len, const Deadline& deadline) {
  const char* p = static_cast<const char*>(buf);
  while (len > 0) {
    // MSG_NOSIGNAL turns a closed peer into an error return. A zero return falls through to the
    // wait below.
    const ssize_t n = ::send(fd, p, len, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      p += n;
      len -= static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
    const int left = deadline.RemainingMs();
    if (left == 0 || !WaitReady(fd, POLLOUT, left)) return false;
  }
  return true;
}

int ConnectIPv4(uint32_t addr, int port, int connect_ms, const Deadline& deadline) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  // Requests go out as a head and a body: send each at once.
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(port));
  sa.sin_addr.s_addr = addr;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof(sa)) == 0) return fd;
  if (errno == EINPROGRESS || errno == EINTR) {
    // The wait is the smaller of the connect limit and the time left, e.g. 10000 and 3500 left
    // gives 3500.
    const int wait = std::min(connect_ms, deadline.RemainingMs());
    int err = 0;
    socklen_t len = sizeof(err);
    // Writability alone does not mean success. SO_ERROR tells a completed connection from a
    // refused one.
    if (wait > 0 && WaitReady(fd, POLLOUT, wait) &&
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0) {
      return fd;
    }
  }
  ::close(fd);
  return -1;
}

}  // namespace oesqx::net
