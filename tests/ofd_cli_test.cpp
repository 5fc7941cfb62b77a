// oesqx ofd stamp, verify and show on documents made here: a document
// stamped twice verifies (each signature through the same report as
// "verify"), and every kind of tampering is named; a signature made by hand
// with relative paths and a check method given by name verifies too.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "ofd/package.h"
#include "ofd/references.h"
#include "ofd_fixture.h"
#include "softkey_fixture.h"
#include "test_support.h"
#include "html_outline.h"
#include "tool_key_fixture.h"

namespace oesqx::test {
namespace {

// The PIN passed with --pin to every command here that signs with the fixture's key.
constexpr char kPin[] = "123456";

// Each test starts from three files built in SetUp: plain.ofd, a two-page document with no
// signature; once.ofd, stamped on page 2; and twice.ofd, stamped again over once.ofd. The expected
// report lines below depend on exactly these two stamps.
class OfdCommands : public ToolKeyFixture {
 protected:
  // The order is required: the key and seal must exist before either stamp, and twice.ofd is made
  // from once.ofd so that its second signature also covers the files of the first.
  void SetUp() override {
    SetUpKeyWithSeal("Ofd-CA", "Li Si", "OFD-1", "Contracts");
    // If the key or seal could not be set up, both stamps would fail with output unrelated to OFD,
    // so the fixture stops here and leaves the fatal failure as the reason.
    if (HasFatalFailure()) return;
    WriteFile(F("plain.ofd"), PackageBytes(SampleOfd(2)));
    // No --size is given, so the verify report shows the box only as "120 200 " followed by a size
    // the tool picks; the tests match just that prefix.
    CommandRun r = Tool("ofd stamp " + F("plain.ofd") + " " + F("once.ofd") + " --seal OFD-1 --page 2 --at 120,200 --pin " + kPin);
    ASSERT_EQ(r.exit_code, 0) << r.out;
    // No --page is given; the report later places this stamp on page 1, so page 1 is what the tool
    // takes when the page is left out.
    r = Tool("ofd stamp " + F("once.ofd") + " " + F("twice.ofd") + " --seal OFD-1 --at 20,30 --size 42,42 --pin " + kPin);
    ASSERT_EQ(r.exit_code, 0) << r.out;
  }
  // Passing the CA certificate as --root lets the chain be checked, which a VALID verdict needs;
  // without it the same document reports INTACT and exits 3.
  std::string Verify(const std::string& file) const { return "ofd verify " + file + " --root " + ca_.cert_path; }

  // A copy of the twice-stamped document changed by `change`.
  std::string Tampered(const std::string& name, const std::function<void(ofd::Package*)>& change) const {
    // Each call starts again from twice.ofd, so a change made for one case never carries into the
    // next, even when every case writes to the same name.
    const Bytes zip = ReadFile(F("twice.ofd"));
    ofd::Package p;
    std::string error;
    // EXPECT rather than ASSERT because this helper returns a value and gtest's fatal assertions
    // only work in void functions; if the read fails, `change` runs on an empty package.
    EXPECT_TRUE(p.Read(zip.data(), zip.size(), &error)) << error;
    change(&p);
    WriteFile(F(name), PackageBytes(p));
    return F(name);
  }
};

TEST_F(OfdCommands, TwiceStampedDocumentVerifiesAndShows) {
  CommandRun r = Tool(Verify(F("twice.ofd")));
  EXPECT_EQ(r.exit_code, 0) << r.out;
  // s001 covers 4 files and s002 covers 7, which is its own 4 plus the 3 files of s001. The
  // columns are padded, so each expected line must keep its exact spacing to be found.
  for (const char* line :
       {"document 1: Doc_0/Document.xml, 2 page(s), 2 signature(s)", "signature s001 (Doc_0/Signs/Sign_0/Signature.xml)",
        "signature s002 (Doc_0/Signs/Sign_1/Signature.xml)", "references      passed     4 files, SM3 digests match",
        "references      passed     7 files, SM3 digests match", "digest          passed",
        "placement       noted      page 2, box 120 200 ", "placement       noted      page 1, box 20 30 42 42",
        "result          VALID", "document        VALID      2 signature(s), all valid"}) {
    // A substring search, so lines may appear in any order and among other output.
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
  }
  // Without a root the chain is unchecked: intact, exit 3.
  r = Tool("ofd verify " + F("twice.ofd"));
  // Exit 3 keeps "intact but the chain is unchecked" apart from 0 (valid) and 1 (invalid).
  EXPECT_EQ(r.exit_code, 3) << r.out;
  EXPECT_NE(r.out.find("document        INTACT"), std::string::npos) << r.out;

  // The JSON report holds the same facts. signatures[1] is s002, the stamp made by the second
  // command.
  r = Tool(Verify(F("twice.ofd")) + " --json");
  ASSERT_EQ(r.exit_code, 0) << r.out;
  const nlohmann::json j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["verdict"], "VALID");
  ASSERT_EQ(j["documents"][0]["signatures"].size(), 2u);
  const nlohmann::json& s = j["documents"][0]["signatures"][1];
  EXPECT_EQ(s["id"], "s002");
  // Page 1 because the second stamp was given no --page; its boundary is the --at position
  // followed by the --size.
  EXPECT_EQ(s["page"], 1);
  EXPECT_EQ(s["boundary"], "20 30 42 42");
  EXPECT_EQ(s["checkMethod"], "SM3");
  EXPECT_EQ(s["report"]["verdict"], "VALID");
  EXPECT_EQ(s["report"]["seal"]["id"], "OFD-1");
  EXPECT_EQ(s["report"]["signer"]["subject"], "Li Si");

  // show lists pages by number and ID. Page 2 has ID 11 because SampleOfd numbers pages from 10.
  // Only the first character of the time is matched, since the time changes from run to run.
  r = Tool("ofd show " + F("twice.ofd"));
  EXPECT_EQ(r.exit_code, 0) << r.out;
  for (const char* line : {"document 1: Doc_0/Document.xml, 2 page(s)", "page 2: ID 11, Doc_0/Pages/Page_1/Content.xml",
                           "signature s001 (Seal): Doc_0/Signs/Sign_0/Signature.xml",
                           "signer Li Si, seal OFD-1 \"Contracts\", time 2", "stamp on page 2, box 120 200",
                           "stamp on page 1, box 20 30 42 42 mm"}) {
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
  }
}

// --html: one page with the document's verdict and, for each stamp, the
// same steps as --json and the stamp's seal picture.
TEST_F(OfdCommands, HtmlReportShowsEveryStamp) {
  // Both signatures reference page 1's content, so this change must make the document INVALID and
  // the command exit 1.
  const std::string changed = Tampered("changed.ofd", [](ofd::Package* p) {
    const std::string page = "<ofd:Page>changed</ofd:Page>";
    p->Put("Doc_0/Pages/Page_0/Content.xml", ofd::Bytes(page.begin(), page.end()));
  });
  struct Case {
    std::string file;
    int exit_code;
    const char* verdict;
  };
  // One intact case and one tampered case, so the HTML verdict and exit code are checked for both
  // outcomes.
  for (const Case& c : {Case{F("twice.ofd"), 0, "VALID"}, Case{changed, 1, "INVALID"}}) {
    SCOPED_TRACE(c.file);
    // The earlier run's page is removed first, so a run that writes no page cannot pass on a page
    // left over from before.
    const std::string page = F("report.html");
    std::remove(page.c_str());
    ASSERT_EQ(Tool(Verify(c.file) + " --html " + page).exit_code, c.exit_code);
    // HtmlOutline returns null when the page cannot be read as HTML.
    const nlohmann::json o = HtmlOutline(page);
    ASSERT_FALSE(o.is_null());
    // The page must parse without errors and list nothing under "external"; the stamp pictures are
    // embedded inline, as the data URLs below show.
    EXPECT_EQ(o["errors"], nlohmann::json::array());
    EXPECT_EQ(o["external"], nlohmann::json::array());
    EXPECT_EQ(o["verdict"], c.verdict);
    // The expected rows are the steps of every signature's JSON report, joined in signature order,
    // from a separate --json run of the same file.
    const nlohmann::json j = nlohmann::json::parse(Tool(Verify(c.file) + " --json").out);
    nlohmann::json steps = nlohmann::json::array();
    for (const auto& s : j["documents"][0]["signatures"]) {
      for (const auto& step : s["report"]["steps"]) steps.push_back(step);
    }
    ExpectRowsAreSteps(o["steps"], steps);
    // ExpectRowsAreSteps can fail fatally inside a helper, and that would not end this test by
    // itself; stopping here keeps the image checks from running on a mismatched page.
    if (HasFatalFailure()) return;
    // Two pictures, one for each stamp in twice.ofd.
    ASSERT_EQ(o["images"].size(), 2u);
    for (const auto& src : o["images"]) {
      const std::string prefix = "data:image/gif;base64,";
      // rfind with position 0 succeeds only at the start, so this is a starts-with test for a
      // base64 GIF data URL.
      ASSERT_EQ(src.get<std::string>().rfind(prefix, 0), 0u);
      WriteFile(F("picture.gif"), Unbase64(src.get<std::string>().substr(prefix.size())));
      // ImageMagick's identify prints the format it detects, which confirms that the decoded bytes
      // really are a GIF and not just labelled as one.
      EXPECT_EQ(RunShell("identify -format '%m' " + F("picture.gif")).out, "GIF");
    }
  }
}

TEST_F(OfdCommands, TamperingIsNamed) {
  // Turns literal text into a package member's bytes.
  auto text = [](const std::string& s) { return ofd::Bytes(s.begin(), s.end()); };
  struct Case {
    const char* name;
    std::function<void(ofd::Package*)> change;
    std::vector<std::string> lines;
  };
  // Each case changes one thing in twice.ofd and lists the report lines that must name it,
  // including how many signatures fail. The count shows which signatures reference which files.
  const std::vector<Case> cases = {
      {"a changed page",
       [&](ofd::Package* p) { p->Put("Doc_0/Pages/Page_0/Content.xml", text("<ofd:Page>changed</ofd:Page>")); },
       {"references      FAILED     Doc_0/Pages/Page_0/Content.xml changed",
        "document        INVALID    2 of 2 signature(s) invalid"}},
      {"a changed Signature.xml",
       [&](ofd::Package* p) {
         // Appending one byte to s002's Signature.xml leaves every file it references intact, but
         // the digest signed over that Signature.xml no longer matches. No other signature
         // references this file, so only 1 of 2 fails.
         ofd::Bytes x = *p->Find("Doc_0/Signs/Sign_1/Signature.xml");
         x.push_back('\n');
         p->Put("Doc_0/Signs/Sign_1/Signature.xml", x);
       },
       {"digest          FAILED", "document        INVALID    1 of 2 signature(s) invalid"}},
      {"a missing referenced file",
       [&](ofd::Package* p) {
         // The package is rebuilt from every member except Seal.esl. That file is one of the 3
         // files of s001 that s002 references, and the expected count is one invalid signature.
         ofd::Package kept;
         for (const ofd::Member& m : p->members())
           if (m.name != "Doc_0/Signs/Sign_0/Seal.esl") kept.Put(m.name, m.data);
         *p = kept;
       },
       {"references      FAILED     Doc_0/Signs/Sign_0/Seal.esl missing", "1 of 2 signature(s) invalid"}},
      {"a changed signature structure",
       [&](ofd::Package* p) {
         // Flipping one bit five bytes from the end of s001's SignedValue.dat breaks s001's own
         // signature check. s002 references that file, so it reports the file as changed too, and
         // both fail.
         ofd::Bytes v = *p->Find("Doc_0/Signs/Sign_0/SignedValue.dat");
         v[v.size() - 5] ^= 1;
         p->Put("Doc_0/Signs/Sign_0/SignedValue.dat", v);
       },
       {"signature       FAILED", "Doc_0/Signs/Sign_0/SignedValue.dat changed", "2 of 2 signature(s) invalid"}},
      {"a listed signature without its files",
       [&](ofd::Package* p) {
         // Inserting (a replace of length 0) a list entry s009 just before the closing tag names a
         // signature whose files do not exist. The other two stay valid because no signature
         // references the list, so 1 of 3 fails.
         std::string list(p->Find("Doc_0/Signs/Signatures.xml")->begin(), p->Find("Doc_0/Signs/Signatures.xml")->end());
         list.replace(list.find("</ofd:Signatures>"), 0, "<ofd:Signature ID=\"s009\" BaseLoc=\"Sign_9/Signature.xml\"/>");
         p->Put("Doc_0/Signs/Signatures.xml", text(list));
       },
       {"signature s009 (Doc_0/Signs/Sign_9/Signature.xml)",
        "signature       FAILED     Doc_0/Signs/Sign_9/Signature.xml: missing from the package",
        "1 of 3 signature(s) invalid"}},
  };
  // Every case writes to the same t.ofd; Tampered rebuilds it from twice.ofd each time.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CommandRun r = Tool(Verify(Tampered("t.ofd", c.change)));
    // Every kind of tampering must exit 1, the invalid exit, not the usage exit 2 or the intact
    // exit 3.
    EXPECT_EQ(r.exit_code, 1) << r.out;
    for (const std::string& line : c.lines) EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
  }
}

// A document without signatures is not valid; a damaged or hostile package
// fails with a message and exit 1, and nothing of a package reaches the
// terminal as a control sequence.
TEST_F(OfdCommands, UnsignedDamagedOrHostileDocuments) {
  // 65 MiB of spaces deflates to very little, so only the bound on inflated size can stop this
  // member.
  WriteFile(F("bomb.ofd"), RawZip({{"OFD.xml", std::string(65u << 20, ' ')}}));
  // A member name that climbs two folders above the package.
  WriteFile(F("escape.ofd"), RawZip({{"OFD.xml", "<a/>"}, {"../../x", "evil"}}));
  // A ZIP without the OFD.xml entry member.
  WriteFile(F("noentry.ofd"), RawZip({{"Doc_0/Document.xml", "<a/>"}}));
  // It starts with a ZIP local header signature but nothing valid follows, so the reader must
  // refuse it rather than trust the first four bytes.
  WriteFile(F("junk.ofd"), std::string("PK\x03\x04 not really"));
  ofd::Package escapes = SampleOfd(1);
  std::string doc(escapes.Find("Doc_0/Document.xml")->begin(), escapes.Find("Doc_0/Document.xml")->end());
  // The 7 characters of ID="10" become an ID holding an escape sequence. show must print it with
  // the ESC byte replaced by "?", as the expected line further down shows.
  doc.replace(doc.find("ID=\"10\""), 7, "ID=\"\x1b[2J\"");
  escapes.Put("Doc_0/Document.xml", ofd::Bytes(doc.begin(), doc.end()));
  WriteFile(F("escapes.ofd"), PackageBytes(escapes));
  struct Case {
    std::string args;
    int exit_code;
    const char* line;
  };
  // Exit 1 marks a document or stamp that fails; exit 2 marks a malformed --at, which is refused
  // as a usage error before any package is touched.
  const Case cases[] = {
      {Verify(F("plain.ofd")), 1, "document        INVALID    the document carries no signature"},
      {Verify(F("bomb.ofd")), 1, "OFD.xml: inflates beyond the bounds of a package"},
      {Verify(F("escape.ofd")), 1, "\"../../x\": a name that leaves the package"},
      {Verify(F("noentry.ofd")), 1, "OFD.xml: missing from the package"},
      {Verify(F("junk.ofd")), 1, "not a package"},
      {"ofd show " + F("escape.ofd"), 1, "a name that leaves the package"},
      {"ofd show " + F("escapes.ofd"), 0, "page 1: ID ?[2J, Doc_0/Pages/Page_0/Content.xml"},
      {"ofd stamp " + F("plain.ofd") + " " + F("x.ofd") + " --seal OFD-1 --page 3 --at 1,1 --pin " + kPin, 1,
       "the document has 2 page(s), not a page 3"},
      {"ofd stamp " + F("plain.ofd") + " " + F("x.ofd") + " --seal NONE --at 1,1 --pin " + kPin, 1,
       "no seal with that identifier"},
      {"ofd stamp " + F("plain.ofd") + " " + F("x.ofd") + " --seal OFD-1 --at 1 --pin " + kPin, 2,
       "--at 1: give two numbers of millimetres"},
      {"ofd stamp " + F("plain.ofd") + " " + F("x.ofd") + " --seal OFD-1 --at nan,nan --pin " + kPin, 2,
       "--at nan,nan: give two numbers of millimetres"},
  };
  for (const Case& c : cases) {
    const CommandRun r = Tool(c.args);
    EXPECT_EQ(r.exit_code, c.exit_code) << c.args << "\n" << r.out;
    EXPECT_NE(r.out.find(c.line), std::string::npos) << c.args << "\n" << r.out;
    // No case may let an ESC byte from a package reach the output.
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << c.args;
  }
  // All the failing stamp cases target x.ofd, so a single check shows that none of them left a
  // file behind.
  EXPECT_FALSE(std::ifstream(F("x.ofd")).good()) << "a failed stamp wrote its output";
}

// A signature written by hand as other producers write it: references
// relative to Signature.xml, the check method by name, the list entry
// relative to the list; its structure made by "oesqx stamp" over the
// digest of that Signature.xml.
TEST_F(OfdCommands, HandMadeSignatureWithRelativePathsVerifies) {
  ofd::Package p = SampleOfd(1);
  const std::string entry = OfdEntryXml(true);
  p.Put("OFD.xml", ofd::Bytes(entry.begin(), entry.end()));
  // The digests are taken from the package as it is now, so OFD.xml must be replaced first, or its
  // reference would carry the old entry's digest.
  auto b64 = [&](const std::string& name) {
    return Base64(ofd::FileDigest(ofd::CheckMethod::kSm3, *p.Find(name)));
  };
  // Resolved against Doc_0/Signs/Sign_0/Signature.xml, ../../Document.xml gives
  // Doc_0/Document.xml, while /OFD.xml is taken from the package root. The second CheckValue is
  // wrapped in a newline and spaces so that verify must trim them. PageRef 10 is the ID of page 1.
  const std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ofd:Signature xmlns:ofd=\"http://www.ofdspec.org/2016\">"
      "<ofd:SignedInfo><ofd:Provider ProviderName=\"other\"/><ofd:SignatureMethod>1.2.156.10197.1.501"
      "</ofd:SignatureMethod><ofd:SignatureDateTime>20260101120000Z</ofd:SignatureDateTime>"
      "<ofd:References CheckMethod=\"SM3\">"
      "<ofd:Reference FileRef=\"../../Document.xml\"><ofd:CheckValue>" + b64("Doc_0/Document.xml") +
      "</ofd:CheckValue></ofd:Reference>"
      "<ofd:Reference FileRef=\"../../Pages/Page_0/Content.xml\"><ofd:CheckValue>\n  " +
      b64("Doc_0/Pages/Page_0/Content.xml") + "\n</ofd:CheckValue></ofd:Reference>"
      "<ofd:Reference FileRef=\"/OFD.xml\"><ofd:CheckValue>" + b64("OFD.xml") + "</ofd:CheckValue></ofd:Reference>"
      "</ofd:References><ofd:StampAnnot ID=\"1\" PageRef=\"10\" Boundary=\"5 5 30 30\"/></ofd:SignedInfo>"
      "<ofd:SignedValue>SignedValue.dat</ofd:SignedValue></ofd:Signature>";
  const ofd::Bytes xml_bytes(xml.begin(), xml.end());
  const CommandRun s = Tool("stamp --seal OFD-1 --digest " + Hex(ofd::FileDigest(ofd::CheckMethod::kSm3, xml_bytes)) +
                            " --pin " + kPin + " -o " + F("hand.stamp"));
  ASSERT_EQ(s.exit_code, 0) << s.out;
  p.Put("Doc_0/Signs/Sign_0/Signature.xml", xml_bytes);
  p.Put("Doc_0/Signs/Sign_0/SignedValue.dat", ReadFile(F("hand.stamp")));
  // The entry has ID "1" instead of the sNNN form and a BaseLoc relative to the list's own folder.
  const std::string list =
      "<ofd:Signatures xmlns:ofd=\"http://www.ofdspec.org/2016\"><ofd:MaxSignId>1</ofd:MaxSignId>"
      "<ofd:Signature ID=\"1\" BaseLoc=\"Sign_0/Signature.xml\"/></ofd:Signatures>";
  p.Put("Doc_0/Signs/Signatures.xml", ofd::Bytes(list.begin(), list.end()));
  WriteFile(F("hand.ofd"), PackageBytes(p));

  CommandRun r = Tool(Verify(F("hand.ofd")));
  EXPECT_EQ(r.exit_code, 0) << r.out;
  // The three references written above.
  EXPECT_NE(r.out.find("references      passed     3 files, SM3 digests match"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("placement       noted      page 1, box 5 5 30 30"), std::string::npos) << r.out;
  // Our next signature joins the list the other producer began.
  r = Tool("ofd stamp " + F("hand.ofd") + " " + F("hand2.ofd") + " --seal OFD-1 --at 50,50 --pin " + kPin);
  ASSERT_EQ(r.exit_code, 0) << r.out;
  r = Tool(Verify(F("hand2.ofd")));
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_NE(r.out.find("signature s002 (Doc_0/Signs/Sign_1/Signature.xml)"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace oesqx::test
