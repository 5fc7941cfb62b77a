// The seal description properties: plain storage with fixed-width text
// fields and numbers converted from any script number.
#include "plugin/properties.h"

#include <cstring>

#include "common/malloc_ptr.h"
#include "plugin/script_object.h"
#include "plugin/variant_conv.h"

namespace oesqx::plugin {
namespace {

// The text field behind a property, with its full width, or null.
struct TextField {
  char* bytes;
  size_t width;
};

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
bool StoreText(const TextField& field, const NPVariant& value) {
  MallocOwned<char> text(NPVARIANT_TO_NEWSTRING(value));
  if (!text) return false;
  const size_t n = strnlen(text.get(), field.width - 1);
  std::memset(field.bytes, 0, field.width);
  std::memcpy(field.bytes, text.get(), n);
  return true;
}

}  // namespace

bool GetProperty(VelmoraObject* object, Property p, NPVariant* result) {
  SEAL_PROP_INFO* info = object->m_pSealInfo;
  const TextField field = TextFieldOf(info, p);
  if (field.bytes != nullptr) return SetTextResult(result, field.bytes, strnlen(field.bytes, field.width));
  switch (p) {
    case Property::kSealType: SetNumberResult(result, info->byType); return true;
    case Property::kSealWidth: SetNumberResult(result, info->nSealWidth); return true;
    case Property::kSealHeight: SetNumberResult(result, info->nSealHeight); return true;
    case Property::kVerifyMode: SetBoolResult(result, info->blVerifyMode); return true;
    case Property::kImagePath: return GetImagePath(object, result);
    case Property::kEncBmp: return GetEncBmp(object, result);
    default: return false;
  }
}

bool SetProperty(VelmoraObject* object, Property p, const NPVariant& value) {
  SEAL_PROP_INFO* info = object->m_pSealInfo;
  const TextField field = TextFieldOf(info, p);
  if (field.bytes != nullptr) return StoreText(field, value);
  switch (p) {
    case Property::kSealType:
      if (!IsNumber(value)) return false;
      info->byType = static_cast<unsigned char>(NPVARIANT_TO_INTNUMBER(value) & 0xFF);
      return true;
    case Property::kSealWidth:
      if (!IsNumber(value)) return false;
      info->nSealWidth = NPVARIANT_TO_INTNUMBER(value);
      return true;
    case Property::kSealHeight:
      if (!IsNumber(value)) return false;
      info->nSealHeight = NPVARIANT_TO_INTNUMBER(value);
      return true;
    case Property::kVerifyMode:
      if (value.type != NPVariantType_Bool) return false;
      info->blVerifyMode = value.value.boolValue;
      return true;
    case Property::kImagePath: return SetImagePath(object, value);
    case Property::kEncBmp: return SetEncBmp(object, value);
    default: return false;
  }
}

}  // namespace oesqx::plugin
