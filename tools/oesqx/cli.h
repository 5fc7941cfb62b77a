// The oesqx command line: every command, its arguments and its help are
// declared once (cli_app.cpp and the cli_*_commands.cpp files) and parsed by
// one parser.
#ifndef OESQX_TOOLS_OESQX_CLI_H
#define OESQX_TOOLS_OESQX_CLI_H

#include <string>
#include <vector>

namespace oesqx::cli {

// Runs the command line `words` (without the program name) and returns the
// exit code: the command's, 0 after help or the version, 2 for a usage error.
int RunCommandLine(const std::vector<std::string>& words);

}  // namespace oesqx::cli

#endif
