// "ofd show": the documents of an OFD package, their pages and their
// signatures (signer, seal, time, page and place), read without judging.
#include <cstdio>
#include <string>
#include <vector>

#include "crypto/cert_info.h"
#include "oes/oes_api.h"
#include "oes/signature.h"
#include "tools/oesqx/ofd_read.h"
#include "tools/oesqx/options.h"

namespace oesqx::cli {
namespace {

// The signer's name and the seal's identifier and name, from the signature
// structure; "?" for what it does not tell.
void StampFacts(const ofd::Bytes& value, std::string* signer, std::string* seal) {
  *signer = *seal = "?";
  // The result of ReadSignature is not checked; each part is used only when its size is non-zero,
  // so a damaged structure leaves '?' in place.
  oes::SignatureParts parts;
  oes::ReadSignature(value.data(), value.size(), &parts);
  cert::Description d;
  // The signer is the certificate's subject, when the certificate can be described.
  if (parts.certificate.size > 0 && cert::Describe(parts.certificate.data, parts.certificate.size, &d)) *signer = d.subject;
  if (parts.seal.size == 0) return;
  std::vector<unsigned char> data(parts.seal.data, parts.seal.data + parts.seal.size);
  int id_len = 0, name_len = 0;
  const int n = static_cast<int>(data.size());
  // The first call asks only the id and name lengths; each buffer gets one extra zeroed byte for a
  // terminator, and only if the second call succeeds does seal become ID "NAME"; any failure keeps
  // '?'.
  if (OES_GetSealInfo(data.data(), n, nullptr, &id_len, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                      &name_len, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                      nullptr, nullptr, nullptr) != 0)
    return;
  std::vector<unsigned char> id(static_cast<size_t>(id_len) + 1), name(static_cast<size_t>(name_len) + 1);
  if (OES_GetSealInfo(data.data(), n, id.data(), &id_len, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                      name.data(), &name_len, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                      nullptr, nullptr, nullptr, nullptr) == 0)
    *seal = std::string(reinterpret_cast<const char*>(id.data())) + " \"" + reinterpret_cast<const char*>(name.data()) + "\"";
}

}  // namespace

// Builds the whole listing in one string and prints it once at the end through TerminalSafe, so
// control characters in package names and values print as '?'.
int RunOfdShow(const OfdShowOptions& o) {
  ofd::Package package;
  std::vector<ofd::DocumentSignatures> docs;
  if (!ReadOfd(o.file, &package, &docs)) return 1;
  std::string out = o.file + ": " + std::to_string(docs.size()) + " document(s), " +
                    std::to_string(package.members().size()) + " files\n";
  for (size_t d = 0; d < docs.size(); ++d) {
    const ofd::Document& doc = docs[d].document;
    // Documents and pages are numbered from 1 in the listing.
    out += "document " + std::to_string(d + 1) + ": " + doc.root + ", " + std::to_string(doc.pages.size()) + " page(s)\n";
    for (size_t p = 0; p < doc.pages.size(); ++p) {
      out += "  page " + std::to_string(p + 1) + ": ID " + doc.pages[p].id + ", " +
             (doc.pages[p].content.empty() ? "no content" : doc.pages[p].content) + "\n";
    }
    if (docs[d].signatures.empty()) out += "  no signatures\n";
    for (const ofd::SignatureFacts& f : docs[d].signatures) {
      out += "  signature " + f.entry.id + " (" + f.entry.type + "): " + f.entry.location + "\n";
      // A signature that could not be read shows its error and none of its other facts.
      if (!f.error.empty()) {
        out += "    cannot be read: " + f.error + "\n";
        continue;
      }
      std::string signer, seal;
      StampFacts(f.signed_value_bytes, &signer, &seal);
      out += "    signer " + signer + ", seal " + seal + ", time " + f.xml.signature_date_time + "\n";
      for (const ofd::StampAnnot& a : f.xml.stamps) {
        // PageNumber gives 0 when the page ID is not among the document's pages; the raw ID is
        // shown then.
        const size_t page = ofd::PageNumber(doc, a.page_ref);
        out += "    stamp on " + (page != 0 ? "page " + std::to_string(page) : "unknown page ID " + a.page_ref) +
               ", box " + a.boundary + " mm\n";
      }
    }
  }
  std::fputs(TerminalSafe(out).c_str(), stdout);
  return 0;
}

}  // namespace oesqx::cli
