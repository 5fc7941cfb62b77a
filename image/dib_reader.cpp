// DIB header, palette and pixel reading. Every field is taken through the
// bounds-checked ByteReader; a DIB that claims more than it holds is refused.
#include "image/dib_reader.h"

#include <cstring>
#include <utility>

#include "image/codecs.h"
#include "image/pixel_ops.h"
#include "image/qx_image.h"

namespace oesqx::image {
namespace {

// Stores the reason only when a string is given, and always returns false so that callers can
// write `return Refuse(...)`.
bool Refuse(std::string* error, const char* text) {
  if (error != nullptr) *error = text;
  return false;
}

// Depths above 8 have no palette. Otherwise a count of 0, or one larger than 2^bits, means the
// full table: at 4 bits, clr_used 20 gives 16 and clr_used 5 gives 5.
uint32_t PaletteCount(uint32_t bit_count, uint32_t clr_used) {
  if (bit_count > 8) return 0;
  const uint32_t full = 1u << bit_count;
  return clr_used == 0 || clr_used > full ? full : clr_used;
}

// dpi = round(pels per metre x 254 / 10000); 96 when unset.
uint32_t DpiFromPelsPerMeter(int32_t ppm) {
  // The 64-bit product keeps large values from overflowing. For example, 3780 gives (3780 x 254 +
  // 5000) / 10000 = 96.
  if (ppm <= 0) return 96;
  return static_cast<uint32_t>((int64_t{ppm} * 254 + 5000) / 10000);
}

// Takes one channel out of a bit-field pixel and scales it to 8 bits.
struct Channel {
  // Bits of the pixel that belong to this channel.
  uint32_t mask = 0;
  // Count of zero bits below the mask, found by the loop in the constructor.
  uint32_t shift = 0;
  // The mask moved down to bit 0, which is the largest raw value. For mask 0x03E0, shift is 5 and
  // max is 31.
  uint32_t max = 0;
  explicit Channel(uint32_t m) : mask(m) {
    // A zero mask leaves max at 0, so Get yields 0 for every pixel (no alpha, for instance).
    if (m == 0) return;
    while (((m >> shift) & 1) == 0) ++shift;
    max = m >> shift;
  }
  uint8_t Get(uint32_t pixel) const {
    if (max == 0) return 0;
    const uint32_t v = (pixel & mask) >> shift;
    // Rounded scaling: with max 31, raw 31 gives 255 and raw 16 gives (4080 + 15) / 31 = 132.
    return static_cast<uint8_t>((uint64_t{v} * 255 + max / 2) / max);
  }
};

// Maps stored row i (in file order) to picture row (0 = bottom).
uint32_t TargetRow(const DibInfo& info, uint32_t i) { return info.top_down ? info.height - 1 - i : i; }

bool ReadUncompressed(const DibInfo& info, ByteReader bits, QxImage* pic, std::string* error) {
  const uint32_t in_stride = DibStride(info.width, info.bit_count);
  // A stride of 0 from DibStride is taken as a row too long to handle.
  if (in_stride == 0) return Refuse(error, "row too long");
  // Widened to 64 bits so that stride x height cannot wrap before it is compared with the bytes
  // left.
  if (uint64_t{in_stride} * info.height > bits.remaining())
    return Refuse(error, "pixel data shorter than the picture");
  // 32-bit pixels whose bytes are already blue, green, red and a fourth byte in the picture's
  // order are copied as they are.
  const bool standard32 = info.bit_count == 32 &&
                          (info.compression == OESQX_BI_RGB ||
                           (info.masks[0] == 0x00FF0000u && info.masks[1] == 0x0000FF00u &&
                            info.masks[2] == 0x000000FFu));
  // Depths 1, 2, 4, 8 and 24 are copied row by row. 16-bit pixels are always converted, and 32-bit
  // pixels are converted unless they are in the standard layout.
  const bool direct_copy = info.bit_count != 16 && (info.bit_count != 32 || standard32);
  uint32_t masks[3] = {info.masks[0], info.masks[1], info.masks[2]};
  // Masks are zeroed for non-bit-field DIBs by ParseDibInfo, so 16-bit BI_RGB gets the fixed 5-5-5
  // layout here.
  if (info.bit_count == 16 && info.compression == OESQX_BI_RGB) {  // 5-5-5
    masks[0] = 0x7C00;
    masks[1] = 0x03E0;
    masks[2] = 0x001F;
  }
  // Alpha uses the fourth mask, which stays 0 unless a header of 56 bytes or more supplied it with
  // bit fields.
  const Channel red(masks[0]), green(masks[1]), blue(masks[2]), alpha(info.masks[3]);
  for (uint32_t i = 0; i < info.height; ++i) {
    const uint8_t* row;
    // Each stored row is read at its full padded stride, so the reader lands on the next row's
    // start.
    if (!bits.ReadBytes(in_stride, &row)) return Refuse(error, "pixel data shorter than the picture");
    uint8_t* out = pic->GetBits(TargetRow(info, i));
    if (direct_copy) {
      std::memcpy(out, row, pic->GetEffWidth());
      continue;
    }
    // Here the step is 2 (16-bit) or 4 (bit-field 32-bit).
    const uint32_t in_step = info.bit_count / 8;
    // A 16-bit source was created as 24-bit, so out_step is 3, or 4 for 32-bit.
    const uint32_t out_step = pic->GetBpp() / 8;
    for (uint32_t x = 0; x < info.width; ++x) {
      const uint8_t* p = row + size_t{x} * in_step;
      // Pixels are little-endian. In 5-5-5, the bytes FF 7F give 0x7FFF, so every channel is 255.
      const uint32_t v = in_step == 2 ? uint32_t{p[0]} | uint32_t{p[1]} << 8
                                      : uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 |
                                            uint32_t{p[3]} << 24;
      uint8_t* o = out + size_t{x} * out_step;
      o[0] = blue.Get(v);
      o[1] = green.Get(v);
      o[2] = red.Get(v);
      if (out_step == 4) o[3] = alpha.Get(v);
    }
  }
  return true;
}

// RLE8 (bits 8) and RLE4 (bits 4): runs, end of line, end of picture,
// deltas and absolute runs padded to 16 bits. Runs may cover the padding
// at the end of a row (some writers encode it; those pixels are dropped);
// anything past that, and data that ends before the picture does, is
// refused.
bool ReadRle(const DibInfo& info, ByteReader bits, QxImage* pic, std::string* error) {
  const uint32_t bpp = info.bit_count;
  // A row of 4 bytes at 4 bits holds 4 x 8 / 4 = 8 pixels, even when the width is 5.
  const uint32_t row_span = pic->GetEffWidth() * 8 / bpp;  // pixels a padded row holds
  uint32_t x = 0, y = 0;
  // Pixels beyond the width are dropped, but x still advances, so runs over the row padding are
  // counted against row_span.
  auto put = [&](uint32_t v) {
    if (x < info.width) SetIndex(pic->GetBits(y), x, bpp, v);
    ++x;
  };
  while (true) {
    uint8_t count, value;
    if (!bits.ReadU8(&count) || !bits.ReadU8(&value)) {
      // Every row done (or the last one filled) without an end marker.
      if (y >= info.height || (y + 1 == info.height && x >= info.width)) return true;
      return Refuse(error, "RLE data ends inside the picture");
    }
    if (count > 0) {  // encoded run
      // Written as a subtraction so that x + count cannot overflow. A run after the last row is
      // refused.
      if (y >= info.height || count > row_span - x) return Refuse(error, "RLE run past the picture");
      // RLE4 alternates the high and low nibble: count 3 with value 0x12 gives 1, 2, 1.
      for (uint32_t i = 0; i < count; ++i) put(bpp == 8 ? value : ((i & 1) ? value & 0x0F : value >> 4));
      continue;
    }
    // y is not checked here; a later run or delta past the picture is refused where it happens.
    if (value == 0) {  // end of line
      x = 0;
      ++y;
    } else if (value == 1) {  // end of picture
      // Pixels not yet written keep the zeros the picture was created with.
      return true;
    } else if (value == 2) {  // delta
      uint8_t dx, dy;
      if (!bits.ReadU8(&dx) || !bits.ReadU8(&dy)) return Refuse(error, "RLE data ends inside the picture");
      // A delta moves right by dx and up by dy, and may not pass the width or the height.
      if (dx > info.width - x || dy > info.height - y) return Refuse(error, "RLE delta past the picture");
      x += dx;
      y += dy;
      // Landing on or past the last row is accepted only at column 0, where an end of line would
      // also leave it.
      if (y >= info.height && x != 0) return Refuse(error, "RLE delta past the picture");
    } else {  // absolute run of `value` pixels
      const uint32_t n = value;
      // RLE4 packs two pixels to a byte, so 5 pixels take 3 bytes.
      const uint32_t bytes = bpp == 8 ? n : (n + 1) / 2;
      const uint8_t* data;
      if (!bits.ReadBytes(bytes, &data)) return Refuse(error, "RLE data ends inside the picture");
      // Absolute runs are padded to 16 bits, so an odd byte count such as 3 skips one more byte.
      if ((bytes & 1) != 0 && !bits.Skip(1)) return Refuse(error, "RLE data ends inside the picture");
      if (y >= info.height || n > row_span - x) return Refuse(error, "RLE run past the picture");
      for (uint32_t i = 0; i < n; ++i) put(bpp == 8 ? data[i] : ((i & 1) ? data[i / 2] & 0x0F : data[i / 2] >> 4));
    }
  }
}

}  // namespace

// A 12-byte header is not among these; ParseDibInfo refuses it with its own reason.
bool IsKnownDibHeaderSize(uint32_t size) {
  return size == 40 || size == 52 || size == 56 || size == 108 || size == 124;
}

// Gives the bytes of header, masks and palette, or 0 when the header is unusable. A 40-byte
// bit-field header gives 52; a 40-byte 8-bit header with clr_used 0 gives 40 + 1024 = 1064.
uint32_t DibInfoBlockSize(const BITMAPINFOHEADER& header) {
  if (!IsKnownDibHeaderSize(header.biSize) || header.biBitCount > 32) return 0;
  uint32_t size = header.biSize;
  if (header.biSize == 40 && header.biCompression == OESQX_BI_BITFIELDS) size += 12;
  return size + 4 * PaletteCount(header.biBitCount, header.biClrUsed);
}

bool ParseDibInfo(ByteReader block, DibInfo* info, std::string* error) {
  uint32_t size, compression, size_image, clr_used, clr_important;
  int32_t width, height, xppm, yppm;
  uint16_t planes, bit_count;
  if (!block.ReadU32(&size)) return Refuse(error, "DIB header truncated");
  if (size == 12) return Refuse(error, "12-byte DIB headers are not supported");
  if (!IsKnownDibHeaderSize(size)) return Refuse(error, "unknown DIB header size");
  if (!block.ReadI32(&width) || !block.ReadI32(&height) || !block.ReadU16(&planes) ||
      !block.ReadU16(&bit_count) || !block.ReadU32(&compression) || !block.ReadU32(&size_image) ||
      !block.ReadI32(&xppm) || !block.ReadI32(&yppm) || !block.ReadU32(&clr_used) ||
      !block.ReadU32(&clr_important))
    return Refuse(error, "DIB header truncated");
  // INT32_MIN is refused because negating it below would overflow.
  if (width <= 0 || height == 0 || height == INT32_MIN) return Refuse(error, "bad DIB size");
  switch (bit_count) {
    case 1: case 2: case 4: case 8: case 16: case 24: case 32: break;
    default: return Refuse(error, "unsupported DIB bit count");
  }
  // Each compression is allowed only with the depths it can describe.
  const bool ok_compression =
      compression == OESQX_BI_RGB || (compression == OESQX_BI_RLE8 && bit_count == 8) ||
      (compression == OESQX_BI_RLE4 && bit_count == 4) ||
      (compression == OESQX_BI_BITFIELDS && (bit_count == 16 || bit_count == 32));
  if (!ok_compression) return Refuse(error, "unsupported DIB compression");
  // Only uncompressed and bit-field data may be stored top-down.
  if (height < 0 && compression != OESQX_BI_RGB && compression != OESQX_BI_BITFIELDS)
    return Refuse(error, "top-down RLE DIB");

  *info = DibInfo{};
  info->header_size = size;
  info->width = static_cast<uint32_t>(width);
  info->height = static_cast<uint32_t>(height < 0 ? -height : height);
  info->top_down = height < 0;
  info->bit_count = bit_count;
  info->compression = compression;
  info->x_pels_per_meter = xppm;
  info->y_pels_per_meter = yppm;
  info->clr_important = clr_important;

  // Colour masks: inside a longer header, or right after a 40-byte one.
  const uint32_t mask_count = size >= 56 ? 4 : 3;
  // Masks lie inside headers longer than 40 bytes, or in the 12 bytes right after a 40-byte
  // bit-field header. Headers of 56 bytes or more add alpha.
  if (size > 40 || compression == OESQX_BI_BITFIELDS) {
    for (uint32_t i = 0; i < mask_count; ++i)
      if (!block.ReadU32(&info->masks[i])) return Refuse(error, "DIB colour masks truncated");
  }
  // Only bit-field DIBs keep their masks; the other paths read pixels with fixed layouts.
  if (compression != OESQX_BI_BITFIELDS) std::memset(info->masks, 0, sizeof(info->masks));
  // Moves to the end of the header (plus the 12 mask bytes) whatever was read of the masks, since
  // the palette starts there.
  if (!block.Seek(size == 40 && compression == OESQX_BI_BITFIELDS ? 52 : size))
    return Refuse(error, "DIB header truncated");

  info->palette_entries = PaletteCount(bit_count, clr_used);
  for (uint32_t i = 0; i < info->palette_entries; ++i) {
    RGBQUAD& q = info->palette[i];
    // Palette entries are 4 bytes each, in the order blue, green, red, reserved.
    if (!block.ReadU8(&q.rgbBlue) || !block.ReadU8(&q.rgbGreen) || !block.ReadU8(&q.rgbRed) ||
        !block.ReadU8(&q.rgbReserved))
      return Refuse(error, "DIB palette truncated");
  }
  return true;
}

bool ReadDibPixels(const DibInfo& info, ByteReader bits, uint32_t type, QxImage* out,
                   std::string* error) {
  // 16-bit pixels are widened to 24; bit-field 32-bit pixels are repacked.
  const uint32_t bpp = info.bit_count == 16 ? 24 : info.bit_count;
  // The size is checked before any buffer is allocated.
  if (!PictureSizeAllowed(info.width, info.height))
    return Refuse(error, kPictureTooLarge);
  QxImage pic;
  const bool rle = info.compression == OESQX_BI_RLE8 || info.compression == OESQX_BI_RLE4;
  // Uncompressed rows are checked against the data first, then written whole.
  if (!rle && uint64_t{DibStride(info.width, info.bit_count)} * info.height > bits.remaining())
    return Refuse(error, "pixel data shorter than the picture");
  // RLE pictures start zeroed, because deltas and an early end leave pixels unwritten.
  // Uncompressed rows are each written in full.
  if (!pic.Create(info.width, info.height, bpp, type, /*zeroPixels=*/rle)) return Refuse(error, pic.GetLastError());
  // Only the entries the file holds are copied.
  if (bpp <= 8) std::memcpy(pic.GetPaletteData(), info.palette, info.palette_entries * sizeof(RGBQUAD));
  if (!(rle ? ReadRle(info, bits, &pic, error) : ReadUncompressed(info, bits, &pic, error))) return false;
  pic.SetXDPI(DpiFromPelsPerMeter(info.x_pels_per_meter));
  pic.SetYDPI(DpiFromPelsPerMeter(info.y_pels_per_meter));
  pic.SetClrImportant(info.clr_important);
  // Alpha is reported only for bit-field data with a nonzero alpha mask.
  pic.SetHasAlpha(info.compression == OESQX_BI_BITFIELDS && info.masks[3] != 0);
  *out = std::move(pic);
  return true;
}

}  // namespace oesqx::image
