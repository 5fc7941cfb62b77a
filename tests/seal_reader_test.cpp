// G_ReadSealVer6 and G_ReadSealVer4: seal data straight to rows and texts.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/debuglog.h"
#include "seal/seal_operator.h"
#include "seal/seal_reader.h"
#include "seal_fixtures.h"

namespace oesqx {
namespace {

using test::Bytes;

// Fields start at sentinel values, -1 and "unset", so a failed read can be seen to have left them
// unwritten.
struct Result {
  bool ok = false;
  Bytes rows;
  std::string id, name;
  int width = -1, height = -1, disp_h = -1;
  unsigned int disp_w = 0;
};

// The buffer length is taken as the 24-bit stride of the returned width times the height. The copy
// is made before the buffer is freed with std::free.
Result Ver6(const Bytes& data, const char* password = nullptr) {
  Result r;
  unsigned char* rows = nullptr;
  char id[64] = "unset", name[64] = "unset";
  r.ok = G_ReadSealVer6(data.data(), static_cast<int>(data.size()), &rows, id, name, &r.width,
                        &r.height, &r.disp_w, &r.disp_h, password);
  if (rows != nullptr) {
    r.rows.assign(rows, rows + image::DibStride(r.width, 24) * r.height);
    std::free(rows);
  }
  r.id = id;
  r.name = name;
  return r;
}

// The key flag is true only when a key is given, and success means a return value of exactly 1.
Result Ver4(const Bytes& data, const char* password = nullptr, const uint8_t* key = nullptr) {
  Result r;
  unsigned char* rows = nullptr;
  char id[64] = "unset", name[64] = "unset";
  r.ok = G_ReadSealVer4(data.data(), static_cast<int>(data.size()), &rows, id, name, &r.width,
                        &r.height, &r.disp_w, &r.disp_h, key != nullptr, key, password) == 1;
  if (rows != nullptr) {
    r.rows.assign(rows, rows + image::DibStride(r.width, 24) * r.height);
    std::free(rows);
  }
  r.id = id;
  r.name = name;
  return r;
}

class SealReaderTest : public ::testing::Test {
 protected:
  // The debug log is reset before and after each test, so Log sees only messages from the current
  // test.
  void SetUp() override { dbg::ResetForTest(); }
  void TearDown() override { dbg::ResetForTest(); }
  std::string Log() const {
    // Reads the log file currently in use under the test root as text.
    const Bytes b = test::ReadFile(root_.path() + dbg::CurrentFileForTest());
    return std::string(b.begin(), b.end());
  }
  test::PathRoot root_;
};

TEST_F(SealReaderTest, Ver6ReadsAMadeSeal) {
  QxImage picture = test::SamplePicture(30);
  CSealOperator maker;
  // GB2312 of "公章" (official seal).
  const char gb_name[] = "\xB9\xAB\xD5\xC2";
  // Kind 0x200, display size 60 x 50, 24 bits.
  ASSERT_NE(nullptr, maker.CreateNewSeal(0x200, "QX-6", gb_name, nullptr, nullptr, 0, 60, 50, 24,
                                         &picture, false, false, 0, 0, 0));
  // The password is set before SaveData, so the saved file can be read only with it.
  maker.SetPassword("pw6");
  unsigned char* file = nullptr;
  // SaveData allocates the file, which is freed with std::free, and returns its length.
  const int n = maker.SaveData(&file, 0);
  ASSERT_GT(n, 0);
  const Bytes data(file, file + n);
  std::free(file);

  const Result r = Ver6(data, "pw6");
  ASSERT_TRUE(r.ok);
  EXPECT_EQ("QX-6", r.id);
  // The name comes back re-encoded, six bytes from the four stored.
  EXPECT_EQ("\xE5\x85\xAC\xE7\xAB\xA0", r.name);
  EXPECT_EQ(30, r.width);
  EXPECT_EQ(30, r.height);
  EXPECT_EQ(60u, r.disp_w);
  EXPECT_EQ(50, r.disp_h);
  // 30 pixels x 3 = 90 bytes, padded to 92 per row, for 30 rows.
  ASSERT_EQ(30u * 92, r.rows.size());
  EXPECT_EQ(0, std::memcmp(r.rows.data(), picture.GetBits(0), 90));
  EXPECT_NE(std::string::npos, Log().find("str=V6 OK"));

  // Without the password the read fails, the outputs stay at their sentinels, and the log records
  // E2.
  const Result no_pw = Ver6(data);
  EXPECT_FALSE(no_pw.ok);
  EXPECT_EQ("unset", no_pw.id);
  EXPECT_EQ(-1, no_pw.width);
  EXPECT_NE(std::string::npos, Log().find("str=V6 E2"));
}

TEST_F(SealReaderTest, Ver6EmptyIdentifierAndFailures) {
  // A 1 x 1 record at 24 bits whose single row is 3 bytes plus 1 padding byte.
  const Bytes rec = test::Record(5, 24, 1, 1, Bytes{1, 2, 3, 0}, "", "N");
  // Factor 8 derives the key from the built-in base, so no password is needed.
  const Result r = Ver6(test::WriteV6File(test::Container({rec}), 8));
  ASSERT_TRUE(r.ok);
  // An empty identifier is reported as "SealID".
  EXPECT_EQ("SealID", r.id);
  EXPECT_EQ("N", r.name);
  EXPECT_EQ((Bytes{1, 2, 3, 0}), r.rows);

  // A container with no seal record.
  const Result none = Ver6(test::WriteV6File(test::Container({test::Item(5, 1, 91, 20)}), 8));
  EXPECT_FALSE(none.ok);
  EXPECT_NE(std::string::npos, Log().find("str=V6 E3"));
  // Null data makes the reader return false and log E1.
  EXPECT_FALSE(G_ReadSealVer6(nullptr, 10, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                              nullptr, nullptr));
  EXPECT_NE(std::string::npos, Log().find("str=V6 E1"));
}

// A 3 x 2 picture of 24-bit rows (two rows of 12 bytes; V4 picture blocks
// must exceed 16 bytes).
Bytes Rows3x2() {
  // Each pixel is blue x·100, green y·100 and red 7, so rows from different cases are easy to tell
  // apart.
  return test::Rows24(3, 2, [](uint32_t x, uint32_t y) {
    return std::array<uint8_t, 3>{static_cast<uint8_t>(x * 100), static_cast<uint8_t>(y * 100), 7};
  });
}

TEST_F(SealReaderTest, Ver4KeysAndTexts) {
  const uint8_t seal_key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  struct Case {
    const char* name;
    test::V4Spec spec;
    const char* password;
    const uint8_t* key;
  };
  test::V4Spec base;
  base.width = 3;
  base.picture = Rows3x2();
  // Every case starts as a copy of base; the lines below change the one field each case is about.
  Case cases[] = {
      {"key factor", base, nullptr, nullptr},
      {"key factor 200", base, nullptr, nullptr},
      {"version 5", base, nullptr, nullptr},
      {"password", base, "v4pw", nullptr},
      {"seal key", base, nullptr, seal_key},
  };
  // Factor 200 checks a factor far from the default 7.
  cases[1].spec.factor = 200;
  cases[2].spec.version = 5;
  // Factor 0 makes the key the MD5 of the password.
  cases[3].spec.factor = 0;
  cases[3].spec.password = "v4pw";
  // Factor 0 with a key given uses that key directly, with no password.
  cases[4].spec.factor = 0;
  cases[4].spec.key = seal_key;
  for (const Case& c : cases) {
    const Result r = Ver4(test::WriteV4File(c.spec), c.password, c.key);
    ASSERT_TRUE(r.ok) << c.name;
    EXPECT_EQ("V4-ID", r.id) << c.name;
    EXPECT_EQ("V4-NAME", r.name) << c.name;
    EXPECT_EQ(3, r.width);
    EXPECT_EQ(2, r.height);
    EXPECT_EQ(40u, r.disp_w);
    EXPECT_EQ(30, r.disp_h);
    EXPECT_EQ(Rows3x2(), r.rows) << c.name;
  }
  // At least one of the cases writes the InterPwd log message.
  EXPECT_NE(std::string::npos, Log().find("str=V4 InterPwd"));

  test::V4Spec empty_id = base;
  empty_id.texts[0] = "";
  empty_id.texts[1] = "";
  empty_id.texts[2] = "third";
  const Result r = Ver4(test::WriteV4File(empty_id));
  ASSERT_TRUE(r.ok);
  // An empty identifier is reported as "0000-0000". The third text does not stand in for an empty
  // name.
  EXPECT_EQ("0000-0000", r.id);
  EXPECT_EQ("", r.name);

  test::V4Spec long_id = base;
  long_id.texts[0] = std::string(80, 'L');
  // An 80-byte identifier is cut to 63 bytes.
  EXPECT_EQ(std::string(63, 'L'), Ver4(test::WriteV4File(long_id)).id);
}

TEST_F(SealReaderTest, Ver4PictureDepths) {
  test::V4Spec sixteen;
  sixteen.bits = 16;  // rows read as 24-bit rows
  sixteen.width = 3;
  sixteen.picture = Rows3x2();
  EXPECT_EQ(Rows3x2(), Ver4(test::WriteV4File(sixteen)).rows);

  test::V4Spec palette;
  palette.bits = 1;
  palette.height = 3;
  // Two palette entries (0,0,7) and (100,0,7) stored RGB, then three 1-bit rows of 4 bytes, each
  // setting only the second pixel.
  palette.picture = {0, 0, 7, 100, 0, 7, 0x40, 0, 0, 0, 0x40, 0, 0, 0, 0x40, 0, 0, 0};
  // Pixel 0 gets palette entry 0 as BGR {7,0,0}; pixel 1 gets entry 1 as {7,0,100}.
  const Bytes expect = test::Rows24(2, 3, [](uint32_t x, uint32_t) {
    return x == 0 ? std::array<uint8_t, 3>{7, 0, 0} : std::array<uint8_t, 3>{7, 0, 100};
  });
  EXPECT_EQ(expect, Ver4(test::WriteV4File(palette)).rows);

  // Sides up to 32,767 pixels belong to the format.
  test::V4Spec strip;
  strip.bits = 1;
  strip.width = 32767;
  strip.height = 3;
  strip.picture = {0, 0, 0, 255, 255, 255};
  // 32767 one-bit pixels make 4096-byte rows, and there are 3 rows.
  strip.picture.resize(6 + 4096 * 3, 0xFF);
  const Result r = Ver4(test::WriteV4File(strip));
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.width, 32767);
  // 32767 x 3 = 98301 bytes per row, padded to 98304.
  EXPECT_EQ(r.rows.size(), image::DibStride(32767, 24) * 3);
}

TEST_F(SealReaderTest, Ver4Failures) {
  test::V4Spec base;
  base.width = 3;
  base.picture = Rows3x2();
  const Bytes good = test::WriteV4File(base);

  Bytes bad_md5 = good;
  // Flipping the last byte breaks the MD5 taken over everything from byte 24.
  bad_md5[good.size() - 1] ^= 1;
  Bytes bad_magic = good;
  bad_magic[1] = 'X';
  Bytes version6 = good;
  test::PutU16(&version6, 24, 6);
  Bytes long_total = good;
  // The stated total is one byte more than the file holds.
  test::PutU32(&long_total, 4, static_cast<uint32_t>(good.size() + 1));
  test::V4Spec no_key = base;
  no_key.factor = 0;
  no_key.password = "x";
  test::V4Spec short_unpacked = base;
  // 16 unpacked bytes are refused, since the V4 picture block must exceed 16 bytes.
  short_unpacked.picture = Bytes(16, 0);
  test::V4Spec length_off = base;
  // The stated picture length is one more than the real unpacked length.
  length_off.unpacked_delta = 1;
  test::V4Spec seven_bits = base;
  seven_bits.bits = 7;
  test::V4Spec rows_past = base;
  // Height 3 needs 36 row bytes, but the picture holds only 24.
  rows_past.height = 3;
  // Text lengths that reach past the stated length: no block is left.
  Bytes texts_past = good;
  texts_past[49] = 255;
  texts_past[50] = 255;
  // The MD5 is recomputed so the file passes that check and fails only on the 255 + 255 text
  // bytes.
  test::Md5(texts_past.data() + 24, texts_past.size() - 24, texts_past.data() + 8);

  const struct {
    const char* name;
    Bytes file;
    const char* log;
  } cases[] = {
      {"53 bytes", Bytes(good.begin(), good.begin() + 53), "V4 E2"},
      {"bad magic", bad_magic, "V4 E2"},
      {"version 6", version6, "V4 E2"},
      {"stated length past the data", long_total, "V4 E2"},
      {"16 unpacked bytes", test::WriteV4File(short_unpacked), "V4 E3"},
      {"MD5 mismatch", bad_md5, "V4 E4"},
      {"no key, no password", test::WriteV4File(no_key), "V4 E5"},
      {"texts past the end", texts_past, "V4 E6"},
      {"unpacked length differs", test::WriteV4File(length_off), "V4 E9"},
      {"7 bits", test::WriteV4File(seven_bits), nullptr},
      {"rows past the picture", test::WriteV4File(rows_past), nullptr},
  };
  // Every failure leaves the sentinels in place. The 7-bit and rows-past cases are checked for
  // failure only, with no log text.
  for (const auto& c : cases) {
    const Result r = Ver4(c.file);
    EXPECT_FALSE(r.ok) << c.name;
    EXPECT_EQ("unset", r.id) << c.name;
    EXPECT_EQ(-1, r.width) << c.name;
    if (c.log != nullptr) {
      EXPECT_NE(std::string::npos, Log().find(std::string("str=") + c.log)) << c.name;
    }
  }
  // Null data returns 0 and logs E1.
  EXPECT_EQ(0, G_ReadSealVer4(nullptr, 100, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                              nullptr, false, nullptr, nullptr));
  EXPECT_NE(std::string::npos, Log().find("str=V4 E1"));
}

}  // namespace
}  // namespace oesqx
