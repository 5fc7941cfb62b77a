/*
 * Splits UTF-8 text into single characters and lays text out with Pango for painting with Cairo.
 * GlyphSetter holds one font map and context, set up once with a Chinese language tag and hinting
 * off. UseFamily checks and stores the family that each later Lay uses. Lay builds a font
 * description from that family at the given pixel size, refuses text with any unknown glyph, and
 * measures the advance box and the height of a full-height character's middle. ShowCentred then
 * uses those measures to put the glyph's middle on the current origin.
 */
#include "draw/glyphs.h"

#include <strings.h>

#include <cstdio>

namespace oesqx::draw {
namespace {

constexpr char kSerifFamily[] = "serif";
// Every text laid out in a font is given the ink middle of this one character in that same font,
// so all glyphs share one middle line.
constexpr char kFullHeightCharacter[] = "国";
// fontconfig resolves these itself; any other name must be installed.
constexpr const char* kGenericFamilies[] = {"serif", "sans", "sans-serif", "monospace", "cursive", "fantasy"};

// Formats a code point as U+ and at least four upper-case hex digits, e.g. 0x4E00 gives "U+4E00";
// 16 bytes hold the longest, eight digits.
std::string CodePointName(gunichar c) {
  char name[16];
  std::snprintf(name, sizeof(name), "U+%04X", static_cast<unsigned>(c));
  return name;
}

}  // namespace

bool SplitCharacters(const std::string& text, std::vector<std::string>* chars, std::string* error) {
  const char* end = nullptr;
  // The whole text is validated first, so the loop below can step with g_utf8_next_char without
  // meeting a malformed sequence; an empty text passes and yields no characters.
  if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), &end)) {
    *error = "the text is not UTF-8";
    return false;
  }
  chars->clear();
  for (const char* p = text.data(); p < text.data() + text.size(); p = g_utf8_next_char(p)) {
    const gunichar c = g_utf8_get_char(p);
    // The first control character stops the split, leaving in chars only the characters before it.
    if (g_unichar_iscntrl(c)) {
      *error = "the text holds a control character (" + CodePointName(c) + ")";
      return false;
    }
    // Each string runs from p to the next character's start, so a three-byte CJK character stays
    // one three-byte string.
    chars->emplace_back(p, static_cast<const char*>(g_utf8_next_char(p)));
  }
  return true;
}

GlyphSetter::GlyphSetter()
    : font_map_(pango_cairo_font_map_new()),
      context_(pango_font_map_create_context(font_map_.get())),
      family_(kSerifFamily) {
  pango_context_set_language(context_.get(), pango_language_from_string("zh-cn"));
  // With hinting off for both outlines and metrics, shapes and advances are not snapped to pixels,
  // so turned or stretched glyphs keep their proportions.
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  pango_cairo_context_set_font_options(context_.get(), options);
  cairo_font_options_destroy(options);
}

bool GlyphSetter::UseFamily(const std::string& family, std::string* error) {
  // An empty name brings back the serif default instead of failing.
  if (family.empty()) {
    family_ = kSerifFamily;
    return true;
  }
  // Generic names are matched without regard to case and stored as given.
  for (const char* generic : kGenericFamilies) {
    if (strcasecmp(family.c_str(), generic) == 0) {
      family_ = family;
      return true;
    }
  }
  PangoFontFamily** families = nullptr;
  int count = 0;
  // Only the array is freed below with g_free; the family objects it points to stay with the font
  // map.
  pango_font_map_list_families(font_map_.get(), &families, &count);
  bool found = false;
  for (int i = 0; i < count && !found; ++i) {
    found = strcasecmp(pango_font_family_get_name(families[i]), family.c_str()) == 0;
  }
  g_free(families);
  // On failure family_ keeps whatever family was in use before.
  if (!found) {
    *error = "no installed font family is called \"" + family + "\" (fc-list : family lists them)";
    return false;
  }
  family_ = family;
  return true;
}

bool GlyphSetter::Lay(const std::string& text, double em, bool bold, Glyph* out, std::string* error) {
  LayoutPtr layout(pango_layout_new(context_.get()));
  std::unique_ptr<PangoFontDescription, FontDescriptionFree> font(pango_font_description_new());
  pango_font_description_set_family(font.get(), family_.c_str());
  pango_font_description_set_weight(font.get(), bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  // The absolute size is in device units times PANGO_SCALE, so em is in pixels: em 52 asks for 52
  // × 1024.
  pango_font_description_set_absolute_size(font.get(), em * PANGO_SCALE);
  pango_layout_set_font_description(layout.get(), font.get());
  pango_layout_set_text(layout.get(), text.data(), static_cast<int>(text.size()));
  if (pango_layout_get_unknown_glyphs_count(layout.get()) > 0) {
    // Name the first character that no font could give.
    std::vector<std::string> chars;
    std::string ignored;
    // Each character is tried alone in the same layout to find the first that still lacks a glyph;
    // if none fails alone, the message names the whole text.
    SplitCharacters(text, &chars, &ignored);
    for (const std::string& c : chars) {
      pango_layout_set_text(layout.get(), c.data(), static_cast<int>(c.size()));
      if (pango_layout_get_unknown_glyphs_count(layout.get()) > 0) {
        *error = "no installed font has the character \"" + c + "\" (" + CodePointName(g_utf8_get_char(c.c_str())) + ")";
        return false;
      }
    }
    *error = "no installed font can draw \"" + text + "\"";
    return false;
  }
  PangoRectangle logical;
  // The logical rectangle gives the advance box used for left and width.
  pango_layout_get_extents(layout.get(), nullptr, &logical);
  // The middle of a full-height character, measured on one in this font.
  LayoutPtr reference(pango_layout_new(context_.get()));
  pango_layout_set_font_description(reference.get(), font.get());
  pango_layout_set_text(reference.get(), kFullHeightCharacter, -1);
  PangoRectangle ink;
  pango_layout_get_extents(reference.get(), &ink, nullptr);
  // This is the reference's ink middle relative to its baseline, in pixels, and it is negative
  // because y grows downwards: ink.y 10240, height 40960, baseline 45056 give (10240 + 20480 −
  // 45056) / 1024 = −14.
  const double reference_middle = (ink.y + ink.height / 2.0 - pango_layout_get_baseline(reference.get())) / PANGO_SCALE;
  out->left = static_cast<double>(logical.x) / PANGO_SCALE;
  out->width = static_cast<double>(logical.width) / PANGO_SCALE;
  out->middle = static_cast<double>(pango_layout_get_baseline(layout.get())) / PANGO_SCALE + reference_middle;
  out->em = em;
  out->layout = std::move(layout);
  return true;
}

// The scale comes before the translation, so the shift is in glyph units and the stretch spreads
// out from the glyph's middle; save and restore keep the caller's matrix.
void ShowCentred(cairo_t* cr, const Glyph& g, double sx, double sy) {
  cairo_save(cr);
  cairo_scale(cr, sx, sy);
  cairo_translate(cr, -(g.left + g.width / 2), -g.middle);
  pango_cairo_update_layout(cr, g.layout.get());
  pango_cairo_show_layout(cr, g.layout.get());
  cairo_restore(cr);
}

}  // namespace oesqx::draw
