// The seal description properties: plain storage with fixed-width text
// fields and numbers converted from any script number.
#include "plugin/properties.h"

#include <cstring>

#include <string>

namespace oesqx::plugin {
namespace {

// The text field behind a property, with its full width, or null.
struct TextField {
  // Points into the SEAL_PROP_INFO itself, so a store changes the description directly.
  char* bytes;
  // The whole array size, including the byte kept zero, e.g. 16 for cSealCode.
  size_t width;
};

// The six non-text properties give null bytes, which sends callers on to their own switch.
TextField TextFieldOf(SEAL_PROP_INFO* info, Property p) {
  switch (p) {
    case Property::kSealCode: return {info->cSealCode, sizeof info->cSealCode};
    case Property::kSealName: return {info->cSealName, sizeof info->cSealName};
    case Property::kSealUnit: return {info->cSealUnit, sizeof info->cSealUnit};
    case Property::kCreateDate: return {info->cCreateDate, sizeof info->cCreateDate};
    case Property::kStartDate: return {info->cStartDate, sizeof info->cStartDate};
    case Property::kEndDate: return {info->cEndDate, sizeof info->cEndDate};
    default: return {nullptr, 0};
  }
}

// Stores at most width - 1 bytes and zeros the rest, so the last byte stays
// zero and a shorter value erases a longer one.
bool StoreText(const TextField& field, const ScriptValue& value) {
  if (!value.IsText()) return false;
  // At most width - 1 bytes are counted: a 20-byte text for cSealCode keeps 15. Bytes after a zero
  // byte in the value are never stored.
  const size_t n = strnlen(value.CText(), field.width - 1);
  std::memset(field.bytes, 0, field.width);
  std::memcpy(field.bytes, value.CText(), n);
  return true;
}

}  // namespace

bool GetProperty(ScriptState& object, Property p, ScriptValue* result) {
  SEAL_PROP_INFO* info = object.m_pSealInfo;
  // Text properties are answered first; the switch below handles only the rest.
  const TextField field = TextFieldOf(info, p);
  if (field.bytes != nullptr) {
    *result = ScriptValue::Text(std::string(field.bytes, strnlen(field.bytes, field.width)));
    return true;
  }
  switch (p) {
    case Property::kSealType: *result = ScriptValue::Int(info->byType); return true;
    case Property::kSealWidth: *result = ScriptValue::Int(info->nSealWidth); return true;
    case Property::kSealHeight: *result = ScriptValue::Int(info->nSealHeight); return true;
    case Property::kVerifyMode: *result = ScriptValue::Bool(info->blVerifyMode); return true;
    case Property::kImagePath: return GetImagePath(object, result);
    case Property::kEncBmp: return GetEncBmp(object, result);
    default: return false;
  }
}

bool SetProperty(ScriptState& object, Property p, const ScriptValue& value) {
  SEAL_PROP_INFO* info = object.m_pSealInfo;
  const TextField field = TextFieldOf(info, p);
  if (field.bytes != nullptr) return StoreText(field, value);
  switch (p) {
    case Property::kSealType:
      if (!value.IsNumber()) return false;
      // Only the low byte is kept, e.g. 300 is stored as 44.
      info->byType = static_cast<unsigned char>(ToIntNumber(value) & 0xFF);
      return true;
    case Property::kSealWidth:
      if (!value.IsNumber()) return false;
      // Floating values go through ToIntNumber: 2.99995 stores 3, and 1e12 stores INT32_MAX.
      info->nSealWidth = ToIntNumber(value);
      return true;
    case Property::kSealHeight:
      if (!value.IsNumber()) return false;
      info->nSealHeight = ToIntNumber(value);
      return true;
    case Property::kVerifyMode:
      // Only a real boolean is accepted; a number such as 1 is refused.
      if (value.type != ScriptValue::Type::kBool) return false;
      info->blVerifyMode = value.boolean;
      return true;
    // The two picture properties are handled by their own functions declared in the header.
    case Property::kImagePath: return SetImagePath(object, value);
    case Property::kEncBmp: return SetEncBmp(object, value);
    default: return false;
  }
}

}  // namespace oesqx::plugin
