// `oesqx webseal show` as a separate process: store data and text-form
// files written by the test writer are listed, checked against a form data
// file, and their seal and handwriting pictures rendered as GIFs that
// giflib reads.
#include <gif_lib.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "crypto/digest.h"
#include "test_support.h"
#include "webseal_writer.h"

namespace oesqx {
namespace {

using namespace test::webseal;

using ToolRun = test::CommandRun;

// Tool runs the command-line tool as its own process through test::RunTool, and each test then
// reads the returned exit_code and out text.
ToolRun Tool(const std::string& args) { return test::RunTool(args); }

// The GIF as giflib reads it, with the colour of each pixel (top row first).
struct Gif {
  // ok is set only when the file opened, DGifSlurp succeeded, there was at least one image and a
  // colour map was found, so a false value covers every read failure.
  bool ok = false;
  // transparent stays -1 when the first image has no graphics control block, so the tests' check
  // for 255 also proves such a block was written.
  int width = 0, height = 0, transparent = -1;
  // One colour-map index per pixel, row after row, so At(x, y) reads index[y * width + x] and
  // looks that up in colors.
  std::vector<int> index;
  ColorMapObject* map = nullptr;
  std::vector<GifColorType> colors;
  GifColorType At(int x, int y) const { return colors[index[y * width + x]]; }
};

// Reads only the first image, and always closes the handle once it has opened, whether or not the
// slurp succeeded; an unopenable path returns the default Gif with ok false.
Gif ReadGif(const std::string& path) {
  Gif g;
  int error = 0;
  GifFileType* f = DGifOpenFileName(path.c_str(), &error);
  if (f == nullptr) return g;
  if (DGifSlurp(f) == GIF_OK && f->ImageCount >= 1) {
    const SavedImage& im = f->SavedImages[0];
    // The image's own colour map wins, and the screen-wide map is used only when the image has
    // none.
    const ColorMapObject* map = im.ImageDesc.ColorMap != nullptr ? im.ImageDesc.ColorMap : f->SColorMap;
    g.ok = map != nullptr;
    g.width = im.ImageDesc.Width;
    g.height = im.ImageDesc.Height;
    GraphicsControlBlock gcb;
    if (DGifSavedExtensionToGCB(f, 0, &gcb) == GIF_OK) g.transparent = gcb.TransparentColor;
    if (map != nullptr) g.colors.assign(map->Colors, map->Colors + map->ColorCount);
    // Copies exactly width * height raster bytes, one per pixel, matching the indexing in At.
    g.index.assign(im.RasterBits, im.RasterBits + g.width * g.height);
  }
  DGifCloseFile(f, &error);
  return g;
}

// The 20-byte SHA-1 of the form bytes is the digest the records carry, which the tool compares
// against the file passed with --form.
Bytes Sha1(const Bytes& data) {
  Bytes d(20);
  GenerateSHA(d.data(), data.data(), static_cast<unsigned>(data.size()));
  return d;
}

// Pure red (255, 0, 0) passes and white (255, 255, 255) fails; the strokes given here as 0x0000FF
// are expected to pass it once rendered.
bool Reddish(const GifColorType& c) { return c.Red > 150 && c.Green < 130 && c.Blue < 130; }

// Each test gets its own temporary directory, and F turns a bare file name into a path inside it.
class WebSealShow : public ::testing::Test {
 protected:
  test::TempDir dir;
  std::string F(const std::string& name) { return dir.File(name); }
};

TEST_F(WebSealShow, StoreDataListsChecksAndRenders) {
  // form.txt holds the bytes whose SHA-1 both seal records carry, while other.txt differs, so only
  // the first --form run can report a match.
  const Bytes form = test::ToBytes("invoice=42&total=99.50");
  test::WriteFile(F("form.txt"), form);
  test::WriteFile(F("other.txt"), std::string("invoice=43"));

  Record v6;
  v6.seal_data = MakeV6Seal(60, 40, "ID-6", "Seal6");
  v6.form_digest = Sha1(form);
  v6.user_id = "alice";
  v6.seal_time = 1700000000;
  // With a position present, the listing of the first control is expected to print "at: 10,20".
  v6.has_position = true;
  v6.x = 10;
  v6.y = 20;
  Record v4;
  // The V4 seal is built with the same 16 bytes that the record carries as its seal key.
  v4.seal_data = MakeV4Seal(32, 32, "ID-4", "Seal4", 0, Bytes(16, 0x5A));
  v4.has_seal_key = true;
  v4.seal_key = Bytes(16, 0x5A);
  v4.form_digest = Sha1(form);
  Record hw;
  hw.flags = kHandwriting | kStrokes;
  {
    // Handwriting seal data is a 16-bit width and height, 80 by 40, followed by the stroke bytes.
    ByteWriter w(&hw.seal_data);
    w.PutU16(80);
    w.PutU16(40);
    // One stroke whose two points share y 20 and run from x 10 to x 70, so pixel (40, 20) of the
    // 80 by 40 picture lies on it; the pen case below relies on that.
    const Bytes strokes = StrokeBytes(0, 0, 80, 40, {{0x0000FF, {{6, 10, 20}, {6, 70, 20}}}});
    w.PutBytes(strokes.data(), strokes.size());
  }
  const Bytes store = StoreBytes({{"six", "top", ControlData(RecordBytes(v6), 3, 0)},
                                  {"four", "middle", ControlData(RecordBytes(v4), 11, 1)},
                                  {"pen", "bottom", ControlData(RecordBytes(hw), 0, 0)}});
  // The tool reads the store as base64 text, not as raw bytes.
  test::WriteFile(F("store.txt"), Base64(store));

  ToolRun r = Tool("webseal show " + F("store.txt") + " --form " + F("form.txt"));
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_NE(r.out.find("controls: 3"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("1. name: six\n   position: top\n   at: 10,20"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("   user: alice"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("   picture: handwriting"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("form digest: matches"), std::string::npos) << r.out;
  // Both seal records carry the digest of form.txt, so no line may report a mismatch.
  EXPECT_EQ(r.out.find("does not match"), std::string::npos) << r.out;

  r = Tool("webseal show " + F("store.txt") + " --form " + F("other.txt"));
  EXPECT_NE(r.out.find("form digest: does not match"), std::string::npos) << r.out;
  // Nothing may report "matches" once the form differs; "does not match" does not contain that
  // word, so the check stays sharp.
  EXPECT_EQ(r.out.find("matches"), std::string::npos) << r.out;

  struct Case {
    const char* name;
    int width, height;
    int red_x, red_y;  // a pixel of the ring or stroke
  };
  // Expected sizes are the ones given to MakeV6Seal, MakeV4Seal and the handwriting header; row 1
  // at mid-width hits the seals' ring near the top edge.
  const Case cases[] = {{"six", 60, 40, 30, 1}, {"four", 32, 32, 16, 1}, {"pen", 80, 40, 40, 20}};
  for (const Case& c : cases) {
    const std::string out = F(std::string(c.name) + ".gif");
    // --gif picks a control by name and writes its picture to the given path.
    r = Tool("webseal show " + F("store.txt") + " --gif " + c.name + " " + out);
    ASSERT_EQ(r.exit_code, 0) << r.out;
    const Gif g = ReadGif(out);
    ASSERT_TRUE(g.ok) << c.name;
    EXPECT_EQ(g.width, c.width) << c.name;
    EXPECT_EQ(g.height, c.height) << c.name;
    EXPECT_EQ(g.transparent, 255) << c.name;
    EXPECT_TRUE(Reddish(g.At(c.red_x, c.red_y))) << c.name;
    // Pixel (0, 0) is background, which must map to the transparent index 255 rather than to an
    // opaque white.
    EXPECT_EQ(g.index[0], 255) << c.name << ": white corner is transparent";
  }
  r = Tool("webseal show " + F("store.txt") + " --gif nosuch " + F("x.gif"));
  // A name that matches no control is a data error and gives exit code 1.
  EXPECT_EQ(r.exit_code, 1);
}

TEST_F(WebSealShow, TextFormWithHandwriting) {
  TextBlock b;
  b.seal_name = "Signed";
  b.seal_position = "sig";
  b.user_id = "bob";
  // The handwriting travels in the text block's extra field as "hw_data:" followed by width,
  // height and base64 stroke bytes, ended by ';'.
  b.extra = "hw_data:50,30," +
            Base64(StrokeBytes(0, 0, 50, 30, {{0x0000FF, {{4, 5, 15}, {4, 45, 15}}}})) + ";";
  TextBlock seal;
  seal.seal_name = "Stamp";
  seal.seal_data = MakeV6Seal(20, 20, "S", "N");
  // Two blocks in one file, separated by a newline, are expected to list as two controls.
  test::WriteFile(F("text.txt"), TextBlockString(b) + "\n" + TextBlockString(seal));
  // Even with an empty name the written picture is expected to be the 50 by 30 handwriting of the
  // first block.
  ToolRun r = Tool("webseal show " + F("text.txt") + " --gif '' " + F("hw.gif"));
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_NE(r.out.find("form: text\ncontrols: 2"), std::string::npos) << r.out;
  // No time is set in this test, yet the listing is expected to print this one.
  EXPECT_NE(r.out.find("time: 2024-01-02 03:04:05"), std::string::npos) << r.out;
  // Without --form the digest line says "not checked" rather than matching or not.
  EXPECT_NE(r.out.find("form digest: not checked"), std::string::npos) << r.out;
  const Gif g = ReadGif(F("hw.gif"));
  ASSERT_TRUE(g.ok);
  EXPECT_EQ(g.width, 50);
  EXPECT_EQ(g.height, 30);
  // (25, 15) lies between the stroke points at x 5 and x 45 on row 15.
  EXPECT_TRUE(Reddish(g.At(25, 15)));
}

TEST_F(WebSealShow, BadInputs) {
  // Text that is neither valid store data nor a readable text form must give exit code 1.
  test::WriteFile(F("bad.txt"), std::string("AAAA"));
  EXPECT_EQ(Tool("webseal show " + F("bad.txt")).exit_code, 1);
  EXPECT_EQ(Tool("webseal show " + F("missing.txt")).exit_code, 1);
  // Text that holds no whole control is a failure, not "controls: 0".
  test::WriteFile(F("cut.txt"), std::string("WebSignDataBegin::seal_name:A;"));
  const auto cut = Tool("webseal show " + F("cut.txt"));
  EXPECT_EQ(cut.exit_code, 1) << cut.out;
  EXPECT_NE(cut.out.find("held no readable control"), std::string::npos) << cut.out;
  // Usage errors, a missing file argument or an unknown subcommand, give 2, kept apart from the
  // data errors that give 1.
  EXPECT_EQ(Tool("webseal show").exit_code, 2);
  EXPECT_EQ(Tool("webseal list").exit_code, 2);
}

}  // namespace
}  // namespace oesqx
