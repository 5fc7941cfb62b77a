// QxImage core: geometry, storage, copies and palette access.
#include "image/qx_image.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace oesqx {
namespace image {
// The cap is 2^30 bytes, so a 24-bit picture of 8192 x 8192 (stride 24576, 201326592 bytes)
// passes, while stride 40000 x height 30000 (1200000000 bytes) is refused.
size_t MaxPixelBytes() { return size_t{1} << 30; }

}  // namespace image

namespace {
bool IsSupportedBpp(uint32_t bpp) {
  return bpp == 1 || bpp == 2 || bpp == 4 || bpp == 8 || bpp == 24 || bpp == 32;
}
}  // namespace

QxImage::QxImage(uint32_t type) : type_(type) {}

QxImage::QxImage(uint32_t width, uint32_t height, uint32_t bpp, uint32_t type) : type_(type) {
  if (!Create(width, height, bpp, type)) return;
  // A grey ramp gives new palette pictures visible, ordered colours.
  const uint32_t n = GetNumColors();
  for (uint32_t i = 0; i < n; ++i) {
    // The ramp spreads the entries evenly from 0 to 255: a 1-bit palette gets 0 and 255, a 4-bit
    // one i*17 (0, 17, ..., 255), and an 8-bit one the identity.
    const uint8_t v = static_cast<uint8_t>(n > 1 ? i * 255 / (n - 1) : 0);
    // Entries are stored blue, green, red, then the fourth byte, which is the order
    // SetPaletteColor writes.
    palette_[i] = RGBQUAD{v, v, v, 0};
  }
}

QxImage::QxImage(const QxImage& src, bool copyPixels, bool /*copySelection*/, bool copyAlpha)
    : QxImage(src) {
  // The delegated copy has already copied everything, so only the pixel bytes are zeroed; size,
  // depth, palette and transparency stay as in src.
  if (!copyPixels) std::fill(pixels_.begin(), pixels_.end(), 0);
  if (!copyAlpha) alpha_ = false;
}

QxImage::QxImage(const QxImage& src) = default;
QxImage& QxImage::operator=(const QxImage& src) = default;
QxImage::QxImage(QxImage&& src) noexcept = default;
QxImage& QxImage::operator=(QxImage&& src) noexcept = default;
QxImage::~QxImage() = default;

bool QxImage::Create(uint32_t width, uint32_t height, uint32_t bpp, uint32_t type, bool zeroPixels) {
  // Because everything is emptied first, any refusal below leaves width 0, with type_ already
  // replaced and the reason in last_error_.
  Destroy();
  type_ = type;
  if (!IsSupportedBpp(bpp)) return Fail("unsupported bit depth");
  if (width == 0 || height == 0 || width > 0x7FFFFFFFu || height > 0x7FFFFFFFu)
    return Fail("bad picture size");
  const uint32_t stride = image::DibStride(width, bpp);
  // The product is taken in 64 bits so it cannot wrap; stride 4 x height 0x7FFFFFFF is about 8.6e9
  // and is refused rather than truncated.
  if (stride == 0 || uint64_t{stride} * height > image::MaxPixelBytes())
    return Fail("picture too large");
  try {
    if (zeroPixels) {
      pixels_.assign(size_t{stride} * height, 0);
    } else {
      pixels_.resize(size_t{stride} * height);
      // Bytes that pixels really use in a row; width 10 at 4 bpp gives (40 + 7) / 8 = 5, so with a
      // 4-byte-padded stride of 8 the last 3 bytes of each row are zeroed here.
      const size_t used = (size_t{width} * bpp + 7) / 8;
      if (used < stride)
        for (uint32_t y = 0; y < height; ++y) std::memset(pixels_.data() + size_t{y} * stride + used, 0, stride - used);
    }
  } catch (const std::bad_alloc&) {
    // Any partial buffer is dropped, so the pixel storage agrees with the width 0 that Destroy
    // left.
    pixels_.clear();
    return Fail("out of memory");
  }
  // Palette depths get 2, 4, 16 or 256 entries; 24 and 32 bits get none, which is what makes
  // GetNumColors 0 for direct colour.
  palette_.assign(bpp <= 8 ? (size_t{1} << bpp) : 0, RGBQUAD{0, 0, 0, 0});
  width_ = width;
  height_ = height;
  bpp_ = bpp;
  stride_ = stride;
  last_error_.clear();
  return true;
}

void QxImage::Destroy() {
  width_ = height_ = bpp_ = stride_ = 0;
  // Resolution goes back to 96 and transparency to none, while type_ is kept.
  xdpi_ = ydpi_ = 96;
  clr_important_ = 0;
  trans_index_ = -1;
  disposal_ = 0;
  alpha_ = false;
  palette_.clear();
  pixels_.clear();
  palette_.shrink_to_fit();
  pixels_.shrink_to_fit();
}

bool QxImage::Fail(const std::string& text) {
  last_error_ = text;
  return false;
}

uint8_t* QxImage::GetBits(uint32_t row) {
  // An empty picture has height 0 as well, so every row request returns null.
  if (width_ == 0 || row >= height_) return nullptr;
  return pixels_.data() + size_t{row} * stride_;
}

const uint8_t* QxImage::GetBits(uint32_t row) const {
  if (width_ == 0 || row >= height_) return nullptr;
  return pixels_.data() + size_t{row} * stride_;
}

RGBQUAD QxImage::GetPaletteColor(uint32_t index) const {
  // Direct-colour pictures have an empty palette, so every index returns the zero colour.
  if (index >= palette_.size()) return RGBQUAD{0, 0, 0, 0};
  return palette_[index];
}

bool QxImage::SetPaletteColor(uint32_t index, uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha) {
  if (index >= palette_.size()) return false;
  // Arguments arrive red first but are stored blue first.
  palette_[index] = RGBQUAD{blue, green, red, alpha};
  return true;
}

}  // namespace oesqx
