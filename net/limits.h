// Every bound of the seal server link, in one place: buffer sizes of a
// request, the caps on what a peer may send, and the time limits.
#ifndef OESQX_NET_LIMITS_H
#define OESQX_NET_LIMITS_H

#include <cstddef>

namespace oesqx::net {

// Parts of a URL and the request head, terminator included.
inline constexpr size_t kSchemeSize = 32;
inline constexpr size_t kHostSize = 256;
inline constexpr size_t kPathSize = 1024;
inline constexpr size_t kRequestHeadSize = 1024;

// The response head, blank line included, must end within this many bytes.
inline constexpr size_t kResponseHeadMax = 8128;
// A body (announced by Content-Length, or the sum of its chunks) above this
// is refused rather than allocated.
inline constexpr size_t kMaxBodyBytes = size_t{64} << 20;
// A chunk-size line, line break included.
inline constexpr size_t kMaxChunkLine = 64;

// Form bodies: the usual requests, and the two status confirmations that
// carry certificates.
inline constexpr size_t kFormSize = 4096;
inline constexpr size_t kConfirmFormSize = 48000;

// A server message shown in a message box, and its UTF-8 form.
inline constexpr size_t kServerMessageMax = 511;
inline constexpr size_t kServerMessageSize = 512;

// Time limits: connecting, and the whole exchange from connect to the last
// body byte.
inline constexpr int kConnectTimeoutMs = 10'000;
inline constexpr int kExchangeTimeoutMs = 60'000;

struct Timeouts {
  int connect_ms;
  int exchange_ms;
};

// The limits in force: the defaults above unless a test shortened them.
Timeouts CurrentTimeouts();
// Test hook: shorter limits for misbehaving-peer tests; 0 restores a default.
void SetTimeoutsForTest(int connect_ms, int exchange_ms);

}  // namespace oesqx::net

#endif
