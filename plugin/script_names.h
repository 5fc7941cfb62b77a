// The names page script may use on the object: methods and properties,
// matched without regard to ASCII case.
#ifndef OESQX_PLUGIN_SCRIPT_NAMES_H
#define OESQX_PLUGIN_SCRIPT_NAMES_H

#include "plugin/npapi_decls.h"

namespace oesqx::plugin {

// What a method gives back to script.
enum class ResultKind { kNumber, kText, kNone };
// Where a method's work lives: seals and signing, web seals, keys and files.
enum class MethodGroup { kSeals, kWebSeals, kKeysAndFiles, kNone };

struct MethodEntry {
  const char* name;
  ResultKind result;
  MethodGroup group;
};

// The entry for `name`, or null. GetSignInfo is found (the object reports
// it) but belongs to no group, so it cannot be invoked.
const MethodEntry* FindMethod(const char* name);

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
