// oesqx bridge: the local service that gives web pages the plug-in's script
// object (bridge/). It serves until SIGTERM or SIGINT, then exits with 0.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bridge/bridge_service.h"
#include "plugin/origin_gate.h"
#include "tools/oesqx/commands.h"

namespace oesqx::cli {
namespace {

constexpr char kBridgeUsage[] =
    "usage: oesqx bridge [--port N]\n"
    "  Serves web pages the plug-in's methods and properties through\n"
    "  http://127.0.0.1:N/oesqx.js (default port 17480; 0 picks a free one),\n"
    "  on 127.0.0.1 and ::1 only, for the pages plugin.ini allows\n"
    "  (AllowedOrigins). SIGTERM or Ctrl-C stops it.\n";

bool ParsePort(const char* text, int* port) {
  char* end = nullptr;
  const long n = std::strtol(text, &end, 10);
  if (text[0] == '\0' || *end != '\0' || n < 0 || n > 65535) return false;
  *port = static_cast<int>(n);
  return true;
}

}  // namespace

int RunBridge(int argc, char** argv) {
  bridge::BridgeOptions options;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kBridgeUsage, stdout);
      return 0;
    }
    if (arg == "--port" && i + 1 < argc) {
      if (!ParsePort(argv[++i], &options.port)) {
        std::fprintf(stderr, "oesqx bridge: not a port number: %s\n", argv[i]);
        return 2;
      }
      continue;
    }
    if (arg == "--host" || arg == "--bind" || arg == "--address" || arg == "--listen") {
      // Any other address would open the key to the network.
      std::fprintf(stderr, "oesqx bridge: listens on 127.0.0.1 and ::1 only; %s is refused\n", arg.c_str());
      return 2;
    }
    std::fprintf(stderr, "oesqx bridge: unknown argument '%s'\n%s", arg.c_str(), kBridgeUsage);
    return 2;
  }
  UseSoftKeyDriverWhenNoneIsSet();

  // The signals are taken by sigwait below, never by a worker thread: they
  // are blocked before any thread starts.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  bridge::BridgeService service(options);
  std::string error;
  if (!service.Start(&error)) {
    std::fprintf(stderr, "oesqx bridge: %s\n", error.c_str());
    return 1;
  }
  const std::string port = std::to_string(service.port());
  std::printf("oesqx bridge: serving http://127.0.0.1:%s%s\n", port.c_str(),
              service.serves_ipv6() ? (" and http://[::1]:" + port).c_str() : "");
  std::fflush(stdout);
  const std::string& allowed = plugin::AllowedOriginsText();
  if (allowed.empty()) {
    std::fprintf(stderr, "oesqx bridge: plugin.ini allows no page (AllowedOrigins): every page is refused\n");
  } else {
    std::fprintf(stderr, "oesqx bridge: pages allowed: %s\n", allowed.c_str());
  }

  int signal_number = 0;
  sigwait(&stop_signals, &signal_number);
  service.Stop();
  std::fprintf(stderr, "oesqx bridge: stopped (%s)\n", signal_number == SIGINT ? "interrupt" : "terminate");
  return 0;
}

}  // namespace oesqx::cli
