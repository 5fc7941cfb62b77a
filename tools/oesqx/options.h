// What each oesqx command takes, as the command line declares it
// (cli_*.cpp), and the function that runs it. Every Run function returns
// the process exit code: 0 success, 1 failure (with a message), 2 usage
// error; "verify" also 3 (intact, not everything checked).
#ifndef OESQX_TOOLS_OESQX_OPTIONS_H
#define OESQX_TOOLS_OESQX_OPTIONS_H

#include <string>
#include <vector>

namespace oesqx::cli {

// A PIN for the key: --pin, --pin-stdin, or neither (asked on the terminal
// when the key wants one).
struct PinOptions {
  std::string pin;
  bool from_stdin = false;
};

struct InfoOptions {};
int RunInfo(const InfoOptions& o);

struct DigestOptions {
  std::string algorithm, file;
};
int RunDigest(const DigestOptions& o);

// base64 and ctext: encode or decode a file.
struct CodecOptions {
  std::string mode, in, out;
};
int RunBase64(const CodecOptions& o);
int RunCtext(const CodecOptions& o);

struct DemoOptions {
  std::string dir = "oesqx-demo";
};
int RunDemo(const DemoOptions& o);

struct DialogOptions {};
int RunDialog(const DialogOptions& o);

struct SetOptions {
  std::string name, value;
  bool has_value = false;
};
int RunSet(const SetOptions& o);

struct CertShowOptions {
  std::string cert;
};
int RunCertShow(const CertShowOptions& o);

struct CertVerifyOptions {
  std::string cert, root, crl, time;
  bool store = false;
};
int RunCertVerify(const CertVerifyOptions& o);

// The key commands other than "create" use the SKF driver given here, else
// the configured one, else the software key's driver.
struct KeyOptions {
  std::string driver;
};
struct KeyCreateOptions {
  std::string dir, name, org, device, app, container, pin, admin_pin;
  std::vector<std::string> ca;  // CA.pem CAKEY.pem
  bool sm2 = false, rsa = false, xtm = false;
  int bits = 2048;
};
int RunKeyCreate(const KeyCreateOptions& o);
int RunKeyInfo(const KeyOptions& k);
int RunKeyUser(const KeyOptions& k);
struct KeyPutSealOptions {
  std::string file;
  PinOptions pin;
};
int RunKeyPutSeal(const KeyOptions& k, const KeyPutSealOptions& o);
struct KeyGetSealOptions {
  std::string out;
};
int RunKeyGetSeal(const KeyOptions& k, const KeyGetSealOptions& o);
// change-pin OLD NEW and unblock ADMIN-PIN NEW-PIN; PINs not given are
// asked on the terminal, or read as lines from standard input.
struct KeyPinsOptions {
  std::string first, second;
  bool from_stdin = false;
};
int RunKeyChangePin(const KeyOptions& k, const KeyPinsOptions& o);
int RunKeyUnblock(const KeyOptions& k, const KeyPinsOptions& o);

struct SealListOptions {};
int RunSealList(const SealListOptions& o);
struct SealGetOptions {
  std::string id, out;
};
int RunSealGet(const SealGetOptions& o);
// seal draw: a seal picture with the name in real glyphs; seal sample: the
// demo's seal drawn the same way.
struct SealDrawOptions {
  std::string out, name, kind = "round", center, bottom, font;
  int size = 400;
};
int RunSealDraw(const SealDrawOptions& o);
struct SealSampleOptions {
  std::string out;
  int size = 400;
};
int RunSealSample(const SealSampleOptions& o);
// What every new seal file is made of.
struct NewSealOptions {
  std::string picture, out, id, name, text3, valid_until;
  int bits = 24;
  bool fit_key = false;  // lower the depth, then the size, until it fits a key
};
struct SealMakeOptions : NewSealOptions {
  std::string maker = "oesqx", valid_from, password, display;
  bool pack = false, personal = false;
  // --standard: a signed standard seal
  bool standard = false;
  std::string vendor = "QX", maker_cert, maker_key, size, holder_cert;
};
int RunSealMake(const SealMakeOptions& o);
int RunSealMakeStandard(const SealMakeOptions& o);  // --standard
struct SealFromPictureOptions : NewSealOptions {
  int scale = 100;
};
int RunSealFromPicture(const SealFromPictureOptions& o);
struct SealFileOptions {
  std::string file, out, password;
  int seal = 1;
};
int RunSealShow(const SealFileOptions& o);
int RunSealRender(const SealFileOptions& o);
int RunSealInfo(const SealFileOptions& o);

struct StampOptions {
  std::string seal, document, digest, property, classification, out;
  bool has_classification = false;
  PinOptions pin;
};
int RunStamp(const StampOptions& o);

struct VerifyOptions {
  std::string stamp, document, digest, html;
  std::vector<std::string> roots;  // files or folders of root certificates
  bool online = false, json = false, checks = false;
};
int RunVerify(const VerifyOptions& o);

struct StampImageOptions {
  std::string stamp, out;
};
int RunStampImage(const StampImageOptions& o);

struct WebSealShowOptions {
  std::string data, form, password;
  std::vector<std::string> gif;  // NAME OUT.gif
};
int RunWebSealShow(const WebSealShowOptions& o);
struct WebSealConvertOptions {
  std::string data, name, out = "-", password;
};
int RunWebSealConvert(const WebSealConvertOptions& o);
struct WebSealCreateOptions {
  std::string out, seal, name, position, user, form;
  int x = 0, y = 0;
  bool unsigned_seal = false;
  PinOptions pin;
};
int RunWebSealCreate(const WebSealCreateOptions& o);
struct WebSealVerifyOptions {
  std::string data, form, name, password;
  bool name_given = false;  // --name "" checks the first stamp only
};
int RunWebSealVerify(const WebSealVerifyOptions& o);

// OFD documents: "ofd verify" exits like "verify" (0 / 3 / 1), for the
// document as a whole.
struct OfdVerifyOptions {
  std::string file, html;
  std::vector<std::string> roots;
  bool online = false, json = false;
};
int RunOfdVerify(const OfdVerifyOptions& o);
struct OfdStampOptions {
  std::string in, out, seal, at, size;  // --at X,Y and --size W,H in millimetres
  int page = 1;
  PinOptions pin;
};
int RunOfdStamp(const OfdStampOptions& o);
struct OfdShowOptions {
  std::string file;
};
int RunOfdShow(const OfdShowOptions& o);

}  // namespace oesqx::cli

#endif
