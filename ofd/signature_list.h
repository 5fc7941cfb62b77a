// A document's signature list (Signs/Signatures.xml): the largest
// signature ID given so far (MaxSignId) and one entry per signature, each
// naming its Signature.xml.
#ifndef OESQX_OFD_SIGNATURE_LIST_H
#define OESQX_OFD_SIGNATURE_LIST_H

#include <string>
#include <vector>

#include "ofd/package.h"

namespace oesqx::ofd {

struct SignatureEntry {
  std::string id;
  std::string type;      // "Seal" or "Sign"
  std::string location;  // member name of its Signature.xml
};

struct SignatureList {
  std::string max_sign_id;
  std::vector<SignatureEntry> entries;
};

// Reads the list `name`. False with *error when it is missing, not
// well-formed, holds too many entries or names a place outside the package.
bool ReadSignatureList(const Package& package, const std::string& name, SignatureList* list, std::string* error);

// The ID a new signature gets: "s" and three digits or more, one above the
// list's MaxSignId and every entry's number.
std::string NextSignId(const SignatureList& list);

// The list `name` (made when absent) with `entry` appended and MaxSignId
// set to its ID. False with *error when the existing list cannot be read.
bool AppendSignature(Package* package, const std::string& name, const SignatureEntry& entry, std::string* error);

}  // namespace oesqx::ofd

#endif
