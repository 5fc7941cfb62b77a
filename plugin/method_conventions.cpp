// What every script method shares.
#include <string>

#include "common/debuglog.h"
#include "plugin/method_calls.h"
#include "plugin/variant_conv.h"

namespace oesqx::plugin {

namespace {
constexpr int kArgError = -121;
}

bool ArgError(const MethodEntry& method, NPVariant* result) {
  dbg::Str((std::string(method.name) + " arg err").c_str());
  // A text method gets the empty text, and SetTextResult's own outcome is returned, so only a
  // failed text allocation makes this false.
  if (method.result == ResultKind::kText) return SetTextResult(result, "", 0);
  SetNumberResult(result, kArgError);
  return true;
}

}  // namespace oesqx::plugin
