// Pictures of the server seal utility: a stamp's picture as a GIF file or
// as Base64 text with its geometry, and a seal file's picture as Base64.
// Every picture goes the same way: 24-bit rows, reduced to 8 bits with
// error diffusion, index 255 transparent, GIF.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/data_arg.h"
#include "common/debuglog.h"
#include "common/malloc_ptr.h"
#include "image/dib.h"
#include "seal/seal_gif.h"
#include "seal/seal_reader.h"
#include "webseal/ctrl_picture.h"
#include "webseal/srv_seal_util.h"
#include "webseal/srv_slots.h"
#include "webseal/srv_util.h"

namespace oesqx::srv {
namespace {

// Builds the stamp's picture. When there is none, logs why and gives the
// call's result in *failed: the two callers differ only when the seal data
// yields no rows (`no_rows_mark`, `no_rows_result`).
bool StampPicture(WEB_CTRL_INFO* c, const char* password, const char* no_rows_mark,
                  int no_rows_result, webseal::ControlPicture* pic, int* failed) {
  using webseal::PictureResult;
  switch (webseal::BuildControlPicture(c, password, pic)) {
    case PictureResult::kOk:
      return true;
    case PictureResult::kNothing:
      dbg::Str("getWebSealImg E8");
      *failed = 0;
      return false;
    case PictureResult::kBadStrokes:
      *failed = -1;
      return false;
    case PictureResult::kNoRows:
      dbg::Str(no_rows_mark);
      *failed = no_rows_result;
      return false;
  }
  *failed = 0;
  return false;
}

// The geometry at its longest: two 32-bit values, two scaled sizes (a 32-bit
// scale times a size below 65536), three commas and the zero.
static_assert(2 * 11 + 2 * 16 + 3 + 1 <= SRVSEAL_GEOMETRY_SIZE, "geometry buffer");

}  // namespace
}  // namespace oesqx::srv

extern "C" int SrvSealUtil_getWebSealImg(int slot, const char* name, const char* path) {
  using namespace oesqx;
  dbg::Str("GetWebSealImg S");
  WEB_OBJ* set = nullptr;
  WEB_CTRL_INFO* c = srv::LoadControl(slot, name, nullptr, &set);
  if (c == nullptr || path == nullptr) return 0;
  try {
    webseal::ControlPicture pic;
    int failed = 0;
    if (!srv::StampPicture(c, set->m_cSealPwd, "GetWebSealImg E9", 0, &pic, &failed)) return failed;
    MallocOut gif;
    int gif_len = 0;
    if (!webseal::ControlPictureGif(*c, &pic, &gif.p, &gif_len)) {
      dbg::Str("GetWebSealImg E10");
      return 0;
    }
    if (!srv::ReplaceFile(path, gif.p, static_cast<size_t>(gif_len))) {
      dbg::Str("GetWebSealImg E11");
      return 0;
    }
  } catch (...) {
    return 0;
  }
  dbg::Str("GetWebSealImg OK");
  return 1;
}

extern "C" int SrvSealUtil_getWebSealImgBase64(int slot, const char* name, char* out,
                                               const char* form_data, int /*reserved*/,
                                               char* geometry) {
  using namespace oesqx;
  dbg::Str("getWebSealImgBase S");
  WEB_OBJ* set = nullptr;
  WEB_CTRL_INFO* c = srv::LoadControl(slot, name, form_data, &set);
  if (c == nullptr || out == nullptr) return 0;
  try {
    webseal::ControlPicture pic;
    int failed = 0;
    if (!srv::StampPicture(c, set->m_cSealPwd, "getWebSealImgBase ErrRet", -9, &pic, &failed)) return failed;
    if (geometry != nullptr) {
      const bool display = pic.display_width != 0 && pic.display_height != 0;
      const int w = display ? pic.display_width : c->m_nPicWidth;
      const int h = display ? pic.display_height : c->m_nPicHeight;
      std::snprintf(geometry, SRVSEAL_GEOMETRY_SIZE, "%d,%d,%lld,%lld", c->m_nX, c->m_nY,
                    srv::Scaled(c->m_nScale, w), srv::Scaled(c->m_nScale, h));
    }
    MallocOut gif;
    int gif_len = 0;
    if (!webseal::ControlPictureGif(*c, &pic, &gif.p, &gif_len) || gif_len > SRVSEAL_MAX_GIF ||
        !srv::CopyOut(out, SRVSEAL_IMAGE_TEXT_SIZE, srv::Base64Text(gif.p, static_cast<size_t>(gif_len)))) {
      dbg::Str("GetWebSealImg E10");
      return 0;
    }
  } catch (...) {
    return 0;
  }
  dbg::Str("getWebSealImgBase OK");
  return static_cast<int>(std::strlen(out));
}

extern "C" int SrvSealUtil_getSealImgBase64(const char* seal, char* out, const char* password) {
  using namespace oesqx;
  dbg::Str("getSealImgBase64 S");
  if (seal == nullptr || out == nullptr) {
    dbg::Str("getSealImgBase64 E0");
    return 0;
  }
  try {
    std::vector<uint8_t> data;
    const DataArgStatus st = ReadDataArg(seal, &data);
    if (st != DataArgStatus::kOk) return -2;
    if (data.empty()) return IsInlineDataArg(seal) ? -7 : -3;
    MallocOut rows;
    int w = 0, h = 0, dh = 0;
    unsigned int dw = 0;
    const int len = static_cast<int>(data.size());
    if (!G_ReadSealVer6(data.data(), len, &rows.p, nullptr, nullptr, &w, &h, &dw, &dh, password)) {
      G_ReadSealVer4(data.data(), len, &rows.p, nullptr, nullptr, &w, &h, &dw, &dh, false, nullptr,
                     password);
    }
    if (rows.p == nullptr) return -9;
    if (w <= 0 || h <= 0) return -8;
    MallocOut gif;
    int gif_len = 0;
    if (!seal::Rows24ToTransparentGifInPlace(rows.p, static_cast<uint32_t>(w),
                                             static_cast<uint32_t>(h), &gif.p, &gif_len)) {
      return -9;
    }
    if (gif_len > SRVSEAL_MAX_GIF) return -10;
    if (!srv::CopyOut(out, SRVSEAL_IMAGE_TEXT_SIZE, srv::Base64Text(gif.p, static_cast<size_t>(gif_len)))) {
      return -10;
    }
  } catch (...) {
    return 0;
  }
  dbg::Str("getSealImgBase64 OK");
  return static_cast<int>(std::strlen(out));
}
