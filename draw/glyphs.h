// Single characters and short lines laid out with Pango for drawing with
// Cairo, each checked to come from a font that has it.
#ifndef OESQX_DRAW_GLYPHS_H
#define OESQX_DRAW_GLYPHS_H

#include <cairo.h>
#include <pango/pangocairo.h>

#include <memory>
#include <string>
#include <vector>

namespace oesqx::draw {

struct GObjectUnref {
  void operator()(void* p) const { g_object_unref(p); }
};
struct FontDescriptionFree {
  void operator()(PangoFontDescription* d) const { pango_font_description_free(d); }
};
using LayoutPtr = std::unique_ptr<PangoLayout, GObjectUnref>;

// A laid-out text in pixels: its advance box across, and the height in the
// layout where the middle of a full-height CJK character of the same font
// falls, so that short glyphs (一, digits) sit on one line with tall ones.
struct Glyph {
  LayoutPtr layout;
  double left = 0, width = 0;
  double middle = 0;
  double em = 0;
};

// The characters of a UTF-8 text, one string each. False for text that is
// not UTF-8 or holds control characters, with *error saying so.
bool SplitCharacters(const std::string& text, std::vector<std::string>* chars, std::string* error);

// Lays out texts in one font family (the serif CJK face when empty),
// preferring Simplified Chinese forms, without hinting so that turned
// glyphs keep their shapes.
class GlyphSetter {
 public:
  GlyphSetter();
  GlyphSetter(const GlyphSetter&) = delete;
  GlyphSetter& operator=(const GlyphSetter&) = delete;

  // False when `family` names no installed family (generic names such as
  // "serif" are taken as they are).
  bool UseFamily(const std::string& family, std::string* error);

  // `text` at `em` pixels. False, with *error naming the character, when
  // some character has no glyph in any installed font.
  bool Lay(const std::string& text, double em, bool bold, Glyph* out, std::string* error);

 private:
  std::unique_ptr<PangoFontMap, GObjectUnref> font_map_;
  std::unique_ptr<PangoContext, GObjectUnref> context_;
  std::string family_;
};

// Paints `g` in the current colour with its middle on the current origin,
// stretched by (sx, sy).
void ShowCentred(cairo_t* cr, const Glyph& g, double sx = 1, double sy = 1);

}  // namespace oesqx::draw

#endif
