/*
 * Fails calls on demand, driven by rule lists in environment variables. Each variable keeps its
 * own parsed rules and per-name call counters in a map guarded by one mutex. ShouldFail reads the
 * variable afresh on every call; when the text differs from what was last parsed, it reparses and
 * clears all counters, so counting restarts from that moment. The store-write variable is a plain
 * pointer, set by the driver and read back by the store code.
 */
#include "tools/softskf/faults.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace softkey {
namespace {

// One parsed item: fail call number `nth` of `name` (counting from 1), or with `onwards` that call
// and every later one, reporting `code` only when `has_code`.
struct Rule {
  std::string name;
  unsigned long nth = 0;
  bool onwards = false;
  bool has_code = false;
  uint32_t code = 0;
};

struct VariableState {
  std::string text;                          // value the rules were read from
  std::vector<Rule> rules;
  std::map<std::string, unsigned long> calls;  // per name, since `text` was read
};

std::mutex g_mutex;
std::map<std::string, VariableState> g_states;
const char* g_store_variable = nullptr;

// For example "SKF_WriteFile=2+:0x10,bad,x=0" gives a single rule (SKF_WriteFile, nth 2, onwards,
// code 16). Items with no '=', an empty name, a zero or non-numeric N, or other text after N are
// skipped.
std::vector<Rule> ParseRules(const std::string& text) {
  std::vector<Rule> rules;
  size_t pos = 0;
  // `<=` makes the text after the last comma (or an empty text) count as one item; pos = end + 1
  // then ends the loop.
  while (pos <= text.size()) {
    size_t end = text.find(',', pos);
    if (end == std::string::npos) end = text.size();
    const std::string item = text.substr(pos, end - pos);
    pos = end + 1;
    const size_t eq = item.find('=');
    if (eq == std::string::npos || eq == 0) continue;
    Rule rule;
    rule.name = item.substr(0, eq);
    const char* p = item.c_str() + eq + 1;
    char* next = nullptr;
    rule.nth = std::strtoul(p, &next, 10);
    if (next == p || rule.nth == 0) continue;
    if (*next == '+') {
      rule.onwards = true;
      ++next;
    }
    if (*next == ':') {
      const char* c = next + 1;
      char* after = nullptr;
      // Base 0 takes "0x" hex, a leading-0 octal or decimal.
      const unsigned long code = std::strtoul(c, &after, 0);
      if (after == c) continue;
      rule.has_code = true;
      rule.code = static_cast<uint32_t>(code);
    } else if (*next != '\0') {
      continue;
    }
    rules.push_back(rule);
  }
  return rules;
}

}  // namespace

bool ShouldFail(const char* env, const char* name, uint32_t* code) {
  if (env == nullptr) return false;
  const char* value = std::getenv(env);
  std::lock_guard<std::mutex> lock(g_mutex);
  // State is kept per variable name, so the SKF and XTM variables count separately.
  VariableState& state = g_states[env];
  const std::string text = value != nullptr ? value : "";
  if (text != state.text) {
    state.text = text;
    state.rules = ParseRules(text);
    state.calls.clear();
  }
  // With no rules, no calls are counted.
  if (state.rules.empty()) return false;
  // The counter rises on every call of `name` once any rule exists, even when no rule names it;
  // the first rule that matches decides.
  const unsigned long n = ++state.calls[name];
  for (const Rule& rule : state.rules) {
    if (rule.name != name) continue;
    if (n == rule.nth || (rule.onwards && n > rule.nth)) {
      // With no code in the rule, *code keeps the caller's preset default.
      if (rule.has_code && code != nullptr) *code = rule.code;
      return true;
    }
  }
  return false;
}

// Keeps the pointer, not a copy of the text, so the string must outlive its use.
void SetStoreFaultVariable(const char* env) { g_store_variable = env; }
const char* StoreFaultVariable() { return g_store_variable; }

}  // namespace softkey
