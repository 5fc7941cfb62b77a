// Text the server calls make: old binary stamps converted to the text form,
// new web seals, and new seals from pictures.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "crypto/digest.h"
#include "pki/pki_support.h"
#include "seal/seal_operator.h"
#include "srv_support.h"
#include "test_support.h"
#include "key_test_support.h"
#include "softkey_fixture.h"
#include "keys/keys.h"
#include "webseal/text_fields.h"

namespace oesqx {
namespace {

using namespace test::srv;
using webseal::FindField;

// Adds nothing to SrvTest; each test gets that fixture's setup and teardown.
class SrvMake : public SrvTest {};

std::string Field(const std::string& block, const char* key) {
  std::string_view v;
  return FindField(block, key, &v) ? std::string(v) : std::string("<none>");
}

// The output buffer is zero-filled, so it reads as a C string even when the call writes nothing.
// rc is the call's return: the text length on success, 0 on failure.
std::string Convert(int slot, const char* name, int* rc) {
  std::vector<char> out(SRVSEAL_WEBSIGN_TEXT_SIZE, '\0');
  *rc = SrvSealUtil_convertWebsignData(slot, name, out.data());
  return out.data();
}

// GB2312 for "中文" (name, position) and a UTF-8 user identifier: the
// local texts are converted once, the UTF-8 one is kept as it is.
TEST_F(SrvMake, ConvertedBinaryStampReadsBackTheSame) {
  // The record mixes texts in the local code page with a UTF-8 user identifier, so the conversion
  // must treat the two differently.
  Record r;
  r.has_position = true;
  r.x = 40;
  r.y = 50;
  r.user_id = "\xD3\xC3\xBB\xA7";  // "用户" in the local code page
  r.certificate = test::pki::PkiFile("rsa_leaf.der");
  r.signature = Bytes(64, 0x5A);
  r.seal_data = MakeV6Seal(20, 20, "I", "N");
  r.seal_time = 1700000000;
  std::vector<Entry> entries = {{"\xD6\xD0\xCE\xC4", "\xD6\xD0\xCE\xC4", ControlData(RecordBytes(r), 2, 2)}};
  // The store bytes are passed Base64-encoded, the text form openWebSeal takes. The returned slot
  // number is used by every later call.
  const int slot = SrvSealUtil_openWebSeal(Base64(StoreBytes(entries)).c_str(), nullptr);
  int rc = 0;
  // With a single stamp in the set, an empty name selects it.
  const std::string block = Convert(slot, "", &rc);
  ASSERT_GT(rc, 0);
  EXPECT_EQ(static_cast<size_t>(rc), block.size());
  // rfind at position 0 checks that the block begins with this prefix.
  EXPECT_EQ(block.rfind("WebSignDataBegin::cert_id:", 0), 0u);
  EXPECT_EQ(Field(block, "seal_name:"), "中文");
  EXPECT_EQ(Field(block, "seal_position:"), "中文");
  EXPECT_EQ(Field(block, "user_id:"), "用户");
  EXPECT_EQ(Field(block, "signMode:"), "2");
  EXPECT_EQ(Field(block, "cert_content:"), Base64(r.certificate));
  // Only checks that cert_id is present with some value, because its exact text is not fixed here.
  EXPECT_NE(Field(block, "cert_id:"), "");

  // Opened again, the text form gives the same stamp.
  const int again = SrvSealUtil_openWebSeal(block.c_str(), nullptr);
  char name[SRVSEAL_NAME_SIZE];
  // An empty current name asks for the first stamp, whose name is written into name.
  ASSERT_GT(SrvSealUtil_nextWebSeal(name, again, ""), 0);
  EXPECT_STREQ(name, "中文");
  // Decodes the reopened stamp so its binary fields can be compared with the original record.
  WEB_CTRL_INFO* c = oesqx::srv::LoadControl(again, "", nullptr, nullptr);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(Copy(c->m_pSealData, c->m_nSealLen), r.seal_data);
  EXPECT_EQ(Copy(c->m_pSign, c->m_nSignLen), r.signature);
  EXPECT_EQ(c->m_nSealTime, r.seal_time);
  EXPECT_STREQ(c->m_cUserId, "用户");
  EXPECT_EQ(c->m_nX, 40);
  // A text-form stamp converts to the same block (its UTF-8 texts untouched).
  EXPECT_EQ(Convert(again, "", &rc), block);
}

// Every case must return 0: a record without seal data, a name with ';', a position with a line
// break, an unknown name, and slot 0, which is never a valid slot.
TEST_F(SrvMake, ConvertFailures) {
  Record handwriting;
  handwriting.flags = kHandwriting;
  Record good;
  good.seal_data = MakeV6Seal(20, 20, "I", "N");
  const std::string store = Base64(StoreBytes({
      {"nodata", "p", ControlData(RecordBytes(Record{}), 2, 0)},
      {"semi;colon", "p", ControlData(RecordBytes(good), 2, 0)},
      {"good", "line\nbreak", ControlData(RecordBytes(good), 2, 0)},
  }));
  const int slot = SrvSealUtil_openWebSeal(store.c_str(), nullptr);
  for (const char* name : {"nodata", "semi;colon", "good", "missing"}) {
    int rc = -7;
    Convert(slot, name, &rc);
    EXPECT_EQ(rc, 0) << name;
  }
  int rc = -7;
  Convert(0, "", &rc);
  EXPECT_EQ(rc, 0);
}

// Writes a 20x20 seal file into a fresh temporary folder before each test. Create sends that file
// along with the texts under test.
class SrvCreateWebSeal : public SrvMake {
 protected:
  test::TempDir dir_;
  // Initialised after dir_ because members are initialised in declaration order, so dir_ already
  // exists when File is called.
  std::string seal_ = dir_.File("seal");
  void SetUp() override {
    SrvMake::SetUp();
    test::WriteFile(seal_, MakeV6Seal(20, 20, "I", "N"));
  }
  // Always passes 3 and 4 as the position, which BlockReadsBack finds again as m_nX and m_nY. The
  // output text is copied out only when asked for.
  int Create(const char* name, const char* pos, const char* form, const char* user, const char* file,
             std::string* text = nullptr) {
    std::vector<char> out(SRVSEAL_WEBSEAL_TEXT_SIZE, '\0');
    const int rc = SrvSealUtil_createWebSeal(out.data(), name, pos, form, 3, 4, user, file);
    if (text != nullptr) *text = out.data();
    return rc;
  }
};

// Every case must give -1. The cases are a null or empty name, an empty position, a null user, an
// empty or null file, texts with ';' or line breaks that could add fields or end the block early,
// and a 64-byte name.
TEST_F(SrvCreateWebSeal, ArgumentsThatWouldBreakTheBlockAreRefused) {
  const std::string long_name(64, 'n');
  const char* s = seal_.c_str();
  struct Case {
    const char* name;
    const char* pos;
    const char* user;
    const char* file;
  };
  const Case cases[] = {
      {nullptr, "p", "u", s}, {"", "p", "u", s},  {"n", "", "u", s},   {"n", "p", nullptr, s},
      {"n", "p", "u", ""},    {"n", "p", "u", nullptr},
      {"a;seal_name:b", "p", "u", s}, {"n", "p;::WebSignDataEnd", "u", s}, {"n", "p", "u\r\n", s},
      {long_name.c_str(), "p", "u", s},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Create(c.name, c.pos, nullptr, c.user, c.file), -1)
        << (c.name ? c.name : "null") << " " << (c.pos ? c.pos : "null");
  }
  // A null output buffer is refused with the same -1.
  EXPECT_EQ(SrvSealUtil_createWebSeal(nullptr, "n", "p", nullptr, 0, 0, "u", s), -1);
}

// The seal file's size decides: 24576 bytes make 32768 Base64 characters.
TEST_F(SrvCreateWebSeal, SealFileSizes) {
  struct Case {
    const char* what;
    size_t size;  // SIZE_MAX: no file
    int result;
  };
  // A missing file gives -3, an empty one -4, and one byte over the limit -5. 24576 bytes is a
  // multiple of 3 and encodes to 24576 / 3 * 4 = 32768 characters with no padding.
  const Case cases[] = {
      {"missing", SIZE_MAX, -3}, {"empty", 0, -4}, {"largest", 24576, 1}, {"one byte more", 24577, -5},
  };
  for (const Case& c : cases) {
    const std::string path = dir_.File(c.what);
    // SIZE_MAX cases write no file, so the path does not exist.
    if (c.size != SIZE_MAX) test::WriteFile(path, Bytes(c.size, 0x41));
    std::string text;
    const int rc = Create("n", "p", nullptr, "u", path.c_str(), &text);
    if (c.result != 1) {
      EXPECT_EQ(rc, c.result) << c.what;
      continue;
    }
    ASSERT_GT(rc, 0) << c.what;
    EXPECT_EQ(Field(text, "seal_data:").size(), 32768u);
  }
}

// A soft key holding an SM2 entry is opened first, so the new block carries a signature and a
// certificate, checked below.
TEST_F(SrvCreateWebSeal, BlockReadsBack) {
  test::SoftKeyStore key;
  key.Add(test::SoftKeyStore::Sm2("Zhang San"));
  ASSERT_TRUE(test::OpenSoftKey());
  std::string text;
  const int rc = Create("名称", "位置", "Zm9ybSBkYXRh", "用户", seal_.c_str(), &text);
  ASSERT_GT(rc, 0);
  EXPECT_EQ(static_cast<size_t>(rc), text.size());
  const int slot = SrvSealUtil_openWebSeal(text.c_str(), nullptr);
  WEB_CTRL_INFO* c = oesqx::srv::LoadControl(slot, "名称", "Zm9ybSBkYXRh", nullptr);
  ASSERT_NE(c, nullptr);
  EXPECT_STREQ(c->m_cPosition, "位置");
  EXPECT_STREQ(c->m_cUserId, "用户");
  EXPECT_EQ(c->m_nX, 3);
  EXPECT_EQ(c->m_nY, 4);
  EXPECT_EQ(c->m_blVerified, 1);  // the digest of "form data"
  EXPECT_EQ(Copy(c->m_pSealData, c->m_nSealLen), test::ReadFile(seal_));
  std::vector<char> picture(SRVSEAL_IMAGE_TEXT_SIZE);
  EXPECT_GT(SrvSealUtil_getWebSealImgBase64(slot, "名称", picture.data(), nullptr, 0, nullptr), 0);
  EXPECT_GT(c->m_nSignLen, 0u);
  EXPECT_GT(c->m_nCertLen, 0u);
  // Resets the keys so the opened soft key does not carry over into other tests.
  test::ResetKeys();
}

// Builds a 40x30 picture whose rows hold the value y * 8 (at most 232, so it fits a byte) and
// saves it as BMP. The cases pass it as a path or inline after "STRDATA:".
TEST_F(SrvMake, CreateSealFromPicture) {
  test::TempDir dir;
  QxImage picture(40, 30, 24);
  for (uint32_t y = 0; y < 30; ++y) std::memset(picture.GetBits(y), y * 8, picture.GetEffWidth());
  uint8_t* bmp = nullptr;
  int bmp_len = 0;
  ASSERT_TRUE(picture.Encode(bmp, bmp_len, QXIMAGE_FORMAT_BMP));
  const Bytes bmp_bytes(bmp, bmp + bmp_len);
  // Encode's buffer is released with std::free once its bytes are copied.
  std::free(bmp);
  test::WriteFile(dir.File("pic.bmp"), bmp_bytes);
  test::WriteFile(dir.File("empty"), std::string());
  test::WriteFile(dir.File("text"), std::string("not a picture"));
  const std::string pic = dir.File("pic.bmp");
  struct Case {
    std::string arg;
    const char* id;
    const char* name;
    int bits, scale, result;  // result 1: a seal
  };
  // Bits of 24, 8 and 1 and scales from 10 to 150 are accepted, while 16 bits, scale 9 and scale
  // 151 are refused. An empty id or null name gives -1; a missing file gives -2, an empty one -3,
  // and non-picture data -4.
  const std::vector<Case> cases = {
      {pic, "I", "N", 24, 100, 1}, {"STRDATA:" + Base64(bmp_bytes), "I", "N", 8, 150, 1},
      {pic, "I", "N", 1, 10, 1},   {pic, "I", "N", 16, 100, -1}, {pic, "I", "N", 24, 9, -1},
      {pic, "I", "N", 24, 151, -1}, {pic, "", "N", 24, 100, -1}, {pic, "I", nullptr, 24, 100, -1},
      {dir.File("missing"), "I", "N", 24, 100, -2}, {dir.File("empty"), "I", "N", 24, 100, -3},
      {dir.File("text"), "I", "N", 24, 100, -4},
  };
  for (const Case& c : cases) {
    std::vector<char> out(SRVSEAL_SEAL_TEXT_SIZE(40, 30, c.bits > 0 ? c.bits : 24), '\0');
    const int rc = SrvSealUtil_createSeal(out.data(), c.arg.c_str(), nullptr, c.id, c.name, "第三",
                                          1000, c.bits, c.scale);
    const std::string what = c.arg.substr(0, 40) + " bits " + std::to_string(c.bits) + " scale " +
                             std::to_string(c.scale);
    if (c.result != 1) {
      EXPECT_EQ(rc, c.result) << what;
      continue;
    }
    ASSERT_GT(rc, 0) << what;
    // The output is Base64 of a seal file. It is decoded and loaded to check the fields that were
    // written.
    const std::string seal = test::Unbase64(out.data());
    CSealOperator op;
    ASSERT_GT(op.LoadData(reinterpret_cast<const unsigned char*>(seal.data()), static_cast<int>(seal.size())), 0)
        << what;
    const SEAL_DATA_V6* r = op.GetSealData(0, nullptr);
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r->cSealID, c.id);
    EXPECT_STREQ(r->cText3, "\xB5\xDA\xC8\xFD");  // "第三" in the local code page
    EXPECT_STREQ(r->cMaker, "Quorix");
    EXPECT_EQ(r->wSealKind, 2);
    EXPECT_EQ(r->dwValidEnd, 1000u);
    // The display size is rounded to the nearest whole number. At scale 150 the width is (6000 +
    // 50) / 100 = 60; at scale 10 the height is (300 + 50) / 100 = 3.
    EXPECT_EQ(r->wDispWidth, (c.scale * 40 + 50) / 100) << what;
    EXPECT_EQ(r->wDispHeight, (c.scale * 30 + 50) / 100) << what;
  }
}

// Pictures up to 32,767 pixels a side make seals; a wider one is decoded
// and then refused by seal creation.
TEST_F(SrvMake, CreateSealSideBound) {
  // 32767 pixels is the widest side that still makes a seal. At 32768 the picture decodes, but
  // seal creation returns -5.
  for (const uint32_t width : {32767u, 32768u}) {
    QxImage picture(width, 2, 24);
    for (uint32_t y = 0; y < 2; ++y) std::memset(picture.GetBits(y), 0xFF, picture.GetEffWidth());
    uint8_t* png = nullptr;
    int png_len = 0;
    ASSERT_TRUE(picture.Encode(png, png_len, QXIMAGE_FORMAT_PNG));
    const std::string arg = "STRDATA:" + Base64(Bytes(png, png + png_len));
    std::free(png);
    std::vector<char> out(SRVSEAL_SEAL_TEXT_SIZE(width, 2, 8), '\0');
    const int rc = SrvSealUtil_createSeal(out.data(), arg.c_str(), nullptr, "I", "N", nullptr, 0, 8, 100);
    if (width <= 32767) {
      EXPECT_GT(rc, 0) << width;
    } else {
      EXPECT_EQ(rc, -5) << width;
    }
  }
}

// The stated bound holds for a picture that does not compress.
TEST_F(SrvMake, CreateSealStaysWithinTheStatedSize) {
  // For both 8 and 24 bits, a 97x61 picture of bytes from a simple recurrence barely compresses,
  // which tests the size bound in its worst case.
  for (int bits : {8, 24}) {
    QxImage picture(97, 61, 24);
    uint32_t v = 7;
    for (uint32_t y = 0; y < 61; ++y) {
      for (uint32_t i = 0; i < picture.GetEffWidth(); ++i) {
        picture.GetBits(y)[i] = static_cast<uint8_t>((v = v * 1103515245 + 12345) >> 16);
      }
    }
    uint8_t* bmp = nullptr;
    int bmp_len = 0;
    ASSERT_TRUE(picture.Encode(bmp, bmp_len, QXIMAGE_FORMAT_BMP));
    const std::string arg = "STRDATA:" + Base64(Bytes(bmp, bmp + bmp_len));
    std::free(bmp);
    const size_t bound = SRVSEAL_SEAL_TEXT_SIZE(97, 61, bits);
    // The buffer is 4096 bytes longer than the bound and filled with 0x7F. An unchanged byte at
    // index bound shows the call wrote nothing at or past the bound.
    std::vector<char> out(bound + 4096, '\x7F');
    const int rc = SrvSealUtil_createSeal(out.data(), arg.c_str(), nullptr, "I", "N", nullptr, 0, bits, 100);
    ASSERT_GT(rc, 0) << bits;
    EXPECT_LT(static_cast<size_t>(rc), bound) << bits;
    EXPECT_EQ(out[bound], '\x7F') << bits;
  }
}

}  // namespace
}  // namespace oesqx
