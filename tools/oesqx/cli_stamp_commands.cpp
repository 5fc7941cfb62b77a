// The declarations of "stamp", "verify", "stamp-image" and "webseal".
#include "tools/oesqx/cli_declare.h"

namespace oesqx::cli {
namespace {

// Becomes the footer of "verify --help".
constexpr char kVerifyFooter[] =
    "Verdicts (the last line of the report, and the exit status):\n"
    "  VALID    0  the signature is intact, the signer chains to a trusted root (the\n"
    "              root store, or --root) and the document (or --digest) was compared\n"
    "  INVALID  1  a step failed; its line says which and why\n"
    "  INTACT   3  nothing failed, but a step was not checked: a line says which\n"
    "              (\"no trusted root configured: any key would pass this step\",\n"
    "              \"no document given\")";

void DeclareStamp(CLI::App& app, int* exit) {
  auto o = std::make_shared<StampOptions>();
  CLI::App* c = Command(app, "stamp", "stamp a document with a seal of the key in use");
  Value(c, "--seal", o->seal, "ID", "the seal's identifier (see 'oesqx seal list')")->required();
  CLI::App* what = c->add_option_group("document", "what to stamp, one of");
  Value(what, "--document", o->document, "FILE", "the document, - for standard input");
  Value(what, "--digest", o->digest, "HEX", "the document's digest");
  what->require_option(1);
  Value(c, "--property", o->property, "TEXT", "the document property (default: the file name)");
  // The option pointer is kept so that the callback can test whether --classification was given.
  CLI::Option* bm = Value(c, "--classification", o->classification, "JSON", "the document's classification");
  // "-o,--out" declares both the short and the long name of one option.
  Value(c, "-o,--out", o->out, "STAMP", "the stamp file to write, - for standard output")->required();
  AddPinOptions(c, &o->pin);
  c->callback([o, exit, bm] {
    // Tells an absent classification apart from an empty one.
    o->has_classification = bm->count() > 0;
    *exit = RunStamp(*o);
  });
}

void DeclareVerify(CLI::App& app, int* exit) {
  auto o = std::make_shared<VerifyOptions>();
  CLI::App* c = Command(app, "verify", "check a stamp: a report of every step and a verdict");
  Positional(c, "STAMP", o->stamp, "the stamp (signature structure), - for standard input");
  CLI::App* what = c->add_option_group("document", "what the stamp must cover, at most one of");
  Value(what, "--document", o->document, "FILE", "the document");
  Value(what, "--digest", o->digest, "HEX", "the document's digest");
  what->require_option(0, 1);
  AddVerifyOptions(c, &o->roots, &o->online, &o->json, &o->html);
  c->add_flag("--checks", o->checks, "checking mode for this run: the seal bound to the signer, validity at signing");
  c->footer(kVerifyFooter);
  OnRun(c, o, exit, RunVerify);
}

void DeclareStampImage(CLI::App& app, int* exit) {
  auto o = std::make_shared<StampImageOptions>();
  CLI::App* c = Command(app, "stamp-image", "the seal picture of a stamp (signature structure)");
  Positional(c, "STAMP", o->stamp, "the stamp, - for standard input");
  Positional(c, "OUT", o->out, "the GIF to write, - for standard output");
  OnRun(c, o, exit, RunStampImage);
}

void DeclareWebSeal(CLI::App& app, int* exit) {
  CLI::App* web = Command(app, "webseal", "web seal data: list, check, render, convert, make, verify");
  web->require_subcommand(1);

  auto show = std::make_shared<WebSealShowOptions>();
  CLI::App* c = Command(*web, "show", "the controls of web seal data, checked against form data (exit 1 when a digest does not match)");
  Positional(c, "DATA", show->data, "web seal data (text form or Base64 store data), - for standard input");
  Value(c, "--form", show->form, "FILE", "the form data the seals should cover");
  Value(c, "--password", show->password, "P", "the seals' password");
  // expected(2) makes --gif take the control's name and then the output file.
  Value(c, "--gif", show->gif, "NAME OUT.gif", "render that control (\"\" for the first) as a GIF")->expected(2);
  OnRun(c, show, exit, RunWebSealShow);

  auto convert = std::make_shared<WebSealConvertOptions>();
  c = Command(*web, "convert", "one stamp of web seal data as a text-form block");
  Positional(c, "DATA", convert->data, "web seal data, - for standard input");
  Positional(c, "NAME", convert->name, "the stamp to convert, \"\" for the first");
  Value(c, "--out", convert->out, "FILE", "where to write it (default: standard output)");
  Value(c, "--password", convert->password, "P", "the seals' password");
  OnRun(c, convert, exit, RunWebSealConvert);

  auto create = std::make_shared<WebSealCreateOptions>();
  c = Command(*web, "create", "a new web seal, signed with the key in use");
  Positional(c, "OUT", create->out, "the text-form block's file, - for standard output");
  Value(c, "--seal", create->seal, "SEALFILE", "the seal file it carries")->required();
  Value(c, "--name", create->name, "NAME", "the control's name")->required();
  Value(c, "--position", create->position, "POS", "the control's position")->required();
  Value(c, "--user", create->user, "USER", "the user's identifier")->required();
  Value(c, "--form", create->form, "FILE", "the form data it covers");
  Value(c, "--x", create->x, "X", "horizontal position");
  Value(c, "--y", create->y, "Y", "vertical position");
  // Without this flag, making a web seal is left to RunWebSealCreate with the key in use.
  c->add_flag("--unsigned", create->unsigned_seal, "make it even without a usable key (then it carries no signature)");
  AddPinOptions(c, &create->pin);
  OnRun(c, create, exit, RunWebSealCreate);

  auto verify = std::make_shared<WebSealVerifyOptions>();
  c = Command(*web, "verify", "form digest and signature of each stamp, one line each (exit 0 only when all verify)");
  Positional(c, "DATA", verify->data, "web seal data (text form or Base64 store data), - for standard input");
  // verify needs --form, unlike show, where it is optional.
  Value(c, "--form", verify->form, "FILE", "the form data the stamps should cover")->required();
  Value(c, "--name", verify->name, "NAME", "only that stamp (\"\" for the first)")
      ->each([verify](const std::string&) { verify->name_given = true; });
  Value(c, "--password", verify->password, "P", "the seals' password");
  OnRun(c, verify, exit, RunWebSealVerify);
}

}  // namespace

// Binds the options to the caller's fields through the pointers, which must stay valid until
// parsing ends. --root is bound to a vector, which makes it repeatable.
void AddVerifyOptions(CLI::App* c, std::vector<std::string>* roots, bool* online, bool* json, std::string* html) {
  Value(c, "--root", *roots, "FILE|DIR",
        "trust this root certificate (DER or PEM), or those of a folder, instead of the root store; repeatable");
  c->add_flag("--online", *online, "ask the publishing server about the seal's status");
  c->add_flag("--json", *json, "the report as JSON");
  Value(c, "--html", *html, "REPORT.html", "also write the report as a page, with the seal picture of each stamp");
}

// stamp, verify, stamp-image and webseal are added to the root in this order.
void DeclareStampCommands(CLI::App& app, int* exit) {
  DeclareStamp(app, exit);
  DeclareVerify(app, exit);
  DeclareStampImage(app, exit);
  DeclareWebSeal(app, exit);
}

}  // namespace oesqx::cli
