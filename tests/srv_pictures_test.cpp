// Stamp and seal pictures of the server calls: GIF text and files, the
// geometry, the grey band of a stamp whose form digest does not match, and
// the failure codes.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "crypto/digest.h"
#include "srv_support.h"
#include "test_support.h"

namespace oesqx {
namespace {

using namespace test::srv;

class SrvPictures : public SrvTest {};

// geo is preset to "unset", so a call that leaves the geometry alone is visible in the result. out
// is zero-filled so it always ends as a C string.
std::string ImageText(int slot, const char* name, const char* form, int* rc,
                      std::string* geometry = nullptr) {
  std::vector<char> out(SRVSEAL_IMAGE_TEXT_SIZE, '\0');
  char geo[SRVSEAL_GEOMETRY_SIZE] = "unset";
  *rc = SrvSealUtil_getWebSealImgBase64(slot, name, out.data(), form, 0, geo);
  if (geometry != nullptr) *geometry = geo;
  return out.data();
}

// Share of dark grey pixels in the middle row of a GIF.
double GreyShare(const Gif& g) {
  // Counts the pixels with equal red, green and blue below 100. A share of exactly 1.0 means the
  // whole middle row lies in the band.
  int grey = 0;
  for (int x = 0; x < g.width; ++x) {
    const GifColorType c = g.At(x, g.height / 2);
    grey += c.Red < 100 && c.Red == c.Green && c.Green == c.Blue ? 1 : 0;
  }
  return static_cast<double>(grey) / g.width;
}

// The geometry is x,y followed by the seal's display size scaled by 150%: 100 * 1.5 = 150 and 80 *
// 1.5 = 120. The GIF itself keeps the seal's 100x80 pixels.
TEST_F(SrvPictures, GeometryIsScaledDisplaySize) {
  Record r;
  r.has_position = true;
  r.x = 11;
  r.y = 22;
  r.has_scale = true;
  r.scale = 150;
  r.seal_data = MakeV6Seal(100, 80, "ID", "Name");
  const int slot = SrvSealUtil_openWebSeal(Store({{"s", r}}).c_str(), nullptr);
  int rc = 0;
  std::string geometry;
  const std::string text = ImageText(slot, "", nullptr, &rc, &geometry);
  ASSERT_GT(rc, 0);
  EXPECT_EQ(static_cast<size_t>(rc), text.size());
  EXPECT_EQ(geometry, "11,22,150,120");
  const Gif g = ReadGifText(text);
  ASSERT_TRUE(g.ok);
  EXPECT_EQ(g.width, 100);
  EXPECT_EQ(g.height, 80);
  EXPECT_EQ(g.transparent, 255);
}

// The form digest is checked on the first decoding only: a stamp opened
// with form data that does not match carries the band; the same stamp in
// a fresh slot without form data does not.
TEST_F(SrvPictures, UnverifiedStampGetsTheGreyBand) {
  // The block carries the SHA digest of "form data", so only matching form data verifies.
  const std::string form = "form data";
  TextBlock b;
  b.seal_name = "s";
  b.seal_data = MakeV6Seal(40, 40, "ID", "Name");
  GenerateSHA(b.form_digest.data(), reinterpret_cast<const unsigned char*>(form.data()),
              static_cast<unsigned>(form.size()));
  const std::string data = TextBlockString(b);
  struct Case {
    const char* form;
    bool band;
  };
  const Case cases[] = {{"b3RoZXIgZGF0YQ==", true},  // "other data"
                        {"Zm9ybSBkYXRh", false},     // "form data"
                        {nullptr, false}};
  // Each case opens its own slot and closes it, so the first decoding in the case sees that case's
  // form data.
  for (const Case& c : cases) {
    const int slot = SrvSealUtil_openWebSeal(data.c_str(), nullptr);
    int rc = 0;
    const Gif g = ReadGifText(ImageText(slot, "s", c.form, &rc));
    ASSERT_TRUE(g.ok) << (c.form ? c.form : "null");
    EXPECT_EQ(GreyShare(g) == 1.0, c.band) << (c.form ? c.form : "null");
    EXPECT_EQ(GreyShare(ReadGifText(ImageText(slot, "s", "Zm9ybSBkYXRh", &rc))) == 1.0, c.band)
        << "the second call keeps the first decoding";
    SrvSealUtil_closeWebSeal(slot);
  }
}

// Each case gives the Base64 call's result and the file call's result. A file must exist exactly
// when the file result is 1.
TEST_F(SrvPictures, FailureCodes) {
  Record bad_strokes;
  bad_strokes.flags = kHandwriting | kStrokes;
  bad_strokes.seal_data = Bytes{60, 0, 30, 0, 1, 2, 3};
  Record not_seal;
  not_seal.seal_data = test::ToBytes("not a seal file");
  Record no_seal;
  Record good;
  good.seal_data = MakeV6Seal(20, 20, "I", "N");
  const int slot = SrvSealUtil_openWebSeal(
      Store({{"strokes", bad_strokes}, {"notseal", not_seal}, {"none", no_seal}, {"good", good}}).c_str(),
      nullptr);
  test::TempDir dir;
  struct Case {
    int slot;
    const char* name;
    int base64, file;
  };
  // Broken strokes give -1 on both calls; data that is not a seal gives -9 and 0. A stamp without
  // a seal, an unknown name, an unopened slot and slot 0 give 0 on both.
  const Case cases[] = {
      {slot, "strokes", -1, -1}, {slot, "notseal", -9, 0}, {slot, "none", 0, 0},
      {slot, "missing", 0, 0},   {slot + 1, "", 0, 0},     {0, "", 0, 0},
      {slot, "good", 0, 1},
  };
  for (const Case& c : cases) {
    int rc = 0;
    ImageText(c.slot, c.name, nullptr, &rc);
    if (c.file == 1) {
      EXPECT_GT(rc, 0) << c.name;
    } else {
      EXPECT_EQ(rc, c.base64) << c.name;
    }
    // The file is named after the stamp, so the empty name writes ".gif".
    const std::string path = dir.File(std::string(c.name) + ".gif");
    EXPECT_EQ(SrvSealUtil_getWebSealImg(c.slot, c.name, path.c_str()), c.file) << c.name;
    EXPECT_EQ(access(path.c_str(), F_OK) == 0, c.file == 1) << c.name;
  }
  EXPECT_TRUE(ReadGif(test::ReadFile(dir.File("good.gif"))).ok);
}

// The picture file replaces what is at the path, a link included, and a
// file that cannot be written is a failure that leaves nothing behind.
TEST_F(SrvPictures, PictureFileIsReplacedWhole) {
  // The link is replaced by a regular file holding the GIF, and the file it pointed to keeps its
  // old content.
  Record r;
  r.seal_data = MakeV6Seal(20, 20, "I", "N");
  const int slot = SrvSealUtil_openWebSeal(Store({{"s", r}}).c_str(), nullptr);
  test::TempDir dir;
  const std::string target = dir.File("target"), link = dir.File("link.gif");
  test::WriteFile(target, std::string("keep"));
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  EXPECT_EQ(SrvSealUtil_getWebSealImg(slot, "", link.c_str()), 1);
  EXPECT_EQ(test::ReadFile(target), test::ToBytes("keep"));
  struct stat st {};
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_TRUE(ReadGif(test::ReadFile(link)).ok);

  // A missing parent folder makes the write fail with 0.
  EXPECT_EQ(SrvSealUtil_getWebSealImg(slot, "", dir.File("no/such/dir.gif").c_str()), 0);
  ASSERT_EQ(mkdir(dir.File("ro").c_str(), 0500), 0);
  // Skipped for root, which can write into a folder without write permission.
  if (geteuid() != 0) {
    EXPECT_EQ(SrvSealUtil_getWebSealImg(slot, "", dir.File("ro/x.gif").c_str()), 0);
    EXPECT_TRUE(test::ListDir(dir.File("ro")).empty());
  }
  // Exactly these three entries remain, so the failed writes left no partial or temporary files
  // behind.
  EXPECT_EQ(test::ListDir(dir.path()).size(), 3u);  // target, link.gif, ro
}

// Good results are a v6 file, a v4 file and inline data after "STRDATA:". A missing file gives -2,
// an empty one -3, an empty inline value -7, non-seal data -9, and a GIF over the limit -10.
TEST_F(SrvPictures, SealFilePictures) {
  test::TempDir dir;
  const Bytes v6 = MakeV6Seal(30, 20, "I", "N");
  test::WriteFile(dir.File("v6"), v6);
  test::WriteFile(dir.File("v4"), MakeV4Seal(16, 16, "I", "N", 7));
  test::WriteFile(dir.File("empty"), std::string());
  test::WriteFile(dir.File("text"), std::string("not a seal"));
  // Noise does not compress: its GIF is larger than the limit.
  test::WriteFile(dir.File("noise"), [] {
    QxImage picture(400, 400, 24);
    uint32_t v = 1;
    for (uint32_t y = 0; y < 400; ++y) {
      // Each byte comes from a simple recurrence, so the picture has no pattern for the GIF to
      // compress.
      for (uint32_t i = 0; i < picture.GetEffWidth(); ++i) picture.GetBits(y)[i] = static_cast<uint8_t>((v = v * 1103515245 + 12345) >> 16);
    }
    CSealOperator op;
    op.CreateNewSeal(2, "I", "N", "", "", 0, 0, 0, 24, &picture, false, false, 0, 0, 0);
    unsigned char* out = nullptr;
    // SaveData allocates the seal file's buffer; it is copied out and released with std::free.
    const int len = op.SaveData(&out);
    Bytes file(out, out + len);
    std::free(out);
    return file;
  }());
  const std::string inline_v6 = "STRDATA:" + Base64(v6);
  struct Case {
    std::string arg;
    int result;  // 1: a picture of `width`
    int width;
  };
  const std::vector<Case> cases = {
      {dir.File("v6"), 1, 30},     {dir.File("v4"), 1, 16},  {inline_v6, 1, 30},
      {dir.File("missing"), -2, 0}, {dir.File("empty"), -3, 0}, {"STRDATA:", -7, 0},
      {dir.File("text"), -9, 0},   {dir.File("noise"), -10, 0},
  };
  for (const Case& c : cases) {
    std::vector<char> out(SRVSEAL_IMAGE_TEXT_SIZE, '\0');
    const int rc = SrvSealUtil_getSealImgBase64(c.arg.c_str(), out.data(), nullptr);
    if (c.result != 1) {
      EXPECT_EQ(rc, c.result) << c.arg;
      continue;
    }
    ASSERT_GT(rc, 0) << c.arg;
    const Gif g = ReadGifText(out.data());
    EXPECT_EQ(g.width, c.width) << c.arg;
  }
  char out[8];
  // A null argument or a null output buffer returns 0.
  EXPECT_EQ(SrvSealUtil_getSealImgBase64(nullptr, out, nullptr), 0);
  EXPECT_EQ(SrvSealUtil_getSealImgBase64(dir.File("v6").c_str(), nullptr, nullptr), 0);
}

}  // namespace
}  // namespace oesqx
