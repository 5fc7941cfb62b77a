/*
 * Holds the time limits a test may set, in two atomics; CurrentTimeouts uses the header default
 * for any value that is zero or below.
 */
#include "net/limits.h"

#include <atomic>

namespace oesqx::net {
namespace {
std::atomic<int> g_connect_ms{0};
std::atomic<int> g_exchange_ms{0};
}  // namespace

Timeouts CurrentTimeouts() {
  const int c = g_connect_ms.load(std::memory_order_relaxed);
  const int e = g_exchange_ms.load(std::memory_order_relaxed);
  // Each limit falls back on its own, e.g. SetTimeoutsForTest(500, 0) yields {500, 60000}.
  return {c > 0 ? c : kConnectTimeoutMs, e > 0 ? e : kExchangeTimeoutMs};
}

void SetTimeoutsForTest(int connect_ms, int exchange_ms) {
  g_connect_ms.store(connect_ms, std::memory_order_relaxed);
  g_exchange_ms.store(exchange_ms, std::memory_order_relaxed);
}

}  // namespace oesqx::net
