// The declarations of "seal", "key" and "cert".
#include "tools/oesqx/cli_declare.h"

namespace oesqx::cli {
namespace {

// The picture, the output, the texts and the fitting of a new seal file;
// the depths allowed are the command's own.
CLI::App* NewSealCommand(CLI::App& seal, const char* name, const char* help, NewSealOptions* o) {
  // Shared by "make" and "from-picture". o points into a record that the caller must hand to OnRun
  // afterwards, because that capture is what keeps the bound fields alive.
  CLI::App* c = Command(seal, name, help);
  Positional(c, "PICTURE", o->picture, "BMP, PNG, JPEG, GIF or TIFF picture, - for standard input");
  Positional(c, "OUT", o->out, "the seal file to write, - for standard output");
  // --id and --name are required for both kinds of new seal.
  Value(c, "--id", o->id, "ID", "the seal's identifier")->required();
  Value(c, "--name", o->name, "NAME", "the seal's name")->required();
  Value(c, "--valid-until", o->valid_until, "YYYY-MM-DD", "last day of validity (default: no limit)");
  Value(c, "--text3", o->text3, "T", "the third text");
  c->add_flag("--fit-key", o->fit_key, "lower the depth, then the size, until the file fits a key's seal object");
  return c;
}

void DeclareSeal(CLI::App& app, int* exit) {
  CLI::App* seal = Command(app, "seal", "seals: list and get (key or server); make, from-picture, show, render, info, sample");
  seal->require_subcommand(1);

  CLI::App* c = Command(*seal, "list", "the seals of the key in use (or of the seal server)");
  OnRun(c, std::make_shared<SealListOptions>(), exit, RunSealList);

  auto get = std::make_shared<SealGetOptions>();
  c = Command(*seal, "get", "one of them as a seal file");
  // ID is required, but it may be given as the empty text.
  Positional(c, "ID", get->id, "the seal's identifier, \"\" for the first");
  Positional(c, "OUT", get->out, "the seal file to write, - for standard output");
  OnRun(c, get, exit, RunSealGet);

  auto sample = std::make_shared<SealSampleOptions>();
  c = Command(*seal, "sample", "draw a seal-like sample picture (BMP)");
  Positional(c, "OUT", sample->out, "the picture file to write");
  // SIZE is optional. When it is given, CLI::Range accepts 16 through 4096 inclusive.
  c->add_option("SIZE", sample->size, "its side in pixels, 16 to 4096 (default 240)")
      ->type_name("")
      ->check(CLI::Range(16, 4096));
  OnRun(c, sample, exit, RunSealSample);

  auto make = std::make_shared<SealMakeOptions>();
  c = NewSealCommand(*seal, "make", "make a seal file from a picture (V6, or a signed standard seal with --standard)",
                     make.get());
  Value(c, "--maker", make->maker, "M", "V6: the maker's name (default oesqx)");
  Value(c, "--password", make->password, "P", "V6: protect the seal with a password");
  c->add_flag("--pack", make->pack, "V6: write the packed form");
  c->add_flag("--personal", make->personal, "a personal seal (default: official)");
  // The check accepts only 8 or 24.
  Value(c, "--bits", make->bits, "8|24", "V6: bits per pixel (default 24)")->check(CLI::IsMember({8, 24}));
  Value(c, "--display", make->display, "WxH", "V6: display size");
  c->add_flag("--standard", make->standard, "make a signed standard seal (version 4)");
  Value(c, "--maker-cert", make->maker_cert, "CERT", "standard: the maker's certificate (DER or PEM)");
  Value(c, "--maker-key", make->maker_key, "KEY.pem", "standard: the maker's private key (SM2 or RSA)");
  Value(c, "--vendor", make->vendor, "V", "standard: the vendor identifier (default QX)");
  Value(c, "--valid-from", make->valid_from, "YYYY-MM-DD", "standard: first day of validity (default today)");
  Value(c, "--size", make->size, "WxH", "standard: size in millimetres (default: the picture at 96 dpi)");
  Value(c, "--holder-cert", make->holder_cert, "CERT", "standard: the certificate allowed to use the seal");
  OnRun(c, make, exit, RunSealMake);

  auto from = std::make_shared<SealFromPictureOptions>();
  c = NewSealCommand(*seal, "from-picture", "make a seal file from a picture, as the server seal utility does",
                     from.get());
  Value(c, "--bits", from->bits, "1|2|4|8|24", "bits per pixel (default 24)");
  Value(c, "--scale", from->scale, "PERCENT", "size, 10 to 150 (default 100)");
  OnRun(c, from, exit, RunSealFromPicture);

  // Each row declares one command that reads a seal file. out adds the OUT positional, password
  // adds --password, and which adds --seal.
  struct FileCommand {
    const char* name;
    const char* help;
    bool out, password, which;
    int (*run)(const SealFileOptions&);
  };
  // show takes a password only. render takes OUT, a password and a record number. info takes just
  // the file.
  for (const FileCommand& f : {FileCommand{"show", "properties of every seal record in a seal file", false, true, false,
                                           RunSealShow},
                               FileCommand{"render", "the seal as a transparent GIF", true, true, true, RunSealRender},
                               FileCommand{"info", "the first seal's properties, as a document reader sees them",
                                           false, false, false, RunSealInfo}}) {
    // Each command gets its own record, so the three commands do not share bound fields.
    auto o = std::make_shared<SealFileOptions>();
    c = Command(*seal, f.name, f.help);
    Positional(c, "FILE", o->file, "the seal file, - for standard input");
    if (f.out) Positional(c, "OUT", o->out, "the GIF to write, - for standard output");
    if (f.password) Value(c, "--password", o->password, "P", "the seal file's password");
    // PositiveNumber rejects 0 and negative record numbers.
    if (f.which) Value(c, "--seal", o->seal, "N", "which record, from 1 (default 1)")->check(CLI::PositiveNumber);
    OnRun(c, o, exit, f.run);
  }
}

void DeclareKey(CLI::App& app, int* exit) {
  // One record is shared by every key subcommand, so the --driver value reaches each of them.
  auto key = std::make_shared<KeyOptions>();
  CLI::App* k = Command(app, "key", "software keys; the key in use: information, user, seal object, PIN");
  k->require_subcommand(1);
  // fallthrough passes options the subcommand does not know to "key". This lets --driver also come
  // after the subcommand's name.
  k->fallthrough();
  Value(k, "--driver", key->driver, "LIB", "the SKF driver to use (default: plugin.ini's, else the software key)");

  auto create = std::make_shared<KeyCreateOptions>();
  CLI::App* c = Command(*k, "create", "make a software key store (or add a container to one)");
  Positional(c, "DIR", create->dir, "the key store folder (use it as OESQX_SOFTKEY_DIR)");
  CLI::Option* sm2 = c->add_flag("--sm2", create->sm2, "an SM2 key");
  CLI::Option* rsa = c->add_flag("--rsa", create->rsa, "an RSA key");
  CLI::Option* xtm = c->add_flag("--xtm", create->xtm, "an XTM stand-in identity (use it as OESQX_XTM_DIR)");
  sm2->excludes(rsa)->excludes(xtm);
  rsa->excludes(xtm);
  Value(c, "--name", create->name, "CN", "the holder's name (certificate CN)")->required();
  Value(c, "--ca", create->ca, "CA.pem CAKEY.pem", "certify the key with this CA (default: self-signed)")
      ->expected(2);
  Value(c, "--pin", create->pin, "PIN", "user PIN of a new application (default 123456)");
  Value(c, "--admin-pin", create->admin_pin, "PIN", "administrator PIN of a new application (default 12345678)");
  Value(c, "--org", create->org, "O", "the holder's organisation");
  Value(c, "--device", create->device, "D", "device name (default SoftKey0)");
  Value(c, "--app", create->app, "A", "application name");
  Value(c, "--container", create->container, "C", "container name (default QXSign)");
  Value(c, "--bits", create->bits, "N", "RSA key size, 1024 to 4096 (default 2048)")->check(CLI::Range(1024, 4096));
  c->callback([create, exit] {
    // ValidationError is a CLI::ParseError raised during parsing. RunCommandLine therefore reports
    // it with the command's path and exit status 2.
    if (!create->sm2 && !create->rsa && !create->xtm) throw CLI::ValidationError("one of --sm2, --rsa, --xtm is required");
    *exit = RunKeyCreate(*create);
  });

  c = Command(*k, "info", "the key's information text (SKF keys)");
  // info and user take no arguments of their own and act on the shared key record alone.
  OnRun(c, key, exit, RunKeyInfo);
  c = Command(*k, "user", "the holder of the key's certificate");
  OnRun(c, key, exit, RunKeyUser);

  auto put = std::make_shared<KeyPutSealOptions>();
  c = Command(*k, "put-seal", "write a seal file to the key's seal object (at most 29996 bytes)");
  Positional(c, "FILE", put->file, "the seal file, - for standard input");
  AddPinOptions(c, &put->pin);
  // put-seal passes both records, the key's driver and the file with its PIN options.
  c->callback([key, put, exit] { *exit = RunKeyPutSeal(*key, *put); });

  auto get = std::make_shared<KeyGetSealOptions>();
  c = Command(*k, "get-seal", "read the key's seal object into a file");
  Positional(c, "OUT", get->out, "the file to write, - for standard output");
  c->callback([key, get, exit] { *exit = RunKeyGetSeal(*key, *get); });

  // change-pin and unblock have the same shape: two optional PINs and --pin-stdin. Only the names,
  // help and function run differ.
  for (const bool unblock : {false, true}) {
    auto pins = std::make_shared<KeyPinsOptions>();
    c = Command(*k, unblock ? "unblock" : "change-pin",
                unblock ? "unblock a locked user PIN with the administrator PIN" : "change the user PIN");
    c->add_option(unblock ? "ADMIN-PIN" : "OLD", pins->first, unblock ? "the administrator PIN" : "the current PIN")
        ->type_name("");
    c->add_option(unblock ? "NEW-PIN" : "NEW", pins->second, "the new user PIN")->type_name("");
    c->add_flag("--pin-stdin", pins->from_stdin, "read both PINs from standard input, a line each");
    c->footer("PINs not given are asked on the terminal.");
    c->callback([key, pins, exit, unblock, c] {
      // Counting both positionals makes giving one PIN without the other a usage error. Giving
      // neither means the PINs are asked for.
      if (c->count(unblock ? "ADMIN-PIN" : "OLD") != c->count(unblock ? "NEW-PIN" : "NEW"))
        throw CLI::ValidationError("give both PINs, or neither to be asked for them");
      *exit = unblock ? RunKeyUnblock(*key, *pins) : RunKeyChangePin(*key, *pins);
    });
  }
}

void DeclareCert(CLI::App& app, int* exit) {
  CLI::App* cert = Command(app, "cert", "certificates: fields; validity, root, CRL and store checks");
  cert->require_subcommand(1);

  auto show = std::make_shared<CertShowOptions>();
  CLI::App* c = Command(*cert, "show", "the certificate's fields");
  Positional(c, "CERT", show->cert, "the certificate, DER or PEM, - for standard input");
  OnRun(c, show, exit, RunCertShow);

  auto verify = std::make_shared<CertVerifyOptions>();
  c = Command(*cert, "verify", "check validity, and a root, a CRL and the local stores when asked");
  Positional(c, "CERT", verify->cert, "the certificate, DER or PEM, - for standard input");
  // --root and --crl are optional. RunCertVerify only checks them when they are not empty.
  Value(c, "--root", verify->root, "ROOT", "the root that should have issued it (DER, PEM or STRDATA:Base64)");
  Value(c, "--crl", verify->crl, "CRL", "a CRL to look it up in (DER, PEM or STRDATA:Base64)");
  c->add_flag("--store", verify->store, "check against the local root and CRL stores");
  Value(c, "--time", verify->time, "\"YYYY-MM-DD hh:mm:ss\"", "the time to check at, UTC (default now)");
  // These codes are the ones RunCertVerify returns. A bad --time gives 2.
  c->footer("Exit status: 0 every check made passed, 1 one failed, 3 a store asked for is empty.");
  OnRun(c, verify, exit, RunCertVerify);
}

}  // namespace

void DeclareSealCommands(CLI::App& app, int* exit) {
  DeclareSeal(app, exit);
  DeclareKey(app, exit);
  DeclareCert(app, exit);
}

}  // namespace oesqx::cli
