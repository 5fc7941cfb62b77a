// The page-origin gate: page script may reach the key, files at paths it
// names, file dialogs and the settings only from an origin the
// administrator allowed in plugin.ini ("AllowedOrigins = https://a.example,
// https://b.example:8443"; "*" allows every origin). Origins are compared
// exactly; no item, an empty item, or a page whose origin is unknown is
// refused.
#ifndef OESQX_PLUGIN_ORIGIN_GATE_H
#define OESQX_PLUGIN_ORIGIN_GATE_H

#include <optional>
#include <string>

namespace oesqx::plugin {

// The origin of the page that called ("scheme://host[:port]"), as the
// browser (or the bridge's request) reports it; empty when none was told.
using PageOrigin = std::optional<std::string>;

// True when page script from `origin` may call gated methods. A refusal is
// written to the debug log with the origin.
bool OriginAllowed(const PageOrigin& origin);

// True when `origin` is in the list text ("a, b, c" or "*").
bool OriginInList(const std::string& list, const std::string& origin);

// The AllowedOrigins item of plugin.ini, read once per process.
const std::string& AllowedOriginsText();
// Reads the item again on next use (tests).
void ResetAllowedOriginsForTest();

}  // namespace oesqx::plugin

#endif
