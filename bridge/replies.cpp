/*
 * Builds the JSON reply texts. Script values and method results are mapped to JSON, and every text
 * is dumped compactly with bytes that are not UTF-8 replaced rather than thrown on. A method
 * result with no value gives an empty object, and any result kind not listed gives an error body
 * naming the method.
 */
#include "bridge/replies.h"

#include <nlohmann/json.hpp>

#include "plugin/method_table.h"

namespace oesqx::bridge {
namespace {

using nlohmann::json;
using plugin::MethodResult;
using plugin::ScriptValue;

// Indent -1 gives compact output; the replace handler swaps bad UTF-8 for U+FFFD instead of
// throwing.
std::string Text(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

json JsonOf(const ScriptValue& v) {
  switch (v.type) {
    case ScriptValue::Type::kText: return v.text;
    case ScriptValue::Type::kInt: return v.integer;
    case ScriptValue::Type::kDouble: return v.real;
    case ScriptValue::Type::kBool: return v.boolean;
    // Any type not listed, such as an empty value, becomes JSON null.
    default: return nullptr;
  }
}

}  // namespace

std::string ConnectReply(const std::string& object) {
  json methods = json::array();
  // The methods come in method-table order.
  for (size_t i = 0; i < plugin::MethodCount(); ++i) methods.push_back(plugin::MethodAt(i).name);
  return Text({{"object", object}, {"methods", methods}});
}

std::string CallReply(const std::string& method, const MethodResult& result) {
  switch (result.kind) {
    case MethodResult::Kind::kNumber: return Text({{"result", result.number}});
    case MethodResult::Kind::kText: return Text({{"result", result.text}});
    case MethodResult::Kind::kVoid: return "{}";
    // Any kind not listed counts as a script error, named after the method.
    default: return ErrorReply(method + ": script error");
  }
}

std::string GetReply(const std::string& property, bool ok, const ScriptValue& value) {
  if (!ok) return ErrorReply(property + ": script error");
  return Text({{"value", JsonOf(value)}});
}

std::string BoolReply(bool result) { return Text({{"result", result}}); }

std::string ErrorReply(const std::string& message) { return Text({{"error", message}}); }

}  // namespace oesqx::bridge
