// The host's commands by name.
#ifndef OESQX_TOOLS_PLUGHOST_COMMANDS_H
#define OESQX_TOOLS_PLUGHOST_COMMANDS_H

#include <map>
#include <string>

#include "tools/plughost/session.h"

namespace oesqx::plughost {

using Command = json (*)(Session&, const json&);
using CommandTable = std::map<std::string, Command>;

void AddLifecycleCommands(CommandTable* table);
void AddScriptCommands(CommandTable* table);
void AddInspectCommands(CommandTable* table);

// A command line as JSON: a JSON object as it is, or words
// "CMD [NAME [VALUE...]]" where each value is JSON when it parses and a
// string otherwise ({"cmd","name","value","args"}).
json ParseCommandLine(const std::string& line);

}  // namespace oesqx::plughost

#endif
