// Small OFD packages for the tests: a well-formed document of a few pages
// written member by member, and raw ZIP files with whatever names and sizes
// a damaged or hostile package may have.
#ifndef OESQX_TESTS_OFD_FIXTURE_H
#define OESQX_TESTS_OFD_FIXTURE_H

#include <zip.h>

#include <string>
#include <utility>
#include <vector>

#include "ofd/package.h"

namespace oesqx::test {

inline std::string OfdEntryXml(bool with_list) {
  return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<ofd:OFD xmlns:ofd=\"http://www.ofdspec.org/2016\" Version=\"1.0\" DocType=\"OFD\">"
                     "<ofd:DocBody><ofd:DocInfo><ofd:DocID>6f6671785f74657374</ofd:DocID></ofd:DocInfo>"
                     "<ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot>") +
         (with_list ? "<ofd:Signatures>Doc_0/Signs/Signatures.xml</ofd:Signatures>" : "") +
         "</ofd:DocBody></ofd:OFD>\n";
}

// A document of `pages` pages (IDs 10, 11, ...; contents relative to
// Document.xml) without signatures.
inline ofd::Package SampleOfd(int pages = 2) {
  ofd::Package p;
  auto put = [&p](const std::string& name, const std::string& text) { p.Put(name, ofd::Bytes(text.begin(), text.end())); };
  put("OFD.xml", OfdEntryXml(false));
  std::string doc =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ofd:Document xmlns:ofd=\"http://www.ofdspec.org/2016\">"
      "<ofd:CommonData><ofd:MaxUnitID>20</ofd:MaxUnitID><ofd:PageArea><ofd:PhysicalBox>0 0 210 297</ofd:PhysicalBox>"
      "</ofd:PageArea></ofd:CommonData><ofd:Pages>";
  for (int i = 0; i < pages; ++i) {
    doc += "<ofd:Page ID=\"" + std::to_string(10 + i) + "\" BaseLoc=\"Pages/Page_" + std::to_string(i) + "/Content.xml\"/>";
    put("Doc_0/Pages/Page_" + std::to_string(i) + "/Content.xml",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ofd:Page xmlns:ofd=\"http://www.ofdspec.org/2016\"><ofd:Content>"
        "<ofd:Layer ID=\"" + std::to_string(2 + i) + "\"><ofd:TextObject ID=\"" + std::to_string(5 + i) +
        "\" Boundary=\"20 20 100 10\"><ofd:TextCode X=\"0\" Y=\"8\">page " + std::to_string(i + 1) +
        "</ofd:TextCode></ofd:TextObject></ofd:Layer></ofd:Content></ofd:Page>\n");
  }
  put("Doc_0/Document.xml", doc + "</ofd:Pages></ofd:Document>\n");
  return p;
}

inline ofd::Bytes PackageBytes(const ofd::Package& p) {
  ofd::Bytes out;
  std::string error;
  if (!p.Write(&out, &error)) return {};
  return out;
}

// A ZIP with exactly these members (names as given, even hostile ones).
inline ofd::Bytes RawZip(const std::vector<std::pair<std::string, std::string>>& members) {
  zip_error_t e;
  zip_error_init(&e);
  zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &e);
  zip_t* z = zip_open_from_source(target, ZIP_TRUNCATE, &e);
  zip_source_keep(target);
  for (const auto& [name, data] : members) {
    zip_source_t* s = zip_source_buffer(z, data.data(), data.size(), 0);
    zip_file_add(z, name.c_str(), s, ZIP_FL_ENC_UTF_8);
  }
  zip_close(z);
  zip_stat_t st;
  zip_source_stat(target, &st);
  zip_source_open(target);
  ofd::Bytes out(static_cast<size_t>(st.size));
  zip_source_read(target, out.data(), out.size());
  zip_source_close(target);
  zip_source_free(target);
  zip_error_fini(&e);
  return out;
}

}  // namespace oesqx::test

#endif
