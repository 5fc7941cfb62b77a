// Commands over the server seal utility calls: convert a stamp of web seal
// data to the text form, create a new web seal with the key in use, and
// make a seal file from a picture.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/base64.h"
#include "image/qx_image.h"
#include "tools/oesqx/commands.h"
#include "tools/oesqx/key_access.h"
#include "tools/oesqx/key_fit.h"
#include "tools/oesqx/options.h"
#include "tools/oesqx/terminal.h"
#include "webseal/srv_seal_util.h"

namespace oesqx::cli {
namespace {

// A text block written to a file, or to standard output for "-" (with a
// line end there).
bool WriteText(const std::string& path, const std::string& text) {
  return WriteWholeFile(path, path == "-" ? text + "\n" : text);
}

}  // namespace

int RunWebSealConvert(const WebSealConvertOptions& o) {
  std::vector<unsigned char> data;
  if (!ReadWholeFile(o.data, &data)) return 1;
  const std::string text(data.begin(), data.end());
  const int slot = SrvSealUtil_openWebSeal(text.c_str(), o.password.c_str());
  if (slot == 0) {
    std::fputs("oesqx: no free web seal slot\n", stderr);
    return 1;
  }
  std::vector<char> out(SRVSEAL_WEBSIGN_TEXT_SIZE);
  const int len = SrvSealUtil_convertWebsignData(slot, o.name.c_str(), out.data());
  SrvSealUtil_closeWebSeal(slot);
  if (len <= 0) {
    std::fprintf(stderr, "oesqx: stamp '%s' cannot be converted (missing, undecodable or without seal)\n",
                 o.name.c_str());
    return 1;
  }
  return WriteText(o.out, std::string(out.data(), static_cast<size_t>(len))) ? 0 : 1;
}

int RunWebSealCreate(const WebSealCreateOptions& o) {
  std::string form;
  if (!FileBase64(o.form, &form)) return 1;
  UseSoftKeyDriverWhenNoneIsSet();
  if (o.unsigned_seal) {
    term::DeclinePinRequests(true);
  } else if (const int rc = LogInToKey("webseal create", o.pin, false)) {
    std::fprintf(stderr, "oesqx: webseal create: nothing written (--unsigned makes the web seal without a key)\n");
    return rc;
  }
  std::vector<char> out(SRVSEAL_WEBSEAL_TEXT_SIZE);
  const int len = SrvSealUtil_createWebSeal(out.data(), o.name.c_str(), o.position.c_str(),
                                            form.empty() ? nullptr : form.c_str(), o.x, o.y, o.user.c_str(),
                                            o.seal.c_str());
  switch (len) {
    case -1:
      std::fputs("oesqx: name, position and user must be 1 to 63 bytes without ';' or control characters\n", stderr);
      return 1;
    case -3:
      std::fprintf(stderr, "oesqx: cannot read %s\n", o.seal.c_str());
      return 1;
    case -4:
      std::fprintf(stderr, "oesqx: %s is empty\n", o.seal.c_str());
      return 1;
    case -5:
      std::fprintf(stderr, "oesqx: %s is larger than 24576 bytes\n", o.seal.c_str());
      return 1;
    case -6:
      term::FlushMessages();
      std::fputs("oesqx: webseal create: a key is set up but did not sign (-6); nothing written\n", stderr);
      return 1;
    default:
      break;
  }
  if (len <= 0) {
    std::fprintf(stderr, "oesqx: the web seal cannot be made (%d)\n", len);
    return 1;
  }
  // The library never hands out an unsigned block while a key is set up
  // (-6 above), and without --unsigned the login above needed a key.
  return WriteText(o.out, std::string(out.data(), static_cast<size_t>(len))) ? 0 : 1;
}

int RunSealFromPicture(const SealFromPictureOptions& o) {
  unsigned int valid_until = 0;
  if (!ParseDay(o.valid_until, &valid_until)) return 2;
  // The picture is read once here to size the output buffer.
  std::vector<unsigned char> picture;
  if (!ReadWholeFile(o.picture, &picture)) return 1;
  QxImage original;
  original.Decode(picture.data(), static_cast<uint32_t>(picture.size()), QXIMAGE_FORMAT_UNKNOWN);
  // At `percent` of its size the picture is given again as a BMP, shown as
  // large as before as far as the scale allows.
  const std::string as_given = "STRDATA:" + Base64Text(picture.data(), picture.size());
  const auto make = [&](int bits, int percent, std::vector<unsigned char>* file) {
    std::string smaller_picture;
    const std::string* arg = &as_given;
    int scale = o.scale;
    uint32_t width = original.GetWidth(), height = original.GetHeight();
    if (percent != 100) {
      QxImage smaller;
      uint8_t* bmp = nullptr;
      int bmp_len = 0;
      width = std::max<uint32_t>(1, width * static_cast<uint32_t>(percent) / 100);
      height = std::max<uint32_t>(1, height * static_cast<uint32_t>(percent) / 100);
      if (!original.Resample(width, height, 1, &smaller) || !smaller.Encode(bmp, bmp_len, QXIMAGE_FORMAT_BMP)) {
        std::fprintf(stderr, "oesqx: the picture cannot be made smaller\n");
        return 1;
      }
      smaller_picture = "STRDATA:" + Base64Text(bmp, static_cast<size_t>(bmp_len));
      arg = &smaller_picture;
      std::free(bmp);
      scale = std::min(150, o.scale * 100 / percent);
    }
    // The buffer the call states for this picture's size.
    std::vector<char> out(SRVSEAL_SEAL_TEXT_SIZE(width, height, bits));
    const int len = SrvSealUtil_createSeal(out.data(), arg->c_str(), nullptr, o.id.c_str(), o.name.c_str(),
                                           o.text3.c_str(), valid_until, bits, scale);
    static const char* const kErrors[] = {"", "bad --bits (1, 2, 4, 8, 24) or --scale (10 to 150)",
                                          "cannot read the picture", "the picture file is empty",
                                          "not a picture this tool reads", "the seal cannot be made"};
    if (len < 0) {
      std::fprintf(stderr, "oesqx: %s\n", len >= -5 ? kErrors[-len] : "failure");
      return len == -1 ? 2 : 1;
    }
    const std::string file_bytes = Base64Decoded(std::string(out.data(), static_cast<size_t>(len)));
    file->assign(file_bytes.begin(), file_bytes.end());
    return 0;
  };
  std::vector<unsigned char> file;
  const FitResult fit = FitToKey(o.fit_key, o.bits, 100, make, &file);
  if (fit.exit != 0) return fit.exit;
  if (!WriteWholeFile(o.out, file.data(), file.size())) return 1;
  std::fprintf(term::StatusStream(), "%s: seal file, %zu bytes%s\n", o.out.c_str(), file.size(), fit.Note().c_str());
  return 0;
}

}  // namespace oesqx::cli
