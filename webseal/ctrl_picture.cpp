/*
 * Turns a decoded web seal control into a 24-bit bottom-up picture, then that picture into a GIF.
 * Handwriting is chosen when the control has strokes or a pen note, and it is drawn on a white
 * canvas. Otherwise the seal data goes to the V6 reader, with the V4 reader as fallback.
 * Handwriting kept as raw seal data is parsed into a pen note stored on the control, so later
 * builds reuse it. ControlPictureGif follows a successful build and overwrites its rows.
 */
#include "webseal/ctrl_picture.h"

#include <cstdlib>
#include <cstring>

#include "common/byte_reader.h"
#include "image/dib.h"
#include "image/picture_limits.h"
#include "seal/seal_gif.h"
#include "seal/seal_reader.h"
#include "webseal/srv_util.h"
#include "webseal/pen_note.h"

namespace oesqx::webseal {
namespace {

PictureResult DrawHandwriting(WEB_CTRL_INFO* c, ControlPicture* out) {
  // Seal data needs more than the 4 bytes of the two 16-bit sizes. With 10 bytes, LoadData gets
  // the last 6 as strokes.
  if (c->m_pPenNote == nullptr && c->m_pSealData != nullptr && c->m_nSealLen > 4) {
    ByteReader in(c->m_pSealData, c->m_nSealLen);
    uint16_t w = 0, h = 0;
    in.ReadU16(&w);
    in.ReadU16(&h);
    c->m_nPicWidth = w;
    c->m_nPicHeight = h;
    auto* note = new CPenNote;
    if (!note->LoadData(in.cursor(), static_cast<int>(in.remaining()))) {
      delete note;
      return PictureResult::kBadStrokes;
    }
    // The control takes the note only after it loads.
    c->m_pPenNote = note;
  }
  if (c->m_pPenNote == nullptr || !image::CanvasSizeAllowed(c->m_nPicWidth, c->m_nPicHeight)) {
    return PictureResult::kBadStrokes;
  }
  out->width = c->m_nPicWidth;
  out->height = c->m_nPicHeight;
  // Every byte set to 255 gives a white canvas of DibStride(width, 24) x height bytes.
  out->rows.assign(static_cast<size_t>(image::DibStride(out->width, 24)) * out->height, 255);
  c->m_pPenNote->Draw(out->rows.data(), 0, 0, out->width, out->height, 100);
  return PictureResult::kOk;
}

}  // namespace

PictureResult BuildControlPicture(WEB_CTRL_INFO* c, const char* password, ControlPicture* out) {
  *out = ControlPicture{};
  if (c->m_pSealData == nullptr && c->m_pPenNote == nullptr) return PictureResult::kNothing;
  if (c->m_blHasStrokes || c->m_pPenNote != nullptr) return DrawHandwriting(c, out);

  unsigned char* rows = nullptr;
  int w = 0, h = 0, dh = 0;
  unsigned int dw = 0;
  const int len = static_cast<int>(c->m_nSealLen);
  // V4 runs only when V6 fails, and counts as success only when it returns exactly 1.
  if (!G_ReadSealVer6(c->m_pSealData, len, &rows, c->m_cSealId, c->m_cSealName, &w, &h, &dw, &dh,
                      password) &&
      G_ReadSealVer4(c->m_pSealData, len, &rows, c->m_cSealId, c->m_cSealName, &w, &h, &dw, &dh,
                     c->m_blHasSealKey != 0, c->m_bSealKey, password) != 1) {
    return PictureResult::kNoRows;
  }
  // A reader that reports success without rows or size still yields kNoRows; its buffer is
  // released with free.
  if (rows == nullptr || w <= 0 || h <= 0) {
    std::free(rows);
    return PictureResult::kNoRows;
  }
  out->width = w;
  out->height = h;
  out->display_width = static_cast<int>(dw);
  out->display_height = dh;
  out->rows.assign(rows, rows + image::DibStride(w, 24) * static_cast<size_t>(h));
  std::free(rows);
  // The control's picture size changes only when both display dimensions are nonzero.
  if (dw != 0 && dh != 0) {
    c->m_nPicWidth = static_cast<int32_t>(dw);
    c->m_nPicHeight = dh;
  }
  return PictureResult::kOk;
}

bool ControlPictureGif(const WEB_CTRL_INFO& c, ControlPicture* pic, unsigned char** gif, int* gif_len) {
  // The grey band is painted into the rows themselves before conversion.
  if (!c.m_blVerified) srv::MarkUnverified(pic->rows.data(), image::DibStride(pic->width, 24), pic->height);
  return seal::Rows24ToTransparentGifInPlace(pic->rows.data(), static_cast<uint32_t>(pic->width),
                                             static_cast<uint32_t>(pic->height), gif, gif_len);
}

}  // namespace oesqx::webseal
