// Socket calls bounded by a deadline. The socket is non-blocking; every wait
// goes through poll() with the time left, so no call can hang past it.
#ifndef OESQX_NET_SOCKET_IO_H
#define OESQX_NET_SOCKET_IO_H

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace oesqx::net {

class Deadline {
 public:
  explicit Deadline(int ms) : end_(std::chrono::steady_clock::now() + std::chrono::milliseconds(ms)) {}
  // Milliseconds left, 0 once passed.
  int RemainingMs() const;

 private:
  std::chrono::steady_clock::time_point end_;
};

// Result of RecvSome besides a positive byte count.
inline constexpr long kRecvClosed = 0;    // peer closed, or a receive error
inline constexpr long kRecvTimedOut = -1;

// Receives up to len bytes (flags may add MSG_PEEK): the count, kRecvClosed
// or kRecvTimedOut.
long RecvSome(int fd, void* buf, size_t len, int flags, const Deadline& deadline);

// Receives exactly len bytes unless the peer closes first: the count
// received, or kRecvTimedOut.
long RecvFull(int fd, void* buf, size_t len, const Deadline& deadline);

// Sends all len bytes (never raising SIGPIPE); false on error or time-out.
bool SendAll(int fd, const void* buf, size_t len, const Deadline& deadline);

// A non-blocking IPv4 stream socket connected to addr:port (network byte
// order address), waiting at most connect_ms and never past the deadline.
// Returns the socket or -1; a socket that failed to connect is closed.
int ConnectIPv4(uint32_t addr, int port, int connect_ms, const Deadline& deadline);

}  // namespace oesqx::net

#endif
