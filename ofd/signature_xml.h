// One signature's Signature.xml: what was signed (SignedInfo: provider,
// methods, time, the references with their digests, where the stamp sits,
// the seal) and where the signature structure is (SignedValue). The
// signature structure signs the digest of this file's bytes, so the writer
// fixes every byte before anything is signed.
#ifndef OESQX_OFD_SIGNATURE_XML_H
#define OESQX_OFD_SIGNATURE_XML_H

#include <string>
#include <vector>

#include "ofd/package.h"

namespace oesqx::ofd {

struct Reference {
  std::string file_ref;     // as written
  std::string check_value;  // Base64, as written
};

struct StampAnnot {
  std::string id;
  std::string page_ref;  // the page's ID
  std::string boundary;  // "x y w h" in millimetres
};

struct SignatureXml {
  std::string provider_name, provider_version, provider_company;
  std::string signature_method;     // an OID, or a name
  std::string signature_date_time;
  std::string check_method;         // as written ("" when absent)
  std::vector<Reference> references;
  std::vector<StampAnnot> stamps;
  std::string seal;                 // Seal/BaseLoc as written, "" when absent
  std::string signed_value;         // SignedValue as written
};

// Reads Signature.xml (`part` names it in messages). False with *error
// when it is not well-formed or lacks SignedInfo or SignedValue.
bool ReadSignatureXml(const std::string& part, const Bytes& data, SignatureXml* out, std::string* error);

// The file's bytes: UTF-8, one element a line, with the OFD namespace.
Bytes WriteSignatureXml(const SignatureXml& s);

}  // namespace oesqx::ofd

#endif
