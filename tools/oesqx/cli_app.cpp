// The root of the command line: help, version, usage errors, and the
// commands over files and settings.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/oesqx/cli.h"
#include "tools/oesqx/cli_declare.h"
#include "tools/oesqx/terminal.h"

#ifndef OESQX_VERSION
#define OESQX_VERSION "0.0.0"
#endif

namespace oesqx::cli {
namespace {

// Shown at the top of the root help.
constexpr char kDescription[] =
    "oesqx: electronic seals on the command line. Lists the seals of a smart key or a seal\n"
    "server, stamps documents and verifies stamps, makes and renders seals, handles web\n"
    "seals and manages keys, through the same library document readers and web pages use.";

constexpr char kFooter[] =
    "Exit status:\n"
    "  0  success (verify: VALID)\n"
    "  1  failure, with a message on standard error (verify: INVALID)\n"
    "  2  usage error\n"
    "  3  verify: INTACT, the signature holds but not every check was made\n"
    "\n"
    "Files: \"-\" stands for standard input or output. Inputs must be regular files of at\n"
    "most 512 MiB. Without --pin or --pin-stdin the key's PIN is asked on the terminal.\n"
    "\n"
    "Environment:\n"
    "  OESQX_SOFTKEY_DIR  the software key store to use (see 'oesqx key create')\n"
    "  OESQX_PATH_ROOT    folder that stands for / in the component's fixed paths\n"
    "\n"
    "Run 'oesqx help COMMAND' or 'oesqx COMMAND --help' for a command's arguments.";

// The deepest command given on the command line (the root when none).
const CLI::App* Selected(const CLI::App& app) {
  // Called without a filter, get_subcommands lists only the commands given on the command line.
  // The loop follows the first of them down and returns at once, so the deepest given command is
  // reached.
  for (const CLI::App* sub : app.get_subcommands()) return Selected(*sub);
  return &app;
}

std::string CommandPath(const CLI::App* c) {
  std::string path;
  // Walks from the command up to the root, putting each name in front. For example, make under
  // seal under the root gives "oesqx seal make".
  for (; c != nullptr; c = c->get_parent()) path = c->get_name() + (path.empty() ? "" : " " + path);
  return path;
}

// "help [COMMAND...]": the help of that command.
int ShowHelp(const CLI::App& app, const std::vector<std::string>& topic) {
  const CLI::App* c = &app;
  for (const std::string& word : topic) {
    const CLI::App* next = nullptr;
    // The empty filter lists every declared subcommand, not just those given. This lets any
    // command be looked up by name.
    for (const CLI::App* sub : c->get_subcommands({})) {
      if (sub->get_name() == word) next = sub;
    }
    if (next == nullptr) {
      // substr(6) strips the leading "oesqx " from the path. For example, "help seal bogus"
      // reports "seal bogus", and "help bogus" reports "bogus".
      const std::string path = c->get_parent() != nullptr ? CommandPath(c).substr(6) + " " + word : word;
      std::fprintf(stderr, "oesqx: no command '%s'; run 'oesqx --help' for the list\n", path.c_str());
      return 2;
    }
    c = next;
  }
  // The formatter directly: App::help would show the "help" command's own
  // help, as that command is the one given.
  std::fputs(c->get_formatter()->make_help(c, CommandPath(c), CLI::AppFormatMode::Normal).c_str(), stdout);
  return 0;
}

void DeclareHelp(CLI::App& app, int* exit) {
  // The topic words live in a shared vector. The option writes into it, and the callback's copy of
  // the pointer keeps it alive after this function returns.
  auto topic = std::make_shared<std::vector<std::string>>();
  CLI::App* c = Command(app, "help", "the help of a command: oesqx help seal make");
  c->add_option("COMMAND", *topic, "a command, and a subcommand of it")->type_name("");
  // app is captured by reference. This holds because the callback only runs during app.parse in
  // RunCommandLine, while app is still alive.
  c->callback([&app, topic, exit] { *exit = ShowHelp(app, *topic); });
}

}  // namespace

void AddPinOptions(CLI::App* c, PinOptions* pin) {
  // The two ways of giving the PIN exclude each other. Naming both is a parse error.
  CLI::Option* given = Value(c, "--pin", pin->pin, "PIN", "the key's user PIN (seen by others in the process list)");
  c->add_flag("--pin-stdin", pin->from_stdin, "read the key's user PIN from the first line of standard input")
      ->excludes(given);
}

void DeclareFileCommands(CLI::App& app, int* exit) {
  CLI::App* c = Command(app, "info", "provider information, and the configuration in force");
  OnRun(c, std::make_shared<InfoOptions>(), exit, RunInfo);

  auto digest = std::make_shared<DigestOptions>();
  c = Command(app, "digest", "digest of a file, in hex (files of any size)");
  // IsMember makes any other algorithm name a usage error before RunDigest runs.
  Positional(c, "ALGORITHM", digest->algorithm, "sm3, sha1 or md5")->check(CLI::IsMember({"sm3", "sha1", "md5"}));
  Positional(c, "FILE", digest->file, "the file, - for standard input");
  OnRun(c, digest, exit, RunDigest);

  // One loop declares base64 and ctext. They take the same arguments and differ only in name, help
  // and the function run.
  for (const bool base64 : {true, false}) {
    auto codec = std::make_shared<CodecOptions>();
    c = Command(app, base64 ? "base64" : "ctext",
                base64 ? "Base64 of a file, or back" : "compressed text of a file, or back");
    Positional(c, "MODE", codec->mode, "encode or decode")->check(CLI::IsMember({"encode", "decode"}));
    Positional(c, "IN", codec->in, "the input file, - for standard input");
    Positional(c, "OUT", codec->out, "the output file, - for standard output");
    OnRun(c, codec, exit, base64 ? RunBase64 : RunCtext);
  }

  auto set = std::make_shared<SetOptions>();
  c = Command(app, "set", "apply one provider setting in this process (VERIFY_KEY_PIN 1234 checks a PIN)");
  Positional(c, "NAME", set->name, "the setting, e.g. VERIFY_KEY_PIN or SET_SKFDRIVER_PATH:0");
  c->add_option("VALUE", set->value, "its value")->type_name("");
  c->callback([set, exit, c] {
    // Tells an absent VALUE apart from an empty one, since both leave value empty.
    set->has_value = c->count("VALUE") > 0;
    *exit = RunSet(*set);
  });

  auto demo = std::make_shared<DemoOptions>();
  c = Command(app, "demo", "the walk-through: a software key, a seal, a stamped and verified document");
  // OUTDIR is optional because it is added without required().
  c->add_option("OUTDIR", demo->dir, "where everything is written (default oesqx-demo)")->type_name("");
  OnRun(c, demo, exit, RunDemo);

  c = Command(app, "dialog", "show the dialogs for a person to look at");
  CLI::App* sub = Command(*c, "demo", "shows each dialog once (GTK, and Qt when installed)");
  // "dialog" alone is a usage error; its one subcommand must be given.
  c->require_subcommand(1);
  OnRun(sub, std::make_shared<DialogOptions>(), exit, RunDialog);
}

int RunCommandLine(const std::vector<std::string>& words) {
  CLI::App app{kDescription, "oesqx"};
  app.set_version_flag("--version", "oesqx " OESQX_VERSION);
  app.get_formatter()->label("SUBCOMMAND", "COMMAND");
  app.get_formatter()->column_width(30);
  // A bare option line with no command, such as "oesqx --pin 1", fails parsing. The exceptions are
  // --help and --version.
  app.require_subcommand(1);
  // Every command callback writes its result here. It stays 0 when no callback stores anything.
  int exit = 0;
  DeclareFileCommands(app, &exit);
  DeclareSealCommands(app, &exit);
  DeclareStampCommands(app, &exit);
  DeclareOfdCommands(app, &exit);
  DeclareBridgeCommand(app, &exit);
  DeclareHelp(app, &exit);
  app.footer(kFooter);

  // With no words at all, the help goes to standard error as a usage error.
  if (words.empty()) {
    std::fputs(app.help().c_str(), stderr);
    return 2;
  }
  // A first word that is not an option is checked against the declared commands before parsing.
  // This gives an unknown command its own message. Words starting with '-' are left to the parser.
  if (words[0].empty() || words[0][0] != '-') {
    bool known = false;
    for (const CLI::App* sub : app.get_subcommands({})) known = known || sub->get_name() == words[0];
    if (!known) {
      std::fprintf(stderr, "oesqx: unknown command '%s'; run 'oesqx --help' for the list\n", words[0].c_str());
      return 2;
    }
  }
  // CLI11's vector overload of parse reads the arguments from the back, so they are reversed.
  std::vector<std::string> args(words.rbegin(), words.rend());  // CLI11 takes them last first
  try {
    app.parse(args);
  } catch (const CLI::ParseError& e) {
    // --help and --version arrive as ParseErrors with exit code 0. app.exit prints their text and
    // returns that code.
    if (e.get_exit_code() == 0) return app.exit(e);  // --help, --version
    // The error is prefixed by the path of the deepest command given, without "oesqx ". At the
    // root there is no prefix.
    const std::string path = CommandPath(Selected(app));
    std::fprintf(stderr, "oesqx: %s%s%s\nRun '%s --help' for its arguments.\n", path == "oesqx" ? "" : path.substr(6).c_str(),
                 path == "oesqx" ? "" : ": ", e.what(), path.c_str());
    return 2;
  }
  // Reached after a successful parse, when the selected command's callback has stored its result.
  return exit;
}

}  // namespace oesqx::cli
