// oesqx stamp and oesqx verify with a software key certified by a test CA:
// the verdicts and their exit codes, the JSON report, roots given on the
// command line, checking mode, standard input and output, and the PIN asked
// on a terminal.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "common/paths.h"
#include "crypto/digest.h"
#include "softkey_fixture.h"
#include "test_support.h"
#include "html_outline.h"
#include "tool_key_fixture.h"

namespace oesqx::test {
namespace {

// The fixture's key accepts this PIN; the wrong PINs below each cost a try.
constexpr char kPin[] = "123456";

// Every test starts with a key holding seal QX-1, issued under Stamp-CA, and a stamp doc.stamp of
// doc.txt made with that PIN. The tests build on these files.
class StampCommands : public ToolKeyFixture {
 protected:
  void SetUp() override {
    SetUpKeyWithSeal("Stamp-CA", "Zhang San", "QX-1", "Finance");
    // If the key set-up failed, stamping is skipped so the same cause is not reported twice.
    if (HasFatalFailure()) return;
    WriteFile(F("doc.txt"), std::string("hello document\n"));
    const CommandRun r = Tool("stamp --seal QX-1 --document " + F("doc.txt") + " --pin " + kPin + " -o " + F("doc.stamp"));
    ASSERT_EQ(r.exit_code, 0) << r.out;
  }
  // TrustInStore writes the DER as ca.cer in the configured root directory under the fixture's
  // path root, which verify consults when no --root is given.
  void TrustInStore(const Bytes& der) const {
    WriteFile(root_.MakeDir(std::string(paths::kRootCertDir) + "/") + "/ca.cer", der);
  }
};

// VALID only when the signature holds, a trusted root issued the signer's
// certificate and the document was compared; INTACT (3) says what was not
// checked; INVALID (1) what failed.
TEST_F(StampCommands, VerdictsAndExitCodes) {
  // The stranger CA is unrelated to the stamp. It is placed as a.crt beside the real root and a
  // non-certificate in the roots folder.
  SoftKeyStore other;
  const TestCa stranger = other.MakeCa(softkey::KeyAlg::kSm2, "Stranger-CA");
  WriteFile(F("changed.txt"), std::string("hello document!\n"));
  WriteFile(F("ca.der"), ca_.cert_der);
  ASSERT_EQ(::mkdir(F("roots").c_str(), 0700), 0);
  WriteFile(F("roots/b.pem"), ReadFile(ca_.cert_path));
  WriteFile(F("roots/a.crt"), ReadFile(stranger.cert_path));
  WriteFile(F("roots/notes.txt"), std::string("not a certificate"));
  unsigned char sm3[32];
  // This is the SM3 of the same 15 bytes doc.txt holds, so --digest can stand in for the document.
  GenerateSM3(sm3, reinterpret_cast<const unsigned char*>("hello document\n"), 15);
  const std::string stamp = F("doc.stamp"), doc = " --document " + F("doc.txt");
  struct Case {
    const char* name;
    std::string args;
    bool store_trusts_ca;
    int exit_code;
    std::vector<std::string> lines;
  };
  // Exit codes are 0 for VALID, 1 for INVALID and 3 for INTACT. A folder of roots passes past a
  // foreign root and a text file, while a single --root that is not a certificate fails.
  const std::vector<Case> cases = {
      {"no root, no document", stamp, false, 3,
       {"chain           unchecked  no trusted root configured: any key would pass this step",
        "result          INTACT", "not checked: no trusted root configured: any key would pass this step",
        "not checked: no document given"}},
      {"document but no root", stamp + doc, false, 3, {"digest          passed", "result          INTACT"}},
      {"root but no document", stamp + " --root " + ca_.cert_path, false, 3, {"not checked: no document given"}},
      {"PEM root and document", stamp + doc + " --root " + ca_.cert_path, false, 0,
       {"chain           passed     issuer Stamp-CA: issued by the given root Stamp-CA.ca.pem",
        "result          VALID      the stamp is valid (0)"}},
      {"DER root and digest", stamp + " --digest " + Hex(sm3, 32) + " --root " + F("ca.der"), false, 0,
       {"result          VALID"}},
      {"folder of roots", stamp + doc + " --root " + F("roots"), false, 0, {"issued by the given root b.pem"}},
      {"root store", stamp + doc, true, 0, {"issued by the configured root ca.cer", "result          VALID"}},
      {"a stranger's root", stamp + doc + " --root " + stranger.cert_path, false, 1,
       {"chain           FAILED     issuer Stamp-CA: no given root issued it",
        "result          INVALID    证书链校验无效 (8216)"}},
      {"changed document", stamp + " --document " + F("changed.txt") + " --root " + ca_.cert_path, false, 1,
       {"digest          FAILED", "result          INVALID    校验未通过 (8208)"}},
      {"not a stamp", F("doc.txt") + doc, false, 1, {"result          INVALID    签章格式错误 (8195)"}},
      {"a root file that is no certificate", stamp + doc + " --root " + F("roots/notes.txt"), false, 1,
       {"is not a certificate"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code ec;
    // The root store is cleared before each case so only cases flagged store_trusts_ca see it. The
    // error_code overload does not throw when the directory is absent.
    std::filesystem::remove_all(root_.path() + paths::kRootCertDir, ec);
    if (c.store_trusts_ca) TrustInStore(ca_.cert_der);
    const CommandRun r = Tool("verify " + c.args);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.out;
    // Expected lines are matched as substrings anywhere in the output.
    for (const std::string& line : c.lines) EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
  }
}

// verify --html: the same steps as the JSON form on a page that parses,
// with the stamp's picture embedded and nothing loaded from elsewhere; a
// failed verification writes its page too.
TEST_F(StampCommands, HtmlReportIsAPageOfTheSameRecord) {
  WriteFile(F("changed.txt"), std::string("hello document!\n"));
  const std::string root = " --root " + ca_.cert_path;
  const struct {
    const char* name;
    std::string args;
    int exit_code;
    const char* verdict;
    bool picture;
  } cases[] = {
      {"valid", F("doc.stamp") + " --document " + F("doc.txt") + root, 0, "VALID", true},
      {"changed document", F("doc.stamp") + " --document " + F("changed.txt") + root, 1, "INVALID", true},
      {"not a stamp", F("doc.txt") + root, 1, "INVALID", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string page = F("report.html");
    // The old page is removed so a page left by an earlier case cannot pass this one.
    std::remove(page.c_str());
    const CommandRun r = Tool("verify " + c.args + " --html " + page);
    ASSERT_EQ(r.exit_code, c.exit_code) << r.out;
    const nlohmann::json o = HtmlOutline(page);
    ASSERT_FALSE(o.is_null());
    EXPECT_EQ(o["errors"], nlohmann::json::array());
    EXPECT_EQ(o["external"], nlohmann::json::array());
    EXPECT_EQ(o["verdict"], c.verdict);
    // The same arguments are run with --json so the page's result code and step rows can be
    // checked against the JSON record.
    const nlohmann::json j = nlohmann::json::parse(Tool("verify " + c.args + " --json").out);
    EXPECT_NE(o["result"].get<std::string>().find("(" + std::to_string(j["result"].get<int>()) + ")"),
              std::string::npos);
    ExpectRowsAreSteps(o["steps"], j["steps"]);
    // ExpectRowsAreSteps may fail fatally, which ends the test before indexing further.
    if (HasFatalFailure()) return;
    ASSERT_EQ(o["images"].size(), c.picture ? 1u : 0u);
    if (!c.picture) continue;
    const std::string src = o["images"][0];
    const std::string prefix = "data:image/gif;base64,";
    // rfind at position 0 succeeds only if src starts with the prefix.
    ASSERT_EQ(src.rfind(prefix, 0), 0u);
    WriteFile(F("picture.gif"), Unbase64(src.substr(prefix.size())));
    // ImageMagick's identify confirms the embedded bytes decode to a 64 by 64 GIF.
    EXPECT_EQ(RunShell("identify -format '%m %w %h' " + F("picture.gif")).out, "GIF 64 64");
    EXPECT_EQ(o["lists"]["signer"]["Subject"], "Zhang San");
    EXPECT_EQ(o["lists"]["signer"]["Issuer"], "Stamp-CA");
    EXPECT_EQ(o["lists"]["seal"]["Identifier"], "QX-1");
  }
}

// The stamp's own texts (its seal's name and identifier) reach the page as
// text, never as markup.
TEST_F(StampCommands, HtmlReportShowsTheStampsTextsAsText) {
  // The name holds a tag, an ampersand and a quote. Each must survive unchanged as text.
  const std::string name = "<img src=x onerror=alert(1)>&\"";
  CommandRun r = Tool("seal make " + F("p.bmp") + " " + F("h.seal") + " --id 'QX-<i>' --name '" + name + "'");
  ASSERT_EQ(r.exit_code, 0) << r.out;
  ASSERT_EQ(Tool("key put-seal " + F("h.seal") + " --pin " + kPin).exit_code, 0);
  r = Tool("stamp --seal 'QX-<i>' --document " + F("doc.txt") + " --pin " + kPin + " -o " + F("h.stamp"));
  ASSERT_EQ(r.exit_code, 0) << r.out;
  // With no root or document, verify exits 3 (INTACT) but still writes the page.
  ASSERT_EQ(Tool("verify " + F("h.stamp") + " --html " + F("h.html")).exit_code, 3);
  const Bytes page = ReadFile(F("h.html"));
  EXPECT_EQ(std::string(page.begin(), page.end()).find("<img src=x"), std::string::npos);
  const nlohmann::json o = HtmlOutline(F("h.html"));
  ASSERT_FALSE(o.is_null());
  EXPECT_EQ(o["errors"], nlohmann::json::array());
  EXPECT_EQ(o["images"].size(), 1u);
  // The outline reads the name back intact, so it was escaped rather than dropped.
  EXPECT_EQ(o["lists"]["seal"]["Name"], name);
  EXPECT_EQ(o["lists"]["seal"]["Identifier"], "QX-<i>");
}

TEST_F(StampCommands, JsonReportIsData) {
  WriteFile(F("changed.txt"), std::string("hello document!\n"));
  CommandRun r = Tool("verify " + F("doc.stamp") + " --document " + F("changed.txt") + " --json");
  ASSERT_EQ(r.exit_code, 1) << r.out;
  const nlohmann::json j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["verdict"], "INVALID");
  EXPECT_EQ(j["result"], 8208);
  ASSERT_TRUE(j["steps"].is_array());
  for (const auto& step : j["steps"]) {
    EXPECT_TRUE(step["name"].is_string() && step["outcome"].is_string() && step["code"].is_number() &&
                step["detail"].is_string())
        << step;
    // For the digest step, any detail text is accepted; name, outcome and code are fixed.
    if (step["name"] == "digest") EXPECT_EQ(step, (nlohmann::json{{"name", "digest"}, {"outcome", "FAILED"},
                                                                   {"code", 8208}, {"detail", step["detail"]}}));
  }
  // Only the chain step is listed as unchecked, since a document was given.
  EXPECT_EQ(j["unchecked"], (nlohmann::json::array({{{"step", "chain"},
                                                     {"reason", "no trusted root configured: any key would pass this step"}}})));
  EXPECT_EQ(j["signer"]["subject"], "Zhang San");
  EXPECT_EQ(j["signer"]["issuer"], "Stamp-CA");
  EXPECT_TRUE(j["signer"]["validFrom"].get<std::string>().size() == 20 &&
              j["signer"]["validFrom"].get<std::string>().back() == 'Z');
  EXPECT_EQ(j["seal"]["id"], "QX-1");
  EXPECT_EQ(j["seal"]["name"], "Finance");
  EXPECT_EQ(j["seal"]["kind"], "official");
  EXPECT_EQ(j["seal"]["validUntil"], nullptr);  // no limit
  EXPECT_EQ(j["seal"]["validFrom"].get<std::string>().size(), 10u);  // YYYY-MM-DD
  EXPECT_EQ(j["digestAlgorithm"], "SM3");
  EXPECT_EQ(j["stampedDigest"].get<std::string>().size(), 64u);
  EXPECT_NE(j["documentDigest"], j["stampedDigest"]);
  EXPECT_EQ(j["signTime"].get<std::string>().back(), 'Z');
}

// --checks turns checking mode on for the run: a standard seal that lists
// another holder's certificate fails it.
TEST_F(StampCommands, ChecksTurnCheckingModeOn) {
  // The small sample bitmap is the picture for the standard seal made next.
  ASSERT_EQ(Tool("seal sample " + F("small.bmp") + " 48").exit_code, 0);
  // The holder certificate listed is the CA's own, not the signer's, which is what checking mode
  // rejects.
  CommandRun r = Tool("seal make " + F("small.bmp") + " " + F("std.seal") + " --standard --id STD-1 --name Bound" +
                      " --maker-cert " + ca_.cert_path + " --maker-key " + ca_.key_path + " --holder-cert " +
                      ca_.cert_path);
  ASSERT_EQ(r.exit_code, 0) << r.out;
  ASSERT_EQ(Tool("key put-seal " + F("std.seal") + " --pin " + kPin).exit_code, 0);
  r = Tool("stamp --seal STD-1 --document " + F("doc.txt") + " --pin " + kPin + " -o " + F("std.stamp"));
  ASSERT_EQ(r.exit_code, 0) << r.out;
  const std::string verify = "verify " + F("std.stamp") + " --document " + F("doc.txt") + " --root " + ca_.cert_path;
  r = Tool(verify);
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_NE(r.out.find("checks          skipped    checking mode off"), std::string::npos) << r.out;
  r = Tool(verify + " --checks");
  EXPECT_EQ(r.exit_code, 1) << r.out;
  EXPECT_NE(r.out.find("checks          FAILED     signer certificate not in the seal's certificate list"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("证书无效 (8214)"), std::string::npos) << r.out;
}

// "-" is standard input or output; standard input serves one use.
TEST_F(StampCommands, StandardInputAndOutput) {
  // Standard input supplies the stamp to verify.
  CommandRun r = Tool("verify - --document " + F("doc.txt") + " --root " + ca_.cert_path + " < " + F("doc.stamp"));
  EXPECT_EQ(r.exit_code, 0) << r.out;
  // Grouped, so that only standard output goes to the file.
  r = RunShell("{ setsid -w " + std::string(OESQX_TOOL_FILE) + " stamp --seal QX-1 --document - --pin " + kPin +
               " -o - < " + F("doc.txt") + " > " + F("piped.stamp") + "; }");
  EXPECT_EQ(r.exit_code, 0) << r.out;
  // Standard output goes to the file, so r.out holds only standard error, where the status line
  // must appear.
  EXPECT_NE(r.out.find("-: stamp of"), std::string::npos) << "the status line goes to standard error\n" << r.out;
  r = Tool("verify " + F("piped.stamp") + " --document " + F("doc.txt") + " --root " + ca_.cert_path);
  EXPECT_EQ(r.exit_code, 0) << r.out;
  WriteFile(F("pin.txt"), std::string(kPin) + "\n");
  r = Tool("stamp --seal QX-1 --document " + F("doc.txt") + " --pin-stdin -o " + F("p.stamp") + " < " + F("pin.txt"));
  EXPECT_EQ(r.exit_code, 0) << r.out;
  // The document and the PIN cannot both come from standard input. The run is refused and no
  // output file is made.
  r = Tool("stamp --seal QX-1 --document - --pin-stdin -o " + F("x.stamp") + " < " + F("pin.txt"));
  EXPECT_EQ(r.exit_code, 1) << r.out;
  EXPECT_NE(r.out.find("standard input cannot serve --pin-stdin: it already serves an input file"),
            std::string::npos)
      << r.out;
  EXPECT_NE(::access(F("x.stamp").c_str(), F_OK), 0);
}

// Without --pin the PIN is asked on the terminal, without echo; without a
// terminal the tool says how to give it.
TEST_F(StampCommands, PinAskedOnTheTerminal) {
  const std::string stamp = "stamp --seal QX-1 --document " + F("doc.txt") + " -o ";
  // RunToolOnTerminal types each given line at the prompt.
  CommandRun r = RunToolOnTerminal(stamp + F("t1.stamp"), {kPin});
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_NE(r.out.find("PIN of the key (not shown as you type): "), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find(kPin), std::string::npos) << "the PIN was echoed\n" << r.out;
  r = RunToolOnTerminal(stamp + F("t2.stamp"), {"000000"});
  EXPECT_EQ(r.exit_code, 1) << r.out;
  // A wrong PIN leaves 5 tries. The count persists in the key, so the later wrong PIN reports 4.
  EXPECT_NE(r.out.find("oesqx: stamp: wrong PIN, 5 tries left (-201)"), std::string::npos) << r.out;
  EXPECT_NE(::access(F("t2.stamp").c_str(), F_OK), 0);
  // An empty line counts as no PIN, not as a wrong one.
  r = RunToolOnTerminal(stamp + F("t3.stamp"), {""});
  EXPECT_EQ(r.exit_code, 1) << r.out;
  EXPECT_NE(r.out.find("no PIN: no PIN was typed"), std::string::npos) << r.out;
  // Plain Tool gives no terminal, so the tool asks for --pin-stdin or --pin.
  r = Tool(stamp + F("t4.stamp"));
  EXPECT_EQ(r.exit_code, 1) << r.out;
  EXPECT_NE(r.out.find("no PIN: no terminal to ask for it on (give it with --pin-stdin or --pin)"),
            std::string::npos)
      << r.out;
  // A wrong PIN given on the command line costs one try and says so.
  r = Tool(stamp + F("t5.stamp") + " --pin 000000");
  EXPECT_NE(r.out.find("wrong PIN, 4 tries left"), std::string::npos) << r.out;
}

// The library's refusals reach the terminal with their text.
TEST_F(StampCommands, RefusalsReachTheTerminal) {
  // A classification status of "1" is refused with code 8211, and no stamp file is written.
  const CommandRun r = Tool("stamp --seal QX-1 --document " + F("doc.txt") + " --pin " + kPin + " -o " +
                            F("bm.stamp") + " --classification '{\"classificationStatus\":\"1\"}'");
  EXPECT_EQ(r.exit_code, 1) << r.out;
  EXPECT_NE(r.out.find("oesqx: stamp: 仅文件签发状态才可以加盖印章 (8211)"), std::string::npos) << r.out;
  EXPECT_NE(::access(F("bm.stamp").c_str(), F_OK), 0);
}

// A web seal is signed with the key, or made unsigned only when asked.
TEST_F(StampCommands, WebSealCreateNeedsAUsableKey) {
  // Without --pin or --unsigned, nothing is written and the message points to --unsigned.
  const std::string create = "webseal create " + F("w.txt") + " --seal " + F("s.seal") + " --name n --position p --user u";
  CommandRun r = Tool(create);
  EXPECT_EQ(r.exit_code, 1) << r.out;
  EXPECT_NE(r.out.find("nothing written (--unsigned makes the web seal without a key)"), std::string::npos) << r.out;
  EXPECT_NE(::access(F("w.txt").c_str(), F_OK), 0);
  r = Tool(create + " --pin " + kPin);
  EXPECT_EQ(r.exit_code, 0) << r.out;
  const Bytes signed_block = ReadFile(F("w.txt"));
  // The signed block must not hold an empty signRes field.
  EXPECT_EQ(std::string(signed_block.begin(), signed_block.end()).find(";signRes:;"), std::string::npos);
  // A key is set up here, so no web seal without its signature is made, even
  // when asked for one: the signed block stays as it was.
  r = Tool(create + " --unsigned");
  EXPECT_EQ(r.exit_code, 1) << r.out;
  EXPECT_NE(r.out.find("a key is set up but did not sign (-6); nothing written"), std::string::npos) << r.out;
  EXPECT_EQ(ReadFile(F("w.txt")), signed_block);
}

// The plugin list names the software key driver but its store is empty, so the stamp fails at the
// key search.
TEST(OesStampCli, WithoutAKeyTheStampSaysSo) {
  PathRoot root;
  SoftKeyStore empty;  // the software key's driver, with no key in its store
  WritePluginIni(root, {SoftKeyStore::IniLine()});
  TempDir dir;
  const CommandRun r = RunTool("stamp --seal QX-1 --digest 00112233 --pin 123456 -o '" + dir.File("x.stamp") + "'");
  EXPECT_EQ(r.exit_code, 1) << r.out;
  // The key is looked for before the PIN is asked, so the code is the key
  // search's own.
  EXPECT_NE(r.out.find("oesqx: stamp: no key found (-200)"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace oesqx::test
