// The seal commands: make a V6 seal file from a picture, show the records
// of a seal file, render a seal as a transparent GIF, draw a sample picture.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "common/encoding.h"
#include "common/malloc_ptr.h"
#include "image/dib.h"
#include "image/qx_image.h"
#include "seal/day_number.h"
#include "seal/seal_gif.h"
#include "seal/seal_operator.h"
#include "seal/seal_reader.h"
#include "tools/oesqx/commands.h"
#include "tools/oesqx/key_fit.h"
#include "tools/oesqx/options.h"
#include "tools/oesqx/sample_picture.h"
#include "tools/oesqx/terminal.h"

namespace oesqx::cli {
namespace {

// The UTF-8 text is converted through a fixed 64-byte buffer before CreateNewSeal stores it.
std::string ToGb(const std::string& utf8) {
  char out[64];
  UTF8TOACP(utf8.c_str(), out, sizeof(out));
  return out;
}

std::string DayText(unsigned int day) {
  // A day number of 0 means no limit.
  if (day == 0) return "none";
  return seal::DayNumberDate(day);
}

bool ParseSize(const std::string& text, unsigned* w, unsigned* h) {
  char tail;
  // The trailing %c makes anything after the height count as a third field. "300x200" scans 2 and
  // passes, while "300x200mm" scans 3 and fails. Each side is capped at 65535 because BuildV6
  // narrows it to unsigned short.
  return std::sscanf(text.c_str(), "%ux%u%c", w, h, &tail) == 2 && *w <= 65535 && *h <= 65535;
}

bool WriteOut(const std::string& path, const unsigned char* data, int len) {
  // A zero or negative length is refused before anything is written.
  return len > 0 && WriteWholeFile(path, data, static_cast<size_t>(len));
}

// A V6 seal file of `picture` at `bits` per pixel; 0 and *record_id, or
// the exit code after a message.
int BuildV6(const SealMakeOptions& o, unsigned disp_w, unsigned disp_h, unsigned valid_until, QxImage* picture,
            int bits, std::vector<unsigned char>* file, unsigned* record_id) {
  const std::string id = ToGb(o.id), name = ToGb(o.name), text3 = ToGb(o.text3), maker = ToGb(o.maker);
  CSealOperator op;
  // The seal is official unless --personal is given. The display size and bit depth are narrowed
  // to the record's field types.
  SEAL_DATA_V6* record = op.CreateNewSeal(
      o.personal ? SEAL_KIND_PERSONAL : SEAL_KIND_OFFICIAL, id.c_str(), name.c_str(), text3.c_str(), maker.c_str(),
      0, static_cast<unsigned short>(disp_w), static_cast<unsigned short>(disp_h), static_cast<unsigned char>(bits),
      picture, false, false, valid_until, 0, 0);
  if (record == nullptr) {
    std::fprintf(stderr, "oesqx: the picture cannot make a seal (at most 32767 x 32767)\n");
    return 1;
  }
  // The password is set before SaveData runs.
  op.SetPassword(o.password.c_str());
  // g_blEncSeal is global, so the pack choice is set only around SaveData and then restored. Later
  // saves in the same process keep the earlier setting.
  const unsigned char saved_pack = g_blEncSeal;
  g_blEncSeal = o.pack ? 1 : 0;
  MallocOut out;
  const int len = op.SaveData(&out.p, 0);
  g_blEncSeal = saved_pack;
  if (len <= 0) {
    std::fprintf(stderr, "oesqx: cannot write the seal\n");
    return 1;
  }
  // The saved bytes are copied out before `out` goes out of scope.
  file->assign(out.p, out.p + len);
  *record_id = record->head.dwID;
  return 0;
}

}  // namespace

int RunSealMake(const SealMakeOptions& o) {
  // --standard is handled entirely by RunSealMakeStandard, and none of the steps below run.
  if (o.standard) return RunSealMakeStandard(o);
  unsigned int valid_until = 0;
  if (!ParseDay(o.valid_until, &valid_until)) return 2;
  unsigned disp_w = 0, disp_h = 0;
  // Without --display, the display size stays 0x0 unless a smaller picture sets it below.
  if (!o.display.empty() && !ParseSize(o.display, &disp_w, &disp_h)) {
    std::fprintf(stderr, "oesqx: bad display size (WxH)\n");
    return 2;
  }
  std::vector<unsigned char> bytes;
  if (!ReadWholeFile(o.picture, &bytes)) return 1;
  QxImage picture;
  if (!picture.Decode(bytes.data(), static_cast<uint32_t>(bytes.size()), QXIMAGE_FORMAT_UNKNOWN)) {
    std::fprintf(stderr, "oesqx: cannot read the picture %s: %s\n", o.picture.c_str(), picture.GetLastError());
    return 1;
  }
  std::vector<unsigned char> file;
  unsigned record_id = 0;
  // FitToKey calls the lambda with a bit depth and a percentage, starting from o.bits and 100.
  // Each attempt returns 0 or an exit code. With fit_key, the depth and then the size are lowered
  // until the seal fits a key.
  const FitResult fit = FitToKey(o.fit_key, o.bits, 100, [&](int bits, int percent, std::vector<unsigned char>* out) {
    QxImage scaled;
    QxImage* use = &picture;
    unsigned show_w = disp_w, show_h = disp_h;
    // For example, a 400x300 picture at 50 percent is resampled to 200x150. The display size stays
    // 400x300, or the --display size, so the seal shows at the same size.
    if (percent != 100) {
      // A smaller picture shown as large as the whole one would be.
      if (show_w == 0) show_w = picture.GetWidth();
      if (show_h == 0) show_h = picture.GetHeight();
      // The floor of 1 keeps a tiny percentage from producing a zero width or height.
      const long w = std::max<long>(1, static_cast<long>(picture.GetWidth()) * percent / 100);
      const long h = std::max<long>(1, static_cast<long>(picture.GetHeight()) * percent / 100);
      if (!picture.Resample(w, h, 1, &scaled)) {
        std::fprintf(stderr, "oesqx: the picture cannot be made smaller\n");
        return 1;
      }
      use = &scaled;
    }
    // record_id is captured by reference, so after fitting it holds the id from the last build.
    return BuildV6(o, show_w, show_h, valid_until, use, bits, out, &record_id);
  }, &file);
  if (fit.exit != 0) return fit.exit;
  if (!WriteOut(o.out, file.data(), static_cast<int>(file.size()))) return 1;
  // fit.Note() adds whatever FitToKey reports about lowered depth or size.
  std::fprintf(term::StatusStream(), "%s: seal %u, %zu bytes%s\n", o.out.c_str(), record_id, file.size(),
               fit.Note().c_str());
  return 0;
}

namespace {

const char* FormOf(const std::vector<unsigned char>& data, const CSealOperator& op) {
  // A file beginning with the four bytes "ECSL" is reported as packed.
  const bool packed = data.size() >= 4 && std::memcmp(data.data(), "ECSL", 4) == 0;
  if (op.IsStandardMode()) return packed ? "packed standard seals" : "standard seals";
  return packed ? "packed V6" : "V6";
}

void ShowRecord(int n, const SEAL_DATA_V6* r) {
  std::printf("seal %d:\n", n);
  std::printf("  record id: %u\n", r->head.dwID);
  std::printf("  seal id: %s\n", FieldToUtf8(r->cSealID).c_str());
  std::printf("  name: %s\n", FieldToUtf8(r->cSealName).c_str());
  std::printf("  text3: %s\n", FieldToUtf8(r->cText3).c_str());
  std::printf("  maker: %s\n", FieldToUtf8(r->cMaker).c_str());
  // Any kind other than the two known ones prints as "other", with its raw value in hex.
  const char* kind = r->wSealKind == SEAL_KIND_PERSONAL   ? "personal"
                     : r->wSealKind == SEAL_KIND_OFFICIAL ? "official"
                                                          : "other";
  std::printf("  kind: %s (0x%X)\n", kind, r->wSealKind);
  std::printf("  valid from: %s\n", DayText(r->dwValidStart).c_str());
  std::printf("  valid until: %s\n", DayText(r->dwValidEnd).c_str());
  std::printf("  picture: %ux%u, %u bits\n", r->wWidth, r->wHeight, r->bBitCount);
  std::printf("  display: %ux%u\n", r->wDispWidth, r->wDispHeight);
  std::printf("  value: %u\n", r->dwValue);
  // The standard version line is printed only for records where it is nonzero.
  if (r->bV7Version != 0) std::printf("  standard version: %u\n", r->bV7Version);
}

// V4/V5 files have no records; only what G_ReadSealVer4 gives.
bool ShowV4(const std::vector<unsigned char>& data, const std::string& password) {
  unsigned char* rows = nullptr;
  char id[64] = {}, name[64] = {};
  int w = 0, h = 0, dh = 0;
  unsigned int dw = 0;
  // A return of 1 is the only success. The rows are freed at once, because only the texts and
  // sizes are shown.
  if (G_ReadSealVer4(data.data(), static_cast<int>(data.size()), &rows, id, name, &w, &h, &dw,
                     &dh, false, nullptr, password.c_str()) != 1) {
    return false;
  }
  std::free(rows);
  std::printf("form: V4\nseal 1:\n  seal id: %s\n  name: %s\n  picture: %dx%d\n"
              "  display: %ux%d\n",
              id, name, w, h, dw, dh);
  return true;
}

}  // namespace

int RunSealShow(const SealFileOptions& o) {
  std::vector<unsigned char> data;
  if (!ReadWholeFile(o.file, &data)) return 1;
  const std::string& password = o.password;
  CSealOperator op;
  op.SetPassword(password.c_str());
  // Empty data, or data the V6 loader refuses, is tried as a V4 file. The error is printed only
  // when both readers fail.
  if (data.empty() || op.LoadData(data.data(), static_cast<int>(data.size())) == 0) {
    if (ShowV4(data, password)) return 0;
    std::fprintf(stderr, "oesqx: %s is not a seal file this tool reads (or the password is "
                 "wrong)\n", o.file.c_str());
    return 1;
  }
  std::printf("form: %s\n", FormOf(data, op));
  // The item count is printed only for non-standard containers.
  if (const SEAL_ENCDATA_HEADER_V6* c = op.GetContainer(); c != nullptr && !op.IsStandardMode()) {
    std::printf("items: %u\n", c->wCount);
  }
  int n = 0;
  // GetSealData(0, prev) returns the record after prev, starting from the first when prev is null,
  // and null after the last.
  for (SEAL_DATA_V6* r = op.GetSealData(0, nullptr); r != nullptr; r = op.GetSealData(0, r)) {
    ShowRecord(++n, r);
  }
  if (n == 0) std::printf("no seal records\n");
  return 0;
}

int RunSealRender(const SealFileOptions& o) {
  std::vector<unsigned char> data;
  if (!ReadWholeFile(o.file, &data)) return 1;
  const std::string& password = o.password;
  // The seal number counts from 1.
  const int wanted = o.seal;
  MallocOut rows;
  uint32_t width = 0, height = 0;
  CSealOperator op;
  op.SetPassword(password.c_str());
  if (!data.empty() && op.LoadData(data.data(), static_cast<int>(data.size())) != 0) {
    SEAL_DATA_V6* r = op.GetSealData(0, nullptr);
    // Steps wanted - 1 times from the first record. Asking for seal 3 in a file of two records
    // ends with r null and an error. Seal 0 is rejected as well, even though r is then the first
    // record.
    for (int i = 1; r != nullptr && i < wanted; ++i) r = op.GetSealData(0, r);
    if (r == nullptr || wanted < 1) {
      std::fprintf(stderr, "oesqx: no seal %d in %s\n", wanted, o.file.c_str());
      return 1;
    }
    // The pixel rows come from the chosen record, and the GIF uses the record's own width and
    // height.
    rows.p = op.GetSealDIB24BitsFromSealData(r, 0);
    width = r->wWidth;
    height = r->wHeight;
  } else {
    int w = 0, h = 0, dh = 0;
    unsigned int dw = 0;
    // The V4 fallback. When it fails, rows.p stays null, and the check below reports that there is
    // no picture.
    if (G_ReadSealVer4(data.data(), static_cast<int>(data.size()), &rows.p, nullptr, nullptr, &w,
                       &h, &dw, &dh, false, nullptr, password.c_str()) == 1) {
      width = static_cast<uint32_t>(w);
      height = static_cast<uint32_t>(h);
    }
  }
  // Covers a failure on either path.
  if (rows.p == nullptr) {
    std::fprintf(stderr, "oesqx: no picture in %s\n", o.file.c_str());
    return 1;
  }
  MallocOut gif;
  int gif_len = 0;
  if (!oesqx::seal::Rows24ToTransparentGif(rows.p, width, height, &gif.p, &gif_len)) {
    std::fprintf(stderr, "oesqx: cannot encode the picture\n");
    return 1;
  }
  if (!WriteOut(o.out, gif.p, gif_len)) return 1;
  std::fprintf(term::StatusStream(), "%s: %ux%u GIF, %d bytes\n", o.out.c_str(), width, height, gif_len);
  return 0;
}

int RunSealSample(const SealSampleOptions& o) {
  const int size = o.size;
  const sample::Picture24 p = sample::DrawSealPicture(static_cast<uint32_t>(size));
  // DrawSealPicture produces bottom-up BGR rows padded to 4 bytes, which is the layout of a 24-bit
  // DIB. The rows therefore pass unchanged to CreateFromData under a header from MakeDib24Header.
  BITMAPINFO info{};
  info.bmiHeader = image::MakeDib24Header(static_cast<int32_t>(p.width),
                                          static_cast<int32_t>(p.height));
  QxImage picture;
  if (!picture.CreateFromData(&info, sizeof(BITMAPINFOHEADER), p.rows.data(),
                              static_cast<unsigned>(p.rows.size())) ||
      !picture.Save(o.out.c_str(), QXIMAGE_FORMAT_BMP)) {
    std::fprintf(stderr, "oesqx: cannot write %s\n", o.out.c_str());
    return 1;
  }
  std::printf("%s: %dx%d sample seal picture\n", o.out.c_str(), size, size);
  return 0;
}

}  // namespace oesqx::cli
