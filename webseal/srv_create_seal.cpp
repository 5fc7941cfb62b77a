// Making a new V6 seal file from a picture, handed out as Base64 text.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/data_arg.h"
#include "common/debuglog.h"
#include "common/encoding.h"
#include "common/malloc_ptr.h"
#include "image/qx_image.h"
#include "seal/seal_operator.h"
#include "webseal/srv_seal_util.h"
#include "webseal/srv_util.h"

namespace oesqx::srv {
namespace {

// The maker written as fourth text of every seal made here.
constexpr char kSealMaker[] = "Quorix";
// First argument to CreateNewSeal, the seal's kind.
constexpr unsigned short kOfficialKind = 2;

// Bit depths the seal may store the picture in; anything else is -1.
bool GoodBits(int bits) { return bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 24; }

// A zeroed 256-byte buffer, so a null text stays empty and the result always ends in a terminator
// byte.
std::vector<char> ToLocal(const char* utf8) {
  std::vector<char> out(256, '\0');
  if (utf8 != nullptr) UTF8TOACP(utf8, out.data(), static_cast<int>(out.size()));
  return out;
}

}  // namespace
}  // namespace oesqx::srv

extern "C" int SrvSealUtil_createSeal(char* out, const char* picture_arg, void* /*reserved*/,
                                      const char* seal_id, const char* seal_name, const char* text3,
                                      unsigned int valid_until, int bits, int scale) {
  using namespace oesqx;
  dbg::Str("createSeal S");
  // scale must lie in 10..150. Any argument failure is -1 before anything is read.
  if (out == nullptr || !srv::GoodBits(bits) || scale < 10 || scale > 150 || seal_id == nullptr ||
      seal_id[0] == '\0' || seal_name == nullptr || seal_name[0] == '\0') {
    dbg::Str("createSeal E1");
    return -1;
  }
  try {
    std::vector<uint8_t> data;
    // -2 when the picture argument cannot be read, -3 when it is empty, -4 when it does not decode
    // or has no width.
    if (ReadDataArg(picture_arg, &data) != DataArgStatus::kOk) return -2;
    if (data.empty()) return -3;
    QxImage picture;
    if (!picture.Decode(data.data(), static_cast<uint32_t>(data.size()), QXIMAGE_FORMAT_UNKNOWN) ||
        picture.GetWidth() == 0) {
      return -4;
    }
    // Palette index 255 is marked transparent before the picture goes into the seal.
    picture.SetTransIndex(255);
    const unsigned long w = picture.GetWidth(), h = picture.GetHeight();
    const long long disp_w = srv::Scaled(scale, w), disp_h = srv::Scaled(scale, h);
    // The display size is stored as unsigned short, so a scaled side over 65535 returns -5.
    if (disp_w > 0xFFFF || disp_h > 0xFFFF) return -5;

    const std::vector<char> id = srv::ToLocal(seal_id), name = srv::ToLocal(seal_name),
                            third = srv::ToLocal(text3);
    CSealOperator op;
    if (op.CreateNewSeal(srv::kOfficialKind, id.data(), name.data(), third.data(), srv::kSealMaker,
                         static_cast<unsigned int>(std::rand()), static_cast<unsigned short>(disp_w),
                         static_cast<unsigned short>(disp_h), static_cast<unsigned char>(bits),
                         &picture, false, false, valid_until, 0, 0) == nullptr) {
      dbg::Str("createSeal E5");
      return -5;
    }
    MallocOut file;
    const int len = op.SaveData(&file.p);
    if (len <= 0 || file.p == nullptr) return -5;
    const std::string text = srv::Base64Text(file.p, static_cast<size_t>(len));
    // The output buffer must hold SRVSEAL_SEAL_TEXT_SIZE(w, h, bits) bytes. Every failure from
    // creation on, exceptions included, is -5.
    if (!srv::CopyOut(out, SRVSEAL_SEAL_TEXT_SIZE(w, h, bits), text)) return -5;
    dbg::Str("createSeal OK");
    return static_cast<int>(text.size());
  } catch (...) {
    return -5;
  }
}
