// Reading command lines and running them.
#include "tools/plughost/commands.h"

#include <sstream>

namespace oesqx::plughost {
namespace {

const CommandTable& Table() {
  // Built once, on first use, from the three registration functions; a name registered twice keeps
  // the later handler.
  static const CommandTable table = [] {
    CommandTable t;
    AddLifecycleCommands(&t);
    AddScriptCommands(&t);
    AddInspectCommands(&t);
    return t;
  }();
  return table;
}

json WordValue(const std::string& word) {
  // Parses without throwing: "42" becomes the number 42, "true" becomes a boolean, and "abc" fails
  // to parse and stays the string "abc".
  json value = json::parse(word, nullptr, false);
  return value.is_discarded() ? json(word) : value;
}

}  // namespace

json ParseCommandLine(const std::string& line) {
  const size_t start = line.find_first_not_of(" \t");
  // A line starting with '{' is parsed whole; malformed JSON becomes a discarded value, which Run
  // answers as "not a command".
  if (start != std::string::npos && line[start] == '{') return json::parse(line, nullptr, false);
  std::istringstream in(line);
  std::string word;
  json command = json::object();
  // A blank line becomes null.
  if (!(in >> word)) return json();
  command["cmd"] = word;
  if (in >> word) command["name"] = word;
  json args = json::array();
  while (in >> word) args.push_back(WordValue(word));
  // For example, "window 0 300 x" gives name "0", value 300 and args [300,"x"].
  if (!args.empty()) command["value"] = args[0];
  command["args"] = args;
  return command;
}

json Session::Run(const json& command) {
  if (!command.is_object() || !command.contains("cmd") || !command["cmd"].is_string()) {
    return {{"error", "not a command"}};
  }
  const std::string name = command["cmd"].get<std::string>();
  const auto it = Table().find(name);
  if (it == Table().end()) return {{"error", "unknown command: " + name}};
  try {
    json answer = it->second(*this, command);
    // The answer's "cmd" is always overwritten with the command name.
    answer["cmd"] = name;
    return answer;
  } catch (const json::exception& e) {
    return {{"cmd", name}, {"error", e.what()}};
  }
}

}  // namespace oesqx::plughost
