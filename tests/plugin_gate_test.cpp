// The method table's shared rules, without a browser: argument patterns
// before the origin gate, which calls the gate covers, and the
// AllowedOrigins list from plugin.ini.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/debuglog.h"
#include "plugin/method_table.h"
#include "plugin/origin_gate.h"
#include "softkey_fixture.h"
#include "test_support.h"

namespace oesqx::test {
namespace {

using plugin::PageOrigin;
using plugin::ScriptArgs;
using plugin::ScriptValue;

// T and N build text and integer script values, so each case table below reads as the argument
// list of a call.
ScriptValue T(const std::string& s) { return ScriptValue::Text(s); }
ScriptValue N(int n) { return ScriptValue::Int(n); }

TEST(OriginList, ComparesWholeOriginsExactly) {
  // The list mixes spaces, a tab and ports; the cases show that entries are trimmed and then
  // compared as whole strings, so an origin with a different letter case, scheme, port, trailing
  // slash or suffix never matches.
  const std::string list = " https://a.example ,http://127.0.0.1:8080,\thttps://b.example:8443 ";
  struct Case {
    const char* origin;
    bool in;
  } cases[] = {
      {"https://a.example", true},       {"http://127.0.0.1:8080", true},  {"https://b.example:8443", true},
      {"https://a.example:443", false},  {"https://A.example", false},     {"http://a.example", false},
      {"https://a.example/", false},     {"https://b.example", false},     {"", false},
      {"https://a.example.evil", false}, {"null", false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.in, plugin::OriginInList(list, c.origin)) << c.origin;
  // A * entry among others matches any origin. An empty list, or one made only of blank entries,
  // matches nothing, not even the empty origin.
  EXPECT_TRUE(plugin::OriginInList("https://x.example, *", "https://any.example"));
  EXPECT_FALSE(plugin::OriginInList("", "https://a.example"));
  EXPECT_FALSE(plugin::OriginInList(" , ,", ""));
}

// Which calls need an allowed origin: everything that reaches the key, a
// file at a page-given path, a dialog or the settings.
TEST(MethodTable, GateCoversKeysFilesDialogsAndSettings) {
  // inline_data is used where the cases set data given in the call against a path. The same method
  // is ungated with it and becomes gated once any of its data arguments looks like a path.
  // DigestData also becomes gated when its algorithm is missing or given as text; an int or a
  // double keeps it ungated.
  const std::string inline_data = "STRDATA:YWJj";
  struct Case {
    const char* method;
    ScriptArgs args;
    bool gated;
  } cases[] = {
      {"GetCardCert", {}, true},
      {"GetSealList", {}, true},
      {"GetSeal", {T("")}, true},
      {"AddSeal", {T("p"), T("d"), T(inline_data), T(""), T(""), T(""), T(""), T("")}, true},
      {"DecodeSealToCard", {T("x")}, true},
      {"DecodeSealToFile", {T("x"), T("")}, true},
      {"CreateWebSeal", {T("n"), T("p"), T(""), N(1), N(2), T("u"), T("")}, true},
      {"SignData", {T(inline_data)}, true},
      {"GetKeyInfos", {}, true},
      {"UnblockKeyPIN", {T("a"), T("b")}, true},
      {"ChangeKeyPIN", {T("a"), T("b")}, true},
      {"SetValue", {T("SET_ENC_SEAL"), T("1")}, true},
      {"SelectImage", {}, true},
      {"DecodeBase64ToFile", {T("YQ=="), T("/tmp/x")}, true},
      {"EncodeBase64FromFile", {T("/etc/hostname")}, true},
      {"CertVerifyRoot", {T(inline_data), T(inline_data)}, false},
      {"CertVerifyRoot", {T("/etc/cert.der"), T(inline_data)}, true},
      {"CertVerifyRoot", {T(inline_data), T("/etc/roots")}, true},
      {"CertVerifyCRL", {T(inline_data), T(inline_data), T(""), T("20231231235959")}, false},
      {"CertVerifyCRL", {T(inline_data), T("/x.crl"), T(""), T("")}, true},
      {"CertVerifyCRL", {T(inline_data), T(inline_data), T("/roots"), T("")}, true},
      {"DigestData", {T(inline_data), N(1)}, false},
      {"DigestData", {T(inline_data), ScriptValue::Double(0)}, false},
      {"DigestData", {T(inline_data)}, true},  // opens the key to choose the algorithm
      {"DigestData", {T(inline_data), T("1")}, true},
      {"DigestData", {T("/etc/passwd"), N(1)}, true},
      {"VerifyDigest", {T(inline_data), T("AAAA")}, false},
      {"VerifyDigest", {T("/etc/passwd"), T("AAAA")}, true},
      {"VerifyData", {T(inline_data), T("s"), T("c")}, false},
      {"VerifyData", {T("/etc/passwd"), T("s"), T("c")}, true},
      {"VerifySign", {T("s"), T("d"), T("p"), N(0)}, false},
      {"VerifyWebSeal", {T(""), T("")}, false},
      {"OpenWebSeal", {T("x"), T("")}, false},
      {"GetSealImage", {T("x")}, false},
      {"ParseCert", {T("x"), N(0)}, false},
      {"EncodeBase64", {T("x")}, false},
      {"GetPreviewImg", {}, false},
  };
  for (const Case& c : cases) {
    const plugin::MethodSpec* spec = plugin::FindMethod(c.method);
    ASSERT_NE(nullptr, spec) << c.method;
    // A method whose spec has no gated function is never gated. Otherwise the function decides
    // from the arguments alone, so one method can be gated for some argument lists and not for
    // others.
    const bool gated = spec->gated != nullptr && spec->gated(c.args);
    EXPECT_EQ(c.gated, gated) << c.method << " with " << c.args.size() << " arguments";
  }
}

// root_ is where WritePluginIni puts plugin.ini and where the debug log is read from. Resetting in
// both SetUp and TearDown keeps an allowed list read in one test from reaching another.
class OriginGate : public ::testing::Test {
 protected:
  void SetUp() override { plugin::ResetAllowedOriginsForTest(); }
  void TearDown() override { plugin::ResetAllowedOriginsForTest(); }

  // Each call gets a fresh ScriptState, so no state carries from one call to the next.
  // FindMethod's result is dereferenced unchecked, so only known method names may be passed.
  plugin::MethodResult Call(const char* method, const ScriptArgs& args, const PageOrigin& origin) {
    plugin::ScriptState object;
    return plugin::CallMethod(*plugin::FindMethod(method), object, origin, args);
  }

  PathRoot root_;
};

TEST_F(OriginGate, RefusesUnlessTheOriginIsListed) {
  struct Case {
    std::vector<std::string> ini;
    PageOrigin origin;
    // The cases show that a missing origin is refused even under *, while * admits any named
    // origin. They also show that the item is found whether or not a [plugin] line comes before
    // it.
    bool allowed;
  } cases[] = {
      {{}, std::string("https://a.example"), false},
      {{"AllowedOrigins="}, std::string("https://a.example"), false},
      {{"AllowedOrigins = https://a.example, https://b.example"}, std::string("https://a.example"), true},
      {{"AllowedOrigins = https://a.example, https://b.example"}, std::string("https://c.example"), false},
      {{"AllowedOrigins = https://a.example"}, std::nullopt, false},
      {{"AllowedOrigins = https://a.example"}, std::string(""), false},
      {{"[plugin]", "AllowedOrigins=*"}, std::string("https://any.example"), true},
      {{"AllowedOrigins=*"}, std::nullopt, false},
  };
  for (const Case& c : cases) {
    WritePluginIni(root_, c.ini);
    // Resetting after each rewrite makes the next call take its list from the new file rather than
    // from an earlier case.
    plugin::ResetAllowedOriginsForTest();
    // A seal too short to be one: -121 once the gate lets the call through.
    const plugin::MethodResult r = Call("DecodeSealToCard", {T("AAAA")}, c.origin);
    // The two codes differ, so a refusal cannot be mistaken for a call that passed the gate and
    // then failed on its data.
    EXPECT_EQ(c.allowed ? plugin::kArgErrorCode : plugin::kOriginRefusedCode, r.number)
        << (c.ini.empty() ? "(no item)" : c.ini.back()) << " / " << c.origin.value_or("(none)");
    // Text methods refused give the empty text.
    if (!c.allowed) {
      // The form of a refusal follows the method's result kind: a text method gives empty text
      // rather than a number code.
      const plugin::MethodResult t = Call("GetSealList", {}, c.origin);
      EXPECT_EQ(plugin::MethodResult::Kind::kText, t.kind);
      EXPECT_EQ("", t.text);
    }
  }
}

TEST_F(OriginGate, ArgumentsAreCheckedBeforeTheGate) {
  // No item at all: every gated call is refused, but bad arguments still
  // get their own result first.
  WritePluginIni(root_, {});
  // With no allowed origins, every call that passes its argument check is refused. A kArgErrorCode
  // result therefore proves the check ran before the gate. Two examples: CertVerifyRoot with a
  // number as its second argument fails the check even though its first argument is a path, and
  // SetValue with one argument never reaches the gate.
  struct Case {
    const char* method;
    ScriptArgs args;
    int number;  // the number result, or 0 for a text method
  } cases[] = {
      {"SetValue", {T("SET_ENC_SEAL")}, plugin::kArgErrorCode},
      {"SetValue", {T("SET_ENC_SEAL"), T("1")}, plugin::kOriginRefusedCode},
      {"UnblockKeyPIN", {N(1), T("b")}, plugin::kArgErrorCode},
      {"DecodeSealToFile", {T("x")}, plugin::kArgErrorCode},
      {"CertVerifyRoot", {T("/x"), N(2)}, plugin::kArgErrorCode},
      {"CertVerifyRoot", {T("/x"), T("/y")}, plugin::kOriginRefusedCode},
      {"SelectImage", {}, plugin::kOriginRefusedCode},
  };
  for (const Case& c : cases) {
    // The origin is named, so any refusal here comes from the empty plugin.ini, not from a missing
    // origin.
    const plugin::MethodResult r = Call(c.method, c.args, std::string("https://a.example"));
    EXPECT_EQ(plugin::MethodResult::Kind::kNumber, r.kind) << c.method;
    EXPECT_EQ(c.number, r.number) << c.method << " with " << c.args.size() << " arguments";
  }
  // A refusal is logged with the origin.
  Call("GetKeyInfos", {}, std::string("https://evil.example"));
  // CurrentFileForTest gives the log's path below the root, which is why it is appended to
  // root_.path().
  const Bytes log = ReadFile(root_.path() + dbg::CurrentFileForTest());
  EXPECT_NE(std::string::npos, std::string(log.begin(), log.end()).find("origin refused: https://evil.example"));
}

TEST(MethodTable, ReportedButNotInvocable) {
  // The lookup ignores letter case (lower-case getsigninfo and upper-case VERIFYWEBSEAL are both
  // found) but matches whole names (GetSignInfos is not found). An entry without a run function
  // still exists; CallMethod turns a call to it into a script error rather than invoking it.
  const plugin::MethodSpec* spec = plugin::FindMethod("getsigninfo");
  ASSERT_NE(nullptr, spec);
  EXPECT_EQ(nullptr, spec->run);
  plugin::ScriptState object;
  EXPECT_EQ(plugin::MethodResult::Kind::kScriptError, plugin::CallMethod(*spec, object, std::nullopt, {}).kind);
  EXPECT_EQ(nullptr, plugin::FindMethod("GetSignInfos"));
  EXPECT_NE(nullptr, plugin::FindMethod("VERIFYWEBSEAL"));
}

}  // namespace
}  // namespace oesqx::test
