/*
 * Checks package member names and turns references written inside parts into member names,
 * refusing any that would leave the package.
 */
#include "ofd/package_path.h"

#include <vector>

#include "ofd/limits.h"

namespace oesqx::ofd {
namespace {

bool HasForbiddenCharacter(const std::string& text) {
  for (const char c : text) {
    if (c == '\0' || c == '\\') return true;
  }
  return false;
}

}  // namespace

bool IsSafeMemberName(const std::string& name) {
  if (name.empty() || name.size() > kMaxNameLength || name[0] == '/' || HasForbiddenCharacter(name)) return false;
  size_t start = 0;
  // A trailing '/' marks a folder, so the last segment ends before it: "a/b/" is checked as "a"
  // and "b", while "a//b" fails on its empty segment.
  const size_t end = name.back() == '/' ? name.size() - 1 : name.size();
  while (start <= end) {
    size_t slash = name.find('/', start);
    if (slash == std::string::npos || slash > end) slash = end;
    const std::string segment = name.substr(start, slash - start);
    if (segment.empty() || segment == "." || segment == "..") return false;
    start = slash + 1;
  }
  return true;
}

std::string FolderOf(const std::string& name) {
  const size_t slash = name.rfind('/');
  return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

bool ResolveReference(const std::string& from, const std::string& ref, std::string* name) {
  // Producers pad references with blanks and line breaks.
  const size_t first = ref.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return false;
  const std::string text = ref.substr(first, ref.find_last_not_of(" \t\r\n") - first + 1);
  if (text.size() > kMaxNameLength || HasForbiddenCharacter(text)) return false;
  std::vector<std::string> segments;
  // A leading '/' is absolute; otherwise the part's folder is prefixed, e.g. "../Seal.esl" from
  // "Doc_0/Signs/Signatures.xml" joins to "Doc_0/Signs/../Seal.esl" and resolves to
  // "Doc_0/Seal.esl".
  const std::string joined = text[0] == '/' ? text : FolderOf(from) + text;
  size_t start = 0;
  while (start <= joined.size()) {
    size_t slash = joined.find('/', start);
    if (slash == std::string::npos) slash = joined.size();
    const std::string segment = joined.substr(start, slash - start);
    start = slash + 1;
    // Empty segments from a leading '/' or doubled slashes drop out, as does ".".
    if (segment.empty() || segment == ".") continue;
    if (segment == "..") {
      // A ".." with nothing left to pop would climb above the package root.
      if (segments.empty()) return false;
      segments.pop_back();
      continue;
    }
    segments.push_back(segment);
  }
  if (segments.empty()) return false;
  std::string out;
  for (const std::string& s : segments) out += (out.empty() ? "" : "/") + s;
  *name = out;
  return true;
}

}  // namespace oesqx::ofd
