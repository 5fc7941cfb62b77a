// The property names page script may use on the object, matched without
// regard to ASCII case (the method names are in the method table).
#ifndef OESQX_PLUGIN_SCRIPT_NAMES_H
#define OESQX_PLUGIN_SCRIPT_NAMES_H

#include "plugin/npapi_decls.h"

namespace oesqx::plugin {

enum class Property {
  kSealCode, kSealName, kSealUnit, kSealType, kCreateDate, kStartDate, kEndDate,
  kVerifyMode, kSealWidth, kSealHeight, kImagePath, kEncBmp, kNone
};
Property FindProperty(const char* name);

bool EqualsIgnoreAsciiCase(const char* a, const char* b);

// An identifier's name, fetched from the browser and given back to it.
class IdentifierName {
 public:
  explicit IdentifierName(NPIdentifier id);
  ~IdentifierName();
  IdentifierName(const IdentifierName&) = delete;
  IdentifierName& operator=(const IdentifierName&) = delete;
  // Null when the browser gave no name.
  const char* get() const { return name_; }

 private:
  NPUTF8* name_;
};

}  // namespace oesqx::plugin

#endif
