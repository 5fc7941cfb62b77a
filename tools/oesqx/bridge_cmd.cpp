// oesqx bridge: the local service that gives web pages the plug-in's script
// object (bridge/). It serves until SIGTERM or SIGINT, then exits with 0.
#include <signal.h>

#include <cstdio>
#include <memory>
#include <string>

#include "bridge/bridge_service.h"
#include "plugin/origin_gate.h"
#include "tools/oesqx/cli_declare.h"
#include "tools/oesqx/key_access.h"
#include "tools/oesqx/terminal.h"

namespace oesqx::cli {
namespace {

struct BridgeCommandOptions {
  int port = bridge::kDefaultPort;
  std::string address;  // only ever refused
};

int RunBridge(const BridgeCommandOptions& o) {
  // PINs for pages are asked by the desktop's dialogs, as the plug-in asks
  // them; the bridge runs without a terminal to answer on.
  term::UninstallTerminalDialogs();
  bridge::BridgeOptions options;
  options.port = o.port;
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

}  // namespace

void DeclareBridgeCommand(CLI::App& app, int* exit) {
  auto o = std::make_shared<BridgeCommandOptions>();
  CLI::App* c = Command(app, "bridge", "serve web pages the plug-in's methods through http://127.0.0.1:17480/oesqx.js");
  Value(c, "--port", o->port, "N", "the port (default 17480; 0 picks a free one)")->check(CLI::Range(0, 65535));
  // Any other address would open the key to the network: asking for one is
  // an error, not an option quietly ignored.
  c->add_option("--host,--bind,--address,--listen", o->address)->group("");
  c->parse_complete_callback([o] {
    if (!o->address.empty())
      throw CLI::ValidationError("it takes no address: the bridge listens on 127.0.0.1 and ::1 only");
  });
  c->footer("Pages are served for the origins plugin.ini allows (AllowedOrigins), on 127.0.0.1 and ::1\n"
            "only. SIGTERM or Ctrl-C stops it.");
  OnRun(c, o, exit, RunBridge);
}

}  // namespace oesqx::cli
