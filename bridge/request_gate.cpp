/*
 * Decides whether a request may reach the bridge and builds the CORS header lists of its replies.
 * Admit checks the Host header first and the Origin header only when `needs_origin` is set, so a
 * wrong host is reported even for an allowed origin. CorsHeaders applies the same single-origin
 * rule as Admit, so a reply echoes only an origin that Admit would accept.
 */
#include "bridge/request_gate.h"

#include <string>

#include "bridge/bridge_limits.h"
#include "plugin/origin_gate.h"
#include "plugin/script_names.h"

namespace oesqx::bridge {
namespace {

bool OriginIsAllowed(const HeaderValues& origins) {
  // Exactly one Origin value is needed: two values are refused even when both are allowed.
  return origins.size() == 1 && plugin::OriginAllowed(origins.front());
}

}  // namespace

bool HostIsBridge(const std::string& host, int port) {
  const std::string suffix = ":" + std::to_string(port);
  std::string name = host;
  // Strips a trailing ":PORT"; for example, "localhost:8080" with port 8080 leaves "localhost".
  // The size test keeps a bare ":8080" from becoming an empty name.
  if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
    name.resize(name.size() - suffix.size());
  } else if (port != 80) {
    return false;
  }
  return name == "127.0.0.1" || name == "[::1]" || plugin::EqualsIgnoreAsciiCase(name.c_str(), "localhost");
}

Admission Admit(const HeaderValues& hosts, const HeaderValues& origins, bool needs_origin, int port) {
  if (hosts.size() != 1 || !HostIsBridge(hosts.front(), port)) return Admission::kWrongHost;
  if (needs_origin && !OriginIsAllowed(origins)) {
    // The gate logs the origin it refused; a request without one, here.
    if (origins.empty()) plugin::OriginAllowed(std::nullopt);
    return Admission::kOriginRefused;
  }
  return Admission::kAdmitted;
}

std::vector<std::pair<std::string, std::string>> CorsHeaders(const HeaderValues& origins) {
  std::vector<std::pair<std::string, std::string>> headers{{"Vary", "Origin"}};
  if (OriginIsAllowed(origins)) headers.emplace_back("Access-Control-Allow-Origin", origins.front());
  return headers;
}

std::vector<std::pair<std::string, std::string>> PreflightHeaders(bool private_network_asked) {
  std::vector<std::pair<std::string, std::string>> headers{
      {"Access-Control-Allow-Methods", "POST"},
      {"Access-Control-Allow-Headers", "Content-Type"},
      {"Access-Control-Max-Age", std::to_string(kPreflightMaxAgeSeconds)},
  };
  if (private_network_asked) headers.emplace_back("Access-Control-Allow-Private-Network", "true");
  return headers;
}

}  // namespace oesqx::bridge
