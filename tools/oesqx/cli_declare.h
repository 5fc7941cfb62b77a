// Helpers for declaring commands with CLI11, shared by the declaration
// files. A command owns its options (a shared record the callback keeps
// alive) and stores the Run function's exit code in *exit.
#ifndef OESQX_TOOLS_OESQX_CLI_DECLARE_H
#define OESQX_TOOLS_OESQX_CLI_DECLARE_H

#include <CLI/CLI.hpp>

#include <memory>
#include <string>

#include "tools/oesqx/options.h"

namespace oesqx::cli {

// The group every command is listed under in the help.
inline constexpr char kCommandGroup[] = "Commands";

inline CLI::App* Command(CLI::App& parent, const char* name, const char* help) {
  CLI::App* c = parent.add_subcommand(name, help);
  c->group(kCommandGroup);
  return c;
}

// A required positional argument, shown by its name alone.
template <class T>
CLI::Option* Positional(CLI::App* c, const char* name, T& value, const char* help) {
  return c->add_option(name, value, help)->required()->type_name("");
}

// An option with a value; `type` is shown after the option name.
template <class T>
CLI::Option* Value(CLI::App* c, const char* name, T& value, const char* type, const char* help) {
  return c->add_option(name, value, help)->type_name(type);
}

// Runs `run(*options)` when the command was given.
template <class O, class F>
void OnRun(CLI::App* c, std::shared_ptr<O> options, int* exit, F run) {
  c->callback([options, exit, run] { *exit = run(*options); });
}

// --pin P and --pin-stdin, for commands that log in to the key.
void AddPinOptions(CLI::App* c, PinOptions* pin);
// --root (repeatable), --online, --json and --html, for the commands that verify.
void AddVerifyOptions(CLI::App* c, std::vector<std::string>* roots, bool* online, bool* json, std::string* html);

void DeclareFileCommands(CLI::App& app, int* exit);   // info, digest, base64, ctext, set, demo, dialog
void DeclareSealCommands(CLI::App& app, int* exit);   // seal, key, cert
void DeclareStampCommands(CLI::App& app, int* exit);  // stamp, verify, stamp-image, webseal
void DeclareOfdCommands(CLI::App& app, int* exit);    // ofd verify, stamp, show
void DeclareBridgeCommand(CLI::App& app, int* exit);  // bridge (bridge_cmd.cpp)

}  // namespace oesqx::cli

#endif
