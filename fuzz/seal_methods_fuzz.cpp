// The script methods for seals, stamps and certificates through the object's
// class record, as page script calls them: any method of the group, any
// number of arguments of any type, texts as given, as Base64 of arbitrary
// bytes or as "STRDATA:" data, from an allowed, another or no page origin.
// Checks the shape of every result, that a refused call writes nothing,
// that files are written only where the input was allowed to write, and that
// every browser allocation and reference is given back.
//
// Input: one byte for the page origin, then calls: method byte, argument
// count byte, and per argument a kind byte followed by its value (int32,
// double, or a 16-bit length and the text's bytes).
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/base64.h"
#include "common/byte_reader.h"
#include "fuzz/plugin_in_process.h"
#include "plugin/browser.h"
#include "plugin/plugin_api.h"
#include "plugin/script_object.h"
#include "tools/plughost/browser_table.h"

namespace {

using oesqx::plughost::Identifier;

constexpr char kAllowedOrigin[] = "https://fuzz.example";

struct Method {
  const char* name;
  bool number;  // gives a number, else a text
};
const Method kMethods[] = {
    {"GetSealList", false},    {"GetSeal", false},       {"GetSealImage", false},   {"GetSignImage", false},
    {"GetSealInfo", false},    {"AddSeal", false},       {"VerifySign", true},      {"GetCardCert", false},
    {"ParseCert", false},      {"CertVerifyRoot", true}, {"CertVerifyCRL", true},   {"DecodeSealToFile", true},
    {"DecodeSealToCard", true},
};
constexpr size_t kMethodCount = sizeof kMethods / sizeof kMethods[0];

// A private root for the component's fixed paths (the debug log, side
// files, plugin.ini allowing kAllowedOrigin) and a folder DecodeSealToFile
// may write to; removed when the process ends.
struct Scratch {
  oesqx::fuzz::PrivateRoot root{"seal_methods_fuzz", kAllowedOrigin};
  std::string out = root.path() + "/out";
  Scratch() { std::filesystem::create_directories(out); }
  std::vector<std::string> Written() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(out)) names.push_back(e.path().filename());
    return names;
  }
  void Clear() const {
    for (const auto& e : std::filesystem::directory_iterator(out)) std::filesystem::remove_all(e.path());
  }
};

// One argument read from the input; `held` keeps a text's bytes alive.
NPVariant ReadArgument(oesqx::ByteReader* in, std::string* held) {
  NPVariant v;
  std::memset(&v, 0, sizeof v);
  uint8_t kind = 0;
  in->ReadU8(&kind);
  switch ((kind & 0x3F) % 6) {
    case 0: v.type = NPVariantType_Void; break;
    case 1: v.type = NPVariantType_Null; break;
    case 2: v.type = NPVariantType_Bool; v.value.boolValue = (kind >> 3) & 1; break;
    case 3: v.type = NPVariantType_Int32; in->CopyBytes(4, &v.value.intValue); break;
    case 4: v.type = NPVariantType_Double; in->CopyBytes(8, &v.value.doubleValue); break;
    default: {
      uint16_t len = 0;
      in->ReadU16(&len);
      const size_t n = std::min<size_t>(len, in->remaining());
      const uint8_t* bytes = nullptr;
      in->ReadBytes(n, &bytes);
      held->assign(reinterpret_cast<const char*>(bytes), n);
      if (kind & 0x40) *held = oesqx::Base64Text(reinterpret_cast<const unsigned char*>(held->data()), held->size());
      if (kind & 0x80) *held = "STRDATA:" + *held;
      v.type = NPVariantType_String;
      v.value.stringValue.UTF8Characters = held->data();
      v.value.stringValue.UTF8Length = static_cast<uint32_t>(held->size());
    }
  }
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  static const Scratch scratch;
  static NPP_t page{};
  oesqx::fuzz::StartPluginOnce();
  const oesqx::plughost::BrowserCounts before = oesqx::plughost::Counts();

  oesqx::ByteReader in(data, size);
  uint8_t origin_kind = 0;
  in.ReadU8(&origin_kind);
  const bool allowed = origin_kind % 4 < 2;
  if (allowed) {
    oesqx::plughost::SetDocumentOrigin(std::string(kAllowedOrigin));
  } else if (origin_kind % 4 == 2) {
    oesqx::plughost::SetDocumentOrigin(std::string("https://other.example"));
  } else {
    oesqx::plughost::SetDocumentOrigin(std::nullopt);
  }

  NPObject* obj = NPNFuncs.createobject(&page, &VelmoraObject::nsJsObject);
  if (obj == nullptr) std::abort();
  uint8_t head[2];
  while (in.CopyBytes(sizeof head, head)) {
    const Method& method = kMethods[head[0] % kMethodCount];
    const size_t argc = head[1] % 10;
    std::vector<std::string> held(argc);
    std::vector<NPVariant> args(argc);
    for (size_t i = 0; i < argc; ++i) args[i] = ReadArgument(&in, &held[i]);
    const bool to_file = std::strcmp(method.name, "DecodeSealToFile") == 0;
    if (to_file && argc > 1 && args[1].type == NPVariantType_String && !held[1].empty()) {
      // Files are written to the scratch folder only, under one of a few
      // names.
      held[1] = scratch.out + "/seal" + std::to_string(static_cast<uint8_t>(held[1][0]) % 4);
      args[1].value.stringValue.UTF8Characters = held[1].data();
      args[1].value.stringValue.UTF8Length = static_cast<uint32_t>(held[1].size());
    }

    NPVariant result;
    result.type = NPVariantType_Void;
    if (!obj->_class->invoke(obj, Identifier(method.name), args.data(), static_cast<uint32_t>(argc), &result)) {
      std::abort();  // every method of the group answers
    }
    if (method.number) {
      if (result.type != NPVariantType_Int32) std::abort();
      const int n = result.value.intValue;
      if (!allowed && to_file && n != -121 && n != -403) std::abort();
      if (to_file && n == 0 && scratch.Written().empty()) std::abort();
    } else {
      if (result.type != NPVariantType_String) std::abort();
      const NPString& s = result.value.stringValue;
      if (s.UTF8Characters == nullptr || s.UTF8Characters[s.UTF8Length] != '\0') std::abort();
    }
    oesqx::plughost::ReleaseVariant(&result);
    // A refused page never gets a file written.
    if (!allowed && !scratch.Written().empty()) std::abort();
    scratch.Clear();
  }
  NPNFuncs.releaseobject(obj);

  oesqx::fuzz::CheckBrowserBalance(before);
  return 0;
}
