// Script values between JSON and the plug-in.
#include <cmath>
#include <limits>

#include "tools/plughost/session.h"

namespace oesqx::plughost {

// The type starts as Void, so arrays, objects without "double" and any other unmatched JSON value
// give a void variant.
void ToVariant(const json& value, HeldVariant* out) {
  NPVariant& v = out->v;
  v.type = NPVariantType_Void;
  if (value.is_string()) {
    out->text = value.get<std::string>();
    v.type = NPVariantType_String;
    // The variant points into out->text rather than a copy, so it stays valid only while out lives
    // and its text is unchanged.
    v.value.stringValue.UTF8Characters = out->text.data();
    v.value.stringValue.UTF8Length = static_cast<uint32_t>(out->text.size());
  } else if (value.is_boolean()) {
    v.type = NPVariantType_Bool;
    v.value.boolValue = value.get<bool>();
  } else if (value.is_number_integer()) {
    const long long n = value.get<long long>();
    // Integers outside the Int32 range become Double: 3000000000 gives Double 3e9, while -5 gives
    // Int32 -5.
    if (n >= std::numeric_limits<int32_t>::min() && n <= std::numeric_limits<int32_t>::max()) {
      v.type = NPVariantType_Int32;
      v.value.intValue = static_cast<int32_t>(n);
    } else {
      v.type = NPVariantType_Double;
      v.value.doubleValue = static_cast<double>(n);
    }
  } else if (value.is_number()) {
    v.type = NPVariantType_Double;
    v.value.doubleValue = value.get<double>();
  } else if (value.is_null()) {
    v.type = NPVariantType_Null;
  } else if (value.is_object() && value.contains("double")) {
    // Numbers JSON cannot write: "nan", "inf", "-inf".
    const json& d = value["double"];
    v.type = NPVariantType_Double;
    if (d.is_string()) {
      const std::string s = d.get<std::string>();
      // Any string other than "nan" and "-inf", "inf" included, gives positive infinity.
      v.value.doubleValue = s == "nan" ? std::nan("") : s == "-inf" ? -INFINITY : INFINITY;
    } else {
      v.value.doubleValue = d.get<double>();
    }
  }
}

json FromVariant(const NPVariant& v) {
  switch (v.type) {
    case NPVariantType_Null: return {{"type", "null"}, {"value", nullptr}};
    case NPVariantType_Bool: return {{"type", "bool"}, {"value", v.value.boolValue}};
    case NPVariantType_Int32: return {{"type", "int"}, {"value", v.value.intValue}};
    case NPVariantType_Double: return {{"type", "double"}, {"value", v.value.doubleValue}};
    case NPVariantType_String: {
      const NPString& s = v.value.stringValue;
      // Copies exactly UTF8Length bytes, so the text need not end in a NUL; a null character
      // pointer gives an empty string.
      std::string text(s.UTF8Characters != nullptr ? s.UTF8Characters : "", s.UTF8Characters ? s.UTF8Length : 0);
      return {{"type", "string"}, {"value", json(text)}};
    }
    // Objects are reported by type only, and no reference to them is kept or returned.
    case NPVariantType_Object: return {{"type", "object"}, {"value", nullptr}};
    default: return {{"type", "void"}, {"value", nullptr}};
  }
}

}  // namespace oesqx::plughost
