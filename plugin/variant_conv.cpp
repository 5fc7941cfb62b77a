/*
 * Converts between the browser's NPVariant values and ScriptValues and MethodResults, which carry
 * no browser types. Incoming texts are copied into owned storage. Outgoing texts are copied into
 * memory from NPN_MemAlloc, because NPAPI result strings are released by the browser.
 */
#include "plugin/variant_conv.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "plugin/plugin_api.h"

int NPVARIANT_TO_INTNUMBER(const NPVariant& value) {
  if (value.type == NPVariantType_Int32) return value.value.intValue;
  if (value.type != NPVariantType_Double) return 0;
  return oesqx::plugin::DoubleToIntNumber(value.value.doubleValue);
}

char* NPVARIANT_TO_NEWSTRING(const NPVariant& value) {
  if (value.type != NPVariantType_String) return nullptr;
  const NPString& s = value.value.stringValue;
  // A null character pointer counts as empty, whatever its length says.
  const size_t len = s.UTF8Characters != nullptr ? s.UTF8Length : 0;
  // One extra byte holds the terminator, so an empty text still gets a one-byte buffer.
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

// An unknown or void variant type gives a default void value.
ScriptValue ScriptValueOf(const NPVariant& v) {
  switch (v.type) {
    case NPVariantType_Null: {
      ScriptValue n;
      n.type = ScriptValue::Type::kNull;
      return n;
    }
    case NPVariantType_Bool: return ScriptValue::Bool(v.value.boolValue);
    case NPVariantType_Int32: return ScriptValue::Int(v.value.intValue);
    case NPVariantType_Double: return ScriptValue::Double(v.value.doubleValue);
    case NPVariantType_String: {
      const NPString& s = v.value.stringValue;
      // A null character pointer becomes an empty text instead of being read.
      if (s.UTF8Characters == nullptr) return ScriptValue::Text(std::string());
      return ScriptValue::Text(std::string(s.UTF8Characters, s.UTF8Length));
    }
    case NPVariantType_Object: {
      ScriptValue o;
      // Objects keep only their type; no reference to the browser object is held.
      o.type = ScriptValue::Type::kObject;
      return o;
    }
    default: return ScriptValue();
  }
}

// Void and object values both come back as a void result.
bool SetScriptResult(NPVariant* result, const ScriptValue& value) {
  switch (value.type) {
    case ScriptValue::Type::kBool: SetBoolResult(result, value.boolean); return true;
    case ScriptValue::Type::kInt: SetNumberResult(result, value.integer); return true;
    case ScriptValue::Type::kDouble:
      result->type = NPVariantType_Double;
      result->value.doubleValue = value.real;
      return true;
    case ScriptValue::Type::kText: return SetTextResult(result, value.text.data(), value.text.size());
    case ScriptValue::Type::kNull: result->type = NPVariantType_Null; return true;
    default: result->type = NPVariantType_Void; return true;
  }
}

bool SetMethodResult(NPVariant* result, const MethodResult& r) {
  // The result is set to void first, so no failing branch leaves it unset.
  result->type = NPVariantType_Void;
  switch (r.kind) {
    case MethodResult::Kind::kNumber: SetNumberResult(result, r.number); return true;
    case MethodResult::Kind::kText: return SetTextResult(result, r.text.data(), r.text.size());
    case MethodResult::Kind::kVoid: return true;
    case MethodResult::Kind::kScriptError: return false;
  }
  // Reached only for a kind outside the enum.
  return false;
}

bool SetTextResult(NPVariant* result, const char* text, size_t len) {
  result->type = NPVariantType_Void;
  // Lengths of UINT32_MAX and up are refused, because len + 1 must fit the uint32_t allocation
  // size and UTF8Length.
  if (len >= UINT32_MAX) return false;
  char* copy = static_cast<char*>(NPN_MemAlloc(static_cast<uint32_t>(len + 1)));
  if (copy == nullptr) return false;
  // The copy is skipped for an empty text, so text may be null when len is 0.
  if (len > 0) std::memcpy(copy, text, len);
  // A terminator is written although UTF8Length leaves it out, for readers that stop at a zero
  // byte.
  copy[len] = '\0';
  result->type = NPVariantType_String;
  result->value.stringValue.UTF8Characters = copy;
  result->value.stringValue.UTF8Length = static_cast<uint32_t>(len);
  return true;
}

}  // namespace oesqx::plugin
