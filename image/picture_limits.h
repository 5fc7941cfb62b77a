// Size bounds for pictures that arrive from outside: seal pictures (stored
// in seal files, on keys, in web seal records, or handed in by callers) and
// handwriting canvases.
//
// A few kilobytes of compressed seal data can claim a picture of tens of
// thousands of pixels a side, and every picture is expanded to 24 bits (and
// copied a few times) before it is rendered: an 18,900 x 18,900 picture takes
// gigabytes. Real seals are a few hundred pixels a side, so a picture beyond
// these bounds is refused before any pixel buffer is allocated.
#ifndef OESQX_IMAGE_PICTURE_LIMITS_H
#define OESQX_IMAGE_PICTURE_LIMITS_H

namespace oesqx::image {

// Most pixels of a seal picture in all (4096 x 4096; 48 MiB at 24 bits).
// Only the count is bounded: sides up to 32,767 are part of the seal
// format, and a long thin picture costs no more than a square one.
inline constexpr long kMaxPicturePixels = 16777216;
// Largest handwriting canvas side: the whole canvas is allocated when the
// strokes are drawn.
inline constexpr long kMaxCanvasSide = 4096;

// True when a width x height seal picture is within the bound above (and
// not empty).
constexpr bool PictureSizeAllowed(long width, long height) {
  return width >= 1 && height >= 1 && width <= kMaxPicturePixels && height <= kMaxPicturePixels / width;
}

// True when a width x height handwriting canvas may be drawn.
constexpr bool CanvasSizeAllowed(long width, long height) {
  return width >= 1 && height >= 1 && width <= kMaxCanvasSide && height <= kMaxCanvasSide;
}

}  // namespace oesqx::image

#endif
