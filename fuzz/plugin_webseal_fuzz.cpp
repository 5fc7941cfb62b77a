// The web seal methods through the script object's class record, as a
// page calls them, on arbitrary page data: the first byte chooses the form
// (even: the rest is the text itself; odd: the rest is store data, handed
// over as Base64). OpenWebSeal, then for every control its name, position,
// geometry, details, certificate and picture, a verification against form
// data and the picture again; FreeWebSealObj at the end. Checks the shapes
// of the results, that a control whose decoding failed reads as nothing,
// and that every browser allocation and reference is given back.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/base64.h"
#include "fuzz/plugin_in_process.h"
#include "plugin/browser.h"
#include "plugin/plugin_api.h"
#include "plugin/script_object.h"
#include "tools/plughost/browser_table.h"

namespace {

using oesqx::plughost::Identifier;

NPVariant TextArg(const std::string& s) {
  NPVariant v;
  v.type = NPVariantType_String;
  v.value.stringValue.UTF8Characters = s.data();
  v.value.stringValue.UTF8Length = static_cast<uint32_t>(s.size());
  return v;
}

NPVariant Invoke(NPObject* obj, const char* method, const std::vector<std::string>& texts) {
  std::vector<NPVariant> args;
  for (const std::string& t : texts) args.push_back(TextArg(t));
  NPVariant result;
  result.type = NPVariantType_Void;
  if (!obj->_class->invoke(obj, Identifier(method), args.data(), static_cast<uint32_t>(args.size()), &result)) {
    std::abort();  // every web seal method answers
  }
  return result;
}

// A text method's result: always a string, terminated, never null.
std::string TextResult(NPObject* obj, const char* method, const std::vector<std::string>& texts) {
  NPVariant v = Invoke(obj, method, texts);
  if (v.type != NPVariantType_String) std::abort();
  const NPString& s = v.value.stringValue;
  if (s.UTF8Characters == nullptr || s.UTF8Characters[s.UTF8Length] != '\0') std::abort();
  std::string out(s.UTF8Characters, s.UTF8Length);
  oesqx::plughost::ReleaseVariant(&v);
  return out;
}

int NumberResult(NPObject* obj, const char* method, const std::vector<std::string>& texts) {
  NPVariant v = Invoke(obj, method, texts);
  if (v.type != NPVariantType_Int32) std::abort();
  return v.value.intValue;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 65536) return 0;
  oesqx::fuzz::StartPluginOnce();
  const oesqx::plughost::BrowserCounts before = oesqx::plughost::Counts();

  std::string text;
  if (data[0] & 1) {
    text = oesqx::Base64Text(data + 1, size - 1);
  } else {
    text.assign(reinterpret_cast<const char*>(data + 1), size - 1);
  }
  NPObject* obj = NPNFuncs.createobject(nullptr, &VelmoraObject::nsJsObject);
  if (obj == nullptr) std::abort();
  const int opened = NumberResult(obj, "OpenWebSeal", {text, "pw"});
  if (opened < 0 && opened != -120) std::abort();

  std::string name = TextResult(obj, "GetNextWebSeal", {""});
  for (int i = 0; i < 64 && !name.empty(); ++i) {
    TextResult(obj, "GetWebSealTagName", {name});
    TextResult(obj, "GetWebSealTagPos", {name});
    TextResult(obj, "GetWebSealInfo", {name});
    TextResult(obj, "GetWebSealCert", {name});
    TextResult(obj, "GetWebSealImg", {name});
    const int verified = NumberResult(obj, "VerifyWebSeal", {name, "Zm9ybQ=="});
    if (verified > 1) std::abort();
    // A control that does not decode never reads as anything.
    if (verified < 0 && (!TextResult(obj, "GetWebSealTagName", {name}).empty() ||
                         !TextResult(obj, "GetWebSealImg", {name}).empty() ||
                         NumberResult(obj, "VerifyWebSeal", {name, ""}) != verified)) {
      std::abort();
    }
    TextResult(obj, "GetWebSealImg", {name});
    name = TextResult(obj, "GetNextWebSeal", {name});
  }
  if (NumberResult(obj, "FreeWebSealObj", {}) != 0) std::abort();
  if (!TextResult(obj, "GetNextWebSeal", {""}).empty()) std::abort();
  NPNFuncs.releaseobject(obj);

  oesqx::fuzz::CheckBrowserBalance(before);
  return 0;
}
