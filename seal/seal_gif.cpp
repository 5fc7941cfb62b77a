/*
 * Turns 24-bit rows into a transparent GIF. The rows are mapped onto the standard palette and
 * overwritten with the indices, then encoded, and the GIF is copied into a malloc'd buffer for the
 * caller. The copying entry point works on a private copy so the caller's rows stay unchanged.
 */
#include "seal/seal_gif.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "common/malloc_ptr.h"
#include "image/codecs.h"
#include "image/dib.h"
#include "image/dither.h"
#include "image/palette.h"
#include "image/qx_image.h"
#include "seal/seal_bitmap.h"

namespace oesqx::seal {

bool Rows24ToTransparentGif(const unsigned char* rows, uint32_t width, uint32_t height,
                            unsigned char** out, int* out_len) {
  if (out == nullptr || out_len == nullptr) return false;
  *out = nullptr;
  *out_len = 0;
  const size_t size = Rows24Size(width, height);
  if (rows == nullptr || size == 0) return false;
  // The copy is freed on return whatever the outcome.
  MallocPtr copy(static_cast<unsigned char*>(std::malloc(size)));
  if (copy == nullptr) return false;
  std::memcpy(copy.get(), rows, size);
  return Rows24ToTransparentGifInPlace(copy.get(), width, height, out, out_len);
}

bool Rows24ToTransparentGifInPlace(unsigned char* rows, uint32_t width, uint32_t height,
                                   unsigned char** out, int* out_len) {
  if (out == nullptr || out_len == nullptr) return false;
  *out = nullptr;
  *out_len = 0;
  const size_t size = Rows24Size(width, height);
  // The toolkit's bound on any picture's pixel bytes holds here too.
  if (rows == nullptr || size == 0 || size > image::MaxPixelBytes()) return false;
  const uint32_t stride = image::DibStride(width, 24);
  // Each row's indices land on the bytes of pixels of that row already
  // visited, so the rows serve as the 8-bit picture as well.
  image::NearestColor nearest(image::StandardPalette(), 256, uint64_t{width} * height);
  // Source and destination are the same rows at the same stride.
  image::MapToPalette({rows, width, height, stride, 3}, &nearest, true, rows, stride);
  image::Bytes gif;
  std::string error;
  // Fails as well on an empty result or one over 0x7FFFFFFF bytes, since the length is reported as
  // an int.
  if (!image::EncodeGifRows({rows, stride, width, height, 8, image::StandardPalette(), 255, 0}, &gif,
                            &error) ||
      gif.empty() || gif.size() > 0x7FFFFFFF) {
    return false;
  }
  // Copied into malloc memory because the caller releases it with free.
  auto* buffer = static_cast<unsigned char*>(std::malloc(gif.size()));
  if (buffer == nullptr) return false;
  std::memcpy(buffer, gif.data(), gif.size());
  *out = buffer;
  *out_len = static_cast<int>(gif.size());
  return true;
}

}  // namespace oesqx::seal
