// The method table and the one path every method call takes through it.
#include "plugin/method_table.h"

#include <cstring>
#include <exception>
#include <string>

#include "common/data_arg.h"
#include "common/debuglog.h"
#include "plugin/methods.h"
#include "plugin/script_names.h"

namespace oesqx::plugin {

// Gate rule for methods that need an allowed origin whatever their arguments; CallMethod still
// asks OriginAllowed, so only pages whose origin is not allowed are refused.
bool AlwaysGated(const ScriptArgs&) { return true; }

bool IsPathArgument(const ScriptArgs& args, size_t i) {
  // The bounds check comes first, so a short argument list gives false instead of reading past the
  // end. A number or an empty text is never a path: "/tmp/a.cer" is a path, "STRDATA:" plus Base64
  // is inline data.
  return i < args.size() && args[i].IsText() && !args[i].text.empty() && !IsInlineDataArg(args[i].CText());
}

namespace {

using R = ResultKind;
namespace s = script;

// The certificate, the list and the root of CertVerifyCRL, or the
// certificate and root of CertVerifyRoot, may name files.
bool FirstThreeMayBePaths(const ScriptArgs& a) {
  // Gated as soon as any of the first three arguments names a file; inline data in all three
  // leaves the call open to every page.
  return IsPathArgument(a, 0) || IsPathArgument(a, 1) || IsPathArgument(a, 2);
}
bool FirstIsPath(const ScriptArgs& a) { return IsPathArgument(a, 0); }
// Without an algorithm number DigestData opens the key to choose one.
bool DigestDataGated(const ScriptArgs& a) { return !(a.size() > 1 && a[1].IsNumber()) || IsPathArgument(a, 0); }

// In the order names are searched.
const MethodSpec kMethods[] = {
    {"SelectImage", R::kNumber, "", AlwaysGated, s::SelectImage, nullptr},
    {"GetCardCert", R::kText, "", AlwaysGated, s::GetCardCert, nullptr},
    {"ParseCert", R::kText, "T*", nullptr, s::ParseCert, nullptr},  // the item is checked by the body, which logs its type
    {"GetPreviewImg", R::kText, "*", nullptr, s::GetPreviewImg, nullptr},
    {"DecodeSealToFile", R::kNumber, "TT", AlwaysGated, s::DecodeSealToFile, nullptr},
    {"DecodeSealToCard", R::kNumber, "T", AlwaysGated, s::DecodeSealToCard, nullptr},
    {"GetSealList", R::kText, "", AlwaysGated, s::GetSealList, nullptr},
    {"GetSeal", R::kText, "T", AlwaysGated, s::GetSeal, "OES_GetSeal arg err"},
    {"GetSealImage", R::kText, "T", nullptr, s::GetSealImage, "OES_GetSealImage arg err"},
    {"GetSignImage", R::kText, "T", nullptr, s::GetSignImage, "OES_GetSignImage arg err"},
    {"CertVerifyRoot", R::kNumber, "TT", FirstThreeMayBePaths, s::CertVerifyRoot, nullptr},
    {"CertVerifyCRL", R::kNumber, "TTTT", FirstThreeMayBePaths, s::CertVerifyCRL, nullptr},
    {"AddSeal", R::kText, "TTTTTTTT", AlwaysGated, s::AddSeal, nullptr},
    {"VerifySign", R::kNumber, "TTTN", nullptr, s::VerifySign, nullptr},
    {"GetSignInfo", R::kNone, nullptr, nullptr, nullptr, nullptr},
    {"GetSealInfo", R::kText, "T", nullptr, s::GetSealInfo, nullptr},
    {"DecodeBase64", R::kText, "T", nullptr, s::DecodeBase64, nullptr},
    {"DecodeBase64ToFile", R::kNumber, "TT", AlwaysGated, s::DecodeBase64ToFile, nullptr},
    {"EncodeBase64", R::kText, "T", nullptr, s::EncodeBase64, nullptr},
    {"EncodeBase64FromFile", R::kText, "T", AlwaysGated, s::EncodeBase64FromFile, nullptr},
    {"DigestData", R::kText, "T*", DigestDataGated, s::DigestData, nullptr},
    {"VerifyDigest", R::kNumber, "TT", FirstIsPath, s::VerifyDigest, nullptr},
    {"SignData", R::kText, "T", AlwaysGated, s::SignData, nullptr},
    {"VerifyData", R::kNumber, "TTT", FirstIsPath, s::VerifyData, nullptr},
    {"GetKeyInfos", R::kText, nullptr, AlwaysGated, s::GetKeyInfos, nullptr},
    {"UnblockKeyPIN", R::kNumber, "TT", AlwaysGated, s::UnblockKeyPIN, nullptr},
    {"ChangeKeyPIN", R::kNumber, "TT", AlwaysGated, s::ChangeKeyPIN, nullptr},
    {"SetValue", R::kNumber, "TT", AlwaysGated, s::SetValue, nullptr},
    {"CreateWebSeal", R::kText, "TTTNNTT", AlwaysGated, s::CreateWebSeal, nullptr},
    {"GetNextWebSeal", R::kText, "T", nullptr, s::GetNextWebSeal, nullptr},
    {"GetWebSealTagPos", R::kText, "T", nullptr, s::GetWebSealTagPos, nullptr},
    {"GetWebSealInfo", R::kText, "T", nullptr, s::GetWebSealInfo, nullptr},
    {"GetWebSealTagName", R::kText, "T", nullptr, s::GetWebSealTagName, nullptr},
    {"GetWebSealImg", R::kText, "T", nullptr, s::GetWebSealImg, nullptr},
    {"GetWebSealCert", R::kText, "T", nullptr, s::GetWebSealCert, nullptr},
    {"VerifyWebSeal", R::kNumber, "TT", nullptr, s::VerifyWebSeal, "OpenWebSeal arg err"},
    {"FreeWebSealObj", R::kNumber, "", nullptr, s::FreeWebSealObj, nullptr},
    {"OpenWebSeal", R::kNumber, "TT", nullptr, s::OpenWebSeal, nullptr},
};

// Walks the pattern, not the arguments, so arguments beyond the pattern are never checked and a
// null pattern accepts anything. Example: "TTTN" with three texts fails at i=3, because
// args.size() is 3.
bool ArgsMatch(const char* pattern, const ScriptArgs& args) {
  if (pattern == nullptr) return true;
  for (size_t i = 0; pattern[i] != '\0'; ++i) {
    switch (pattern[i]) {
      case 'T':
        if (i >= args.size() || !args[i].IsText()) return false;
        break;
      case 'N':
        if (i >= args.size() || !args[i].IsNumber()) return false;
        break;
      default: break;  // '*': anything or nothing
    }
  }
  return true;
}

// The result of a call the gate refused.
MethodResult Refused(const MethodSpec& spec) {
  // Any kind other than kText takes the number path, including kNone.
  if (spec.result == ResultKind::kText) return MethodResult::EmptyText();
  return MethodResult::Number(kOriginRefusedCode);
}

// Code of a number method whose body failed unexpectedly (memory).
constexpr int kOtherFailure = -111;

}  // namespace

const std::string& MethodCall::Text(size_t i) const {
  // A function-local static, so the returned reference stays valid after the call, unlike a
  // reference to a temporary empty string.
  static const std::string kEmpty;
  return Has(i) && args[i].IsText() ? args[i].text : kEmpty;
}

// A missing argument reads as 0 without calling ToIntNumber.
int MethodCall::Number(size_t i) const { return Has(i) ? ToIntNumber(args[i]) : 0; }

// Linear scan in table order, so the first entry whose name matches with ASCII case ignored wins;
// an unknown name gives null.
const MethodSpec* FindMethod(const char* name) {
  for (const MethodSpec& m : kMethods) {
    if (EqualsIgnoreAsciiCase(name, m.name)) return &m;
  }
  return nullptr;
}

// The count comes from the array size at compile time, so adding a table entry needs no change
// here.
size_t MethodCount() { return sizeof kMethods / sizeof kMethods[0]; }

const MethodSpec& MethodAt(size_t i) { return kMethods[i]; }

MethodResult ArgError(const MethodSpec& spec) {
  // Uses the entry's own log line when set, as for GetSeal or VerifyWebSeal, else builds "<name>
  // arg err". The temporary string lives to the end of the full expression, so its c_str pointer
  // stays valid during the call.
  dbg::Str(spec.arg_error_log != nullptr ? spec.arg_error_log : (std::string(spec.name) + " arg err").c_str());
  if (spec.result == ResultKind::kText) return MethodResult::EmptyText();
  return MethodResult::Number(kArgErrorCode);
}

MethodResult CallMethod(const MethodSpec& spec, ScriptState& object, const PageOrigin& origin,
                        const ScriptArgs& args) {
  // Entries without a body, such as GetSignInfo, give a script error before anything is logged or
  // checked.
  if (spec.run == nullptr) return MethodResult::ScriptError();
  dbg::Str("Plugin Invoke");
  dbg::Str(spec.name);
  // Arguments are checked before the gate, so a malformed call from any page gets -121 rather than
  // -403, and gate rules only see arguments that fit the pattern.
  if (!ArgsMatch(spec.args, args)) return ArgError(spec);
  // The origin is consulted only when the entry has a rule and that rule says these arguments need
  // it; a refused call never reaches the body.
  if (spec.gated != nullptr && spec.gated(args) && !OriginAllowed(origin)) return Refused(spec);
  // Exceptions from the body, such as a failed allocation, are caught and logged here so none
  // crosses into the browser.
  try {
    return spec.run(MethodCall{spec, object, args});
  } catch (const std::exception& e) {
    dbg::Str((std::string(spec.name) + " failed: " + e.what()).c_str());
  } catch (...) {
    dbg::Str((std::string(spec.name) + " failed").c_str());
  }
  // Reached only after a caught exception: text methods give the empty text, number methods -111.
  if (spec.result == ResultKind::kText) return MethodResult::EmptyText();
  return MethodResult::Number(kOtherFailure);
}

}  // namespace oesqx::plugin
