// A drawn seal as a picture file.
#include <cairo.h>
#include <strings.h>

#include <cstdlib>
#include <cstring>

#include "common/malloc_ptr.h"
#include "draw/seal_drawing.h"
#include "image/dib.h"
#include "image/qx_image.h"
#include "seal/seal_gif.h"

namespace oesqx::draw {
namespace {

// Cairo's PNG stream callback: each chunk is appended to the vector passed as closure, and it
// always reports success.
cairo_status_t AppendPng(void* closure, const unsigned char* data, unsigned int length) {
  auto* out = static_cast<std::vector<uint8_t>*>(closure);
  out->insert(out->end(), data, data + length);
  return CAIRO_STATUS_SUCCESS;
}

bool EncodePng(const DrawnSeal& seal, std::vector<uint8_t>* out, std::string* error) {
  // Cairo reads the pixels only; the copy keeps `seal` const.
  std::vector<uint8_t> pixels = seal.argb;
  // The surface borrows pixels without owning it; it is destroyed before pixels goes out of scope.
  cairo_surface_t* surface = cairo_image_surface_create_for_data(pixels.data(), CAIRO_FORMAT_ARGB32, seal.width,
                                                                 seal.height, seal.stride);
  // Cleared first, so out holds only this encoding's bytes.
  out->clear();
  const cairo_status_t status = cairo_surface_write_to_png_stream(surface, AppendPng, out);
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS) {
    *error = std::string("cannot encode the PNG: ") + cairo_status_to_string(status);
    return false;
  }
  return true;
}

bool EncodeBmp(const std::vector<uint8_t>& rows, const DrawnSeal& seal, std::vector<uint8_t>* out,
               std::string* error) {
  BITMAPINFO info{};
  // The header describes the 24-bit bottom-up rows that Rows24OverWhite makes, which are what rows
  // must hold.
  info.bmiHeader = image::MakeDib24Header(seal.width, seal.height);
  QxImage picture;
  MallocOut file;
  int size = 0;
  if (!picture.CreateFromData(&info, sizeof(BITMAPINFOHEADER), rows.data(), static_cast<unsigned>(rows.size())) ||
      !picture.Encode(file.p, size, QXIMAGE_FORMAT_BMP)) {
    *error = "cannot encode the BMP";
    return false;
  }
  // out gets its own copy of the encoded bytes.
  out->assign(file.p, file.p + size);
  return true;
}

}  // namespace

std::vector<uint8_t> Rows24OverWhite(const DrawnSeal& seal) {
  // Each row is padded to a multiple of 4 bytes: a width of 5 gives 15 bytes of pixels and a
  // stride of 16.
  const size_t stride = image::DibStride(static_cast<uint64_t>(seal.width), 24);
  std::vector<uint8_t> rows(stride * static_cast<size_t>(seal.height), 0);
  for (int y = 0; y < seal.height; ++y) {
    const uint8_t* src = seal.argb.data() + static_cast<size_t>(y) * seal.stride;
    // The source's top row goes to the last destination row, because these rows are stored
    // bottom-up.
    uint8_t* dst = rows.data() + static_cast<size_t>(seal.height - 1 - y) * stride;
    for (int x = 0; x < seal.width; ++x) {
      uint32_t px;
      // The native-order word holds alpha in its top byte, then red, green and blue; memcpy reads
      // it from any alignment.
      std::memcpy(&px, src + 4 * x, 4);
      // Premultiplied: white shows through by what alpha leaves.
      const uint32_t white = 255 - (px >> 24);
      // Blue is written first, then green, then red, in the order these rows use.
      dst[3 * x + 0] = static_cast<uint8_t>((px & 0xFF) + white);
      dst[3 * x + 1] = static_cast<uint8_t>(((px >> 8) & 0xFF) + white);
      dst[3 * x + 2] = static_cast<uint8_t>(((px >> 16) & 0xFF) + white);
    }
  }
  return rows;
}

bool FormatFromPath(const std::string& path, PictureFormat* format) {
  const size_t dot = path.rfind('.');
  // A dot before the last slash belongs to a directory, so "out.d/seal" is refused; "seal.PNG"
  // matches, since case is ignored.
  if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return false;
  const char* ext = path.c_str() + dot;
  if (strcasecmp(ext, ".bmp") == 0) *format = PictureFormat::kBmp;
  else if (strcasecmp(ext, ".png") == 0) *format = PictureFormat::kPng;
  else if (strcasecmp(ext, ".gif") == 0) *format = PictureFormat::kGif;
  else return false;
  return true;
}

bool EncodePicture(const DrawnSeal& seal, PictureFormat format, std::vector<uint8_t>* out, std::string* error) {
  // PNG keeps the alpha channel and so takes the ARGB pixels directly; BMP and GIF start from the
  // rows flattened over white.
  if (format == PictureFormat::kPng) return EncodePng(seal, out, error);
  std::vector<uint8_t> rows = Rows24OverWhite(seal);
  if (format == PictureFormat::kBmp) return EncodeBmp(rows, seal, out, error);
  MallocOut gif;
  int len = 0;
  // The GIF encoder works on the rows in place, and this local copy is not used afterwards.
  if (!seal::Rows24ToTransparentGifInPlace(rows.data(), static_cast<uint32_t>(seal.width),
                                           static_cast<uint32_t>(seal.height), &gif.p, &len)) {
    *error = "cannot encode the GIF";
    return false;
  }
  out->assign(gif.p, gif.p + len);
  return true;
}

}  // namespace oesqx::draw
