// Making seal records from pictures, and the 24-bit rows of a record.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <string>

#include "seal/container.h"
#include "seal/day_number.h"
#include "seal/seal_operator.h"
#include "seal_fixtures.h"

namespace oesqx {
namespace {

using test::Bytes;

// Every argument except the picture, depth, identifier and display size is fixed here. The later
// checks can therefore expect value 77, valid end 12345, free bytes 'a' and 'b', and the texts
// "NAME", "T3" and "MAKER". A display size of 0 x 0 stands for the picture's own pixel size.
SEAL_DATA_V6* Create(CSealOperator* op, QxImage* picture, unsigned char bits,
                     const char* text1 = "ID", unsigned short dw = 0, unsigned short dh = 0) {
  return op->CreateNewSeal(SEAL_KIND_OFFICIAL, text1, "NAME", "T3", "MAKER", 77, dw, dh, bits,
                           picture, false, false, 12345, 'a', 'b');
}

// The bytes after the 296 fixed bytes, up to the length stated in the head. That is the palette,
// if there is one, followed by the rows.
Bytes PictureArea(const SEAL_DATA_V6* r) {
  const auto* p = reinterpret_cast<const uint8_t*>(r);
  return Bytes(p + SEAL_DATA_FIXED_SIZE, p + r->head.dwLength);
}

TEST(SealCreateTest, FieldsOfANewRecord) {
  QxImage picture = test::SamplePicture(40);
  CSealOperator op;
  SEAL_DATA_V6* r = Create(&op, &picture, 24, "QX-1", 0, 0);
  ASSERT_NE(nullptr, r);
  EXPECT_EQ(SEAL_ITEM_SEAL, r->head.wType);
  // The record is filed under item 1, and its own ID is above that.
  EXPECT_EQ(1u, r->head.dwParentID);
  EXPECT_GT(r->head.dwID, 1u);
  EXPECT_EQ(SEAL_KIND_OFFICIAL, r->wSealKind);
  // The valid start comes from today's day number and is not an argument; the valid end is the
  // 12345 passed in.
  EXPECT_EQ(seal::TodayDayNumber(), r->dwValidStart);
  EXPECT_EQ(12345u, r->dwValidEnd);
  EXPECT_EQ('a', r->bFree1);
  EXPECT_EQ('b', r->bFree2);
  EXPECT_EQ(0, r->bV7Version);
  EXPECT_EQ(24, r->bBitCount);
  EXPECT_STREQ("QX-1", r->cSealID);
  EXPECT_STREQ("NAME", r->cSealName);
  EXPECT_STREQ("T3", r->cText3);
  EXPECT_STREQ("MAKER", r->cMaker);
  EXPECT_EQ(77u, r->dwValue);
  // Display size 0 x 0 is the pixel size.
  EXPECT_EQ(40, r->wDispWidth);
  EXPECT_EQ(40, r->wDispHeight);
  EXPECT_EQ(40, r->wWidth);
  EXPECT_EQ(40, r->wHeight);
  // 40 pixels at 3 bytes make 120 bytes per row, already a multiple of 4, so there is no padding.
  // 296 + 40 rows x 120 = 5096, with no palette at 24 bits.
  EXPECT_EQ(296u + 40 * 120, r->head.dwLength);
  // The rows are the picture's, bottom-up.
  const Bytes area = PictureArea(r);
  // The first and last stored rows match picture rows 0 and 39, so the rows are copied in the
  // picture's own order.
  EXPECT_EQ(0, std::memcmp(area.data(), picture.GetBits(0), 120));
  EXPECT_EQ(0, std::memcmp(area.data() + 39 * 120, picture.GetBits(39), 120));

  // A second seal on the same operator with an explicit display size keeps 100 x 80 rather than
  // the 40 x 40 pixel size.
  SEAL_DATA_V6* sized = Create(&op, &picture, 24, "QX-2", 100, 80);
  ASSERT_NE(nullptr, sized);
  EXPECT_EQ(100, sized->wDispWidth);
  EXPECT_EQ(80, sized->wDispHeight);
}

TEST(SealCreateTest, TextsAreCutTo63BytesAndNullIsEmpty) {
  QxImage picture = test::SamplePicture(16);
  CSealOperator op;
  const std::string long_text(100, 'x');
  // The kind is passed as a raw number, and null name, text and maker pointers are allowed.
  SEAL_DATA_V6* r = op.CreateNewSeal(0x100, long_text.c_str(), nullptr, nullptr, nullptr, 0, 0, 0,
                                     24, &picture, false, false, 0, 0, 0);
  ASSERT_NE(nullptr, r);
  // The identifier field runs from byte 28 to byte 92, which is 64 bytes, so 63 characters fit
  // before the terminator.
  EXPECT_EQ(std::string(63, 'x'), r->cSealID);
  EXPECT_STREQ("", r->cSealName);
  EXPECT_STREQ("", r->cMaker);
}

TEST(SealCreateTest, DepthsOfStoredPictures) {
  // 1-bit black and white, bottom row black-white, top row white-black.
  const Bytes rows1 = {0x40, 0, 0, 0, 0x80, 0, 0, 0};
  const std::vector<RGBQUAD> bw = {{0, 0, 0, 0}, {255, 255, 255, 0}};
  QxImage one_bit = test::PictureFromRows(2, 2, 1, rows1, bw);
  ASSERT_EQ(1u, one_bit.GetBpp());
  CSealOperator op;
  SEAL_DATA_V6* r = Create(&op, &one_bit, 1);
  ASSERT_NE(nullptr, r);
  // Asking for 1 bit stores 8 bits per pixel onto a 256-entry palette.
  EXPECT_EQ(8, r->bBitCount);
  // 296 fixed bytes + 768 palette bytes (256 RGB triples) + 2 rows of 4 bytes (2 one-byte pixels
  // padded to 4) = 1072.
  EXPECT_EQ(296u + 768 + 2 * 4, r->head.dwLength);
  const Bytes area = PictureArea(r);
  // Palette index 0 is black and index 1 is white, stored as RGB triples.
  EXPECT_EQ((Bytes{0, 0, 0, 255, 255, 255}), Bytes(area.begin(), area.begin() + 6));
  // Bottom row: black, white; top row: white, black (indices 0 and 1).
  EXPECT_EQ((Bytes{0, 1}), Bytes(area.begin() + 768, area.begin() + 770));
  EXPECT_EQ((Bytes{1, 0}), Bytes(area.begin() + 772, area.begin() + 774));

  // A 32-bit picture asked for 24 bits: 24-bit rows, no palette.
  QxImage deep(3, 2, 32);
  ASSERT_EQ(32u, deep.GetBpp());
  // GetEffWidth is the padded row length, so each whole row, padding included, is filled.
  for (uint32_t y = 0; y < 2; ++y) std::memset(deep.GetBits(y), 0x55, deep.GetEffWidth());
  SEAL_DATA_V6* r24 = Create(&op, &deep, 24);
  ASSERT_NE(nullptr, r24);
  EXPECT_EQ(24, r24->bBitCount);
  // 3 pixels x 3 bytes = 9, padded to 12 per row; 2 rows give 24 bytes and there is no palette.
  EXPECT_EQ(296u + 2 * 12, r24->head.dwLength);

  // A 24-bit picture asked for 8 bits: reduced onto a palette.
  QxImage sample = test::SamplePicture(20);
  SEAL_DATA_V6* r8 = Create(&op, &sample, 8);
  ASSERT_NE(nullptr, r8);
  EXPECT_EQ(8, r8->bBitCount);
  // 20 one-byte pixels make a 20-byte row, already a multiple of 4; 20 rows give 400 bytes after
  // the 768-byte palette.
  EXPECT_EQ(296u + 768 + 20 * 20, r8->head.dwLength);
  const Bytes area8 = PictureArea(r8);
  // The last palette entry, index 255, is white.
  EXPECT_EQ((Bytes{255, 255, 255}), Bytes(area8.begin() + 255 * 3, area8.begin() + 768));
  EXPECT_EQ(255, area8[768]);  // the white corner
}

TEST(SealCreateTest, PictureSizeLimits) {
  CSealOperator op;
  // A null picture, an empty one and one 32768 pixels wide are all refused. The failed calls leave
  // the operator without a container.
  EXPECT_EQ(nullptr, Create(&op, nullptr, 24));
  QxImage empty;
  EXPECT_EQ(nullptr, Create(&op, &empty, 24));
  EXPECT_EQ(nullptr, op.GetContainer());
  QxImage too_wide(32768, 1, 24);
  ASSERT_EQ(32768u, too_wide.GetWidth());
  EXPECT_EQ(nullptr, Create(&op, &too_wide, 24));
  EXPECT_EQ(nullptr, op.GetContainer());
  // 32767 pixels is the widest picture accepted.
  QxImage widest(32767, 1, 24);
  SEAL_DATA_V6* r = Create(&op, &widest, 24);
  ASSERT_NE(nullptr, r);
  EXPECT_EQ(32767, r->wWidth);
}

TEST(SealCreateTest, TwoSealsOnOneObject) {
  QxImage picture = test::SamplePicture(16);
  CSealOperator op;
  SEAL_DATA_V6* a = Create(&op, &picture, 24, "A");
  ASSERT_NE(nullptr, a);
  const uint32_t id_a = a->head.dwID;
  SEAL_DATA_V6* b = Create(&op, &picture, 8, "B");
  ASSERT_NE(nullptr, b);
  EXPECT_NE(id_a, b->head.dwID);
  const SEAL_ENCDATA_HEADER_V6* c = op.GetContainer();
  // The count of 3 covers the two seal records plus one more item.
  EXPECT_EQ(3, c->wCount);
  EXPECT_TRUE(seal::CheckContainer(reinterpret_cast<const uint8_t*>(c), c->dwLength));
  EXPECT_STREQ("A", op.GetSealData(id_a, nullptr)->cSealID);
  // Passing ID 0 with a record looks up the seal that follows it, here the second one.
  EXPECT_EQ(b, op.GetSealData(0, op.GetSealData(id_a, nullptr)));
  EXPECT_EQ(SEAL_MAGIC_V6, op.GetFileHeader()->dwMagic);
  EXPECT_EQ(6, op.GetFileHeader()->wVersion);
}

// 24-bit rows of records of every depth.
TEST(SealBitmapTest, RowsOfEachDepth) {
  // Colours are given blue, green, red, so red ends in 255.
  const std::array<uint8_t, 3> red = {0, 0, 255}, blue = {255, 0, 0};
  // This is a 3 x 2 checkerboard, red where x + y is even. Rows are 9 bytes padded to 12, so 24
  // bytes in all.
  const Bytes rows24 = test::Rows24(3, 2, [&](uint32_t x, uint32_t y) {
    return (x + y) % 2 == 0 ? red : blue;
  });
  ASSERT_EQ(24u, rows24.size());
  // Palette entries are stored red, green, blue.
  Bytes pal2 = {255, 0, 0, 0, 0, 255};
  Bytes pal256 = pal2;
  // The 8-bit case carries a full 768-byte palette, while the 1-bit case carries only its two
  // entries.
  pal256.resize(768, 0);

  struct Case {
    const char* name;
    uint8_t bits;
    Bytes picture;
  };
  const Case cases[] = {
      {"24 bits", 24, rows24},
      {"16 bits read as 24", 16, rows24},
      {"8 bits", 8, [&] {
         Bytes p = pal256;
         // Rows of indices padded to 4 bytes. The bottom row 0,1,0 is red, blue, red, and the top
         // row 1,0,1 is the reverse.
         for (Bytes row : {Bytes{0, 1, 0, 0}, Bytes{1, 0, 1, 0}}) p.insert(p.end(), row.begin(), row.end());
         return p;
       }()},
      {"1 bit", 1, [&] {
         Bytes p = pal2;
         // 0xA0 sets the first and third pixels to index 1, giving blue, red, blue.
         for (Bytes row : {Bytes{0x40, 0, 0, 0}, Bytes{0xA0, 0, 0, 0}}) p.insert(p.end(), row.begin(), row.end());
         return p;
       }()},
  };
  for (const Case& c : cases) {
    Bytes rec = test::Record(9, c.bits, 3, 2, c.picture);
    CSealOperator op;
    unsigned char* out =
        op.GetSealDIB24BitsFromSealData(reinterpret_cast<SEAL_DATA_V6*>(rec.data()), 0);
    ASSERT_NE(nullptr, out) << c.name;
    EXPECT_EQ(rows24, Bytes(out, out + 24)) << c.name;
    std::free(out);
  }
}

TEST(SealBitmapTest, RefusedRecords) {
  CSealOperator op;
  EXPECT_EQ(nullptr, op.GetSealDIB24BitsFromSealData(nullptr, 0));
  const Bytes rows = Bytes(24, 0x7F);
  // "rows past the record": 3 x 3 needs 3 rows of 12 = 36 bytes but only 24 are present. "palette
  // past the record": an 8-bit record needs 768 palette bytes and has only 100.
  const struct {
    const char* name;
    uint8_t bits;
    uint16_t w, h;
    size_t picture_len;
  } cases[] = {
      {"7 bits", 7, 3, 2, 24},
      {"0 bits", 0, 3, 2, 24},
      {"3 bits", 3, 3, 2, 24},
      {"rows past the record", 24, 3, 3, 24},
      {"palette past the record", 8, 1, 1, 100},
      {"width 0", 24, 0, 2, 24},
      {"height 0", 24, 3, 0, 24},
      {"huge size", 24, 65535, 65535, 24},
  };
  // Each record carries picture_len bytes of 0x7F, and each case must yield null.
  for (const auto& c : cases) {
    Bytes rec = test::Record(9, c.bits, c.w, c.h, Bytes(c.picture_len, 0x7F));
    EXPECT_EQ(nullptr, op.GetSealDIB24BitsFromSealData(reinterpret_cast<SEAL_DATA_V6*>(rec.data()), 0))
        << c.name;
  }
}

// Stored seal pictures beyond 16,777,216 pixels are refused before their
// rows are expanded; pictures at the bound, and long thin ones, are read.
TEST(SealBitmapTest, PictureSizeBound) {
  const Bytes palette = {0, 0, 0, 255, 255, 255};
  const struct {
    uint16_t w, h;
    bool allowed;
  } cases[] = {
      {32767, 3, true}, {4096, 4096, true}, {4097, 4096, false}, {65535, 1, true}, {65535, 257, false},
  };
  for (const auto& c : cases) {
    Bytes picture = palette;
    // A 1-bit row holds (w + 31) / 32 x 4 bytes; for example, 32767 gives 4096. The size limit
    // applies to w x h: 4096 x 4096 = 16,777,216 is accepted, while 65535 x 257 = 16,842,495 is
    // over.
    picture.resize(palette.size() + size_t{(c.w + 31u) / 32u * 4u} * c.h, 0xFF);
    Bytes rec = test::Record(9, 1, c.w, c.h, picture);
    CSealOperator op;
    unsigned char* out =
        op.GetSealDIB24BitsFromSealData(reinterpret_cast<SEAL_DATA_V6*>(rec.data()), 0);
    EXPECT_EQ(c.allowed, out != nullptr) << c.w << "x" << c.h;
    std::free(out);
  }
}

}  // namespace
}  // namespace oesqx
