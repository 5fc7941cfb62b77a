// Talking to the browser bridge from tests: raw HTTP exchanges (any bytes,
// any headers, every wait bounded) and the bridge as a process of its own
// ("oesqx bridge --port 0"), as a user starts it.
#ifndef OESQX_TESTS_BRIDGE_SUPPORT_H
#define OESQX_TESTS_BRIDGE_SUPPORT_H

#include <sys/types.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace oesqx::test {

struct HttpAnswer {
  int status = 0;  // 0: no reply came
  // Header names in lower case.
  std::multimap<std::string, std::string> headers;
  std::string body;
  // The bridge closed the connection after its reply.
  bool closed = false;

  std::string Header(const std::string& lower_name) const {
    const auto it = headers.find(lower_name);
    return it == headers.end() ? std::string() : it->second;
  }
  bool Has(const std::string& lower_name) const { return headers.count(lower_name) != 0; }
};

// Sends `raw` to 127.0.0.1 (or ::1) on `port` and reads the reply until the
// server closes the connection or `wait` passes.
HttpAnswer RawExchange(int port, const std::string& raw,
                       std::chrono::milliseconds wait = std::chrono::seconds(5), bool ipv6 = false);

// A request's bytes: "METHOD PATH HTTP/1.1", the given header lines
// ("Name: value", in order), Content-Length when there is a body, the body.
std::string RawRequest(const std::string& method, const std::string& path,
                       const std::vector<std::string>& headers, const std::string& body = "");

// "Host: 127.0.0.1:<port>".
std::string HostLine(int port);

// A connected socket to 127.0.0.1:port, or -1.
int ConnectLoopback(int port);

// "oesqx bridge --port 0 [extra]" run by the tool, with the environment of
// this process plus `env` ("NAME=value" items; "NAME=" unsets). The
// constructor waits for its "serving http://127.0.0.1:PORT" line.
class BridgeProcess {
 public:
  explicit BridgeProcess(std::vector<std::string> env = {}, std::vector<std::string> extra_args = {});
  // Stops it with SIGTERM when it still runs.
  ~BridgeProcess();
  BridgeProcess(const BridgeProcess&) = delete;
  BridgeProcess& operator=(const BridgeProcess&) = delete;

  // The port (0 when the bridge did not announce one in time); what it
  // printed so far.
  int port() const { return port_; }
  const std::string& output() const { return output_; }
  // Sends `signal` and waits for the exit: the exit code, or -1 when it
  // did not exit normally in time (it is then killed).
  int Stop(int signal);

 private:
  pid_t pid_ = -1;
  int out_fd_ = -1;
  int port_ = 0;
  std::string output_;
};

}  // namespace oesqx::test

#endif
