/*
 * Checks a stored seal picture's depth, size and fit, then turns it into 24-bit rows. The palette
 * and rows are wrapped in an in-memory DIB, decoded and converted by QxImage, and copied out row
 * by row into a malloc'd buffer. The record wrappers find the picture after the record's fixed
 * part, and Stored24BitRows instead hands back rows already stored at 24 bits in place.
 */
#include "seal/seal_bitmap.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "image/dib.h"
#include "image/picture_limits.h"
#include "image/qx_image.h"
#include "seal/seal_operator.h"

namespace oesqx::seal {

size_t Rows24Size(uint32_t width, uint32_t height) {
  const uint64_t stride = image::DibStride(width, 24);
  const uint64_t total = stride * height;
  // Computed in 64 bits; 0 for zero height or a total above 0x7FFFFFFF, which callers treat as
  // failure.
  return total > 0x7FFFFFFFull ? 0 : static_cast<size_t>(total);
}

namespace {

// How a stored picture lies in its `size` bytes: the palette entries (0
// above 8 bits) and the bytes of the rows after them. False for other depths,
// a size beyond image::PictureSizeAllowed, or rows that do not fit.
struct StoredLayout {
  unsigned bits = 0;
  unsigned colours = 0;
  size_t rows = 0;
};

bool ReadLayout(const uint8_t* picture, size_t size, unsigned bits, uint32_t width, uint32_t height,
                StoredLayout* out) {
  unsigned colours;
  switch (bits) {
    case 1: colours = 2; break;
    case 2: colours = 4; break;
    case 4: colours = 16; break;
    case 8: colours = 256; break;
    default:
      // Any depth of 9 or more, such as 16 or 32, is read as 24-bit rows; 0 and 3, 5, 6, 7 are
      // refused.
      if (bits < 9) return false;
      colours = 0;
      bits = 24;
      break;
  }
  // Stored sizes are checked before anything is allocated: a few kilobytes
  // of compressed seal data can claim a picture of gigabytes.
  if (picture == nullptr || !image::PictureSizeAllowed(width, height)) return false;
  const uint64_t rows = static_cast<uint64_t>(image::DibStride(width, bits)) * height;
  const uint64_t palette_len = static_cast<uint64_t>(colours) * 3;
  // The palette and every row must lie inside the stored picture.
  if (Rows24Size(width, height) == 0 || rows == 0 || palette_len + rows > size) return false;
  *out = StoredLayout{bits, colours, static_cast<size_t>(rows)};
  return true;
}

}  // namespace

unsigned char* StoredPictureTo24Bits(const uint8_t* picture, size_t size, unsigned bits,
                                     uint32_t width, uint32_t height) {
  StoredLayout layout;
  if (!ReadLayout(picture, size, bits, width, height, &layout)) return nullptr;
  bits = layout.bits;
  const unsigned colours = layout.colours;
  const uint64_t rows = layout.rows;
  const uint64_t palette_len = static_cast<uint64_t>(colours) * 3;
  const size_t out_size = Rows24Size(width, height);

  // Zero-filled, so unset header fields and the fourth byte of each palette entry stay 0.
  std::vector<uint8_t> info(sizeof(BITMAPINFOHEADER) + colours * 4, 0);
  BITMAPINFOHEADER header{};
  // A positive height marks the rows bottom-up.
  header.biSize = 40;
  header.biWidth = static_cast<int32_t>(width);
  header.biHeight = static_cast<int32_t>(height);
  header.biPlanes = 1;
  header.biBitCount = static_cast<uint16_t>(bits);
  std::memcpy(info.data(), &header, sizeof(header));
  for (unsigned i = 0; i < colours; ++i) {
    uint8_t* q = info.data() + sizeof(header) + i * 4;
    // Stored entries are red, green, blue; BITMAPINFO entries are blue, green, red, reserved.
    q[0] = picture[i * 3 + 2];
    q[1] = picture[i * 3 + 1];
    q[2] = picture[i * 3];
  }
  QxImage image;
  if (!image.CreateFromData(reinterpret_cast<const tagBITMAPINFO*>(info.data()),
                            static_cast<unsigned>(info.size()), picture + palette_len,
                            static_cast<unsigned>(rows))) {
    return nullptr;
  }
  if (!image.ConvertToBpp(24) || image.GetWidth() != width || image.GetHeight() != height) {
    return nullptr;
  }
  const size_t stride = image::DibStride(width, 24);
  // The row copy below assumes each converted row is exactly the 24-bit stride.
  if (image.GetEffWidth() != stride) return nullptr;
  auto* out = static_cast<unsigned char*>(std::malloc(out_size));
  if (out == nullptr) return nullptr;
  for (uint32_t row = 0; row < height; ++row) {
    std::memcpy(out + row * stride, image.GetBits(row), stride);
  }
  return out;
}

}  // namespace oesqx::seal

unsigned char* CSealOperator::GetSealDIB24BitsFromSealData(SEAL_DATA_V6* record, unsigned int) {
  if (record == nullptr || record->head.dwLength < SEAL_DATA_FIXED_SIZE) return nullptr;
  const auto* picture = reinterpret_cast<const uint8_t*>(record) + SEAL_DATA_FIXED_SIZE;
  // The picture's size is the record length less its fixed part.
  return oesqx::seal::StoredPictureTo24Bits(picture,
                                            record->head.dwLength - SEAL_DATA_FIXED_SIZE,
                                            record->bBitCount, record->wWidth, record->wHeight);
}

unsigned char* oesqx::seal::Stored24BitRows(SEAL_DATA_V6* record) {
  if (record == nullptr || record->head.dwLength < SEAL_DATA_FIXED_SIZE) return nullptr;
  auto* picture = reinterpret_cast<unsigned char*>(record) + SEAL_DATA_FIXED_SIZE;
  StoredLayout layout;
  if (!ReadLayout(picture, record->head.dwLength - SEAL_DATA_FIXED_SIZE, record->bBitCount,
                  record->wWidth, record->wHeight, &layout) ||
      layout.bits != 24) {
    return nullptr;
  }
  // A pointer into the record itself, not a copy, so it is valid only as long as the record is.
  return picture;
}
