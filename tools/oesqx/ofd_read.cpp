/*
 * Reads a package's bytes with ReadWholeFile and parses them, and in ReadOfd its signatures as
 * well; each parse error is printed after the path, passed through TerminalSafe.
 */
#include "tools/oesqx/ofd_read.h"

#include <cstdio>

#include "tools/oesqx/commands.h"

namespace oesqx::cli {

bool ReadOfdPackage(const std::string& path, ofd::Package* package) {
  std::vector<unsigned char> bytes;
  if (!ReadWholeFile(path, &bytes)) return false;
  std::string error;
  if (!package->Read(bytes.data(), bytes.size(), &error)) {
    std::fprintf(stderr, "oesqx: %s: %s\n", path.c_str(), TerminalSafe(error).c_str());
    return false;
  }
  return true;
}

std::string TerminalSafe(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    const unsigned char u = static_cast<unsigned char>(c);
    // Bytes below 0x20 other than the newline, tab and carriage return included, and DEL become
    // '?'; bytes from 0x80 up are kept, so UTF-8 text passes.
    if ((u < 0x20 && c != '\n') || u == 0x7F) c = '?';
  }
  return out;
}

bool ReadOfd(const std::string& path, ofd::Package* package, std::vector<ofd::DocumentSignatures>* docs) {
  if (!ReadOfdPackage(path, package)) return false;
  std::string error;
  if (!ofd::ReadSignatures(*package, docs, &error)) {
    std::fprintf(stderr, "oesqx: %s: %s\n", path.c_str(), TerminalSafe(error).c_str());
    return false;
  }
  return true;
}

}  // namespace oesqx::cli
