// The settings and Base64 methods through the script object's class
// record, as a page calls them from an allowed origin: SetValue with any
// key (those of the table, in either case, or raw bytes) and any value,
// DecodeBase64, EncodeBase64, DigestData and VerifyDigest over inline data,
// and DecodeBase64ToFile followed by EncodeBase64FromFile on one file of a
// private folder. Checks the result types, that the file holds exactly the
// decoded bytes, and that every browser allocation is given back. Driver
// paths are set empty, so no library is ever loaded.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common/base64.h"
#include "common/byte_reader.h"
#include "fuzz/plugin_in_process.h"
#include "plugin/browser.h"
#include "plugin/script_object.h"

namespace {

using oesqx::plughost::Identifier;

const char* const kKeys[] = {
    "SET_ENC_SEAL",
    "SET_SEALSERV_ADDR",
    "SET_SEALPUBSERV_ADDR",
    "SET_SKFDRIVER_PATH:",
    "SET_SKFKEY_PIN",
    "SET_RESET_KEY",
    "VERIFY_KEY_PIN",
    "SET_FILTERISSUE_CERTFROMSTORE",
    "SET_FILTERSERIAL_CERTFROMSTORE",
    "SET_FILTERDN_CERTFROMSTORE",
    "SET_FILTERRMVDN_CERTFROMSTORE",
};
constexpr size_t kKeyCount = sizeof kKeys / sizeof kKeys[0];

constexpr char kAllowedOrigin[] = "https://fuzz.example";

// The private root, then the plug-in started; the file the Base64 methods
// write and read.
const std::string& DecodedFile() {
  static const oesqx::fuzz::PrivateRoot root("script_settings_fuzz", kAllowedOrigin);
  static const std::string file = root.path() + "/tmp/decoded.bin";
  oesqx::plughost::SetDocumentOrigin(std::string(kAllowedOrigin));
  oesqx::fuzz::StartPluginOnce();
  return file;
}

// Invokes `method` with text arguments; the result (released by the caller).
NPVariant Invoke(NPObject* obj, const char* method, const std::vector<std::string>& args, int number = -1) {
  std::vector<NPVariant> values(args.size());
  for (size_t i = 0; i < args.size(); ++i) {
    values[i].type = NPVariantType_String;
    values[i].value.stringValue.UTF8Characters = args[i].data();
    values[i].value.stringValue.UTF8Length = static_cast<uint32_t>(args[i].size());
  }
  if (number >= 0) {
    NPVariant n;
    n.type = NPVariantType_Int32;
    n.value.intValue = number;
    values.push_back(n);
  }
  NPVariant result;
  result.type = NPVariantType_Void;
  const bool ok = obj->_class->invoke(obj, Identifier(method), values.data(), static_cast<uint32_t>(values.size()),
                                      &result);
  if (!ok && std::strcmp(method, "SetValue") != 0) std::abort();  // only a driver path fails the call
  return result;
}

std::string TextOf(const NPVariant& v) {
  if (v.type != NPVariantType_String) std::abort();
  const NPString& s = v.value.stringValue;
  if (s.UTF8Characters == nullptr || s.UTF8Characters[s.UTF8Length] != '\0') std::abort();
  return std::string(s.UTF8Characters, s.UTF8Length);
}

int NumberOf(const NPVariant& v) {
  if (v.type != NPVariantType_Int32) std::abort();
  return v.value.intValue;
}

std::string Take(oesqx::ByteReader* in, uint8_t length) {
  const size_t n = length == 255 ? in->remaining() : std::min<size_t>(length, in->remaining());
  const uint8_t* bytes = nullptr;
  in->ReadBytes(n, &bytes);
  return std::string(reinterpret_cast<const char*>(bytes), n);
}

void SetValue(NPObject* obj, uint8_t which, const std::string& raw_key, const std::string& value) {
  std::string key;
  if (which % (kKeyCount + 1) == kKeyCount) {
    key = raw_key;
  } else {
    key = kKeys[which % (kKeyCount + 1)];
    if (which & 0x80) key[0] = static_cast<char>(key[0] ^ 0x20);
  }
  std::string v = value;
  // Slot numbers from the input; the path stays empty.
  if (key.compare(0, 19, "SET_SKFDRIVER_PATH:") == 0) {
    key += raw_key.substr(0, 3);
    v.clear();
  }
  NPVariant r = Invoke(obj, "SetValue", {key, v});
  if (r.type != NPVariantType_Void) NumberOf(r);
  oesqx::plughost::ReleaseVariant(&r);
}

void FileRoundTrip(NPObject* obj, const std::string& text) {
  NPVariant written = Invoke(obj, "DecodeBase64ToFile", {text, DecodedFile()});
  if (NumberOf(written) != 0) std::abort();
  NPVariant read = Invoke(obj, "EncodeBase64FromFile", {DecodedFile()});
  const std::string decoded = oesqx::Base64Decoded(text.c_str());
  const std::string expected =
      oesqx::Base64Text(reinterpret_cast<const unsigned char*>(decoded.data()), decoded.size());
  if (TextOf(read) != expected) std::abort();
  oesqx::plughost::ReleaseVariant(&written);
  oesqx::plughost::ReleaseVariant(&read);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  DecodedFile();
  const oesqx::plughost::BrowserCounts before = oesqx::plughost::Counts();
  // The page the object belongs to: the browser tells its origin.
  static NPP_t page{};
  NPObject* obj = NPNFuncs.createobject(&page, &VelmoraObject::nsJsObject);
  if (obj == nullptr) std::abort();

  oesqx::ByteReader in(data, size);
  uint8_t head[3];
  while (in.CopyBytes(sizeof head, head)) {
    const std::string a = Take(&in, head[2]);
    switch (head[0] % 6) {
      case 0: {
        uint8_t value_length = 0;
        in.CopyBytes(1, &value_length);
        SetValue(obj, head[1], a, Take(&in, value_length));
        break;
      }
      case 1: {
        NPVariant r = Invoke(obj, "DecodeBase64", {a});
        const std::string decoded = oesqx::Base64Decoded(a.c_str());
        if (TextOf(r) != decoded.c_str()) std::abort();
        oesqx::plughost::ReleaseVariant(&r);
        break;
      }
      case 2: {
        NPVariant r = Invoke(obj, "EncodeBase64", {a});
        const std::string plain = a.c_str();
        if (oesqx::Base64Decoded(TextOf(r)) != plain) std::abort();
        oesqx::plughost::ReleaseVariant(&r);
        break;
      }
      case 3: FileRoundTrip(obj, a); break;
      case 4: {
        NPVariant r = Invoke(obj, "DigestData", {"STRDATA:" + a}, head[1] & 1);
        const size_t digest = oesqx::Base64Decoded(TextOf(r)).size();
        if (digest != ((head[1] & 1) ? 32u : 20u)) std::abort();
        oesqx::plughost::ReleaseVariant(&r);
        break;
      }
      default: {
        uint8_t digest_length = 0;
        in.CopyBytes(1, &digest_length);
        NPVariant r = Invoke(obj, "VerifyDigest", {"STRDATA:" + a, Take(&in, digest_length)});
        const int code = NumberOf(r);
        if (code != 0 && code != -210 && code != -121) std::abort();
        oesqx::plughost::ReleaseVariant(&r);
      }
    }
  }
  NPNFuncs.releaseobject(obj);
  oesqx::fuzz::CheckBrowserBalance(before);
  return 0;
}
