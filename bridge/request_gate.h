// Which requests the bridge lets in. Any page the user opens can send
// requests to a loopback port, so two checks run before anything else:
//
// - the Host header must name the bridge itself (127.0.0.1:PORT,
//   localhost:PORT or [::1]:PORT), which defeats DNS rebinding: a page of
//   a foreign name that resolves to 127.0.0.1 still sends its own name;
// - every request but the script's GET must come from a page origin the
//   administrator allowed (AllowedOrigins in plugin.ini, the plug-in's own
//   gate).
//
// Replies name only that allowed origin in their CORS headers, never "*".
#ifndef OESQX_BRIDGE_REQUEST_GATE_H
#define OESQX_BRIDGE_REQUEST_GATE_H

#include <string>
#include <vector>

namespace oesqx::bridge {

// True when `host` (a Host header value) names the bridge listening on
// `port`: 127.0.0.1, localhost (any ASCII case) or [::1], with ":PORT"
// (which browsers leave out for port 80).
bool HostIsBridge(const std::string& host, int port);

// The values of one request header (none, one, or several).
using HeaderValues = std::vector<std::string>;

enum class Admission {
  kAdmitted,
  kWrongHost,       // no single Host header naming the bridge
  kOriginRefused,   // no single Origin header, or one not allowed
};

// The verdict on a request: `hosts` and `origins` are its Host and Origin
// headers; `needs_origin` is false only for the script's GET. A refused
// origin is written to the debug log.
Admission Admit(const HeaderValues& hosts, const HeaderValues& origins, bool needs_origin, int port);

// The CORS headers of a reply to a request from `origins`: the allowed
// origin itself in Access-Control-Allow-Origin (nothing for an origin not
// allowed), always "Vary: Origin".
std::vector<std::pair<std::string, std::string>> CorsHeaders(const HeaderValues& origins);

// The extra headers of a reply to an allowed preflight request; asks for
// access to the private network (Access-Control-Request-Private-Network)
// are granted.
std::vector<std::pair<std::string, std::string>> PreflightHeaders(bool private_network_asked);

}  // namespace oesqx::bridge

#endif
