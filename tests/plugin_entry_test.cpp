// The plug-in's tables and conversions called in process: what is copied
// from the browser, the plug-in table's functions without an instance, the
// version gates of the browser calls, script value conversion and the
// window picture.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "plugin/browser.h"
#include "plugin/image_buf.h"
#include "plugin/npp_table.h"
#include "image/picture_limits.h"
#include "image/qx_image.h"
#include "plugin/plugin_api.h"
#include "plugin/variant_conv.h"
#include "test_support.h"

namespace oesqx::test {
namespace {

// A browser table of `size` bytes whose content is a byte pattern (never
// called: only copied).
std::vector<unsigned char> PatternTable(uint16_t size, uint16_t version) {
  std::vector<unsigned char> t(std::max<size_t>(size, sizeof(NPNetscapeFuncs)));
  for (size_t i = 0; i < t.size(); ++i) t[i] = static_cast<unsigned char>(0x40 + i % 61);
  std::memcpy(t.data(), &size, 2);
  std::memcpy(t.data() + 2, &version, 2);
  return t;
}

TEST(PluginEntry, BrowserTableCopiesAtMostItsOwnSizeAndOurs) {
  PathRoot root;
  for (uint16_t size : {400, 472, 600, 16}) {
    std::vector<unsigned char> table = PatternTable(size, 27);
    NPPluginFuncs plugin{};
    plugin.size = sizeof plugin;
    ASSERT_EQ(0, NP_Initialize(reinterpret_cast<NPNetscapeFuncs*>(table.data()), &plugin)) << size;
    const size_t copied = std::min<size_t>(size, sizeof(NPNetscapeFuncs));
    const unsigned char* ours = reinterpret_cast<const unsigned char*>(&NPNFuncs);
    EXPECT_EQ(0, std::memcmp(ours, table.data(), copied)) << size;
    for (size_t i = copied; i < sizeof(NPNetscapeFuncs); ++i) ASSERT_EQ(0, ours[i]) << size << " byte " << i;
  }
  std::memset(&NPNFuncs, 0, sizeof NPNFuncs);
}

TEST(PluginEntry, PluginTableFunctionsWithoutAnInstance) {
  NPP_t empty{};  // a handle with no instance in pdata
  char buffer[4] = {};
  NPBool flag = 0;
  EXPECT_EQ(2, NPP_New(nullptr, nullptr, 1, 0, nullptr, nullptr, nullptr));
  EXPECT_EQ(2, NPP_Destroy(nullptr, nullptr));
  EXPECT_EQ(0, NPP_Destroy(&empty, nullptr));
  EXPECT_EQ(2, NPP_SetWindow(nullptr, nullptr));
  EXPECT_EQ(1, NPP_SetWindow(&empty, nullptr));
  NPWindow window{};
  EXPECT_EQ(1, NPP_SetWindow(&empty, &window));
  EXPECT_EQ(2, NPP_NewStream(nullptr, nullptr, nullptr, 0, nullptr));
  EXPECT_EQ(1, NPP_NewStream(&empty, nullptr, nullptr, 0, nullptr));
  EXPECT_EQ(2, NPP_DestroyStream(nullptr, nullptr, 0));
  EXPECT_EQ(1, NPP_DestroyStream(&empty, nullptr, 0));
  EXPECT_EQ(0x0fffffff, NPP_WriteReady(nullptr, nullptr));
  EXPECT_EQ(0x0fffffff, NPP_WriteReady(&empty, nullptr));
  EXPECT_EQ(77, NPP_Write(nullptr, nullptr, 0, 77, buffer));
  EXPECT_EQ(77, NPP_Write(&empty, nullptr, 0, 77, buffer));
  EXPECT_EQ(0, NPP_HandleEvent(nullptr, buffer));
  EXPECT_EQ(2, NPP_GetValue(nullptr, NPPVpluginScriptableNPObject, &flag));
  EXPECT_EQ(1, NPP_GetValue(&empty, NPPVpluginScriptableNPObject, &flag));
  EXPECT_EQ(0, NPP_GetValue(nullptr, NPPVpluginNeedsXEmbed, &flag));
  EXPECT_EQ(1, flag);
  EXPECT_EQ(2, NPP_SetValue(nullptr, NPNVToolkit, nullptr));
  EXPECT_EQ(1, NPP_SetValue(&empty, NPNVToolkit, nullptr));

  // An instance without a window: its own stream answers, no window built.
  NPP_t page{};
  ASSERT_EQ(0, NPP_New(nullptr, &page, 1, 0, nullptr, nullptr, nullptr));
  ASSERT_NE(nullptr, page.pdata);
  EXPECT_EQ(0, NPP_WriteReady(&page, nullptr));
  EXPECT_EQ(0, NPP_Write(&page, nullptr, 0, 77, buffer));
  EXPECT_EQ(1, NPP_NewStream(&page, nullptr, nullptr, 0, nullptr));
  EXPECT_EQ(0, NPP_SetWindow(&page, &window));  // no handle: nothing to embed
  EXPECT_EQ(0, NPP_Destroy(&page, nullptr));
  EXPECT_EQ(nullptr, page.pdata);
}

int g_calls = 0;
NPError CountingGetURLNotify(NPP, const char*, const char*, void*) { return ++g_calls, 0; }
NPError CountingNewStream(NPP, NPMIMEType, const char*, NPStream**) { return ++g_calls, 0; }
int32_t CountingWrite(NPP, NPStream*, int32_t len, void*) { return ++g_calls, len; }

TEST(PluginEntry, BrowserCallsAreGatedAndNeverCallAMissingSlot) {
  struct Case {
    uint16_t minor;
    bool slots;
    NPError notify, stream;
    int32_t write;
    int calls;
  } cases[] = {
      {7, true, 8, 8, -1, 0},      // too old for both
      {8, true, 8, 0, 5, 2},       // streams only
      {9, true, 0, 0, 5, 3},       // everything
      {27, false, 8, 8, -1, 0},    // new enough, but the slots are missing
  };
  for (const Case& c : cases) {
    std::memset(&NPNFuncs, 0, sizeof NPNFuncs);
    NPNFuncs.size = sizeof NPNFuncs;
    NPNFuncs.version = c.minor;
    if (c.slots) {
      NPNFuncs.geturlnotify = CountingGetURLNotify;
      NPNFuncs.newstream = CountingNewStream;
      NPNFuncs.write = CountingWrite;
    }
    g_calls = 0;
    char data[5] = {};
    EXPECT_EQ(c.notify, NPN_GetURLNotify(nullptr, "u", nullptr, nullptr)) << c.minor;
    EXPECT_EQ(c.stream, NPN_NewStream(nullptr, nullptr, nullptr, nullptr)) << c.minor;
    EXPECT_EQ(c.write, NPN_Write(nullptr, nullptr, 5, data)) << c.minor;
    EXPECT_EQ(c.calls, g_calls) << c.minor;
  }
  // Ungated calls without their slot.
  EXPECT_EQ(1, NPN_GetURL(nullptr, "u", nullptr));
  EXPECT_EQ(nullptr, NPN_MemAlloc(8));
  EXPECT_EQ(nullptr, NPN_UserAgent(nullptr));
  NPN_MemFree(nullptr);
  NPN_ForceRedraw(nullptr);

  NPNFuncs.version = 0x001B;
  int pmaj = -1, pmin = -1, nmaj = -1, nmin = -1;
  NPN_Version(&pmaj, &pmin, &nmaj, &nmin);
  EXPECT_EQ(0, pmaj);
  EXPECT_EQ(28, pmin);
  EXPECT_EQ(0, nmaj);
  EXPECT_EQ(27, nmin);
  std::memset(&NPNFuncs, 0, sizeof NPNFuncs);
}

NPVariant Double(double d) {
  NPVariant v{};
  v.type = NPVariantType_Double;
  v.value.doubleValue = d;
  return v;
}

TEST(PluginEntry, NumberConversionRoundsAndClamps) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double in;
    int out;
  } cases[] = {
      {2.99995, 3},           {-1.99995, -2},          {7.99996, 8},        {2.5, 2},
      {-0.00001, 0},          {0.0, 0},                {std::nan(""), 0},   {inf, 2147483647},
      {-inf, -2147483647 - 1}, {1e12, 2147483647},     {-1e12, -2147483647 - 1},
      {2147483646.9999, 2147483647}, {-2147483648.0, -2147483647 - 1},
  };
  for (const Case& c : cases) EXPECT_EQ(c.out, NPVARIANT_TO_INTNUMBER(Double(c.in))) << c.in;
  NPVariant i{};
  i.type = NPVariantType_Int32;
  i.value.intValue = -5;
  EXPECT_EQ(-5, NPVARIANT_TO_INTNUMBER(i));
  NPVariant b{};
  b.type = NPVariantType_Bool;
  b.value.boolValue = true;
  EXPECT_EQ(0, NPVARIANT_TO_INTNUMBER(b));
  EXPECT_EQ(nullptr, NPVARIANT_TO_NEWSTRING(b));

  NPVariant s{};
  s.type = NPVariantType_String;
  s.value.stringValue = {"abcdef", 3};  // not terminated where it ends
  char* copy = NPVARIANT_TO_NEWSTRING(s);
  EXPECT_STREQ("abc", copy);
  std::free(copy);
  s.value.stringValue = {nullptr, 0};
  copy = NPVARIANT_TO_NEWSTRING(s);
  EXPECT_STREQ("", copy);
  std::free(copy);
}

TEST(PluginEntry, WindowPictureBound) {
  struct Case {
    long long w, h;
    bool allowed;
  } cases[] = {{1, 1, true},          {4096, 4096, true},     {4097, 4096, false},
               {32768, 512, true},    {32768, 513, false},    {16777216, 1, true},
               {1, 16777217, false},  {1LL << 40, 1LL << 40, false}, {0, 10, false}, {10, -1, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(c.allowed, image::PictureSizeAllowed(c.w, c.h)) << c.w << "x" << c.h;
  }
}

// A 24-bit bottom-up BMP whose first row (at the bottom) holds `pixels`
// (blue, green, red), `height` rows of the same.
Bytes Bmp(int width, int height, const std::vector<std::array<uint8_t, 3>>& pixels) {
  const int stride = (width * 3 + 3) / 4 * 4;
  Bytes b(54 + static_cast<size_t>(stride) * height, 0);
  auto put32 = [&](size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); };
  b[0] = 'B';
  b[1] = 'M';
  put32(2, static_cast<uint32_t>(b.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(width));
  put32(22, static_cast<uint32_t>(height));
  b[26] = 1;
  b[28] = 24;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width && x < static_cast<int>(pixels.size()); ++x) {
      std::memcpy(b.data() + 54 + static_cast<size_t>(y) * stride + x * 3, pixels[x].data(), 3);
    }
  }
  return b;
}

TEST(PluginEntry, PictureForTheWindow) {
  TempDir dir;
  // Pure black turns white; near-black and colours stay.
  const std::string colours = dir.File("colours.bmp");
  WriteFile(colours, Bmp(3, 1, {{0, 0, 0}, {1, 0, 0}, {30, 20, 10}}));
  int w = 0, h = 0;
  bool alpha = true;
  GdkPixbuf* p = createImgBuf(colours.c_str(), w, h, alpha);
  ASSERT_NE(nullptr, p);
  EXPECT_EQ(3, w);
  EXPECT_EQ(1, h);
  EXPECT_FALSE(alpha);
  const guchar* px = gdk_pixbuf_get_pixels(p);
  EXPECT_EQ((Bytes{255, 255, 255, 0, 0, 1, 10, 20, 30}), Bytes(px, px + 9));
  g_object_unref(p);

  // One requested side: the other follows the picture's shape.
  const std::string tall = dir.File("tall.bmp");
  WriteFile(tall, Bmp(100, 200, {}));
  w = 0;
  h = 50;
  p = createImgBuf(tall.c_str(), w, h, alpha);
  ASSERT_NE(nullptr, p);
  EXPECT_EQ(25, w);
  EXPECT_EQ(50, h);
  g_object_unref(p);

  // Too many pixels to decode (as BMP, checked from its header, and as PNG,
  // whose loader reports the size itself); a long strip decodes; a
  // requested size that would break the bound is refused; not a picture, a
  // folder, nothing.
  const std::string big = dir.File("big.bmp"), big_png = dir.File("big.png"), strip = dir.File("strip.bmp"),
                    junk = dir.File("junk.bmp");
  QxImage over(4097, 4096, 1);
  ASSERT_TRUE(over.Save(big.c_str(), QXIMAGE_FORMAT_BMP));
  ASSERT_TRUE(over.Save(big_png.c_str(), QXIMAGE_FORMAT_PNG));
  WriteFile(strip, Bmp(32768, 1, {}));
  WriteFile(junk, std::string("BM not really, not at all"));
  // Pixels said to start far past the end of the file.
  Bytes far = Bmp(2, 2, {});
  far[13] = 0x7F;
  // An old core header claiming 65,534 by 2 pixels, and nothing behind it.
  const std::string core = dir.File("core.bmp");
  WriteFile(core, Unhex("424d 1a000000 00000000 1a000000 0c000000 feff 0200 0100 1800"));
  // A format the loader knows but seal pictures never come in.
  const std::string far_bmp = dir.File("far.bmp"), pnm = dir.File("seal.ppm");
  WriteFile(far_bmp, far);
  WriteFile(pnm, std::string("P6\n2 2\n255\n") + std::string(12, '\x7f'));
  ASSERT_NE(nullptr, gdk_pixbuf_get_file_info(pnm.c_str(), nullptr, nullptr));
  struct Case {
    std::string path;
    int w, h;
    bool decodes;
  } cases[] = {{big, 0, 0, false},    {big_png, 0, 0, false}, {strip, 0, 0, true},  {strip, 0, 1000, false},
               {junk, 0, 0, false},   {far_bmp, 0, 0, false}, {core, 0, 0, false}, {pnm, 0, 0, false},
               {dir.path(), 0, 0, false}, {dir.File("none.bmp"), 0, 0, false}};
  for (const Case& c : cases) {
    w = c.w;
    h = c.h;
    p = createImgBuf(c.path.c_str(), w, h, alpha);
    EXPECT_EQ(c.decodes, p != nullptr) << c.path << " " << c.w << "x" << c.h;
    if (p != nullptr) g_object_unref(p);
  }
}

}  // namespace
}  // namespace oesqx::test
