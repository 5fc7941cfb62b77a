// The XML parts of a package, parsed with pugixml: bounded in size and
// depth, with no document type, entity declaration or external reference
// ever loaded (pugixml reads none, and a part that declares a document
// type is refused outright). Elements are matched by their local name, so
// "ofd:Signature" and "Signature" are the same element whatever prefix the
// producer chose.
#ifndef OESQX_OFD_XML_H
#define OESQX_OFD_XML_H

#include <pugixml.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace oesqx::ofd {

// The OFD namespace, and the prefix this system writes.
inline constexpr char kOfdNamespace[] = "http://www.ofdspec.org/2016";

// Parses `size` bytes of `part` into *doc. False with *error naming the part.
bool ParseXml(const std::string& part, const uint8_t* data, size_t size, pugi::xml_document* doc,
              std::string* error);

// The name without its prefix.
const char* LocalName(const pugi::xml_node& node);
// The first child element with that local name (empty node when none).
pugi::xml_node Child(const pugi::xml_node& parent, const char* local);
// Every child element with that local name.
std::vector<pugi::xml_node> Children(const pugi::xml_node& parent, const char* local);
// The element's text, without surrounding blanks.
std::string Text(const pugi::xml_node& node);
// An attribute's value, blanks trimmed ("" when absent).
std::string Attribute(const pugi::xml_node& node, const char* name);

// The prefix of an element ("ofd:" or ""), to name new elements beside it.
std::string PrefixOf(const pugi::xml_node& node);

// The document as bytes: UTF-8 with a declaration, no indentation changes.
std::vector<uint8_t> XmlBytes(const pugi::xml_document& doc);

}  // namespace oesqx::ofd

#endif
