/*
 * Maps property names to Property values by comparing them without regard to ASCII case. It also
 * holds a name fetched from the browser for the length of one lookup.
 */
#include "plugin/script_names.h"

#include "plugin/browser.h"
#include "plugin/plugin_api.h"

namespace oesqx::plugin {
namespace {

struct PropertyName {
  const char* name;
  Property property;
};

// FindProperty searches these in order; a name not listed gives Property::kNone.
constexpr PropertyName kProperties[] = {
    {"SealCode", Property::kSealCode},     {"SealName", Property::kSealName},
    {"SealUnit", Property::kSealUnit},     {"SealType", Property::kSealType},
    {"CreateDate", Property::kCreateDate}, {"StartDate", Property::kStartDate},
    {"EndDate", Property::kEndDate},       {"VerifyMode", Property::kVerifyMode},
    {"SealWidth", Property::kSealWidth},   {"SealHeight", Property::kSealHeight},
    {"ImagePath", Property::kImagePath},   {"EncBmp", Property::kEncBmp},
};

// Only A-Z are folded, so bytes outside ASCII must match exactly.
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool EqualsIgnoreAsciiCase(const char* a, const char* b) {
  // A null name, which IdentifierName gives when the browser has none, matches nothing.
  if (a == nullptr || b == nullptr) return false;
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    if (LowerAscii(*a) != LowerAscii(*b)) return false;
  }
  // This is true only when both strings end together, so "sealcode" matches "SealCode" but
  // "SealCodeX" does not.
  return *a == *b;
}

Property FindProperty(const char* name) {
  for (const PropertyName& p : kProperties) {
    if (EqualsIgnoreAsciiCase(name, p.name)) return p.property;
  }
  return Property::kNone;
}

IdentifierName::IdentifierName(NPIdentifier id) : name_(BrowserUTF8FromIdentifier(id)) {}

IdentifierName::~IdentifierName() {
  // The name goes back to the browser allocator it came from.
  if (name_ != nullptr) NPN_MemFree(name_);
}

}  // namespace oesqx::plugin
