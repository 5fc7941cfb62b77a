// Script values in and out: the two conversions every property and method
// uses, and the shapes of their results.
#ifndef OESQX_PLUGIN_VARIANT_CONV_H
#define OESQX_PLUGIN_VARIANT_CONV_H

#include <cstddef>

#include "plugin/npapi_decls.h"
#include "plugin/script_value.h"

// A number as a 32-bit integer: an integer as it is; a floating value
// truncated towards zero after moving it 0.0001 away from zero, clamped to
// the 32-bit range (NaN gives 0); any other type 0.
int NPVARIANT_TO_INTNUMBER(const NPVariant& value);

// A text value as a new NUL-terminated malloc'd copy (free it); null for any
// other type.
char* NPVARIANT_TO_NEWSTRING(const NPVariant& value);

namespace oesqx::plugin {

inline bool IsNumber(const NPVariant& v) {
  return v.type == NPVariantType_Int32 || v.type == NPVariantType_Double;
}
inline bool IsText(const NPVariant& v) { return v.type == NPVariantType_String; }

void SetNumberResult(NPVariant* result, int value);
void SetBoolResult(NPVariant* result, bool value);
// The browser's value as a script value (texts copied).
ScriptValue ScriptValueOf(const NPVariant& value);
// A property's value into a browser result. False when the browser gives no
// memory for a text.
bool SetScriptResult(NPVariant* result, const ScriptValue& value);
// A method's result into what _Invoke hands the browser: false for a script
// error, or when the browser gives no memory for a text.
bool SetMethodResult(NPVariant* result, const MethodResult& r);
// Copies `len` bytes of `text` into a browser-allocated string. False (the
// result left void) when the browser gives no memory.
bool SetTextResult(NPVariant* result, const char* text, size_t len);

}  // namespace oesqx::plugin

#endif
