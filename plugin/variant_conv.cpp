#include "plugin/variant_conv.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "plugin/plugin_api.h"

int NPVARIANT_TO_INTNUMBER(const NPVariant& value) {
  if (value.type == NPVariantType_Int32) return value.value.intValue;
  if (value.type != NPVariantType_Double) return 0;
  const double x = value.value.doubleValue;
  if (std::isnan(x)) return 0;
  // The nudge makes values that lost a little in transit (2.99995) whole.
  const double nudged = x >= 0 ? x + 0.0001 : x - 0.0001;
  if (nudged >= 2147483647.0) return INT32_MAX;
  if (nudged <= -2147483648.0) return INT32_MIN;
  return static_cast<int>(nudged);
}

char* NPVARIANT_TO_NEWSTRING(const NPVariant& value) {
  if (value.type != NPVariantType_String) return nullptr;
  const NPString& s = value.value.stringValue;
  const size_t len = s.UTF8Characters != nullptr ? s.UTF8Length : 0;
  char* copy = static_cast<char*>(std::malloc(len + 1));
  if (copy == nullptr) return nullptr;
  if (len > 0) std::memcpy(copy, s.UTF8Characters, len);
  copy[len] = '\0';
  return copy;
}

namespace oesqx::plugin {

void SetNumberResult(NPVariant* result, int value) {
  result->type = NPVariantType_Int32;
  result->value.intValue = value;
}

void SetBoolResult(NPVariant* result, bool value) {
  result->type = NPVariantType_Bool;
  result->value.boolValue = value;
}

bool SetTextResult(NPVariant* result, const char* text, size_t len) {
  result->type = NPVariantType_Void;
  if (len >= UINT32_MAX) return false;
  char* copy = static_cast<char*>(NPN_MemAlloc(static_cast<uint32_t>(len + 1)));
  if (copy == nullptr) return false;
  if (len > 0) std::memcpy(copy, text, len);
  copy[len] = '\0';
  result->type = NPVariantType_String;
  result->value.stringValue.UTF8Characters = copy;
  result->value.stringValue.UTF8Length = static_cast<uint32_t>(len);
  return true;
}

}  // namespace oesqx::plugin
