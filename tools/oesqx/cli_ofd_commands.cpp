// The declarations of "ofd verify", "ofd stamp" and "ofd show".
#include "tools/oesqx/cli_declare.h"

namespace oesqx::cli {
namespace {

// Becomes the footer of "ofd verify --help"; the exit codes match those of the top-level verify.
constexpr char kOfdVerifyFooter[] =
    "Each signature gets the report of 'oesqx verify' (its structure checked against the\n"
    "digest of its Signature.xml) with two more lines: references (every file it covers\n"
    "unchanged) and placement (the page and box of the stamp). The last line is the\n"
    "document's verdict, and the exit status:\n"
    "  VALID    0  every signature is valid\n"
    "  INVALID  1  a signature is invalid, or the document carries none\n"
    "  INTACT   3  nothing failed, but a step of some signature was not checked";

void DeclareOfdVerify(CLI::App& ofd, int* exit) {
  // The options record is shared with the callback made by OnRun, which keeps it alive for the
  // parse.
  auto o = std::make_shared<OfdVerifyOptions>();
  CLI::App* c = Command(ofd, "verify", "check every signature of an OFD document");
  Positional(c, "DOC", o->file, "the OFD document, - for standard input");
  // Takes the same --root, --online, --json and --html as the top-level verify.
  AddVerifyOptions(c, &o->roots, &o->online, &o->json, &o->html);
  c->footer(kOfdVerifyFooter);
  OnRun(c, o, exit, RunOfdVerify);
}

void DeclareOfdStamp(CLI::App& ofd, int* exit) {
  auto o = std::make_shared<OfdStampOptions>();
  CLI::App* c = Command(ofd, "stamp", "add a signature with a seal of the key in use to an OFD document");
  Positional(c, "IN", o->in, "the OFD document, - for standard input");
  Positional(c, "OUT", o->out, "the stamped document to write (IN itself is allowed), - for standard output");
  // --seal and --at must be given. Omitting either is a usage error reported before RunOfdStamp
  // runs.
  Value(c, "--seal", o->seal, "ID", "the seal's identifier (see 'oesqx seal list')")->required();
  Value(c, "--page", o->page, "N", "the page of the first document to stamp, from 1 (default 1)");
  Value(c, "--at", o->at, "X,Y", "the stamp's top-left corner on the page, in millimetres")->required();
  // --page and --size are optional; the values used when they are omitted are set outside this
  // declaration.
  Value(c, "--size", o->size, "W,H", "the stamp's size in millimetres (default: the seal's display size)");
  AddPinOptions(c, &o->pin);
  OnRun(c, o, exit, RunOfdStamp);
}

}  // namespace

void DeclareOfdCommands(CLI::App& app, int* exit) {
  CLI::App* ofd = Command(app, "ofd", "OFD documents: verify every signature, stamp, show");
  // "ofd" alone is a usage error.
  ofd->require_subcommand(1);
  DeclareOfdVerify(*ofd, exit);
  DeclareOfdStamp(*ofd, exit);
  // show is declared in place, with one document argument and nothing else.
  auto show = std::make_shared<OfdShowOptions>();
  CLI::App* c = Command(*ofd, "show", "the documents, pages and signatures of an OFD document");
  Positional(c, "DOC", show->file, "the OFD document, - for standard input");
  OnRun(c, show, exit, RunOfdShow);
}

}  // namespace oesqx::cli
