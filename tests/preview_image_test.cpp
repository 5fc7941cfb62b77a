// The preview GIF rounds on their own: the first round's size, pictures
// never enlarged, and the rounds ending even for a picture one pixel high;
// and the window's picture taken over row for row.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "image/qx_image.h"
#include "plugin/preview_image.h"

namespace oesqx::test {
namespace {

// A 24-bit picture: white with a red block, or noise.
QxImage Picture(uint32_t width, uint32_t height, bool noisy) {
  QxImage pic(width, height, 24);
  uint32_t seed = 99;
  for (uint32_t y = 0; y < height; ++y) {
    uint8_t* row = pic.GetBits(y);
    for (uint32_t x = 0; x < width; ++x) {
      seed = seed * 1103515245u + 12345u;
      const bool red = x > width / 4 && x < width * 3 / 4 && y > height / 4 && y < height * 3 / 4;
      row[3 * x] = noisy ? static_cast<uint8_t>(seed >> 24) : red ? 0 : 255;
      row[3 * x + 1] = noisy ? static_cast<uint8_t>(seed >> 16) : red ? 0 : 255;
      row[3 * x + 2] = noisy ? static_cast<uint8_t>(seed >> 8) : 255;
    }
  }
  return pic;
}

TEST(PreviewGif, RoundsAndTheirEnd) {
  struct Case {
    uint32_t width, height;
    bool noisy, keep_size;
    uint32_t gif_width, gif_height;  // 0: only the bound is checked
  } cases[] = {
      {400, 300, false, true, 400, 300},
      {400, 300, false, false, 83, 62},
      {100, 100, false, false, 100, 100},  // never enlarged
      {1, 1, true, false, 1, 1},
      // One row of noise: the height stays one pixel while the width
      // shrinks round by round until the GIF fits.
      {4000, 1, true, false, 0, 1},
      {1, 3000, true, false, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    std::vector<uint8_t> gif;
    ASSERT_TRUE(plugin::MakePreviewGif(Picture(c.width, c.height, c.noisy), c.keep_size, &gif));
    QxImage back;
    ASSERT_TRUE(back.Decode(gif.data(), static_cast<uint32_t>(gif.size()), QXIMAGE_FORMAT_GIF));
    if (c.gif_width != 0) {
      EXPECT_EQ(c.gif_width, back.GetWidth());
    }
    if (c.gif_height != 0) {
      EXPECT_EQ(c.gif_height, back.GetHeight());
    }
    if (!c.keep_size) {
      EXPECT_LE(gif.size(), plugin::kMaxPreviewGif);
    }
  }
  std::vector<uint8_t> gif;
  EXPECT_FALSE(plugin::MakePreviewGif(QxImage(), false, &gif));
}

TEST(PreviewGif, WindowPictureBecomesBottomUpBgr) {
  GdkPixbuf* p = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 2, 2);
  guchar* px = gdk_pixbuf_get_pixels(p);
  const int stride = gdk_pixbuf_get_rowstride(p);
  // Top row: red, green; bottom row: blue, half-transparent white.
  const guchar rgba[2][2][4] = {{{255, 0, 0, 255}, {0, 255, 0, 255}}, {{0, 0, 255, 255}, {255, 255, 255, 128}}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x)
      for (int i = 0; i < 4; ++i) px[y * stride + x * 4 + i] = rgba[y][x][i];
  const QxImage pic = plugin::PictureFromPixbuf(p);
  g_object_unref(p);
  ASSERT_EQ(2u, pic.GetWidth());
  ASSERT_EQ(24u, pic.GetBpp());
  const uint8_t* bottom = pic.GetBits(0);
  const uint8_t* top = pic.GetBits(1);
  EXPECT_EQ((std::vector<uint8_t>{255, 0, 0, 255, 255, 255}), std::vector<uint8_t>(bottom, bottom + 6));
  EXPECT_EQ((std::vector<uint8_t>{0, 0, 255, 0, 255, 0}), std::vector<uint8_t>(top, top + 6));
  EXPECT_EQ(0u, plugin::PictureFromPixbuf(nullptr).GetWidth());
}

}  // namespace
}  // namespace oesqx::test
