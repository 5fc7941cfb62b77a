#include "plugin/script_names.h"

#include "plugin/browser.h"
#include "plugin/plugin_api.h"

namespace oesqx::plugin {
namespace {

using R = ResultKind;
using G = MethodGroup;

// In the order names are searched.
constexpr MethodEntry kMethods[] = {
    {"SelectImage", R::kNumber, G::kKeysAndFiles},
    {"GetCardCert", R::kText, G::kSeals},
    {"ParseCert", R::kText, G::kSeals},
    {"GetPreviewImg", R::kText, G::kKeysAndFiles},
    {"DecodeSealToFile", R::kNumber, G::kSeals},
    {"DecodeSealToCard", R::kNumber, G::kSeals},
    {"GetSealList", R::kText, G::kSeals},
    {"GetSeal", R::kText, G::kSeals},
    {"GetSealImage", R::kText, G::kSeals},
    {"GetSignImage", R::kText, G::kSeals},
    {"CertVerifyRoot", R::kNumber, G::kSeals},
    {"CertVerifyCRL", R::kNumber, G::kSeals},
    {"AddSeal", R::kText, G::kSeals},
    {"VerifySign", R::kNumber, G::kSeals},
    {"GetSignInfo", R::kNone, G::kNone},
    {"GetSealInfo", R::kText, G::kSeals},
    {"DecodeBase64", R::kText, G::kKeysAndFiles},
    {"DecodeBase64ToFile", R::kNumber, G::kKeysAndFiles},
    {"EncodeBase64", R::kText, G::kKeysAndFiles},
    {"EncodeBase64FromFile", R::kText, G::kKeysAndFiles},
    {"DigestData", R::kText, G::kKeysAndFiles},
    {"VerifyDigest", R::kNumber, G::kKeysAndFiles},
    {"SignData", R::kText, G::kKeysAndFiles},
    {"VerifyData", R::kNumber, G::kKeysAndFiles},
    {"GetKeyInfos", R::kText, G::kKeysAndFiles},
    {"UnblockKeyPIN", R::kNumber, G::kKeysAndFiles},
    {"ChangeKeyPIN", R::kNumber, G::kKeysAndFiles},
    {"SetValue", R::kNumber, G::kKeysAndFiles},
    {"CreateWebSeal", R::kText, G::kWebSeals},
    {"GetNextWebSeal", R::kText, G::kWebSeals},
    {"GetWebSealTagPos", R::kText, G::kWebSeals},
    {"GetWebSealInfo", R::kText, G::kWebSeals},
    {"GetWebSealTagName", R::kText, G::kWebSeals},
    {"GetWebSealImg", R::kText, G::kWebSeals},
    {"GetWebSealCert", R::kText, G::kWebSeals},
    {"VerifyWebSeal", R::kNumber, G::kWebSeals},
    {"FreeWebSealObj", R::kNumber, G::kWebSeals},
    {"OpenWebSeal", R::kNumber, G::kWebSeals},
};

struct PropertyName {
  const char* name;
  Property property;
};

constexpr PropertyName kProperties[] = {
    {"SealCode", Property::kSealCode},     {"SealName", Property::kSealName},
    {"SealUnit", Property::kSealUnit},     {"SealType", Property::kSealType},
    {"CreateDate", Property::kCreateDate}, {"StartDate", Property::kStartDate},
    {"EndDate", Property::kEndDate},       {"VerifyMode", Property::kVerifyMode},
    {"SealWidth", Property::kSealWidth},   {"SealHeight", Property::kSealHeight},
    {"ImagePath", Property::kImagePath},   {"EncBmp", Property::kEncBmp},
};

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool EqualsIgnoreAsciiCase(const char* a, const char* b) {
  if (a == nullptr || b == nullptr) return false;
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    if (LowerAscii(*a) != LowerAscii(*b)) return false;
  }
  return *a == *b;
}

const MethodEntry* FindMethod(const char* name) {
  for (const MethodEntry& m : kMethods) {
    if (EqualsIgnoreAsciiCase(name, m.name)) return &m;
  }
  return nullptr;
}

Property FindProperty(const char* name) {
  for (const PropertyName& p : kProperties) {
    if (EqualsIgnoreAsciiCase(name, p.name)) return p.property;
  }
  return Property::kNone;
}

IdentifierName::IdentifierName(NPIdentifier id) : name_(BrowserUTF8FromIdentifier(id)) {}

IdentifierName::~IdentifierName() {
  if (name_ != nullptr) NPN_MemFree(name_);
}

}  // namespace oesqx::plugin
