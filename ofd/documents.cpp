/*
 * Turns the package's OFD.xml into a list of documents. ReadDocuments resolves each DocBody's
 * DocRoot and Signatures from the package root, then ReadPages parses the named Document.xml and
 * resolves every page's BaseLoc against that document's folder. ParseMember is the one path both
 * use to fetch and parse a part, so a missing member and malformed XML come back through the same
 * *error. NameSignatureList edits the same OFD.xml and stores it back with Package::Put.
 */
#include "ofd/documents.h"

#include "ofd/limits.h"
#include "ofd/package_path.h"
#include "ofd/xml.h"

namespace oesqx::ofd {
namespace {

bool ParseMember(const Package& package, const std::string& name, pugi::xml_document* doc, std::string* error) {
  const Bytes* data = package.Find(name);
  if (data == nullptr) {
    *error = name + ": missing from the package";
    return false;
  }
  return ParseXml(name, data->data(), data->size(), doc, error);
}

bool ReadPages(const Package& package, Document* d, std::string* error) {
  pugi::xml_document doc;
  // Page BaseLoc values are relative to this part, so d->root must already be resolved: BaseLoc
  // "Pages/Page_0/Content.xml" in "Doc_0/Document.xml" gives "Doc_0/Pages/Page_0/Content.xml".
  if (!ParseMember(package, d->root, &doc, error)) return false;
  const pugi::xml_node root = doc.document_element();
  if (std::string(LocalName(root)) != "Document") {
    *error = d->root + ": not a document (its root element is " + root.name() + ")";
    return false;
  }
  for (const pugi::xml_node& p : Children(Child(root, "Pages"), "Page")) {
    Page page{Attribute(p, "ID"), ""};
    const std::string loc = Attribute(p, "BaseLoc");
    // A page without BaseLoc is kept with empty content; only a BaseLoc that is blank-only or
    // climbs above the root fails.
    if (!loc.empty() && !ResolveReference(d->root, loc, &page.content)) {
      *error = d->root + ": page " + page.id + " names \"" + loc + "\", outside the package";
      return false;
    }
    d->pages.push_back(page);
  }
  return true;
}

}  // namespace

bool ReadDocuments(const Package& package, std::vector<Document>* documents, std::string* error) {
  documents->clear();
  pugi::xml_document entry;
  if (!ParseMember(package, kEntryName, &entry, error)) return false;
  const pugi::xml_node root = entry.document_element();
  if (std::string(LocalName(root)) != "OFD") {
    *error = std::string(kEntryName) + ": not an OFD entry (its root element is " + root.name() + ")";
    return false;
  }
  const std::vector<pugi::xml_node> bodies = Children(root, "DocBody");
  if (bodies.empty()) {
    *error = std::string(kEntryName) + ": names no document";
    return false;
  }
  if (bodies.size() > kMaxDocuments) {
    *error = std::string(kEntryName) + ": names more than " + std::to_string(kMaxDocuments) + " documents";
    return false;
  }
  for (const pugi::xml_node& body : bodies) {
    Document d;
    const std::string doc_root = Text(Child(body, "DocRoot"));
    // Resolved from "" so a relative DocRoot counts from the package root; an absent DocRoot reads
    // as empty text, which ResolveReference refuses.
    if (!ResolveReference("", doc_root, &d.root)) {
      *error = std::string(kEntryName) + ": a document root \"" + doc_root + "\" that is missing or outside the package";
      return false;
    }
    const std::string list = Text(Child(body, "Signatures"));
    if (!list.empty() && !ResolveReference("", list, &d.signatures)) {
      *error = std::string(kEntryName) + ": a signature list \"" + list + "\" outside the package";
      return false;
    }
    if (!ReadPages(package, &d, error)) return false;
    documents->push_back(std::move(d));
  }
  return true;
}

size_t PageNumber(const Document& document, const std::string& page_id) {
  for (size_t i = 0; i < document.pages.size(); ++i) {
    // The first page with the ID wins when IDs repeat; i + 1 turns the index into the 1-based
    // number.
    if (document.pages[i].id == page_id) return i + 1;
  }
  return 0;
}

bool NameSignatureList(Package* package, const std::string& list, std::string* error) {
  pugi::xml_document entry;
  if (!ParseMember(*package, kEntryName, &entry, error)) return false;
  pugi::xml_node body = Child(entry.document_element(), "DocBody");
  pugi::xml_node doc_root = Child(body, "DocRoot");
  if (!doc_root) {
    *error = std::string(kEntryName) + ": names no document";
    return false;
  }
  // The signature list follows the document root and its versions, as the
  // entry's schema orders them.
  const pugi::xml_node versions = Child(body, "Versions");
  // Only the first DocBody changes, and the new element takes the body's namespace prefix.
  pugi::xml_node added = body.insert_child_after((PrefixOf(body) + "Signatures").c_str(), versions ? versions : doc_root);
  added.text().set(list.c_str());
  package->Put(kEntryName, XmlBytes(entry));
  return true;
}

}  // namespace oesqx::ofd
