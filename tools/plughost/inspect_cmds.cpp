// Commands that look inside the plug-in library the way a debugger would,
// for tests of what script calls change: exported globals read by name.
#include <cstdint>
#include <cstring>
#include <string>

#include "common/hex.h"
#include "tools/plughost/commands.h"

namespace oesqx::plughost {
namespace {

// {"cmd": "global", "name": "g_cSealServAddr", "type": "text", "size": 300,
// "offset": 0}: the exported variable `name`, `offset` bytes in, read as
// "text" (up to its zero byte, at most `size` bytes), "int" (32-bit),
// "byte", "ptr" (true when not null) or "hex" (`size` bytes).
json Global(Session& s, const json& c) {
  const std::string name = c.at("name").get<std::string>();
  const auto* base = static_cast<const uint8_t*>(s.Symbol(name.c_str()));
  if (base == nullptr) return {{"error", "not exported: " + name}};
  const uint8_t* p = base + c.value("offset", size_t{0});
  const std::string type = c.value("type", std::string("int"));
  const size_t size = c.value("size", size_t{0});
  if (type == "text") return {{"value", std::string(reinterpret_cast<const char*>(p), strnlen(reinterpret_cast<const char*>(p), size))}};
  if (type == "hex") return {{"value", HexText(p, size)}};
  if (type == "byte") return {{"value", *p}};
  if (type == "ptr") {
    void* v = nullptr;
    std::memcpy(&v, p, sizeof v);
    return {{"value", v != nullptr}};
  }
  int32_t v = 0;
  std::memcpy(&v, p, sizeof v);
  return {{"value", v}};
}

}  // namespace

void AddInspectCommands(CommandTable* table) { (*table)["global"] = Global; }

}  // namespace oesqx::plughost
