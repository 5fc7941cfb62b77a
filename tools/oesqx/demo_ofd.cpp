// The OFD part of "oesqx demo": a small two-page OFD document written here,
// stamped twice with the demo seal, verified as a whole, shown, and a
// changed page that verification names.
#include <cstdio>
#include <string>
#include <vector>

#include "ofd/package.h"
#include "tools/oesqx/commands.h"

namespace oesqx::cli {
namespace {

// The PIN given to "ofd stamp"; it equals the PIN the stamp story uses on the demo key.
constexpr char kDemoPin[] = "123456";
// Put on every root element so each part declares the ofd prefix itself.
constexpr char kNs[] = "xmlns:ofd=\"http://www.ofdspec.org/2016\"";

ofd::Bytes Text(const std::string& s) { return ofd::Bytes(s.begin(), s.end()); }

// line is pasted into TextCode unescaped, so it must not hold '<' or '&'.
std::string PageXml(const std::string& line) {
  return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ofd:Page ") + kNs +
         "><ofd:Content><ofd:Layer ID=\"3\"><ofd:TextObject ID=\"4\" Boundary=\"20 20 170 10\" Font=\"1\" Size=\"5\">"
         "<ofd:TextCode X=\"0\" Y=\"5\">" + line + "</ofd:TextCode></ofd:TextObject></ofd:Layer></ofd:Content></ofd:Page>\n";
}

// A two-page A4 document with one line of text a page.
ofd::Package DemoDocument(const std::string& second_page_line) {
  // OFD.xml names Doc_0/Document.xml as DocRoot, and that file lists both pages with BaseLoc
  // relative to Doc_0. The part names below must match those paths exactly.
  ofd::Package p;
  p.Put("OFD.xml", Text(std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ofd:OFD ") + kNs +
                        " Version=\"1.0\" DocType=\"OFD\"><ofd:DocBody><ofd:DocInfo><ofd:DocID>oesqx-demo-contract"
                        "</ofd:DocID><ofd:Title>Demo contract</ofd:Title></ofd:DocInfo>"
                        "<ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot></ofd:DocBody></ofd:OFD>\n"));
  // MaxUnitID 4 matches the highest ID used: pages 1 and 2, layer 3 and text object 4.
  p.Put("Doc_0/Document.xml",
        Text(std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ofd:Document ") + kNs +
             "><ofd:CommonData><ofd:MaxUnitID>4</ofd:MaxUnitID><ofd:PageArea><ofd:PhysicalBox>0 0 210 297"
             "</ofd:PhysicalBox></ofd:PageArea></ofd:CommonData><ofd:Pages>"
             "<ofd:Page ID=\"1\" BaseLoc=\"Pages/Page_0/Content.xml\"/><ofd:Page ID=\"2\" BaseLoc=\"Pages/Page_1/Content.xml\"/>"
             "</ofd:Pages></ofd:Document>\n"));
  p.Put("Doc_0/Pages/Page_0/Content.xml", Text(PageXml("oesqx demo contract, page 1: the parties.")));
  // Only page 2 depends on the argument, so two documents built here differ in that one part.
  p.Put("Doc_0/Pages/Page_1/Content.xml", Text(PageXml(second_page_line)));
  return p;
}

// Serialises into memory first; if Write fails, the && skips the write, the file on disk is left
// untouched and the error text is dropped.
bool WritePackage(const std::string& path, const ofd::Package& p) {
  ofd::Bytes bytes;
  std::string error;
  return p.Write(&bytes, &error) && WriteWholeFile(path, bytes.data(), bytes.size());
}

}  // namespace

// Each stamping reads the previous file and writes a new one, so the plain, once-stamped and
// twice-stamped documents all stay on disk.
bool RunOfdStory(const std::string& dir, const std::string& seal_id) {
  bool ok = true;
  std::printf("== an OFD document: stamp it twice, verify every signature, show it\n");
  const std::string plain = dir + "/contract.ofd", once = dir + "/contract-stamped.ofd",
                    twice = dir + "/contract-stamped-twice.ofd", changed = dir + "/contract-changed.ofd";
  ok &= Outcome("write a two-page OFD document",
                WritePackage(plain, DemoDocument("page 2: the seller delivers 12 boxes on 2027-01-15.")));
  ok &= Outcome("stamp page 1", RunWords({"ofd", "stamp", plain, once, "--seal", seal_id, "--page", "1", "--at",
                                          "140,240", "--pin", kDemoPin}) == 0);
  // Stamping reads once, so twice carries both signatures.
  ok &= Outcome("stamp page 2 (the first signature stays valid)",
                RunWords({"ofd", "stamp", once, twice, "--seal", seal_id, "--page", "2", "--at", "140,240", "--pin",
                          kDemoPin}) == 0);
  ok &= Outcome("verify the document (report above)", RunWords({"ofd", "verify", twice}) == 0);
  ok &= Outcome("show its pages and signatures", RunWords({"ofd", "show", twice}) == 0);

  std::printf("== change page 2 of the stamped document\n");
  ofd::Bytes zip;
  ofd::Package p;
  std::string error;
  // The stamped package is reread, and page 2's part is replaced by the same page built with a
  // different count. Its signatures stay in place but no longer match.
  ok &= ReadWholeFile(twice, &zip) && p.Read(zip.data(), zip.size(), &error);
  p.Put("Doc_0/Pages/Page_1/Content.xml", DemoDocument("page 2: the seller delivers 92 boxes on 2027-01-15.")
                                               .Find("Doc_0/Pages/Page_1/Content.xml")[0]);
  ok &= WritePackage(changed, p);
  // Success here is exit code 1: verification has to reject the changed document.
  ok &= Outcome("verification names the changed page", RunWords({"ofd", "verify", changed}) == 1);
  return ok;
}

}  // namespace oesqx::cli
