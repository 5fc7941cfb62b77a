// The file formats behind QxImage::Decode and Encode. Each decoder checks
// its signature first and fills `out` only on success; each encoder
// appends the whole file to `out`. Failures give false and a reason.
#ifndef OESQX_IMAGE_CODECS_H
#define OESQX_IMAGE_CODECS_H

#include <cstdint>
#include <string>
#include <vector>

#include "common/byte_reader.h"
#include "image/dib.h"
#include "image/picture_limits.h"

namespace oesqx {
class QxImage;

namespace image {

using Bytes = std::vector<uint8_t>;

// Every decoder checks the stated size with PictureSizeAllowed before any
// pixel buffer exists, and refuses with this reason.
inline constexpr const char kPictureTooLarge[] = "picture larger than 16777216 pixels";

bool DecodeBmp(ByteReader data, QxImage* out, std::string* error);
bool EncodeBmp(const QxImage& pic, Bytes* out, std::string* error);

bool DecodeGif(ByteReader data, QxImage* out, std::string* error);
bool EncodeGif(const QxImage& pic, Bytes* out, std::string* error);

// Palette rows as the GIF writer reads them: `height` rows of `bpp`-bit
// indices (1 to 8), row 0 (the bottom one) at `bottom`, rows `stride`
// bytes apart; 2^bpp palette entries; the transparent index or -1.
struct GifRows {
  const uint8_t* bottom;
  size_t stride;
  uint32_t width;
  uint32_t height;
  uint32_t bpp;
  const RGBQUAD* palette;
  long trans_index;
  uint8_t disposal;
};
// EncodeGif for rows that are not held by a QxImage.
bool EncodeGifRows(const GifRows& rows, Bytes* out, std::string* error);

bool DecodeJpeg(ByteReader data, QxImage* out, std::string* error);
bool EncodeJpeg(const QxImage& pic, Bytes* out, std::string* error);

bool DecodePng(ByteReader data, QxImage* out, std::string* error);
bool EncodePng(const QxImage& pic, Bytes* out, std::string* error);

bool DecodeTiff(ByteReader data, QxImage* out, std::string* error);
bool EncodeTiff(const QxImage& pic, Bytes* out, std::string* error);

}  // namespace image
}  // namespace oesqx

#endif
