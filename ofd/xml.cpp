/*
 * Parses the XML parts of a package with pugixml, bounded in size and depth, and refuses any part
 * that declares a document type. It also offers lookups that match elements by local name and trim
 * text and attribute values. ParseXml is the gate: the helpers work on the document it fills, and
 * XmlBytes turns a document back into UTF-8 bytes.
 */
#include "ofd/xml.h"

#include <cstring>
#include <sstream>
#include <utility>

#include "ofd/limits.h"

namespace oesqx::ofd {
namespace {

// Only space, tab, CR and LF are trimmed, and an all-blank text gives "".
std::string Trim(const char* text) {
  const std::string s = text;
  const size_t first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "";
  // Keeps the text from the first to the last non-blank character: "  ab \n" has first 2 and last
  // 3, so the length is 2 and the result is "ab".
  return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

// Depth of the deepest element, walked without recursion.
int Depth(const pugi::xml_node& root) {
  // An explicit stack keeps a deeply nested part from exhausting the call stack. The document node
  // counts as depth 0 and its root element as 1.
  int deepest = 0;
  std::vector<std::pair<pugi::xml_node, int>> stack{{root, 0}};
  while (!stack.empty()) {
    auto [node, depth] = stack.back();
    stack.pop_back();
    if (depth > deepest) deepest = depth;
    // The walk stops at the first element past the bound, so the result exceeds kMaxXmlDepth
    // exactly when some element does.
    if (depth > kMaxXmlDepth) break;
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
      // Only elements add depth; text, comments and other nodes do not.
      if (c.type() == pugi::node_element) stack.push_back({c, depth + 1});
    }
  }
  return deepest;
}

}  // namespace

bool ParseXml(const std::string& part, const uint8_t* data, size_t size, pugi::xml_document* doc,
              std::string* error) {
  // The size is checked before parsing, so an oversized part is never loaded. The shift turns
  // bytes into whole MiB, rounding down.
  if (size > kMaxXmlSize) {
    *error = part + ": larger than " + std::to_string(kMaxXmlSize >> 20) + " MiB";
    return false;
  }
  // The document type is kept as a node so that its mere presence refuses
  // the part: these parts have none, and entities are no part of them.
  const pugi::xml_parse_result r =
      doc->load_buffer(data, size, pugi::parse_default | pugi::parse_doctype | pugi::parse_declaration, pugi::encoding_auto);
  if (!r) {
    *error = part + ": not well-formed XML (" + r.description() + " at byte " + std::to_string(r.offset) + ")";
    return false;
  }
  // Only top-level nodes are searched, because a document type can only stand before the root
  // element.
  for (pugi::xml_node n = doc->first_child(); n; n = n.next_sibling()) {
    if (n.type() == pugi::node_doctype) {
      *error = part + ": declares a document type, which a package part may not";
      return false;
    }
  }
  // A part holding only a declaration or comments parses but has no root element.
  if (!doc->document_element()) {
    *error = part + ": has no root element";
    return false;
  }
  if (Depth(*doc) > kMaxXmlDepth) {
    *error = part + ": nests elements deeper than " + std::to_string(kMaxXmlDepth);
    return false;
  }
  return true;
}

const char* LocalName(const pugi::xml_node& node) {
  const char* name = node.name();
  // The last colon is used, so "a:b:c" gives "c".
  const char* colon = std::strrchr(name, ':');
  return colon != nullptr ? colon + 1 : name;
}

pugi::xml_node Child(const pugi::xml_node& parent, const char* local) {
  for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling()) {
    if (c.type() == pugi::node_element && std::strcmp(LocalName(c), local) == 0) return c;
  }
  // The empty node tests false, so callers can check the result directly.
  return {};
}

std::vector<pugi::xml_node> Children(const pugi::xml_node& parent, const char* local) {
  std::vector<pugi::xml_node> out;
  for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling()) {
    if (c.type() == pugi::node_element && std::strcmp(LocalName(c), local) == 0) out.push_back(c);
  }
  return out;
}

// child_value gives only the first text or CDATA child, so text split by a child element yields
// just its first piece.
std::string Text(const pugi::xml_node& node) { return Trim(node.child_value()); }

std::string Attribute(const pugi::xml_node& node, const char* name) { return Trim(node.attribute(name).value()); }

std::string PrefixOf(const pugi::xml_node& node) {
  const std::string name = node.name();
  const size_t colon = name.rfind(':');
  // The prefix keeps its colon: "ofd:Signature" gives "ofd:".
  return colon == std::string::npos ? std::string() : name.substr(0, colon + 1);
}

std::vector<uint8_t> XmlBytes(const pugi::xml_document& doc) {
  std::ostringstream out;
  // format_raw writes no line breaks or indentation of its own.
  doc.save(out, "", pugi::format_raw, pugi::encoding_utf8);
  const std::string text = out.str();
  return std::vector<uint8_t>(text.begin(), text.end());
}

}  // namespace oesqx::ofd
