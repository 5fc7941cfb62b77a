// "seal draw" and "seal sample": seal pictures drawn with real glyphs.
#include <cstdio>
#include <string>
#include <vector>

#include "draw/seal_drawing.h"
#include "tools/oesqx/commands.h"
#include "tools/oesqx/options.h"
#include "tools/oesqx/terminal.h"

namespace oesqx::cli {
namespace {

// The demo's seal: a company's round contract seal.
constexpr char kSampleName[] = "北京示例科技有限公司";
constexpr char kSampleCentre[] = "合同专用章";

// Any value other than PNG and GIF is named BMP.
const char* FormatName(draw::PictureFormat f) {
  switch (f) {
    case draw::PictureFormat::kPng: return "PNG";
    case draw::PictureFormat::kGif: return "GIF";
    default: return "BMP";
  }
}

// Draws, encodes and writes in that order. Drawing and encoding share one error string, so
// whichever fails first has its message printed and the result is 1. The status line gives the
// drawn size in pixels, the kind label as passed and the format name.
int DrawAndWrite(const draw::SealDesign& design, draw::PictureFormat format, const std::string& out,
                 const char* kind) {
  draw::DrawnSeal seal;
  std::string error;
  std::vector<uint8_t> file;
  if (!draw::DrawSeal(design, &seal, &error) || !draw::EncodePicture(seal, format, &file, &error)) {
    std::fprintf(stderr, "oesqx: %s\n", error.c_str());
    return 1;
  }
  if (!WriteWholeFile(out, file.data(), file.size())) return 1;
  std::fprintf(term::StatusStream(), "%s: %dx%d %s seal picture (%s)\n", out.c_str(), seal.width, seal.height, kind,
               FormatName(format));
  return 0;
}

}  // namespace

// The output name decides the format, and an unrecognised extension is a usage error (exit 2)
// before anything is drawn. Any kind other than "oval" or "square" draws a round seal, but the
// status line still shows the kind as typed.
int RunSealDraw(const SealDrawOptions& o) {
  draw::PictureFormat format;
  if (!draw::FormatFromPath(o.out, &format)) {
    std::fprintf(stderr, "oesqx: %s: the name must end in .bmp, .png or .gif (that chooses the format)\n",
                 o.out.c_str());
    return 2;
  }
  draw::SealDesign design;
  design.shape = o.kind == "oval"     ? draw::SealShape::kOval
                 : o.kind == "square" ? draw::SealShape::kSquare
                                      : draw::SealShape::kRound;
  design.name = o.name;
  design.center = o.center;
  design.bottom = o.bottom;
  design.size = o.size;
  design.font = o.font;
  return DrawAndWrite(design, format, o.out, o.kind.c_str());
}

// Only the name, centre text and size are set. The shape stays at the SealDesign default, while
// the status line says "round".
int RunSealSample(const SealSampleOptions& o) {
  draw::PictureFormat format = draw::PictureFormat::kBmp;
  draw::FormatFromPath(o.out, &format);  // other names: BMP, as always
  draw::SealDesign design;
  design.name = kSampleName;
  design.center = kSampleCentre;
  design.size = o.size;
  return DrawAndWrite(design, format, o.out, "round");
}

}  // namespace oesqx::cli
