// The browser bridge's bounds, in one place: what a request may carry, how
// long a connection may keep a worker, how many page objects may live.
#ifndef OESQX_BRIDGE_BRIDGE_LIMITS_H
#define OESQX_BRIDGE_BRIDGE_LIMITS_H

#include <chrono>
#include <cstddef>

namespace oesqx::bridge {

// The port pages expect the bridge on.
inline constexpr int kDefaultPort = 17480;

// A request body above this is answered 413 before it is kept.
inline constexpr size_t kMaxBodyBytes = size_t{64} << 20;
// Nesting of a request's JSON (the body, its argument list and an argument
// that is itself a list or object); deeper bodies are refused.
inline constexpr int kMaxJsonDepth = 4;
// A page object id, method or property name longer than this is refused.
inline constexpr size_t kMaxNameBytes = 64;

// Connection workers per listening address. A stalled client holds one
// until a time-out below ends it; the others go on serving.
inline constexpr size_t kWorkersPerAddress = 16;
// Waiting for a request's first bytes, for its next bytes, and for the
// client to take the next bytes of a reply.
inline constexpr std::chrono::seconds kReadTimeout{5};
inline constexpr std::chrono::seconds kWriteTimeout{5};
// Requests per connection. One: a request refused before its body was read
// closes its connection, so that body can never be read as a request of
// its own (with headers the refused page chose).
inline constexpr size_t kRequestsPerConnection = 1;

// Page objects: at most this many live at once (connect is refused with 503
// beyond it), and one unused this long is released.
inline constexpr size_t kMaxPageObjects = 1000;
inline constexpr std::chrono::seconds kIdleTimeout{30 * 60};

// How long a browser may keep the answer to a preflight request.
inline constexpr int kPreflightMaxAgeSeconds = 600;

}  // namespace oesqx::bridge

#endif
