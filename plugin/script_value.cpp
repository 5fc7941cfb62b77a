#include "plugin/script_value.h"

#include <cmath>
#include <cstdint>

namespace oesqx::plugin {

int DoubleToIntNumber(double x) {
  if (std::isnan(x)) return 0;
  // The nudge makes values that lost a little in transit (2.99995) whole.
  const double nudged = x >= 0 ? x + 0.0001 : x - 0.0001;
  if (nudged >= 2147483647.0) return INT32_MAX;
  if (nudged <= -2147483648.0) return INT32_MIN;
  return static_cast<int>(nudged);
}

int ToIntNumber(const ScriptValue& value) {
  if (value.type == ScriptValue::Type::kInt) return value.integer;
  if (value.type == ScriptValue::Type::kDouble) return DoubleToIntNumber(value.real);
  return 0;
}

}  // namespace oesqx::plugin
