// Reading an OFD package named on the command line, for the ofd commands.
#ifndef OESQX_TOOLS_OESQX_OFD_READ_H
#define OESQX_TOOLS_OESQX_OFD_READ_H

#include <string>
#include <vector>

#include "ofd/package.h"
#include "ofd/signatures.h"

namespace oesqx::cli {

// Reads the package `path` ("-" for standard input). False after an
// "oesqx: PATH: ..." message when it cannot be read or is damaged.
bool ReadOfdPackage(const std::string& path, ofd::Package* package);
// The same, and every signature of every document in *docs.
bool ReadOfd(const std::string& path, ofd::Package* package, std::vector<ofd::DocumentSignatures>* docs);

// Text for the terminal: a package's names and values may hold control
// characters (escape sequences); each becomes '?', line ends stay.
std::string TerminalSafe(const std::string& text);

}  // namespace oesqx::cli

#endif
