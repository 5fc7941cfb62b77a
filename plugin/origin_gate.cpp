/*
 * Reads the AllowedOrigins item from the configuration once per process, caches it under a mutex,
 * and checks page origins against it. OriginAllowed refuses a missing or empty origin, then splits
 * the cached text at commas, trims spaces and tabs from each item, and accepts an exact match or a
 * "*" item; each refusal is logged. ResetAllowedOriginsForTest clears the cache so the next use
 * reads the file again.
 */
#include "plugin/origin_gate.h"

#include <mutex>

#include "common/config.h"
#include "common/debuglog.h"

namespace oesqx::plugin {
namespace {

// Room for a long list of origins; a longer item is not taken at all.
constexpr size_t kMaxAllowedOriginsText = 8191;

std::mutex g_mutex;
// Set before the read, so a missing or failing item is not retried and leaves the list empty,
// which refuses every origin.
bool g_read = false;
std::string g_allowed;

std::string Trimmed(const std::string& s) {
  const size_t first = s.find_first_not_of(" \t");
  if (first == std::string::npos) return std::string();
  const size_t last = s.find_last_not_of(" \t");
  return s.substr(first, last - first + 1);
}

}  // namespace

const std::string& AllowedOriginsText() {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!g_read) {
    g_read = true;
    const std::string text = config::TrustedFileText();
    std::string value(kMaxAllowedOriginsText + 1, '\0');
    if (!text.empty() && config::TakeValue(text.c_str(), "AllowedOrigins", value.data(), kMaxAllowedOriginsText)) {
      g_allowed = value.c_str();
    }
  }
  return g_allowed;
}

void ResetAllowedOriginsForTest() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_read = false;
  g_allowed.clear();
}

bool OriginInList(const std::string& list, const std::string& origin) {
  size_t start = 0;
  // The `<=` gives the text after the last comma its turn: "a, b" yields "a" and then "b", and
  // start then passes the end; an empty list yields one empty item, which never matches.
  while (start <= list.size()) {
    size_t comma = list.find(',', start);
    if (comma == std::string::npos) comma = list.size();
    const std::string item = Trimmed(list.substr(start, comma - start));
    if (item == "*") return true;
    if (!item.empty() && item == origin) return true;
    start = comma + 1;
  }
  return false;
}

bool OriginAllowed(const PageOrigin& origin) {
  const bool allowed = origin.has_value() && !origin->empty() && OriginInList(AllowedOriginsText(), *origin);
  if (!allowed) dbg::Str(("origin refused: " + (origin.has_value() ? *origin : std::string("(none)"))).c_str());
  return allowed;
}

}  // namespace oesqx::plugin
