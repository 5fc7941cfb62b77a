// Drawn seal pictures: where the ring, star, arc text and centre line land
// (checked on the pixels of the BMP file), that glyphs come from the name,
// the oval and square shapes, the refusals, and the three file formats.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "draw/seal_drawing.h"
#include "image/qx_image.h"
#include "srv_support.h"

namespace oesqx::draw {
namespace {

// A drawn seal read back from its BMP file, with coordinates from the top.
class Drawn {
 public:
  explicit Drawn(const SealDesign& d) {
    DrawnSeal seal;
    std::string error;
    std::vector<uint8_t> bmp;
    ok_ = DrawSeal(d, &seal, &error) && EncodePicture(seal, PictureFormat::kBmp, &bmp, &error) &&
          bmp.size() > 2 && bmp[0] == 'B' && bmp[1] == 'M' &&
          picture_.Decode(bmp.data(), static_cast<uint32_t>(bmp.size()), QXIMAGE_FORMAT_BMP) &&
          picture_.GetBpp() == 24;
    EXPECT_TRUE(ok_) << error;
  }
  bool ok() const { return ok_; }
  int w() const { return static_cast<int>(picture_.GetWidth()); }
  int h() const { return static_cast<int>(picture_.GetHeight()); }
  // Seal red, as opposed to white or the pale edge of a stroke.
  bool Ink(double x, double y) const {
    const int ix = static_cast<int>(x), iy = static_cast<int>(y);
    if (ix < 0 || iy < 0 || ix >= w() || iy >= h()) return false;
    const uint8_t* px = picture_.GetBits(static_cast<uint32_t>(h() - 1 - iy)) + 3 * ix;
    return px[2] > 150 && px[1] < 110 && px[0] < 110;
  }
  bool White(double x, double y) const {
    const uint8_t* px = picture_.GetBits(static_cast<uint32_t>(h() - 1 - static_cast<int>(y))) + 3 * static_cast<int>(x);
    return px[0] > 245 && px[1] > 245 && px[2] > 245;
  }
  // Inked pixels where `where(x, y)` holds.
  int CountInk(const std::function<bool(int, int)>& where) const {
    int n = 0;
    for (int y = 0; y < h(); ++y)
      for (int x = 0; x < w(); ++x) n += where(x, y) && Ink(x, y);
    return n;
  }

 private:
  QxImage picture_;
  bool ok_ = false;
};

constexpr int kSize = 400;
constexpr double kC = kSize / 2.0;

double Radius(int x, int y) { return std::hypot(x + 0.5 - kC, y + 0.5 - kC); }
// Degrees from the top, clockwise, -180..180.
double Angle(int x, int y) { return std::atan2(x + 0.5 - kC, -(y + 0.5 - kC)) * 180 / M_PI; }
// The band the name's glyphs sit in, and the lower arc's.
bool InNameBand(int x, int y) { return Radius(x, y) > kSize * 0.28 && Radius(x, y) < kSize * 0.45; }

SealDesign Round(const std::string& name, const std::string& center = "", const std::string& bottom = "") {
  SealDesign d;
  d.name = name;
  d.center = center;
  d.bottom = bottom;
  d.size = kSize;
  return d;
}

TEST(DrawSeal, RoundSealRingStarAndTextsWhereTheyBelong) {
  const Drawn plain(Round("北京示例科技有限公司", "合同专用章"));
  ASSERT_TRUE(plain.ok());
  ASSERT_EQ(kSize, plain.w());
  ASSERT_EQ(kSize, plain.h());
  // The ring, all the way round, with white just inside it at the bottom
  // where no text is.
  for (int deg = 0; deg < 360; deg += 15) {
    const double a = deg * M_PI / 180, r = kSize * 0.473;
    EXPECT_TRUE(plain.Ink(kC + r * std::sin(a), kC - r * std::cos(a))) << deg;
  }
  EXPECT_TRUE(plain.White(kC, kC + kSize * 0.40));
  EXPECT_TRUE(plain.White(0, 0));
  // The star: its middle and its top point, white beside it.
  EXPECT_TRUE(plain.Ink(kC, kC));
  EXPECT_TRUE(plain.Ink(kC, kC - kSize * 0.13));
  EXPECT_TRUE(plain.White(kC + kSize * 0.25, kC));
  EXPECT_TRUE(plain.White(kC - kSize * 0.25, kC));
  // The name fills the upper arc; the lower arc stays empty.
  EXPECT_GT(plain.CountInk([](int x, int y) { return InNameBand(x, y) && std::fabs(Angle(x, y)) < 110; }), 4000);
  const auto lower = [](int x, int y) { return Radius(x, y) > kSize * 0.35 && Radius(x, y) < kSize * 0.445 &&
                                               std::fabs(Angle(x, y)) > 150; };
  EXPECT_EQ(0, plain.CountInk(lower));
  // The centre line under the star.
  EXPECT_GT(plain.CountInk([](int x, int y) {
              return std::fabs(x - kC) < kSize * 0.25 && std::fabs(y - (kC + kSize * 0.235)) < kSize * 0.045;
            }),
            800);
  // A bottom text fills the lower arc.
  const Drawn numbered(Round("北京示例科技有限公司", "合同专用章", "1101080012345"));
  ASSERT_TRUE(numbered.ok());
  EXPECT_GT(numbered.CountInk(lower), 200);
}

// Glyphs are the name's: two names differ only in the name band, and the
// same name draws the same picture.
TEST(DrawSeal, DifferentNamesDifferentGlyphs) {
  const Drawn a(Round("甲乙丙丁公司")), b(Round("戊己庚辛公司")), again(Round("甲乙丙丁公司"));
  ASSERT_TRUE(a.ok() && b.ok() && again.ok());
  int differ_in_band = 0, differ_outside = 0, differ_again = 0;
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      const bool differ = a.Ink(x, y) != b.Ink(x, y);
      (InNameBand(x, y) ? differ_in_band : differ_outside) += differ;
      differ_again += a.Ink(x, y) != again.Ink(x, y);
    }
  }
  EXPECT_GT(differ_in_band, 2000);
  EXPECT_EQ(0, differ_outside);
  EXPECT_EQ(0, differ_again);
}

// Horizontal strokes met going down the middle of a column.
int StrokesDown(const Drawn& d, int x, int top, int bottom) {
  int strokes = 0;
  bool in = false;
  for (int y = top; y < bottom; ++y) {
    const bool ink = d.Ink(x, y);
    strokes += ink && !in;
    in = ink;
  }
  return strokes;
}

TEST(DrawSeal, OvalAndSquareShapes) {
  SealDesign oval = Round("上海示例贸易有限公司", "财务专用章");
  oval.shape = SealShape::kOval;
  const Drawn o(oval);
  ASSERT_TRUE(o.ok());
  EXPECT_EQ(kSize, o.w());
  EXPECT_EQ(kSize * 2 / 3, o.h());
  const int oh = o.h();
  // The ellipse touches the middle of each side; corners stay white.
  EXPECT_TRUE(o.Ink(kC, oh * 0.03));
  EXPECT_TRUE(o.Ink(kC, oh * 0.97));
  EXPECT_TRUE(o.Ink(kSize * 0.015, oh / 2.0));
  EXPECT_TRUE(o.White(kSize * 0.05, oh * 0.05));
  // Name along the upper arc, centre line in the middle, nothing below.
  EXPECT_GT(o.CountInk([&](int x, int y) { return y < oh * 0.35 && y > oh * 0.06 && std::fabs(x - kC) < kSize * 0.4; }),
            3000);
  EXPECT_GT(o.CountInk([&](int x, int y) { return std::fabs(y - oh * 0.56) < oh * 0.1 && std::fabs(x - kC) < kSize * 0.3; }),
            1000);
  EXPECT_EQ(0, o.CountInk([&](int x, int y) { return y > oh * 0.72 && y < oh * 0.9 && std::fabs(x - kC) < kSize * 0.2; }));

  // A square seal reads its columns from the right: 一 (one stroke) on the
  // right, 二 (two strokes) on the left.
  SealDesign square;
  square.shape = SealShape::kSquare;
  square.name = "一二";
  square.size = kSize;
  const Drawn q(square);
  ASSERT_TRUE(q.ok());
  // The frame: corners and the middle of each side.
  for (const double at : {0.04, 0.5, 0.96}) {
    EXPECT_TRUE(q.Ink(kSize * 0.04, kSize * at)) << at;
    EXPECT_TRUE(q.Ink(kSize * 0.96, kSize * at)) << at;
    EXPECT_TRUE(q.Ink(kSize * at, kSize * 0.04)) << at;
    EXPECT_TRUE(q.Ink(kSize * at, kSize * 0.96)) << at;
  }
  EXPECT_EQ(1, StrokesDown(q, kSize * 3 / 4, kSize / 10, kSize * 9 / 10));
  EXPECT_EQ(2, StrokesDown(q, kSize / 4, kSize / 10, kSize * 9 / 10));
}

TEST(DrawSeal, RefusesWhatItCannotDrawHonestly) {
  SealDesign square;
  square.shape = SealShape::kSquare;
  square.name = "张三";
  square.center = "私章";
  SealDesign unknown_font = Round("示例");
  unknown_font.font = "No Such Family Anywhere";
  SealDesign tiny = Round("示例");
  tiny.size = kMinSize - 1;
  const struct {
    const char* what;
    SealDesign design;
    const char* error;
  } cases[] = {
      {"empty name", Round(""), "needs a name"},
      {"blank name", Round("  "), "needs a name"},
      {"no font has it", Round("示例\xCD\xB8公司"), "character \"\xCD\xB8\" (U+0378)"},
      {"missing in the centre line", Round("示例公司", "合同\xCD\xB8"), "--center: no installed font has the character"},
      {"missing in the bottom text", Round("示例公司", "", "12\xCD\xB8"), "--bottom: no installed font"},
      {"not UTF-8", Round("\xFF\xFE"), "not UTF-8"},
      {"control character", Round("ab\x01"), "control character (U+0001)"},
      {"square with a centre line", square, "for round and oval seals"},
      {"unknown font family", unknown_font, "No Such Family Anywhere"},
      {"too small", tiny, "the size must be"},
  };
  for (const auto& c : cases) {
    DrawnSeal seal;
    std::string error;
    EXPECT_FALSE(DrawSeal(c.design, &seal, &error)) << c.what;
    EXPECT_NE(std::string::npos, error.find(c.error)) << c.what << ": " << error;
    EXPECT_TRUE(seal.argb.empty()) << c.what;
  }
}

TEST(DrawSeal, FileFormatsByExtension) {
  DrawnSeal seal;
  std::string error;
  SealDesign d = Round("示例公司");
  d.size = 120;
  ASSERT_TRUE(DrawSeal(d, &seal, &error)) << error;
  PictureFormat f;
  EXPECT_FALSE(FormatFromPath("seal.jpg", &f));
  EXPECT_FALSE(FormatFromPath("dir.png/seal", &f));
  ASSERT_TRUE(FormatFromPath("SEAL.PNG", &f));
  EXPECT_EQ(PictureFormat::kPng, f);

  std::vector<uint8_t> png, gif;
  ASSERT_TRUE(EncodePicture(seal, PictureFormat::kPng, &png, &error)) << error;
  ASSERT_GT(png.size(), 26u);
  EXPECT_EQ(0, std::memcmp(png.data(), "\x89PNG", 4));
  EXPECT_EQ(6, png[25]);  // colour type: RGB with alpha
  ASSERT_TRUE(EncodePicture(seal, PictureFormat::kGif, &gif, &error)) << error;
  const test::srv::Gif g = test::srv::ReadGif(gif);
  ASSERT_TRUE(g.ok);
  EXPECT_EQ(120, g.width);
  EXPECT_GE(g.transparent, 0);
  EXPECT_GT(g.At(60, 60).Red, 150);  // the star
}

}  // namespace
}  // namespace oesqx::draw
