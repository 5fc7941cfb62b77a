// Decoding with detection and encoding in every format, with files written
// and read by ImageMagick as the independent peer.
#include <gtest/gtest.h>

#include <cstdio>

#include "image/codecs.h"
#include "image_peer.h"

namespace oesqx::test {
namespace {

// An odd width: 29 pixels of 3 bytes give 87-byte rows, so every format that pads rows to four
// bytes must handle the padding. MagickWrite spells out "29x17" itself, so both must change
// together.
constexpr int kW = 29, kH = 17;

// A small picture with flat areas and a gradient (RGB, top row first).
Bytes Fixture() {
  Bytes rgb;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      // A ring where the squared distance from (14, 8) lies within 12 of 40. For example, (20, 8)
      // gives 36 - 40 = -4 and is the red (220, 20, 30). Elsewhere green falls 4 per row and blue
      // 6 per column, reaching 191 and 87 at the far corner, so neither goes below zero.
      const bool ring = std::abs((x - 14) * (x - 14) + (y - 8) * (y - 8) - 40) < 12;
      rgb.insert(rgb.end(), {uint8_t(ring ? 220 : 255), uint8_t(ring ? 20 : 255 - 4 * y), uint8_t(ring ? 30 : 255 - 6 * x)});
    }
  return rgb;
}

// Our 24-bit picture as RGB, top row first.
Bytes ToRgb(QxImage pic) {
  // The copy is taken by value, so converting palette, grey or 32-bit pictures to 24 bits leaves
  // the caller's picture as it was. Rows are walked from the last one down because the top row is
  // stored last.
  EXPECT_TRUE(pic.ConvertToBpp(24));
  Bytes out;
  for (uint32_t y = pic.GetHeight(); y-- > 0;)
    for (uint32_t x = 0; x < pic.GetWidth(); ++x) {
      const uint8_t* p = pic.GetBits(y) + 3 * x;
      // Stored pixels are blue, green, red; they are turned round to match ImageMagick's rgb:
      // output.
      out.insert(out.end(), {p[2], p[1], p[0]});
    }
  return out;
}

std::string Rgb(const RGBQUAD& q) { return Hex(Bytes{q.rgbRed, q.rgbGreen, q.rgbBlue}); }

int MaxDifference(const Bytes& a, const Bytes& b) {
  // A size mismatch, including an empty read from the peer, gives a value far beyond any
  // tolerance, so the check fails instead of comparing part of the picture.
  if (a.size() != b.size()) return 1 << 20;
  int worst = 0;
  for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
  return worst;
}

double MeanDifference(const Bytes& a, const Bytes& b) {
  // 1e9 for a mismatch or for empty input, which also avoids dividing by zero.
  if (a.size() != b.size() || a.empty()) return 1e9;
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) sum += std::abs(int(a[i]) - int(b[i]));
  return sum / double(a.size());
}

class ImageCodec : public ::testing::Test {
 protected:
  void SetUp() override {
    // The raw fixture is written afresh for each test, into that test's own temporary directory.
    if (!HaveMagick()) GTEST_SKIP() << "ImageMagick not installed";
    WriteFile(dir_.File("fixture.rgb"), Fixture());
  }
  // Has ImageMagick write the fixture into the file `name`.
  // `format` forces the output coder (e.g. "PNG8:").
  Bytes MagickWrite(const std::string& name, const std::string& options = "", const std::string& format = "") {
    const std::string path = dir_.File(name);
    // A headerless rgb: input needs -size and -depth to be read. The options go between input and
    // output, and `format` is prefixed to the output path to choose the coder.
    EXPECT_EQ(Magick("-size 29x17 -depth 8 rgb:" + dir_.File("fixture.rgb") + " " + options + " " + format + path), 0);
    return ReadFile(path);
  }
  // Has ImageMagick read `file` back as RGB.
  Bytes MagickRead(const Bytes& file, const std::string& name) {
    WriteFile(dir_.File(name), file);
    // An empty result makes the later comparison fail through the size check.
    if (Magick(dir_.File(name) + " -depth 8 rgb:" + dir_.File(name + ".rgb")) != 0) return {};
    return ReadFile(dir_.File(name + ".rgb"));
  }
  TempDir dir_;
};

// Files written by ImageMagick: detection finds each format, the pixels
// match (JPEG: as ImageMagick itself decodes them, within rounding).
TEST_F(ImageCodec, DecodeDetectsEveryFormat) {
  const struct {
    const char* name;
    const char* options;
    uint32_t type;
    int tolerance;
  } cases[] = {
      {"a.bmp", "", QXIMAGE_FORMAT_BMP, 0},
      {"b.bmp", "-type Palette", QXIMAGE_FORMAT_BMP, 0},
      {"a.png", "", QXIMAGE_FORMAT_PNG, 0},
      {"b.png", "-type Palette", QXIMAGE_FORMAT_PNG, 0},
      {"c.png", "-alpha on -channel A -evaluate set 50% +channel", QXIMAGE_FORMAT_PNG, 0},
      {"d.png", "-interlace PNG -depth 16", QXIMAGE_FORMAT_PNG, 1},
      {"a.tif", "", QXIMAGE_FORMAT_TIF, 0},
      {"b.tif", "-compress LZW -type Palette", QXIMAGE_FORMAT_TIF, 1},  // 16-bit colour map
      {"a.gif", "", QXIMAGE_FORMAT_GIF, 0},
      {"a.jpg", "-quality 95", QXIMAGE_FORMAT_JPG, 2},
      {"g.jpg", "-colorspace Gray", QXIMAGE_FORMAT_JPG, 2},
  };
  // Type 0 makes Decode detect the format. GetType must then name the real one, and the pixels
  // must match the peer's own reading within the case's tolerance.
  for (const auto& c : cases) {
    const Bytes file = MagickWrite(c.name, c.options);
    ASSERT_FALSE(file.empty()) << c.name;
    QxImage pic;
    ASSERT_TRUE(pic.Decode(file.data(), uint32_t(file.size()), 0)) << c.name << ": " << pic.GetLastError();
    EXPECT_EQ(pic.GetType(), c.type) << c.name;
    EXPECT_EQ(pic.GetWidth(), uint32_t(kW));
    EXPECT_EQ(pic.GetHeight(), uint32_t(kH));
    const Bytes expected = MagickRead(file, std::string("peer_") + c.name);
    EXPECT_LE(MaxDifference(ToRgb(pic), expected), c.tolerance) << c.name;
  }
}

TEST_F(ImageCodec, PngWithAlphaAndTransparentPalette) {
  const Bytes rgba = MagickWrite("alpha.png", "-alpha on -channel A -evaluate set 50% +channel");
  QxImage pic;
  ASSERT_TRUE(pic.Decode(rgba.data(), uint32_t(rgba.size()), 0));
  EXPECT_EQ(pic.GetBpp(), 32u);
  EXPECT_TRUE(pic.HasAlpha());
  // The alpha is uniform, so the fourth byte of the first stored pixel stands for all: 50% of 255
  // is about 128.
  EXPECT_NEAR(pic.GetBits(0)[3], 128, 1);

  // A palette PNG whose white entry is transparent (tRNS).
  const Bytes pal = MagickWrite("trans.png", "-transparent white", "PNG8:");
  QxImage t;
  ASSERT_TRUE(t.Decode(pal.data(), uint32_t(pal.size()), 0)) << t.GetLastError();
  ASSERT_LE(t.GetBpp(), 8u);
  ASSERT_GE(t.GetTransIndex(), 0);
  EXPECT_EQ(Rgb(t.GetPaletteColor(uint32_t(t.GetTransIndex()))), "FFFFFF");
  // The last stored row is the top one. The fixture's top-left pixel lies outside the ring and is
  // white, so its index must be the transparent one.
  EXPECT_EQ(t.GetBits(t.GetHeight() - 1)[0], t.GetTransIndex()) << "top left pixel is white";
}

// Our files are read by ImageMagick with the same pixels.
TEST_F(ImageCodec, EncodedFilesReadByImageMagick) {
  const Bytes src = MagickWrite("src.bmp");
  QxImage pic;
  ASSERT_TRUE(pic.Decode(src.data(), uint32_t(src.size()), QXIMAGE_FORMAT_BMP));
  // A second picture reduced to 8 bits with diffusion, so palette writers are tested alongside
  // 24-bit ones.
  QxImage pal(pic);
  ASSERT_TRUE(pal.DecreaseBpp(8, true, nullptr, 0));
  const struct {
    const char* name;
    QxImage* pic;
    uint32_t type;
    int tolerance;  // largest difference; negative: mean difference (lossy)
  } cases[] = {
      {"o24.bmp", &pic, QXIMAGE_FORMAT_BMP, 0}, {"o8.bmp", &pal, QXIMAGE_FORMAT_BMP, 0},
      {"o24.png", &pic, QXIMAGE_FORMAT_PNG, 0}, {"o8.png", &pal, QXIMAGE_FORMAT_PNG, 0},
      {"o24.tif", &pic, QXIMAGE_FORMAT_TIF, 0}, {"o8.tif", &pal, QXIMAGE_FORMAT_TIF, 0},
      {"o8.gif", &pal, QXIMAGE_FORMAT_GIF, 0},  {"o24.jpg", &pic, QXIMAGE_FORMAT_JPG, -10},
      {"o8.jpg", &pal, QXIMAGE_FORMAT_JPG, -14},
  };
  for (const auto& c : cases) {
    const Bytes file = EncodeToBytes(c.pic, c.type);
    ASSERT_FALSE(file.empty()) << c.name << ": " << c.pic->GetLastError();
    // A non-negative tolerance bounds the largest byte difference; a negative one bounds the mean.
    const auto diff = [&](const Bytes& a, const Bytes& b) {
      return c.tolerance >= 0 ? double(MaxDifference(a, b)) : MeanDifference(a, b);
    };
    const double allowed = std::abs(c.tolerance);
    // Each file is checked twice: read by ImageMagick, and read back by our own decoder with
    // detection.
    EXPECT_LE(diff(MagickRead(file, c.name), ToRgb(*c.pic)), allowed) << c.name;
    QxImage back;
    ASSERT_TRUE(back.Decode(file.data(), uint32_t(file.size()), 0)) << c.name;
    EXPECT_EQ(back.GetType(), c.type) << c.name;
    EXPECT_LE(diff(ToRgb(back), ToRgb(*c.pic)), allowed) << c.name;
  }
}

TEST(ImageEncode, BufferRulesAndFormatIds) {
  Dib24 dib(3, 3);
  QxImage pic;
  ASSERT_TRUE(dib.Build(&pic));
  uint8_t marker = 0x5A;
  uint8_t* buffer = &marker;
  int size = 1234;
  // A refused Encode must leave the caller's pointer, size and the byte it points at untouched.
  EXPECT_FALSE(pic.Encode(buffer, size, QXIMAGE_FORMAT_BMP));
  EXPECT_EQ(buffer, &marker);
  EXPECT_EQ(size, 1234);
  EXPECT_EQ(marker, 0x5A);
  // Type 0 and these other numbers are not formats Encode writes, so each is refused.
  for (uint32_t type : {0u, 5u, 7u, 99u}) {
    buffer = nullptr;
    EXPECT_FALSE(pic.Encode(buffer, size, type)) << type;
    EXPECT_EQ(buffer, nullptr);
  }
  QxImage empty;
  buffer = nullptr;
  EXPECT_FALSE(empty.Encode(buffer, size, QXIMAGE_FORMAT_BMP));
}

TEST(ImageEncode, SaveAndLoad) {
  TempDir dir;
  Dib24 dib(5, 4, 255, 0, 0);
  QxImage pic;
  ASSERT_TRUE(dib.Build(&pic));
  ASSERT_TRUE(pic.DecreaseBpp(8, true, nullptr, 0));
  pic.SetTransIndex(255);
  const std::string path = dir.File("seal.gif");
  // The file is larger than the GIF, so the byte-for-byte comparison below fails if Save
  // overwrites without truncating.
  WriteFile(path, std::string(5000, 'x'));  // truncated by Save
  ASSERT_TRUE(pic.Save(path.c_str(), QXIMAGE_FORMAT_GIF));
  const Bytes file = ReadFile(path);
  EXPECT_EQ(file, EncodeToBytes(&pic, QXIMAGE_FORMAT_GIF));
  // giflib reads the file independently; the transparent index and every pixel index must survive.
  const PeerGif peer = DecodeWithGiflib(file);
  ASSERT_TRUE(peer.ok);
  EXPECT_EQ(peer.transparent, 255);
  EXPECT_EQ(peer.indices, IndicesTopDown(pic));

  // A known type is tried first; a wrong one falls back to detection.
  for (uint32_t type : {0u, uint32_t{QXIMAGE_FORMAT_GIF}, uint32_t{QXIMAGE_FORMAT_PNG}}) {
    QxImage back;
    ASSERT_TRUE(back.Load(path.c_str(), type)) << type;
    EXPECT_EQ(back.GetType(), QXIMAGE_FORMAT_GIF);
    EXPECT_EQ(back.GetTransIndex(), 255);
    EXPECT_EQ(IndicesTopDown(back), IndicesTopDown(pic));
  }
  QxImage missing;
  // A failed Load leaves the picture empty, with width zero.
  EXPECT_FALSE(missing.Load(dir.File("none.gif").c_str(), 0));
  EXPECT_EQ(missing.GetWidth(), 0u);
  EXPECT_FALSE(pic.Save(dir.File("no/such/dir.gif").c_str(), QXIMAGE_FORMAT_GIF));
  // Save refuses type 5 as Encode does.
  EXPECT_FALSE(pic.Save(path.c_str(), 5));
}

TEST(ImageDecode, RubbishIsRefused) {
  // Each case starts as a real format's header does, then stops before a whole header. Decode must
  // fail, stay empty and set an error.
  const Bytes cases[] = {
      ToBytes("hello world, not a picture"),
      ToBytes("BM"),
      ToBytes("GIF89a"),
      Unhex("FFD8FF E0 00 10"),
      Unhex("89504E470D0A1A0A 0000000D"),
      Unhex("49492A00 08000000 0000"),
  };
  for (const Bytes& b : cases) {
    QxImage pic;
    EXPECT_FALSE(pic.Decode(b.data(), uint32_t(b.size()), 0)) << Hex(b);
    EXPECT_EQ(pic.GetWidth(), 0u);
    EXPECT_STRNE(pic.GetLastError(), "");
  }
  QxImage pic;
  EXPECT_FALSE(pic.Decode(nullptr, 10, 0));
}

// Every decoder refuses a picture beyond the seal picture bound from its
// stated size, and takes one at the bound.
TEST(ImageDecode, PictureSizeBound) {
  const struct {
    uint32_t w, h, bpp;
    bool allowed;
  } sizes[] = {
      {32768, 1, 8, true}, {1, 32768, 8, true}, {4096, 4096, 1, true}, {4097, 4096, 1, false},
  };
  for (uint32_t type : {QXIMAGE_FORMAT_BMP, QXIMAGE_FORMAT_GIF, QXIMAGE_FORMAT_PNG,
                        QXIMAGE_FORMAT_JPG, QXIMAGE_FORMAT_TIF}) {
    for (const auto& c : sizes) {
      QxImage pic(c.w, c.h, c.bpp);
      // JPEG and TIFF are written from direct colour.
      if (type == QXIMAGE_FORMAT_JPG || type == QXIMAGE_FORMAT_TIF) {
        ASSERT_TRUE(pic.IncreaseBpp(24));
      }
      uint8_t* file = nullptr;
      int size = 0;
      // Encoding these sizes must succeed, so a failed Decode shows the bound itself.
      ASSERT_TRUE(pic.Encode(file, size, type)) << type << " " << c.w << "x" << c.h << ": " << pic.GetLastError();
      QxImage back;
      EXPECT_EQ(c.allowed, back.Decode(file, static_cast<uint32_t>(size), type))
          << type << " " << c.w << "x" << c.h << ": " << back.GetLastError();
      if (!c.allowed) {
        // The refusal must be the size bound, not some other decoding failure.
        EXPECT_NE(std::string(back.GetLastError()).find(image::kPictureTooLarge), std::string::npos);
      }
      // Encode hands the buffer to the caller, so it is released after each case.
      std::free(file);
    }
  }
  // A picture of 30,000 x 30,000 pixels is refused from its stated size,
  // before anything behind the header is read.
  const Bytes gif_head = {'G', 'I', 'F', '8', '9', 'a', 0x30, 0x75, 0x30, 0x75, 0x00, 0x00, 0x00};
  QxImage huge;
  EXPECT_FALSE(huge.Decode(gif_head.data(), static_cast<uint32_t>(gif_head.size()), QXIMAGE_FORMAT_GIF));
  EXPECT_NE(std::string(huge.GetLastError()).find(image::kPictureTooLarge), std::string::npos);
}

}  // namespace
}  // namespace oesqx::test
