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

}  // namespace oesqx::bench

#endif
