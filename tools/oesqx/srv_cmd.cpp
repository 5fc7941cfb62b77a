// Commands over the server seal utility calls: convert a stamp of web seal
// data to the text form, create a new web seal with the key in use, and
// make a seal file from a picture.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/base64.h"
#include "image/qx_image.h"
#include "tools/oesqx/commands.h"
#include "webseal/srv_seal_util.h"

namespace oesqx::cli {
namespace {

// Writes `text` to `path`, or to standard output for "-".
bool WriteText(const std::string& path, const std::string& text) {
  if (path == "-") {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    return true;
  }
  return WriteWholeFile(path, reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

}  // namespace

int RunWebSealConvert(int argc, char** argv) {
  Args args;
  if (!ParseArgs(argc, argv, {}, &args) || args.positional.size() != 2) {
    std::fputs("usage: oesqx webseal convert DATA NAME [--out FILE] [--password P]\n"
               "  NAME: the stamp to convert; \"\" for the first\n", stderr);
    return 2;
  }
  std::vector<unsigned char> data;
  if (!ReadWholeFile(args.positional[0], &data)) return 1;
  const std::string text(data.begin(), data.end());
  const std::string password = args.Get("password");
  const int slot = SrvSealUtil_openWebSeal(text.c_str(), password.c_str());
  if (slot == 0) {
    std::fputs("oesqx: no free web seal slot\n", stderr);
    return 1;
  }
  std::vector<char> out(SRVSEAL_WEBSIGN_TEXT_SIZE);
  const int len = SrvSealUtil_convertWebsignData(slot, args.positional[1].c_str(), out.data());
  SrvSealUtil_closeWebSeal(slot);
  if (len <= 0) {
    std::fprintf(stderr, "oesqx: stamp '%s' cannot be converted (missing, undecodable or without seal)\n",
                 args.positional[1].c_str());
    return 1;
  }
  return WriteText(args.Get("out", "-"), std::string(out.data(), static_cast<size_t>(len))) ? 0 : 1;
}

int RunWebSealCreate(int argc, char** argv) {
  Args args;
  if (!ParseArgs(argc, argv, {}, &args) || args.positional.size() != 1 || !args.Has("seal") ||
      !args.Has("name") || !args.Has("position") || !args.Has("user")) {
    std::fputs("usage: oesqx webseal create OUT --seal SEALFILE --name NAME --position POS\n"
               "       --user USER [--form FORMFILE] [--x X] [--y Y]\n"
               "  OUT: the text-form block's file, \"-\" for standard output\n", stderr);
    return 2;
  }
  std::string form;
  if (!FileBase64(args.Get("form"), &form)) return 1;
  std::vector<char> out(SRVSEAL_WEBSEAL_TEXT_SIZE);
  const int len = SrvSealUtil_createWebSeal(
      out.data(), args.Get("name").c_str(), args.Get("position").c_str(),
      form.empty() ? nullptr : form.c_str(), std::atoi(args.Get("x", "0").c_str()),
      std::atoi(args.Get("y", "0").c_str()), args.Get("user").c_str(), args.Get("seal").c_str());
  switch (len) {
    case -1:
      std::fputs("oesqx: name, position and user must be 1 to 63 bytes without ';' or control "
                 "characters\n", stderr);
      return 1;
    case -3:
      std::fprintf(stderr, "oesqx: cannot read %s\n", args.Get("seal").c_str());
      return 1;
    case -4:
      std::fprintf(stderr, "oesqx: %s is empty\n", args.Get("seal").c_str());
      return 1;
    case -5:
      std::fprintf(stderr, "oesqx: %s is larger than 24576 bytes\n", args.Get("seal").c_str());
      return 1;
    default:
      break;
  }
  if (len <= 0) {
    std::fprintf(stderr, "oesqx: the web seal cannot be made (%d)\n", len);
    return 1;
  }
  return WriteText(args.positional[0], std::string(out.data(), static_cast<size_t>(len))) ? 0 : 1;
}

int RunSealFromPicture(int argc, char** argv) {
  Args args;
  if (!ParseArgs(argc, argv, {}, &args) || args.positional.size() != 2 || !args.Has("id") ||
      !args.Has("name")) {
    std::fputs("usage: oesqx seal from-picture PICTURE OUT --id ID --name NAME [--text3 T]\n"
               "       [--valid-until YYYY-MM-DD] [--bits 1|2|4|8|24] [--scale 10..150]\n", stderr);
    return 2;
  }
  unsigned int valid_until = 0;
  if (!ParseDay(args.Get("valid-until"), &valid_until)) return 2;
  const int bits = std::atoi(args.Get("bits", "24").c_str());
  const int scale = std::atoi(args.Get("scale", "100").c_str());
  // The picture is read once here to size the output buffer.
  std::vector<unsigned char> picture;
  if (!ReadWholeFile(args.positional[0], &picture)) return 1;
  CBase64Coder coder;
  coder.Encode(picture.data(), static_cast<unsigned>(picture.size()));
  const std::string arg = "STRDATA:" + std::string(reinterpret_cast<const char*>(coder.EncodedMessage()),
                                                   coder.EncodedMessageSize());
  // The buffer the call states for this picture's size.
  QxImage size_probe;
  size_probe.Decode(picture.data(), static_cast<uint32_t>(picture.size()), QXIMAGE_FORMAT_UNKNOWN);
  std::vector<char> out(SRVSEAL_SEAL_TEXT_SIZE(size_probe.GetWidth(), size_probe.GetHeight(), bits));
  const int len = SrvSealUtil_createSeal(out.data(), arg.c_str(), nullptr, args.Get("id").c_str(),
                                         args.Get("name").c_str(), args.Get("text3").c_str(),
                                         valid_until, bits, scale);
  const char* const kErrors[] = {"", "bad --bits (1, 2, 4, 8, 24) or --scale (10 to 150)",
                                 "cannot read the picture", "the picture file is empty",
                                 "not a picture this tool reads", "the seal cannot be made"};
  if (len < 0) {
    std::fprintf(stderr, "oesqx: %s\n", len >= -5 ? kErrors[-len] : "failure");
    return len == -1 ? 2 : 1;
  }
  CBase64Coder decoder;
  decoder.Decode(out.data());
  if (!WriteWholeFile(args.positional[1], decoder.DecodedMessage(), decoder.DecodedMessageSize())) {
    return 1;
  }
  std::printf("%s: seal file, %u bytes\n", args.positional[1].c_str(), decoder.DecodedMessageSize());
  return 0;
}

}  // namespace oesqx::cli
