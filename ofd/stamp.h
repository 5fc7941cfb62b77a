// Adding a signature to a package: a new Sign_k folder beside the
// document's signature list with Signature.xml (SM3 references to every
// file the package held before, the stamp's page and place, the seal),
// Seal.esl and SignedValue.dat, and the list updated (made, and named in
// OFD.xml, when the document had none). No file an earlier signature
// covers is changed, so earlier signatures stay valid.
#ifndef OESQX_OFD_STAMP_H
#define OESQX_OFD_STAMP_H

#include <functional>
#include <string>

#include "ofd/package.h"

namespace oesqx::ofd {

struct StampPlace {
  size_t page = 1;            // 1-based, in the first document
  double x = 0, y = 0;        // top-left corner on the page, millimetres
  double width = 0, height = 0;
};

struct StampRequest {
  StampPlace place;
  Bytes seal;                      // the seal data, stored as Seal.esl
  std::string provider_name, provider_version, provider_company;
  std::string signature_method;    // as the provider names it
  std::string sign_time;           // as the provider gives it
};

// Signs the SM3 digest of Signature.xml: the signature structure, or false
// with *error.
using DigestSigner = std::function<bool(const Bytes& digest, Bytes* signed_value, std::string* error)>;

// Adds the signature to *package. False with *error (and the package as
// it was) when the package cannot take it or the signer fails.
// *signature_xml names the new Signature.xml.
bool AddSignature(Package* package, const StampRequest& request, const DigestSigner& sign,
                  std::string* signature_xml, std::string* error);

}  // namespace oesqx::ofd

#endif
