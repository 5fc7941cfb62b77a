// The script object's properties through its class record, as a browser
// calls them: sets of any name (in any case), type and value, EncBmp with
// arbitrary text and with arbitrary bytes as valid compressed text, each
// followed by reads of every property. Checks the stored shapes, that every
// browser allocation and reference is given back, and that the temporary
// picture file goes with the object.
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/byte_reader.h"
#include "common/compress.h"
#include "fuzz/plugin_in_process.h"
#include "plugin/browser.h"
#include "plugin/plugin_api.h"
#include "plugin/script_object.h"
#include "tools/plughost/browser_table.h"

namespace {

using oesqx::plughost::Identifier;

const char* const kNames[] = {"SealCode",  "SealName",   "SealUnit",   "SealType",  "CreateDate",
                              "StartDate", "EndDate",    "VerifyMode", "SealWidth", "SealHeight",
                              "ImagePath", "EncBmp",     "NoSuchName"};
constexpr size_t kNameCount = sizeof kNames / sizeof kNames[0];

void CheckReads(NPObject* obj) {
  for (size_t i = 0; i + 1 < kNameCount; ++i) {
    NPVariant v;
    v.type = NPVariantType_Void;
    if (!obj->_class->getProperty(obj, Identifier(kNames[i]), &v)) {
      // Only EncBmp may refuse a read (no picture the page supplied).
      if (std::strcmp(kNames[i], "EncBmp") != 0) std::abort();
      continue;
    }
    if (v.type == NPVariantType_String) {
      const NPString& s = v.value.stringValue;
      if (s.UTF8Characters == nullptr || s.UTF8Characters[s.UTF8Length] != '\0') std::abort();
      // Fields keep at most their width less one byte.
      const uint32_t widths[] = {15, 59, 59, 0, 9, 9, 9};
      if (i < 7 && s.UTF8Length > widths[i]) std::abort();
    } else if (std::strcmp(kNames[i], "SealType") == 0 && (v.type != NPVariantType_Int32 || v.value.intValue > 255 || v.value.intValue < 0)) {
      std::abort();
    }
    oesqx::plughost::ReleaseVariant(&v);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  oesqx::fuzz::StartPluginOnce();
  const oesqx::plughost::BrowserCounts before = oesqx::plughost::Counts();

  NPObject* obj = NPNFuncs.createobject(nullptr, &VelmoraObject::nsJsObject);
  if (obj == nullptr) std::abort();
  oesqx::ByteReader in(data, size);
  uint8_t head[3];
  std::string last_temp;
  while (in.CopyBytes(sizeof head, head)) {
    std::string name = kNames[head[0] % kNameCount];
    if (head[0] & 0x80) {
      for (char& c : name) c = static_cast<char>(c ^ 0x20);  // other case
    }
    NPVariant v;
    std::memset(&v, 0, sizeof v);
    std::string text, ctext;
    switch ((head[1] & 0x3F) % 7) {
      case 0: v.type = NPVariantType_Void; break;
      case 1: v.type = NPVariantType_Null; break;
      case 2: v.type = NPVariantType_Bool; v.value.boolValue = head[2] & 1; break;
      case 3: v.type = NPVariantType_Int32; in.CopyBytes(4, &v.value.intValue); break;
      case 4: v.type = NPVariantType_Double; in.CopyBytes(8, &v.value.doubleValue); break;
      case 6: v.type = NPVariantType_Object; v.value.objectValue = obj; break;
      default: {
        const size_t n = head[2] == 255 ? in.remaining() : std::min<size_t>(head[2], in.remaining());
        const uint8_t* bytes = nullptr;
        in.ReadBytes(n, &bytes);
        text.assign(reinterpret_cast<const char*>(bytes), n);
        if (head[1] & 0x40) {
          // Arbitrary bytes as a valid compressed text, so EncBmp decodes
          // them and hands them to the picture loader.
          char* out = nullptr;
          if (EncodeDataToStr(reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()), &out) > 0) ctext = out;
          std::free(out);
          text = ctext;
        }
        v.type = NPVariantType_String;
        v.value.stringValue.UTF8Characters = text.data();
        v.value.stringValue.UTF8Length = static_cast<uint32_t>(text.size());
      }
    }
    obj->_class->setProperty(obj, Identifier(name), &v);
    const VelmoraObject* o = static_cast<const VelmoraObject*>(obj);
    if (o->m_szImagePath[sizeof o->m_szImagePath - 1] != '\0') std::abort();
    if (o->m_bTempImage) last_temp = o->m_szImagePath;
    CheckReads(obj);
  }
  NPNFuncs.releaseobject(obj);

  // The object took its temporary file with it; nothing was left allocated.
  struct stat st;
  if (!last_temp.empty() && lstat(last_temp.c_str(), &st) == 0) std::abort();
  oesqx::fuzz::CheckBrowserBalance(before);
  return 0;
}
