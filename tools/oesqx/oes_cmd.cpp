// The OES provider commands: the properties of a seal file and the picture
// of a stamp (signature structure).
#include <cstdio>
#include <string>
#include <vector>

#include "oes/oes_api.h"
#include "tools/oesqx/commands.h"
#include "tools/oesqx/messages.h"
#include "tools/oesqx/options.h"
#include "tools/oesqx/terminal.h"

namespace oesqx::cli {
namespace {

// An empty file is refused here with its own message, so no provider call gets a zero size.
bool ReadInput(const std::string& path, std::vector<unsigned char>* data) {
  if (!ReadWholeFile(path, data)) return false;
  if (data->empty()) {
    std::fprintf(stderr, "oesqx: %s is empty\n", path.c_str());
    return false;
  }
  return true;
}

}  // namespace

int RunSealInfo(const SealFileOptions& o) {
  std::vector<unsigned char> seal;
  if (!ReadInput(o.file, &seal)) return 1;
  unsigned char* data = seal.data();
  const int size = static_cast<int>(seal.size());
  // Ask for the lengths first, then fetch into buffers of those lengths.
  int len[11] = {};
  // The eleven length pairs are, in order, the fields printed below: id, version, vendor, type,
  // name, certificate, valid from, valid until, signed, signer and sign method; the last two
  // arguments stay null.
  int r = OES_GetSealInfoEx(data, size, nullptr, &len[0], nullptr, &len[1], nullptr, &len[2],
                            nullptr, &len[3], nullptr, &len[4], nullptr, &len[5], nullptr, &len[6],
                            nullptr, &len[7], nullptr, &len[8], nullptr, &len[9], nullptr, &len[10],
                            nullptr, nullptr);
  if (r != 0) return Fail(o.file, r);
  std::vector<std::vector<unsigned char>> out(11);
  // Each buffer is one byte longer than reported, and at least 2 bytes, all zeroed, so every text
  // field ends in a terminator even when its length is 0.
  for (int i = 0; i < 11; ++i) out[i].assign(static_cast<size_t>(len[i] > 0 ? len[i] : 1) + 1, 0);
  r = OES_GetSealInfoEx(data, size, out[0].data(), &len[0], out[1].data(), &len[1], out[2].data(),
                        &len[2], out[3].data(), &len[3], out[4].data(), &len[4], out[5].data(),
                        &len[5], out[6].data(), &len[6], out[7].data(), &len[7], out[8].data(),
                        &len[8], out[9].data(), &len[9], out[10].data(), &len[10], nullptr, nullptr);
  if (r != 0) return Fail(o.file, r);
  auto text = [&](int i) { return reinterpret_cast<const char*>(out[i].data()); };
  std::printf("seal id: %s\nversion: %s\nvendor: %s\ntype: %s\nname: %s\n", text(0), text(1),
              text(2), text(3), text(4));
  // The certificate is binary, so only its length is shown.
  if (len[5] > 0) {
    std::printf("certificate: %d bytes\n", len[5]);
  } else {
    std::printf("certificate: none\n");
  }
  std::printf("valid from: %s\nvalid until: %s\nsigned: %s\nsigner: %s\nsign method: %s\n",
              text(6), len[7] > 1 ? text(7) : "no limit", text(8), text(9), text(10));
  return 0;
}

int RunStampImage(const StampImageOptions& o) {
  std::vector<unsigned char> stamp;
  if (!ReadInput(o.stamp, &stamp)) return 1;
  const int size = static_cast<int>(stamp.size());
  int len = 0, width = 0, height = 0;
  // The first call reports the picture's length and its size in millimetres; the second fills a
  // buffer of that length and updates len, which sets how much is written.
  int r = OES_GetSignImage(stamp.data(), size, 0, nullptr, &len, &width, &height);
  if (r != 0) return Fail(o.stamp, r);
  std::vector<unsigned char> gif(static_cast<size_t>(len));
  r = OES_GetSignImage(stamp.data(), size, 0, gif.data(), &len, nullptr, nullptr);
  if (r != 0) return Fail(o.stamp, r);
  if (!WriteWholeFile(o.out, gif.data(), static_cast<size_t>(len))) return 1;
  std::fprintf(term::StatusStream(), "%s: GIF of %d bytes, %d x %d mm\n", o.out.c_str(), len, width, height);
  return 0;
}

}  // namespace oesqx::cli
