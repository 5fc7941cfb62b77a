// The bridge's request reader with arbitrary bodies: the first byte picks
// the operation (connect, call, get, set, close), the rest is the body.
// What is read must keep its bounds, every value must turn back into a
// reply, and a property value read for "set" is stored and read back on a
// fresh script object with the plug-in's rules.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "bridge/bridge_limits.h"
#include "bridge/replies.h"
#include "bridge/request_reader.h"
#include "plugin/properties.h"
#include "plugin/script_names.h"

namespace {

using oesqx::bridge::Operation;
using oesqx::plugin::MethodResult;
using oesqx::plugin::Property;
using oesqx::plugin::ScriptValue;

void CheckName(const std::string& name) {
  if (name.empty() || name.size() > oesqx::bridge::kMaxNameBytes) std::abort();
}

void CheckReply(const ScriptValue& v) {
  const std::string reply = oesqx::bridge::CallReply(
      "M", v.IsText() ? MethodResult::Text(v.text) : MethodResult::Number(oesqx::plugin::ToIntNumber(v)));
  if (reply.rfind("{\"result\":", 0) != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const auto operation = static_cast<Operation>(data[0] % 5);
  const std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);
  oesqx::bridge::BridgeRequest request;
  std::string error;
  if (!oesqx::bridge::ReadRequest(operation, body, &request, &error)) {
    if (error.empty()) std::abort();
    return 0;
  }
  if (operation == Operation::kConnect) return 0;
  CheckName(request.object);
  if (operation == Operation::kClose) return 0;
  CheckName(request.name);
  for (const ScriptValue& arg : request.args) CheckReply(arg);
  if (operation != Operation::kSet) return 0;
  CheckReply(request.value);
  // Picture paths are left out: a path may name a device that never ends.
  const Property property = oesqx::plugin::FindProperty(request.name.c_str());
  if (property == Property::kNone || property == Property::kImagePath) return 0;
  oesqx::plugin::ScriptState object;
  const bool stored = oesqx::plugin::SetProperty(object, property, request.value);
  ScriptValue back;
  if (stored && !oesqx::plugin::GetProperty(object, property, &back) && property != Property::kEncBmp) std::abort();
  return 0;
}
