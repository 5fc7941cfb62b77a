// The sample seal picture as the picture benchmarks take it: 24-bit rows
// bottom row first (made once per size), and for ImageMagick peers the same
// pixels top row first and the standard palette as pixels.
#ifndef OESQX_BENCH_SEAL_ROWS_H
#define OESQX_BENCH_SEAL_ROWS_H

#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>

#include "image/dib.h"
#include "image/palette.h"
#include "tools/gif_render/seal_picture.h"

#ifdef OESQX_HAVE_MAGICKWAND
#include <wand/MagickWand.h>
#endif

namespace oesqx::bench {

inline const std::vector<uint8_t>& SealRows(int size) {
  static std::map<int, std::vector<uint8_t>> cache;
  auto it = cache.find(size);
  if (it == cache.end()) it = cache.emplace(size, sample::SealPictureRows(size)).first;
  return it->second;
}

// The same pixels top row first, tightly packed (blue, green, red).
inline std::vector<uint8_t> TopDownBgr(int size) {
  const std::vector<uint8_t>& rows = SealRows(size);
  const uint32_t stride = image::DibStride(uint32_t(size), 24);
  std::vector<uint8_t> out(size_t(size) * size * 3);
  for (int y = 0; y < size; ++y)
    std::copy_n(rows.data() + size_t(size - 1 - y) * stride, size_t(size) * 3, out.data() + size_t(y) * size * 3);
  return out;
}

// The standard palette as 256 pixels (blue, green, red), a 16 x 16 picture
// to remap onto.
inline std::vector<uint8_t> StandardPaletteBgr() {
  std::vector<uint8_t> pal(256 * 3);
  const RGBQUAD* q = image::StandardPalette();
  for (int i = 0; i < 256; ++i) {
    pal[3 * i] = q[i].rgbBlue;
    pal[3 * i + 1] = q[i].rgbGreen;
    pal[3 * i + 2] = q[i].rgbRed;
  }
  return pal;
}

#ifdef OESQX_HAVE_MAGICKWAND
// Starts ImageMagick on one thread, like ours (CPU times compare work, not
// cores), and gives the standard palette as a picture to remap onto
// (released with DestroyMagickWand).
inline MagickWand* StartMagickWithPalette() {
  MagickWandGenesis();
  MagickSetResourceLimit(ThreadResource, 1);
  const std::vector<uint8_t> pal = StandardPaletteBgr();
  MagickWand* palette = NewMagickWand();
  MagickConstituteImage(palette, 16, 16, "BGR", CharPixel, pal.data());
  return palette;
}

// The peer's GIF of `size`-square pixels from TopDownBgr: sampled to `side`
// square first unless that is 0, remapped onto `palette` with
// Floyd-Steinberg. Its length, 0 when ImageMagick failed.
inline size_t MagickGif(const std::vector<uint8_t>& bgr, int size, size_t side, MagickWand* palette) {
  MagickWand* wand = NewMagickWand();
  MagickConstituteImage(wand, size_t(size), size_t(size), "BGR", CharPixel, bgr.data());
  if (side != 0) MagickSampleImage(wand, side, side);
  MagickRemapImage(wand, palette, FloydSteinbergDitherMethod);
  MagickSetImageFormat(wand, "GIF");
  size_t length = 0;
  unsigned char* gif = MagickGetImageBlob(wand, &length);
  MagickRelinquishMemory(gif);
  DestroyMagickWand(wand);
  return gif != nullptr ? length : 0;
}
#endif

}  // namespace oesqx::bench

#endif
