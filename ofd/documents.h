// The documents of a package: OFD.xml names each document's root
// (DocRoot) and its signature list (Signatures); each Document.xml lists
// its pages. Every name here is a member name, resolved from the part that
// wrote it.
#ifndef OESQX_OFD_DOCUMENTS_H
#define OESQX_OFD_DOCUMENTS_H

#include <string>
#include <vector>

#include "ofd/package.h"

namespace oesqx::ofd {

inline constexpr char kEntryName[] = "OFD.xml";

struct Page {
  std::string id;       // the page's ID, which a stamp's PageRef names
  std::string content;  // member name of its content ("" when it names none)
};

struct Document {
  std::string root;        // member name of Document.xml
  std::string signatures;  // member name of the signature list, "" when none
  std::vector<Page> pages;
};

// Reads OFD.xml and every Document.xml it names. False with *error when a
// part is missing, not well-formed, or names what leaves the package.
bool ReadDocuments(const Package& package, std::vector<Document>* documents, std::string* error);

// The 1-based number of the page with that ID, 0 when none has it.
size_t PageNumber(const Document& document, const std::string& page_id);

// Makes the first document of OFD.xml name `list` as its signature list
// (it has none yet). False with *error when OFD.xml cannot be changed.
bool NameSignatureList(Package* package, const std::string& list, std::string* error);

}  // namespace oesqx::ofd

#endif
