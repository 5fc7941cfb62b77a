// Seal pictures drawn as seal makers draw them: a red ring (or ellipse, or
// square frame), the name's characters set along the arc and turned to
// face the centre (or in columns for a square seal), a star and a centre
// line. Glyphs come from the installed fonts, a serif CJK face first; a
// character that no installed font has is refused, never drawn as a box.
#ifndef OESQX_DRAW_SEAL_DRAWING_H
#define OESQX_DRAW_SEAL_DRAWING_H

#include <cstdint>
#include <string>
#include <vector>

namespace oesqx::draw {

enum class SealShape { kRound, kOval, kSquare };

// Picture sides the drawing accepts, in pixels.
inline constexpr int kMinSize = 16;
inline constexpr int kMaxSize = 4096;
// A round official seal of 42 mm drawn at this size makes a picture fit
// for seal make.
inline constexpr int kDefaultSize = 400;

struct SealDesign {
  SealShape shape = SealShape::kRound;
  std::string name;    // UTF-8; along the upper arc, or the square's columns
  std::string center;  // round and oval: the line in the middle
  std::string bottom;  // round and oval: along the lower arc
  int size = kDefaultSize;  // the width; the height too, except an oval's (2/3 of it)
  std::string font;    // a font family; empty: the serif CJK face
};

// A drawn picture: premultiplied ARGB32 pixels (Cairo's layout, native
// byte order), top row first, transparent where nothing was drawn.
struct DrawnSeal {
  int width = 0;
  int height = 0;
  int stride = 0;
  std::vector<uint8_t> argb;
};

// The red of every stroke.
inline constexpr uint8_t kSealRed[3] = {220, 30, 30};

// Draws `design`. False, with *error saying why for a person (an empty
// name, a character no installed font has, a size out of range, texts
// that a square seal does not take), and *out left alone.
bool DrawSeal(const SealDesign& design, DrawnSeal* out, std::string* error);

// The picture over white as 24-bit bottom-up rows (blue, green, red), each
// padded to a multiple of 4 bytes: a device-independent bitmap's pixels.
std::vector<uint8_t> Rows24OverWhite(const DrawnSeal& seal);

enum class PictureFormat { kBmp, kPng, kGif };

// By the path's extension (.bmp, .png, .gif, any case); false for others.
bool FormatFromPath(const std::string& path, PictureFormat* format);

// The picture as a file: BMP of 24 bits on white, PNG with an alpha
// channel, GIF with a transparent background.
bool EncodePicture(const DrawnSeal& seal, PictureFormat format, std::vector<uint8_t>* out, std::string* error);

}  // namespace oesqx::draw

#endif
