/*
 * Gathers what a package says about each of its signatures, per document, without judging any of
 * them. ReadSignatures reads the documents and each document's signature list, then hands every
 * list entry to ReadOne. ReadOne loads Signature.xml, checks its references, finds the stamped
 * page and loads the seal and the signature structure. A document or list that cannot be read
 * stops the whole read. A signature whose own files are damaged only gets its error set, and its
 * facts stop where the failure happened.
 */
#include "ofd/signatures.h"

#include "ofd/package_path.h"

namespace oesqx::ofd {
namespace {

SignatureFacts ReadOne(const Package& package, const Document& document, const SignatureEntry& entry) {
  SignatureFacts f;
  f.entry = entry;
  const Bytes* xml = package.Find(entry.location);
  if (xml == nullptr) {
    f.error = entry.location + ": missing from the package";
    return f;
  }
  f.xml_bytes = *xml;
  // On failure ReadSignatureXml has filled f.error, and only entry and xml_bytes are set in the
  // facts.
  if (!ReadSignatureXml(entry.location, f.xml_bytes, &f.xml, &f.error)) return f;
  f.method = CheckMethodOf(f.xml.check_method);
  f.references = CheckReferences(package, entry.location, f.xml, f.method);
  // Only the first stamp's page is recorded, even when Signature.xml holds several.
  if (!f.xml.stamps.empty()) f.page = PageNumber(document, f.xml.stamps.front().page_ref);
  std::string seal;
  // A seal that is absent, cannot be resolved or names no member leaves f.seal empty and sets no
  // error; only the signature structure is required.
  if (!f.xml.seal.empty() && ResolveReference(entry.location, f.xml.seal, &seal) && package.Find(seal) != nullptr) {
    f.seal = *package.Find(seal);
  }
  const Bytes* value = nullptr;
  // Both an unresolvable name and a resolved name with no member end here; the message quotes the
  // name as written in SignedValue.
  if (!ResolveReference(entry.location, f.xml.signed_value, &f.signed_value) ||
      (value = package.Find(f.signed_value)) == nullptr) {
    f.error = entry.location + ": its signature structure \"" + f.xml.signed_value + "\" is missing from the package";
    return f;
  }
  f.signed_value_bytes = *value;
  return f;
}

}  // namespace

bool ReadSignatures(const Package& package, std::vector<DocumentSignatures>* out, std::string* error) {
  out->clear();
  std::vector<Document> documents;
  if (!ReadDocuments(package, &documents, error)) return false;
  for (const Document& d : documents) {
    DocumentSignatures ds{d, {}};
    // A document without a signature list still gets an entry, with no signatures.
    if (!d.signatures.empty()) {
      SignatureList list;
      if (!ReadSignatureList(package, d.signatures, &list, error)) return false;
      for (const SignatureEntry& e : list.entries) ds.signatures.push_back(ReadOne(package, d, e));
    }
    out->push_back(std::move(ds));
  }
  return true;
}

}  // namespace oesqx::ofd
