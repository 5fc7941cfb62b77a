// The three seal shapes. Proportions follow common seal makers' layouts,
// as fractions of the picture's size so that any size looks the same.
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "draw/arc_layout.h"
#include "draw/glyphs.h"
#include "draw/seal_drawing.h"

namespace oesqx::draw {
namespace {

// Longest texts a seal can hold legibly.
constexpr int kMaxArcCharacters = 40;
// These limits count characters after splitting, not bytes, and are checked before any layout.
constexpr int kMaxCentreCharacters = 20;
constexpr int kMaxSquareCharacters = 16;

constexpr double Degrees(double d) { return d * M_PI / 180; }

// The deleters release the surface and context on every return from DrawSeal.
struct SurfaceDestroy {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct CairoDestroy {
  void operator()(cairo_t* c) const { cairo_destroy(c); }
};

// kSealRed is scaled from 0–255 to Cairo's 0–1. Every stroke, fill and text on the seal uses it,
// because no other source is set.
void SetRed(cairo_t* cr) { cairo_set_source_rgb(cr, kSealRed[0] / 255.0, kSealRed[1] / 255.0, kSealRed[2] / 255.0); }

// The characters of `text`, at most `most` of them. False with a message
// that starts with `what`.
bool SplitAtMost(const std::string& text, int most, const char* what, std::vector<std::string>* chars,
                 std::string* error) {
  if (!SplitCharacters(text, chars, error)) {
    *error = std::string(what) + ": " + *error;
    return false;
  }
  // Sixty bytes of twenty CJK characters still pass a limit of 20.
  if (static_cast<int>(chars->size()) > most) {
    *error = std::string(what) + ": at most " + std::to_string(most) + " characters fit";
    return false;
  }
  return true;
}

// The characters of `text` laid out one by one.
bool LayCharacters(GlyphSetter& setter, const std::string& text, double em, bool bold, int most,
                   const char* what, std::vector<Glyph>* glyphs, std::string* error) {
  std::vector<std::string> chars;
  if (!SplitAtMost(text, most, what, &chars, error)) return false;
  glyphs->clear();
  // Each character is laid out alone so it can be placed and turned on its own; the first failure
  // stops the loop.
  for (const std::string& c : chars) {
    Glyph g;
    if (!setter.Lay(c, em, bold, &g, error)) {
      *error = std::string(what) + ": " + *error;
      return false;
    }
    glyphs->push_back(std::move(g));
  }
  return true;
}

double WidestAdvance(const std::vector<Glyph>& glyphs) {
  double widest = 0;
  for (const Glyph& g : glyphs) widest = std::max(widest, g.width);
  return widest;
}

// Text along an arc: `arc` without count and step, which the glyphs give.
bool DrawArcText(cairo_t* cr, GlyphSetter& setter, const std::string& text, double em, bool bold, double spacing,
                 ArcRequest arc, const char* what, std::string* error) {
  std::vector<Glyph> glyphs;
  if (!LayCharacters(setter, text, em, bold, kMaxArcCharacters, what, &glyphs, error)) return false;
  // Count and step always come from the glyphs: 52-pixel advances at spacing 1.08 put middles
  // 56.16 pixels apart along the curve.
  arc.count = static_cast<int>(glyphs.size());
  arc.step = WidestAdvance(glyphs) * spacing;
  double squeeze = 1;
  const std::vector<ArcSlot> slots = PlaceAlongArc(arc, &squeeze);
  for (size_t i = 0; i < slots.size(); ++i) {
    cairo_save(cr);
    cairo_translate(cr, slots[i].x, slots[i].y);
    cairo_rotate(cr, slots[i].turn);
    // A squeeze below 1 narrows each character only across, keeping its height.
    ShowCentred(cr, glyphs[i], squeeze, 1);
    cairo_restore(cr);
  }
  return true;
}

// A line centred on (x, y), narrowed to `max_width` when wider.
bool DrawLine(cairo_t* cr, GlyphSetter& setter, const std::string& text, double em, double x, double y,
              double max_width, const char* what, std::string* error) {
  std::vector<std::string> chars;
  if (!SplitAtMost(text, kMaxCentreCharacters, what, &chars, error)) return false;
  Glyph line;  // a missing character is named by the layout
  // The split above only enforces the character limit and the encoding; the line is laid out
  // whole, so Pango spaces it.
  if (!setter.Lay(text, em, true, &line, error)) {
    *error = std::string(what) + ": " + *error;
    return false;
  }
  cairo_save(cr);
  cairo_translate(cr, x, y);
  // Only the width shrinks: a 300-pixel line with a 200-pixel limit is drawn at two thirds of its
  // width and at full height.
  ShowCentred(cr, line, line.width > max_width ? max_width / line.width : 1, 1);
  cairo_restore(cr);
  return true;
}

void FivePointedStar(cairo_t* cr, double cx, double cy, double outer) {
  const double inner = outer * 0.382;  // the inner corners of a regular star
  // Ten corners alternate outer and inner points at 36° steps. Angle 0 maps to (sin 0, −cos 0),
  // straight up, so one point faces the top.
  for (int i = 0; i < 10; ++i) {
    const double r = i % 2 == 0 ? outer : inner;
    const double a = Degrees(36.0 * i);
    const double x = cx + r * std::sin(a), y = cy - r * std::cos(a);
    if (i == 0) cairo_move_to(cr, x, y); else cairo_line_to(cr, x, y);
  }
  cairo_close_path(cr);
  cairo_fill(cr);
}

void Ellipse(cairo_t* cr, double cx, double cy, double rx, double ry, double line) {
  cairo_save(cr);
  cairo_translate(cr, cx, cy);
  // The unit circle becomes the ellipse under the scale; the path stays after restore, and the
  // stroke width is then taken unstretched.
  cairo_scale(cr, rx, ry);
  cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
  cairo_restore(cr);  // stroke in unscaled units, so the ring is even
  cairo_set_line_width(cr, line);
  cairo_stroke(cr);
}

bool DrawRound(cairo_t* cr, GlyphSetter& setter, const SealDesign& d, double s, std::string* error) {
  // At a side of 400 the ring line is 13.6 pixels and the outer radius 196.
  const double c = s / 2, line = s * 0.034, outer = s * 0.49;
  // The radius is pulled in by half the line, so the stroke's outer edge lies at outer.
  Ellipse(cr, c, c, outer - line / 2, outer - line / 2, line);
  FivePointedStar(cr, c, c - s * 0.005, s * 0.155);
  const double name_em = s * 0.13;
  // At 400 pixels this gives 196 − 13.6 − 8 − 26 = 148.4 for the characters' middles.
  const double name_r = outer - line - s * 0.02 - name_em / 2;
  const bool has_bottom = !d.bottom.empty();
  // The name spreads 60° to 112° each side of the top when a bottom text shares the ring, and up
  // to 125° without one.
  ArcRequest arc{c, c, name_r, name_r, false, 0, 0, Degrees(60), Degrees(has_bottom ? 112 : 125)};
  if (!DrawArcText(cr, setter, d.name, name_em, true, 1.08, arc, "--name", error)) return false;
  if (!d.center.empty() && !DrawLine(cr, setter, d.center, s * 0.085, c, c + s * 0.235, s * 0.5, "--center", error)) {
    return false;
  }
  if (has_bottom) {
    const double em = s * 0.06;
    const double r = outer - line - s * 0.015 - em / 2;
    // A minimum of 0 lets a short bottom text stay close around the lowest point.
    ArcRequest low{c, c, r, r, true, 0, 0, 0, Degrees(55)};
    if (!DrawArcText(cr, setter, d.bottom, em, false, 1.1, low, "--bottom", error)) return false;
  }
  return true;
}

bool DrawOval(cairo_t* cr, GlyphSetter& setter, const SealDesign& d, double w, double h, std::string* error) {
  const double cx = w / 2, cy = h / 2, line = h * 0.04;
  const double rx = w * 0.49, ry = h * 0.485;
  Ellipse(cr, cx, cy, rx - line / 2, ry - line / 2, line);
  const double name_em = h * 0.17;
  const double inset = line + h * 0.03 + name_em / 2;
  ArcRequest arc{cx, cy, rx - inset, ry - inset, false, 0, 0, Degrees(55), Degrees(d.bottom.empty() ? 105 : 95)};
  if (!DrawArcText(cr, setter, d.name, name_em, true, 1.08, arc, "--name", error)) return false;
  if (!d.center.empty() && !DrawLine(cr, setter, d.center, h * 0.14, cx, cy + h * 0.06, w * 0.56, "--center", error)) {
    return false;
  }
  if (!d.bottom.empty()) {
    const double em = h * 0.085;
    const double in = line + h * 0.025 + em / 2;
    ArcRequest low{cx, cy, rx - in, ry - in, true, 0, 0, 0, Degrees(50)};
    if (!DrawArcText(cr, setter, d.bottom, em, false, 1.1, low, "--bottom", error)) return false;
  }
  return true;
}

// The name in columns read from the right, each column filled from the
// top; when the characters do not divide evenly, the rightmost column
// (the family name) holds fewer, drawn taller.
bool DrawSquare(cairo_t* cr, GlyphSetter& setter, const SealDesign& d, double s, std::string* error) {
  if (!d.center.empty() || !d.bottom.empty()) {
    *error = "--center and --bottom are for round and oval seals";
    return false;
  }
  const double line = s * 0.055, margin = s * 0.015;
  cairo_set_line_width(cr, line);
  cairo_rectangle(cr, margin + line / 2, margin + line / 2, s - 2 * margin - line, s - 2 * margin - line);
  cairo_stroke(cr);
  std::vector<Glyph> glyphs;
  const double em = s * 0.3;
  if (!LayCharacters(setter, d.name, em, true, kMaxSquareCharacters, "--name", &glyphs, error)) return false;
  const int n = static_cast<int>(glyphs.size());
  // n = 1 gives 1 column and 3 gives 2. For 5 characters there are 3 columns of 2 rows, and the
  // rightmost column holds 5 − 2 × 2 = 1.
  const int columns = n == 1 ? 1 : std::max(2, static_cast<int>(std::ceil(std::sqrt(n))));
  const int rows = (n + columns - 1) / columns;
  const double inner = margin + line + s * 0.035;
  const double column_w = (s - 2 * inner) / columns;
  int next = 0;
  for (int col = 0; col < columns; ++col) {
    // The rightmost column takes what the others leave over.
    const int in_column = col == 0 ? n - (columns - 1) * rows : rows;
    // With at most 16 characters, these column and row counts leave each column at least one
    // character; the max only guards the division.
    const double cell_h = (s - 2 * inner) / std::max(1, in_column);
    // Column 0 is measured from the right edge, so reading starts at the right.
    const double x = s - inner - column_w * (col + 0.5);
    for (int k = 0; k < in_column && next < n; ++k, ++next) {
      const Glyph& g = glyphs[static_cast<size_t>(next)];
      const double y = inner + cell_h * (k + 0.5);
      cairo_save(cr);
      cairo_translate(cr, x, y);
      // Fill the cell: the em box stretched to it, a little inside.
      ShowCentred(cr, g, column_w * 0.94 / std::max(g.width, 1.0), cell_h * 0.94 / g.em);
      cairo_restore(cr);
    }
  }
  return true;
}

}  // namespace

bool DrawSeal(const SealDesign& design, DrawnSeal* out, std::string* error) {
  // An out-of-range size is refused before any surface is made.
  if (design.size < kMinSize || design.size > kMaxSize) {
    *error = "the size must be " + std::to_string(kMinSize) + " to " + std::to_string(kMaxSize) + " pixels";
    return false;
  }
  // A name of only spaces and tabs counts as empty.
  if (design.name.find_first_not_of(" \t") == std::string::npos) {
    *error = "the seal needs a name";
    return false;
  }
  // A fresh setter per call, so a font choice never carries over between seals.
  GlyphSetter setter;
  if (!setter.UseFamily(design.font, error)) return false;
  const int width = design.size;
  // Integer division: 400 gives an oval 266 pixels high.
  const int height = design.shape == SealShape::kOval ? design.size * 2 / 3 : design.size;
  std::unique_ptr<cairo_surface_t, SurfaceDestroy> surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
  std::unique_ptr<cairo_t, CairoDestroy> cr(cairo_create(surface.get()));
  // A failed surface leaves the context in an error status, so this one check covers both.
  if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) {
    *error = "cannot make a picture of that size";
    return false;
  }
  SetRed(cr.get());
  bool ok = false;
  switch (design.shape) {
    case SealShape::kRound: ok = DrawRound(cr.get(), setter, design, width, error); break;
    case SealShape::kOval: ok = DrawOval(cr.get(), setter, design, width, height, error); break;
    case SealShape::kSquare: ok = DrawSquare(cr.get(), setter, design, width, error); break;
  }
  if (!ok) return false;
  // The flush makes sure pending drawing has reached the pixel data before it is read.
  cairo_surface_flush(surface.get());
  DrawnSeal seal;
  seal.width = width;
  seal.height = height;
  seal.stride = cairo_image_surface_get_stride(surface.get());
  const unsigned char* data = cairo_image_surface_get_data(surface.get());
  // stride × height bytes are copied, row padding included, because the surface is freed on
  // return; out is written only here, on success.
  seal.argb.assign(data, data + static_cast<size_t>(seal.stride) * height);
  *out = std::move(seal);
  return true;
}

}  // namespace oesqx::draw
