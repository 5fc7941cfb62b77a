// The OFD readers on hostile input. The first byte picks what the rest is:
// 0 a whole package (ZIP bytes), which when it reads is also written back
// and must read back member for member; 1 to 4 one XML part (OFD.xml,
// Document.xml, the signature list, a Signature.xml) placed in an
// otherwise well-formed package. Every signature found is then read.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "ofd/package.h"
#include "ofd/signatures.h"

namespace {

using oesqx::ofd::Bytes;
using oesqx::ofd::Package;

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// A one-page document with one signature whose parts the input replaces.
Package Sample() {
  Package p;
  p.Put("OFD.xml", Text("<ofd:OFD xmlns:ofd=\"http://www.ofdspec.org/2016\"><ofd:DocBody><ofd:DocRoot>Doc_0/Document.xml"
                        "</ofd:DocRoot><ofd:Signatures>Doc_0/Signs/Signatures.xml</ofd:Signatures></ofd:DocBody></ofd:OFD>"));
  p.Put("Doc_0/Document.xml", Text("<ofd:Document xmlns:ofd=\"http://www.ofdspec.org/2016\"><ofd:Pages><ofd:Page ID=\"1\" "
                                   "BaseLoc=\"Pages/Page_0/Content.xml\"/></ofd:Pages></ofd:Document>"));
  p.Put("Doc_0/Pages/Page_0/Content.xml", Text("<ofd:Page/>"));
  p.Put("Doc_0/Signs/Signatures.xml", Text("<ofd:Signatures><ofd:MaxSignId>s001</ofd:MaxSignId><ofd:Signature ID=\"s001\" "
                                           "BaseLoc=\"Sign_0/Signature.xml\"/></ofd:Signatures>"));
  p.Put("Doc_0/Signs/Sign_0/Signature.xml",
        Text("<ofd:Signature><ofd:SignedInfo><ofd:References CheckMethod=\"SM3\"><ofd:Reference FileRef=\"/OFD.xml\">"
             "<ofd:CheckValue>AAAA</ofd:CheckValue></ofd:Reference></ofd:References><ofd:StampAnnot ID=\"1\" "
             "PageRef=\"1\" Boundary=\"0 0 1 1\"/></ofd:SignedInfo><ofd:SignedValue>SignedValue.dat</ofd:SignedValue>"
             "</ofd:Signature>"));
  p.Put("Doc_0/Signs/Sign_0/SignedValue.dat", Text("0"));
  return p;
}

void ReadAll(const Package& p) {
  std::vector<oesqx::ofd::DocumentSignatures> docs;
  std::string error;
  oesqx::ofd::ReadSignatures(p, &docs, &error);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const Bytes rest(data + 1, data + size);
  std::string error;
  if (data[0] == 0) {
    Package p;
    if (!p.Read(rest.data(), rest.size(), &error)) return 0;
    ReadAll(p);
    Bytes again;
    Package back;
    if (!p.Write(&again, &error) || !back.Read(again.data(), again.size(), &error) ||
        back.members().size() != p.members().size()) {
      std::abort();
    }
    for (size_t i = 0; i < p.members().size(); ++i) {
      if (back.members()[i].name != p.members()[i].name || back.members()[i].data != p.members()[i].data) std::abort();
    }
    return 0;
  }
  static const char* const kParts[] = {"OFD.xml", "Doc_0/Document.xml", "Doc_0/Signs/Signatures.xml",
                                       "Doc_0/Signs/Sign_0/Signature.xml"};
  if (data[0] > 4) return 0;
  Package p = Sample();
  p.Put(kParts[data[0] - 1], rest);
  ReadAll(p);
  return 0;
}
