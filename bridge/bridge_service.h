// The browser bridge: a local HTTP service that gives web pages the
// plug-in's script object through oesqx.js. It listens on 127.0.0.1 and
// ::1 only, admits a request only for its own Host and (all but the
// script's GET) an allowed page origin, and runs every method through the
// same method table as the plug-in, one method call at a time.
//
//   GET  /oesqx.js                 the script (defines window.Oesqx)
//   POST /connect /call /get /set /close   (bodies: request_reader.h)
//   OPTIONS on the POST paths      CORS preflight
#ifndef OESQX_BRIDGE_BRIDGE_SERVICE_H
#define OESQX_BRIDGE_BRIDGE_SERVICE_H

#include <chrono>
#include <memory>
#include <string>

#include "bridge/bridge_limits.h"

namespace oesqx::bridge {

struct BridgeOptions {
  int port = kDefaultPort;  // 0: a free port chosen by the system
  std::chrono::steady_clock::duration idle_timeout = kIdleTimeout;
  size_t max_page_objects = kMaxPageObjects;
};

class BridgeService {
 public:
  explicit BridgeService(BridgeOptions options = {});
  // Stops the service when it still runs.
  ~BridgeService();
  BridgeService(const BridgeService&) = delete;
  BridgeService& operator=(const BridgeService&) = delete;

  // Binds 127.0.0.1 and, when the system has IPv6, ::1 on the port, and
  // serves on worker threads. Returns once connections are accepted; false
  // with a message in `error` when the port cannot be had.
  bool Start(std::string* error);
  // The port served (the chosen one for port 0).
  int port() const;
  // False when the system has no IPv6 loopback (127.0.0.1 only).
  bool serves_ipv6() const;
  // Stops listening, waits for the workers and releases every page object.
  void Stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace oesqx::bridge

#endif
