// Everything a package says about its signatures, read without judging
// them: for each document, each signature's Signature.xml, its signature
// structure, the outcome of its references and the page of its stamp. The
// signature structure itself is judged by the caller (the library's
// verification), with the digest of the Signature.xml bytes.
#ifndef OESQX_OFD_SIGNATURES_H
#define OESQX_OFD_SIGNATURES_H

#include <string>
#include <vector>

#include "ofd/documents.h"
#include "ofd/package.h"
#include "ofd/references.h"
#include "ofd/signature_list.h"
#include "ofd/signature_xml.h"

namespace oesqx::ofd {

struct SignatureFacts {
  SignatureEntry entry;     // as the list gives it
  std::string error;        // why its files cannot be read ("" when they can)
  SignatureXml xml;
  Bytes xml_bytes;          // Signature.xml as stored
  std::string signed_value; // member name of the signature structure
  Bytes signed_value_bytes;
  Bytes seal;               // the seal file, when Seal/BaseLoc names one
  CheckMethod method = CheckMethod::kUnknown;
  std::vector<ReferenceCheck> references;
  size_t page = 0;          // 1-based number of the stamped page, 0 when not a page of the document
};

struct DocumentSignatures {
  Document document;
  std::vector<SignatureFacts> signatures;
};

// Reads the documents and their signature lists. False with *error when
// the package's parts cannot be read (a damaged document); a signature
// whose own files are damaged is reported in its facts instead.
bool ReadSignatures(const Package& package, std::vector<DocumentSignatures>* out, std::string* error);

}  // namespace oesqx::ofd

#endif
