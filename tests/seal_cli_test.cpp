// `oesqx seal` as a separate process: a sample picture drawn by the tool,
// made into a seal file, listed, and rendered as a GIF that giflib and
// ImageMagick read. The sample seal is also left in <build>/sample/ for the
// README's walk-through.
#include <gif_lib.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "seal/seal_operator.h"
#include "seal_fixtures.h"
#include "test_support.h"

namespace oesqx {
namespace {

using test::Bytes;

using ToolRun = test::CommandRun;

// Thin wrappers so each test reads as a command line. The run they return carries the exit code,
// and `out`, which the assertions print when they fail.
ToolRun Sh(const std::string& cmd) { return test::RunShell(cmd); }
ToolRun Tool(const std::string& args) { return test::RunTool(args); }

// The GIF as giflib reads it: size, transparent index, pixel indices (top
// row first).
struct Gif {
  // Stays false unless giflib opened and read the whole file and found at least one image, so
  // callers check it before trusting the other fields.
  bool ok = false;
  // `transparent` stays -1 when the first image has no graphics control block.
  int width = 0, height = 0, transparent = -1;
  Bytes indices;
};

// Opens the file with giflib, reads it whole, and copies the first frame's raster. `width` and
// `height` come from the logical screen, while the `indices` count comes from the first image
// descriptor.
Gif ReadGif(const std::string& path) {
  Gif g;
  int error = 0;
  GifFileType* f = DGifOpenFileName(path.c_str(), &error);
  if (f == nullptr) return g;
  if (DGifSlurp(f) == GIF_OK && f->ImageCount >= 1) {
    g.ok = true;
    g.width = f->SWidth;
    g.height = f->SHeight;
    GraphicsControlBlock gcb;
    // Extension index 0 is the first saved image, the same frame whose raster is copied below.
    if (DGifSavedExtensionToGCB(f, 0, &gcb) == GIF_OK) g.transparent = gcb.TransparentColor;
    const SavedImage& im = f->SavedImages[0];
    // RasterBits holds one palette index per pixel, `Width * Height` bytes in all.
    g.indices.assign(im.RasterBits, im.RasterBits + im.ImageDesc.Width * im.ImageDesc.Height);
  }
  // The file is closed whether or not the slurp succeeded. Only a failed open returns before this
  // line.
  DGifCloseFile(f, &error);
  return g;
}

// Drops the last two path parts of the tool path, for example "/b/bin/oesqx" gives "/b/bin" and
// then "/b". A part with no '/' is kept whole, because `substr(0, npos)` returns the full string.
std::string BuildDir() {
  const std::string tool = OESQX_TOOL_FILE;  // <build>/bin/oesqx
  const std::string bin = tool.substr(0, tool.rfind('/'));
  return bin.substr(0, bin.rfind('/'));
}

// Each test gets its own temporary directory, and F names a file inside it.
class SealCliTest : public ::testing::Test {
 protected:
  test::TempDir dir_;
  std::string F(const char* name) const { return dir_.File(name); }
};

TEST_F(SealCliTest, SampleMakeShowRender) {
  // The size argument 120 gives a 120x120 picture, which `show` reports below as "120x120, 24
  // bits".
  ASSERT_EQ(0, Tool("seal sample " + F("s.bmp") + " 120").exit_code);
  const ToolRun make = Tool("seal make " + F("s.bmp") + " " + F("s.seal") +
                        " --id QX-0001 --name '测试公章' --maker 'Maker' --text3 third"
                        " --valid-until 2030-12-31 --display 150x150");
  ASSERT_EQ(0, make.exit_code) << make.out;

  const ToolRun show = Tool("seal show " + F("s.seal"));
  ASSERT_EQ(0, show.exit_code) << show.out;
  // Each line is searched for anywhere in the output, so the order and any extra lines do not
  // matter. With no kind option the kind shown is official (0x200), while `--personal` in the next
  // test gives 0x100.
  for (const char* line : {"form: V6\n", "  seal id: QX-0001\n", "  name: 测试公章\n",
                           "  maker: Maker\n", "  text3: third\n", "  kind: official (0x200)\n",
                           "  valid until: 2030-12-31\n", "  picture: 120x120, 24 bits\n",
                           "  display: 150x150\n"}) {
    EXPECT_NE(std::string::npos, show.out.find(line)) << line << "\n" << show.out;
  }

  // The same records through the library, and an export of the seal.
  const Bytes file = test::ReadFile(F("s.seal"));
  CSealOperator op;
  // LoadData returns the number of bytes it took, which is the whole file on success.
  ASSERT_EQ(static_cast<int>(file.size()), op.LoadData(file.data(), static_cast<int>(file.size())));
  // An identifier of 0 and a null previous item ask for the first record.
  SEAL_DATA_V6* r = op.GetSealData(0, nullptr);
  ASSERT_NE(nullptr, r);
  EXPECT_STREQ("QX-0001", r->cSealID);
  // The name given in UTF-8 on the command line is stored as GB2312 bytes.
  EXPECT_STREQ("\xB2\xE2\xCA\xD4\xB9\xAB\xD5\xC2", r->cSealName);  // GB2312
  EXPECT_EQ(11531u, r->dwValidEnd);
  unsigned char* exported = nullptr;
  // The export is a malloc'd buffer of n bytes in `exported`, which is freed with `std::free`
  // after it has been reloaded.
  const int n = op.GenerateOneSeal(r, 0, &exported, nullptr);
  ASSERT_GT(n, 0);
  CSealOperator again;
  EXPECT_EQ(n, again.LoadData(exported, n));
  std::free(exported);
  ASSERT_NE(nullptr, again.GetSealData(r->head.dwID, nullptr));
  // Comparing dwLength bytes shows that the exported record comes back byte for byte.
  EXPECT_EQ(0, std::memcmp(r, again.GetSealData(r->head.dwID, nullptr), r->head.dwLength));

  ASSERT_EQ(0, Tool("seal render " + F("s.seal") + " " + F("s.gif")).exit_code);
  const Gif g = ReadGif(F("s.gif"));
  ASSERT_TRUE(g.ok);
  EXPECT_EQ(120, g.width);
  EXPECT_EQ(120, g.height);
  // Index 255 is the transparent colour, and white picture pixels map to it.
  EXPECT_EQ(255, g.transparent);
  EXPECT_EQ(255, g.indices.front());  // white corner: transparent
  size_t red = 0;
  // Counts every pixel that is not transparent.
  for (uint8_t i : g.indices) red += i != 255;
  // More than one pixel in twenty must be drawn: 14400 / 20 = 720.
  EXPECT_GT(red, 120u * 120 / 20);  // the ring and strokes stay
  // ImageMagick's identify prints the format, width and height with no trailing newline, so the
  // whole output is compared.
  const ToolRun id = Sh("identify -format '%m %w %h' " + F("s.gif"));
  EXPECT_EQ(0, id.exit_code) << id.out;
  EXPECT_EQ("GIF 120 120", id.out);
}

// Checks that a seal made with `--pack` and `--password` can be shown or rendered only when the
// same password is given.
TEST_F(SealCliTest, PasswordAndPacking) {
  ASSERT_EQ(0, Tool("seal sample " + F("s.bmp") + " 64").exit_code);
  ASSERT_EQ(0, Tool("seal make " + F("s.bmp") + " " + F("p.seal") +
                    " --id P --name N --password pw --pack --bits 8 --personal")
                   .exit_code);
  const Bytes file = test::ReadFile(F("p.seal"));
  // The packed envelope has a 12-byte head, so a longer file has content after it.
  ASSERT_GT(file.size(), 12u);
  EXPECT_EQ(0, std::memcmp(file.data(), "ECSL", 4));
  // Without the password, `show` fails with exit code 1, the code used for unreadable input.
  EXPECT_EQ(1, Tool("seal show " + F("p.seal")).exit_code);
  const ToolRun show = Tool("seal show " + F("p.seal") + " --password pw");
  ASSERT_EQ(0, show.exit_code) << show.out;
  EXPECT_NE(std::string::npos, show.out.find("form: packed V6\n"));
  EXPECT_NE(std::string::npos, show.out.find("  kind: personal (0x100)\n"));
  // `--bits 8` stores an 8-bit picture, although the sample bitmap was drawn at 24 bits.
  EXPECT_NE(std::string::npos, show.out.find("  picture: 64x64, 8 bits\n"));
  EXPECT_EQ(1, Tool("seal render " + F("p.seal") + " " + F("p.gif")).exit_code);
  ASSERT_EQ(0, Tool("seal render " + F("p.seal") + " " + F("p.gif") + " --password pw").exit_code);
  const Gif g = ReadGif(F("p.gif"));
  ASSERT_TRUE(g.ok);
  EXPECT_EQ(64, g.width);
  EXPECT_EQ(255, g.transparent);
}

TEST_F(SealCliTest, LegacyFilesShowAndRender) {
  test::V4Spec spec;
  spec.width = 3;
  // Three 24-bit pixels take 9 bytes, padded to a 12-byte row, so 24 bytes make two rows.
  spec.picture = Bytes(24, 0xFF);  // 3 x 2 white, 24-bit rows
  test::WriteFile(F("old.seal"), test::WriteV4File(spec));
  const ToolRun show = Tool("seal show " + F("old.seal"));
  ASSERT_EQ(0, show.exit_code) << show.out;
  EXPECT_NE(std::string::npos, show.out.find("form: V4\n"));
  EXPECT_NE(std::string::npos, show.out.find("  seal id: V4-ID\n"));
  ASSERT_EQ(0, Tool("seal render " + F("old.seal") + " " + F("old.gif")).exit_code);
  const Gif g = ReadGif(F("old.gif"));
  ASSERT_TRUE(g.ok);
  // Six white pixels all map to the transparent index.
  EXPECT_EQ(Bytes(6, 255), g.indices);
}

// Usage errors exit with 2: missing arguments, an unknown command, month 13, `--bits 4`, or sample
// size 5. Files that cannot be read or are not seals exit with 1.
TEST_F(SealCliTest, UsageAndBadInput) {
  test::WriteFile(F("junk"), std::string("not a seal at all"));
  const struct {
    std::string args;
    int code;
  } cases[] = {
      {"seal", 2},
      {"seal nonsense", 2},
      {"seal make only-one", 2},
      {"seal make a b --id X", 2},
      {"seal make a b --id X --name Y --valid-until 2030-13-01", 2},
      {"seal make a b --id X --name Y --bits 4", 2},
      {"seal make " + F("junk") + " " + F("o.seal") + " --id X --name Y", 1},
      {"seal show " + F("junk"), 1},
      {"seal show " + F("missing"), 1},
      {"seal render " + F("junk") + " " + F("o.gif"), 1},
      {"seal sample " + F("x.bmp") + " 5", 2},
  };
  for (const auto& c : cases) EXPECT_EQ(c.code, Tool(c.args).exit_code) << c.args;
}

// A 43 kB seal file whose 1-bit picture claims 18,900 x 18,900 pixels would
// take gigabytes at 24 bits: it is refused without being expanded.
TEST_F(SealCliTest, HugePictureIsRefused) {
  // Each 1-bit row is padded to 32 bits: (18900 + 31) / 32 * 4 = 2364 bytes, so the rows take
  // about 44.7 MB. At 24 bits the same picture would need 18900 * 18900 * 3, about 1.07 GB.
  constexpr uint16_t kSide = 18900;
  Bytes picture = {0, 0, 0, 255, 255, 255};
  picture.resize(picture.size() + size_t{(kSide + 31u) / 32u * 4u} * kSide, 0);
  const Bytes file =
      test::WriteV6File(test::Container({test::Record(10, 1, kSide, kSide, picture)}), 7);
  // Frees the roughly 45 MB buffer once the file has been built from it.
  picture = Bytes();
  // The zero rows compress, so the whole file stays under 64 KiB.
  EXPECT_LT(file.size(), 64u * 1024);
  test::WriteFile(F("huge.seal"), file);
  const ToolRun run = Tool("seal render " + F("huge.seal") + " " + F("huge.gif"));
  EXPECT_EQ(1, run.exit_code) << run.out;
  EXPECT_NE(std::string::npos, run.out.find("no picture")) << run.out;
}

// Leaves sample.bmp, sample.seal and sample.gif in <build>/sample/.
TEST_F(SealCliTest, BuildsTheSampleSeal) {
  // The result of mkdir is ignored, so a directory left by an earlier run is reused.
  const std::string dir = BuildDir() + "/sample";
  ::mkdir(dir.c_str(), 0755);
  ASSERT_EQ(0, Tool("seal sample " + dir + "/sample.bmp 240").exit_code);
  ASSERT_EQ(0, Tool("seal make " + dir + "/sample.bmp " + dir +
                    "/sample.seal --id QX-SAMPLE-0001 --name '示例公章' --valid-until 2035-12-31")
                   .exit_code);
  ASSERT_EQ(0, Tool("seal render " + dir + "/sample.seal " + dir + "/sample.gif").exit_code);
  EXPECT_TRUE(ReadGif(dir + "/sample.gif").ok);
}

}  // namespace
}  // namespace oesqx
