/*
 * Turns the body of a bridge request into a BridgeRequest. ReadRequest resets `out`, parses with a
 * nesting bound, requires a JSON object, then fills in members according to the operation through
 * TakeName and ValueOf. On failure it returns false with a short reason, and `out` may already
 * hold the members read before the failing one.
 */
#include "bridge/request_reader.h"

#include <cmath>
#include <cstdint>
#include <exception>

#include <nlohmann/json.hpp>

#include "bridge/bridge_limits.h"

namespace oesqx::bridge {
namespace {

using nlohmann::json;
using plugin::ScriptValue;

struct TooDeep : std::exception {};

// Parses with the depth bound enforced while parsing, so a deeply nested
// body is refused before it is built.
bool ParseBody(std::string_view body, json* out, std::string* error) {
  // Throwing from the callback aborts json::parse at the first container opened at depth
  // kMaxJsonDepth, so nothing deeper is allocated. TooDeep is not a json::exception, so it reaches
  // its own handler.
  const json::parser_callback_t bound = [](int depth, json::parse_event_t event, json&) {
    if ((event == json::parse_event_t::object_start || event == json::parse_event_t::array_start) &&
        depth >= kMaxJsonDepth)
      throw TooDeep();
    return true;
  };
  try {
    *out = json::parse(body.begin(), body.end(), bound);
    return true;
  } catch (const TooDeep&) {
    *error = "request nested too deeply";
  } catch (const json::exception&) {
    *error = "request is not valid JSON";
  }
  return false;
}

ScriptValue ValueOf(const json& j) {
  switch (j.type()) {
    case json::value_t::string: return ScriptValue::Text(j.get_ref<const std::string&>());
    case json::value_t::boolean: return ScriptValue::Bool(j.get<bool>());
    case json::value_t::number_integer: {
      const int64_t n = j.get<int64_t>();
      // For example, -5 becomes Int(-5), while -3000000000 falls outside 32 bits and becomes
      // Double.
      if (n >= INT32_MIN && n <= INT32_MAX) return ScriptValue::Int(static_cast<int32_t>(n));
      return ScriptValue::Double(static_cast<double>(n));
    }
    case json::value_t::number_unsigned: {
      // Non-negative integers are stored as unsigned, so most whole numbers take this branch;
      // 3000000000 becomes Double.
      const uint64_t n = j.get<uint64_t>();
      if (n <= INT32_MAX) return ScriptValue::Int(static_cast<int32_t>(n));
      return ScriptValue::Double(static_cast<double>(n));
    }
    case json::value_t::number_float: {
      // For example, 5.0 becomes Int 5, 2.5 stays Double, and 1e10 stays Double because it exceeds
      // INT32_MAX.
      const double x = j.get<double>();
      // Whole numbers travel as integers, as a browser hands them over
      // (negative zero stays floating).
      if (std::trunc(x) == x && x >= INT32_MIN && x <= INT32_MAX && !(x == 0 && std::signbit(x)))
        return ScriptValue::Int(static_cast<int32_t>(x));
      return ScriptValue::Double(x);
    }
    case json::value_t::null: {
      ScriptValue v;
      v.type = ScriptValue::Type::kNull;
      return v;
    }
    // Lists and objects become a bare object-typed value; none of their contents is carried.
    default: {
      ScriptValue v;
      v.type = ScriptValue::Type::kObject;
      return v;
    }
  }
}

// A required short text member.
bool TakeName(const json& body, const char* member, std::string* out, std::string* error) {
  const auto it = body.find(member);
  if (it == body.end() || !it->is_string()) {
    *error = std::string("\"") + member + "\" must be a text";
    return false;
  }
  const std::string& text = it->get_ref<const std::string&>();
  // The length is counted in UTF-8 bytes, not characters, and an empty name is refused.
  if (text.empty() || text.size() > kMaxNameBytes) {
    *error = std::string("\"") + member + "\" has no acceptable length";
    return false;
  }
  *out = text;
  return true;
}

}  // namespace

bool ReadRequest(Operation operation, std::string_view body, BridgeRequest* out, std::string* error) {
  *out = BridgeRequest();
  out->operation = operation;
  // A connect body that is empty or only whitespace is accepted without parsing.
  if (operation == Operation::kConnect && body.find_first_not_of(" \t\r\n") == std::string_view::npos)
    return true;
  json j;
  if (!ParseBody(body, &j, error)) return false;
  if (!j.is_object()) {
    *error = "request must be a JSON object";
    return false;
  }
  // Connect needs only an object; any members it has are ignored.
  if (operation == Operation::kConnect) return true;
  if (!TakeName(j, "object", &out->object, error)) return false;
  switch (operation) {
    case Operation::kCall: {
      if (!TakeName(j, "method", &out->name, error)) return false;
      const auto args = j.find("args");
      // Absent "args" leaves the argument list empty.
      if (args == j.end()) return true;
      if (!args->is_array()) {
        *error = "\"args\" must be a list";
        return false;
      }
      out->args.reserve(args->size());
      for (const json& a : *args) out->args.push_back(ValueOf(a));
      return true;
    }
    case Operation::kGet: return TakeName(j, "name", &out->name, error);
    case Operation::kSet: {
      if (!TakeName(j, "name", &out->name, error)) return false;
      const auto value = j.find("value");
      // Absent "value" leaves the default-constructed ScriptValue that the reset put there.
      if (value != j.end()) out->value = ValueOf(*value);
      return true;
    }
    // Close needs only "object", which was read above.
    default: return true;
  }
}

}  // namespace oesqx::bridge
