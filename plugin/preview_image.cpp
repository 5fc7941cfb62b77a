/*
 * Builds the page's preview GIF of a seal picture and turns a GdkPixbuf into a 24-bit bottom-up
 * picture. MakePreviewGif starts each round from a fresh copy of the source, so resampling loss
 * never builds up; only the scale factor carries over from one round to the next.
 */
#include "plugin/preview_image.h"

#include <algorithm>

#include "common/malloc_ptr.h"

namespace oesqx::plugin {
namespace {

// Pixels the first round aims at.
constexpr float kPreviewPixels = 25000.0f;
// Each later round multiplies the factor by this, e.g. 0.25 becomes 0.2, then 0.16.
constexpr float kShrinkPerRound = 0.8f;

// The picture at 24 bits, as the palette reduction wants it.
bool To24Bits(QxImage* pic) {
  // A picture of 24 bits or fewer is widened and a deeper one narrowed; the result says whether
  // the conversion worked.
  return pic->GetBpp() <= 24 ? pic->IncreaseBpp(24) : pic->DecreaseBpp(24, false);
}

}  // namespace

bool MakePreviewGif(const QxImage& source, bool keep_size, std::vector<uint8_t>* gif) {
  gif->clear();
  const float width = static_cast<float>(source.GetWidth());
  const float height = static_cast<float>(source.GetHeight());
  // A zero width returns false with *gif already emptied, and the division by width * height below
  // never runs.
  if (source.GetWidth() == 0) return false;
  // Above 1.1 the factor has not been chosen yet.
  float factor = 1000.0f;
  for (;;) {
    QxImage pic(source);
    if (!To24Bits(&pic)) return false;
    if (!keep_size) {
      if (factor > 1.1f) {
        // First round: a 500 x 200 picture (100000 pixels) gets 25000 / 100000 = 0.25, while a 100
        // x 100 picture gets 1.0.
        factor = std::min(1.0f, kPreviewPixels / (width * height));
      } else {
        factor *= kShrinkPerRound;
      }
      // A factor of 0.9 or more leaves the picture at its own size, so a first factor of 1.0 skips
      // resampling and the next round, at 0.8, resamples.
      if (factor < 0.9f) {
        // Sides are truncated and kept at one pixel or more, so a 500 x 200 picture at 0.25
        // becomes 125 x 50.
        const long w = std::max(1L, static_cast<long>(width * factor));
        const long h = std::max(1L, static_cast<long>(height * factor));
        if (!pic.Resample(w, h, 1)) return false;
      }
    }
    uint8_t* raw = nullptr;
    int size = 0;
    // The picture is reduced to an 8-bit palette before GIF encoding; raw then points at the
    // encoder's bytes.
    if (!pic.DecreaseBpp(8, true) || !pic.Encode(raw, size, QXIMAGE_FORMAT_GIF)) return false;
    // Holds the encoder's buffer for the rest of this round; the bytes are copied out below while
    // it is still in scope.
    const MallocPtr encoded(raw);
    // With keep_size the first GIF is taken whatever its size; otherwise a GIF over kMaxPreviewGif
    // starts another round with a smaller factor.
    if (keep_size || static_cast<size_t>(size) <= kMaxPreviewGif) {
      gif->assign(raw, raw + size);
      return true;
    }
  }
}

QxImage PictureFromPixbuf(GdkPixbuf* pixbuf) {
  if (pixbuf == nullptr || gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB ||
      gdk_pixbuf_get_bits_per_sample(pixbuf) != 8) {
    return QxImage();
  }
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const int width = gdk_pixbuf_get_width(pixbuf);
  const int height = gdk_pixbuf_get_height(pixbuf);
  // Pixbufs with fewer than three channels or an empty size also give the empty picture.
  if (channels < 3 || width <= 0 || height <= 0) return QxImage();
  QxImage pic(static_cast<uint32_t>(width), static_cast<uint32_t>(height), 24);
  // A picture that could not be created is handed back unchanged, as an invalid picture.
  if (!pic.IsValid()) return pic;
  const guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
  // Rows are stepped by rowstride, which can be larger than width * channels because of row
  // padding.
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  for (int y = 0; y < height; ++y) {
    // The pixbuf's top row is the picture's last.
    const guchar* in = pixels + static_cast<size_t>(y) * static_cast<size_t>(stride);
    uint8_t* out = pic.GetBits(static_cast<uint32_t>(height - 1 - y));
    // Stepping by channels skips any fourth (alpha) byte.
    for (int x = 0; x < width; ++x, in += channels, out += 3) {
      // Pixbuf bytes come as R, G, B; the picture stores them in reverse as B, G, R.
      out[0] = in[2];
      out[1] = in[1];
      out[2] = in[0];
    }
  }
  return pic;
}

}  // namespace oesqx::plugin
