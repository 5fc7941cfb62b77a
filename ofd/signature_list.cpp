/*
 * Reads a document's signature list, picks the ID for a new signature and appends that signature,
 * making the list when the package has none. IDs are compared by the number they carry, so
 * NextSignId handles "s007" and "7" alike. AppendSignature writes the entry's BaseLoc as an
 * absolute reference, which ReadSignatureList resolves back to the same member name.
 */
#include "ofd/signature_list.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "ofd/limits.h"
#include "ofd/package_path.h"
#include "ofd/xml.h"

namespace oesqx::ofd {
namespace {

// The number in an ID such as "s007" or "7"; 0 when it holds none.
unsigned long IdNumber(const std::string& id) {
  const size_t digits = id.find_first_of("0123456789");
  // At most nine digits are taken, so the value stays below 10^9 and fits any unsigned long; a
  // longer run counts as 0. strtoul stops at the first non-digit, so "s007" gives 7 and "s12a"
  // gives 12.
  if (digits == std::string::npos || id.size() - digits > 9) return 0;
  return std::strtoul(id.c_str() + digits, nullptr, 10);
}

}  // namespace

bool ReadSignatureList(const Package& package, const std::string& name, SignatureList* list, std::string* error) {
  *list = {};
  const Bytes* data = package.Find(name);
  if (data == nullptr) {
    *error = name + ": the signature list is missing from the package";
    return false;
  }
  pugi::xml_document doc;
  if (!ParseXml(name, data->data(), data->size(), &doc, error)) return false;
  const pugi::xml_node root = doc.document_element();
  if (std::string(LocalName(root)) != "Signatures") {
    *error = name + ": not a signature list (its root element is " + root.name() + ")";
    return false;
  }
  list->max_sign_id = Text(Child(root, "MaxSignId"));
  const std::vector<pugi::xml_node> entries = Children(root, "Signature");
  if (entries.size() > kMaxSignatures) {
    *error = name + ": lists more than " + std::to_string(kMaxSignatures) + " signatures";
    return false;
  }
  for (const pugi::xml_node& e : entries) {
    SignatureEntry entry{Attribute(e, "ID"), Attribute(e, "Type"), ""};
    // An entry without Type is treated as a seal.
    if (entry.type.empty()) entry.type = "Seal";
    const std::string loc = Attribute(e, "BaseLoc");
    // BaseLoc is resolved against the list's own folder; an absent BaseLoc reads as empty and is
    // refused.
    if (!ResolveReference(name, loc, &entry.location)) {
      *error = name + ": signature " + entry.id + " names \"" + loc + "\", which is missing or outside the package";
      return false;
    }
    list->entries.push_back(entry);
  }
  return true;
}

std::string NextSignId(const SignatureList& list) {
  unsigned long top = IdNumber(list.max_sign_id);
  // MaxSignId "s007" with entries s003 and s012 gives top 12 and the ID "s013"; an empty list
  // gives "s001".
  for (const SignatureEntry& e : list.entries) top = std::max(top, IdNumber(e.id));
  char id[24];
  std::snprintf(id, sizeof(id), "s%03lu", top + 1);
  return id;
}

bool AppendSignature(Package* package, const std::string& name, const SignatureEntry& entry, std::string* error) {
  pugi::xml_document doc;
  const Bytes* data = package->Find(name);
  if (data != nullptr) {
    if (!ParseXml(name, data->data(), data->size(), &doc, error)) return false;
  } else {
    pugi::xml_node decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
    doc.append_child("ofd:Signatures").append_attribute("xmlns:ofd") = kOfdNamespace;
  }
  pugi::xml_node root = doc.document_element();
  const std::string prefix = PrefixOf(root);
  pugi::xml_node max = Child(root, "MaxSignId");
  // A new MaxSignId goes first among the root's children.
  if (!max) max = root.prepend_child((prefix + "MaxSignId").c_str());
  max.text().set(entry.id.c_str());
  pugi::xml_node added = root.append_child((prefix + "Signature").c_str());
  added.append_attribute("ID") = entry.id.c_str();
  added.append_attribute("Type") = entry.type.c_str();
  added.append_attribute("BaseLoc") = ("/" + entry.location).c_str();
  package->Put(name, XmlBytes(doc));
  return true;
}

}  // namespace oesqx::ofd
