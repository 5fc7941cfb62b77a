/*
 * Reads and writes a Signature.xml part. ReadSignatureXml parses with pugixml and copies
 * SignedInfo's contents into a SignatureXml. WriteSignatureXml builds the same shape back as text
 * by string concatenation, running every value through Escaped, so a written part reads back
 * through ReadSignatureXml.
 */
#include "ofd/signature_xml.h"

#include "ofd/xml.h"

namespace oesqx::ofd {
namespace {

// Text for an attribute value or element content.
std::string Escaped(const std::string& text) {
  std::string out;
  for (const char c : text) {
    // Double quotes are escaped because every attribute is written inside double quotes; a single
    // quote can stay as it is for that reason.
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

bool ReadSignatureXml(const std::string& part, const Bytes& data, SignatureXml* out, std::string* error) {
  *out = {};
  pugi::xml_document doc;
  if (!ParseXml(part, data.data(), data.size(), &doc, error)) return false;
  const pugi::xml_node root = doc.document_element();
  const pugi::xml_node info = Child(root, "SignedInfo");
  if (std::string(LocalName(root)) != "Signature" || !info) {
    *error = part + ": not a signature (no Signature element with SignedInfo)";
    return false;
  }
  const pugi::xml_node provider = Child(info, "Provider");
  out->provider_name = Attribute(provider, "ProviderName");
  out->provider_version = Attribute(provider, "Version");
  out->provider_company = Attribute(provider, "Company");
  out->signature_method = Text(Child(info, "SignatureMethod"));
  out->signature_date_time = Text(Child(info, "SignatureDateTime"));
  const pugi::xml_node refs = Child(info, "References");
  out->check_method = Attribute(refs, "CheckMethod");
  for (const pugi::xml_node& r : Children(refs, "Reference")) {
    // References and stamp annotations keep their document order.
    out->references.push_back({Attribute(r, "FileRef"), Text(Child(r, "CheckValue"))});
  }
  for (const pugi::xml_node& a : Children(info, "StampAnnot")) {
    out->stamps.push_back({Attribute(a, "ID"), Attribute(a, "PageRef"), Attribute(a, "Boundary")});
  }
  // Only the Seal's BaseLoc is kept, as written; it is not resolved to a member name here.
  out->seal = Text(Child(Child(info, "Seal"), "BaseLoc"));
  out->signed_value = Text(Child(root, "SignedValue"));
  // SignedValue is the only required child beyond SignedInfo; every other field may stay empty.
  if (out->signed_value.empty()) {
    *error = part + ": names no SignedValue";
    return false;
  }
  return true;
}

Bytes WriteSignatureXml(const SignatureXml& s) {
  std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  x += std::string("<ofd:Signature xmlns:ofd=\"") + kOfdNamespace + "\">\n<ofd:SignedInfo>\n";
  // ProviderName is always written, even when empty, while Version and Company appear only when
  // set.
  x += "<ofd:Provider ProviderName=\"" + Escaped(s.provider_name) + "\"";
  if (!s.provider_version.empty()) x += " Version=\"" + Escaped(s.provider_version) + "\"";
  if (!s.provider_company.empty()) x += " Company=\"" + Escaped(s.provider_company) + "\"";
  x += "/>\n";
  x += "<ofd:SignatureMethod>" + Escaped(s.signature_method) + "</ofd:SignatureMethod>\n";
  x += "<ofd:SignatureDateTime>" + Escaped(s.signature_date_time) + "</ofd:SignatureDateTime>\n";
  x += "<ofd:References";
  // An empty check_method omits the attribute; empty text maps to MD5 in CheckMethodOf.
  if (!s.check_method.empty()) x += " CheckMethod=\"" + Escaped(s.check_method) + "\"";
  x += ">\n";
  for (const Reference& r : s.references) {
    x += "<ofd:Reference FileRef=\"" + Escaped(r.file_ref) + "\"><ofd:CheckValue>" + Escaped(r.check_value) +
         "</ofd:CheckValue></ofd:Reference>\n";
  }
  x += "</ofd:References>\n";
  for (const StampAnnot& a : s.stamps) {
    x += "<ofd:StampAnnot ID=\"" + Escaped(a.id) + "\" PageRef=\"" + Escaped(a.page_ref) + "\" Boundary=\"" +
         Escaped(a.boundary) + "\"/>\n";
  }
  // The Seal element is omitted when no seal location is set.
  if (!s.seal.empty()) x += "<ofd:Seal><ofd:BaseLoc>" + Escaped(s.seal) + "</ofd:BaseLoc></ofd:Seal>\n";
  x += "</ofd:SignedInfo>\n";
  x += "<ofd:SignedValue>" + Escaped(s.signed_value) + "</ofd:SignedValue>\n";
  x += "</ofd:Signature>\n";
  return Bytes(x.begin(), x.end());
}

}  // namespace oesqx::ofd
