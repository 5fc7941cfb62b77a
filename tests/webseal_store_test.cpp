// Web seal store data and binary controls: splitting, decoding every
// optional part, and refusing data whose lengths do not fit.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "crypto/builtin_keys.h"
#include "crypto/digest.h"
#include "test_support.h"
#include "webseal/web_obj.h"
#include "webseal_writer.h"

namespace oesqx {
namespace {

using namespace test::webseal;

// A byte pattern of seed + 7 * i, wrapped to 8 bits (seed 1 gives 1, 8, 15, …), so buffers made
// with different seeds differ and a part decoded into the wrong field shows up.
Bytes Filled(size_t n, uint8_t seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 7);
  return b;
}

Bytes Sha1(const Bytes& data) {
  Bytes d(20);
  GenerateSHA(d.data(), data.data(), static_cast<unsigned>(data.size()));
  return d;
}



// A control holding the given raw data, outside any set.
struct Loose {
  WEB_CTRL_INFO* c;
  explicit Loose(const Bytes& raw) : c(new WEB_CTRL_INFO()) {
    c->m_pRawData = static_cast<unsigned char*>(std::malloc(raw.size() + 1));
    std::memcpy(c->m_pRawData, raw.data(), raw.size());
    c->m_nRawLen = static_cast<uint32_t>(raw.size());
  }
  // Frees the control by putting it in a temporary WEB_OBJ's list and calling FreeWebSealObj, the
  // same release path that controls in a set take.
  ~Loose() {
    WEB_OBJ holder;
    holder.m_lstCtrl.AddTail(c);
    FreeWebSealObj(&holder, 0);
  }
};

// The SHA-1 of these bytes is the form digest the records carry, so passing their base64 to
// SubLoadWebSeal is the matching case.
const Bytes kForm = test::ToBytes("amount=100&payee=ACME");

TEST(WebSealStore, EveryOptionalPartDecodesToTheSameFields) {
  const Bytes v6 = MakeV6Seal(40, 30, "SEAL-6", "V6 seal");
  const Bytes v4 = MakeV4Seal(24, 24, "SEAL-4", "V4 seal", 0, Filled(16, 0x31));
  ASSERT_FALSE(v6.empty());
  Bytes hw;
  {
    const Bytes strokes = StrokeBytes(0, 0, 100, 50, {{0xFF, {{2, 10, 10}, {3, 60, 40}}}});
    ByteWriter w(&hw);
    w.PutU16(100);
    w.PutU16(50);
    w.PutBytes(strokes.data(), strokes.size());
  }

  // a fills every optional part with values unlike one another, so each decoded field can only
  // have come from its own part.
  Record a;  // every part the record can carry
  a.flags = kAllSkipped;
  a.seal_time = 1700000000;
  a.second_time = 1700000123;
  a.form_digest = Sha1(kForm);
  a.user_id = "\xD5\xC5\xC8\xFD";  // GB2312 for a two-character name
  a.has_position = true;
  a.x = -12;
  a.y = 345;
  a.has_seal_key = true;
  a.seal_key = Filled(16, 0x51);
  a.strings = {"first", "", "third string"};
  a.signature = Filled(71, 1);
  a.certificate = Filled(300, 2);
  a.seal_data = v6;
  a.has_scale = true;
  a.scale = 150;

  Record b;  // V4 seal with its key, field entries, kind flag
  b.flags = kKind;
  b.field_entries = 2;
  b.has_seal_key = true;
  b.seal_key = Filled(16, 0x31);
  b.seal_data = v4;
  b.user_id = "bob";

  Record c;  // handwriting
  c.flags = kHandwriting | kStrokes;
  c.seal_data = hw;

  // d skips its seal data, checking that the parser still steps over those 500 bytes to reach the
  // scale.
  Record d;  // seal data present but marked skipped
  d.flags = kNoSealData | kSkip64;
  d.seal_data = Filled(500, 9);
  d.has_scale = true;
  d.scale = 80;

  // Per the checks below, the last ControlData argument 0x1|0x4 gives sign mode 1 with Unicode
  // set, 0x3 and 0x2 give mode 2, and 0 gives mode 0.
  const Bytes store = StoreBytes({{"alpha", "field-a", ControlData(RecordBytes(a), 7, 0x1 | 0x4)},
                                  {"beta", "field-b", ControlData(RecordBytes(b), 0, 0x3)},
                                  {"gamma", "field-c", ControlData(RecordBytes(c), 255, 0)},
                                  {"delta", "field-d", ControlData(RecordBytes(d), 300, 0x2)}});
  Set set;
  // DecodeStoreData returns how many entries it added to the set, here all four.
  ASSERT_EQ(DecodeStoreData(Base64(store).c_str(), &set.obj), 4);

  WEB_CTRL_INFO* ca = set.At(0);
  EXPECT_STREQ(ca->m_cName, "alpha");
  EXPECT_STREQ(ca->m_cName2, "alpha");
  EXPECT_STREQ(ca->m_cPosition, "field-a");
  // Splitting the store only copies each entry's raw data; the record is decoded later, on the
  // first SubLoadWebSeal call.
  EXPECT_EQ(ca->m_blLoaded, 0);
  // The form is passed as base64 text and the password is the set's m_cSealPwd; a return of 1
  // means the record decoded.
  ASSERT_EQ(SubLoadWebSeal(ca, set.obj.m_cSealPwd, Base64(kForm).c_str()), 1);
  EXPECT_EQ(ca->m_blVerified, 1);
  EXPECT_EQ(ca->m_blDigestApplies, 1);
  EXPECT_EQ(Copy(ca->m_bFormDigest, 20), a.form_digest);
  // The stored id comes back converted, not byte for byte, in this control with m_blUnicode set.
  EXPECT_STREQ(ca->m_cUserId, "\xE5\xBC\xA0\xE4\xB8\x89");
  EXPECT_EQ(ca->m_nSealTime, a.seal_time);
  EXPECT_EQ(ca->m_nSecondTime, a.second_time);
  EXPECT_EQ(ca->m_nX, -12);
  EXPECT_EQ(ca->m_nY, 345);
  EXPECT_EQ(ca->m_blHasSealKey, 1);
  EXPECT_EQ(Copy(ca->m_bSealKey, 16), a.seal_key);
  EXPECT_EQ(Copy(ca->m_pSign, ca->m_nSignLen), a.signature);
  EXPECT_EQ(Copy(ca->m_pCert, ca->m_nCertLen), a.certificate);
  EXPECT_EQ(Copy(ca->m_pSealData, ca->m_nSealLen), v6);
  EXPECT_EQ(ca->m_nScale, 150);
  EXPECT_EQ(ca->m_nSignMode, 1);
  EXPECT_EQ(ca->m_blUnicode, 1);
  EXPECT_EQ(ca->m_blKind, 0);
  EXPECT_EQ(ca->m_blHandwriting, 0);
  // a fills the first four presence flags and leaves the fifth clear; d below is the exact
  // reverse.
  const uint8_t present_a[5] = {1, 1, 1, 1, 0};
  EXPECT_EQ(0, std::memcmp(ca->m_blPresent, present_a, 5));

  WEB_CTRL_INFO* cb = set.At(1);
  // The form text here differs from kForm, so only the skipped check keeps m_blVerified at 1.
  ASSERT_EQ(SubLoadWebSeal(cb, set.obj.m_cSealPwd, Base64(test::ToBytes("other")).c_str()), 1);
  EXPECT_EQ(cb->m_blDigestApplies, 0);  // field entries present: no check
  EXPECT_EQ(cb->m_blVerified, 1);
  EXPECT_EQ(cb->m_blKind, 1);
  EXPECT_EQ(cb->m_nSignMode, 2);
  EXPECT_EQ(cb->m_blUnicode, 0);
  // Without a scale part the scale reads 100.
  EXPECT_EQ(cb->m_nScale, 100);
  EXPECT_STREQ(cb->m_cUserId, "bob");
  EXPECT_EQ(Copy(cb->m_pSealData, cb->m_nSealLen), v4);
  EXPECT_EQ(Copy(cb->m_bSealKey, 16), b.seal_key);
  // Parts the record lacks decode to null pointers rather than empty buffers.
  EXPECT_EQ(cb->m_pSign, nullptr);
  EXPECT_EQ(cb->m_pCert, nullptr);

  WEB_CTRL_INFO* cc = set.At(2);
  // A null form means no form to compare, which still decodes with result 1.
  ASSERT_EQ(SubLoadWebSeal(cc, set.obj.m_cSealPwd, nullptr), 1);
  EXPECT_EQ(cc->m_blHandwriting, 1);
  EXPECT_EQ(cc->m_blHasStrokes, 1);
  EXPECT_EQ(Copy(cc->m_pSealData, cc->m_nSealLen), hw);
  EXPECT_EQ(cc->m_nSignMode, 0);

  WEB_CTRL_INFO* cd = set.At(3);
  ASSERT_EQ(SubLoadWebSeal(cd, set.obj.m_cSealPwd, nullptr), 1);
  EXPECT_EQ(cd->m_pSealData, nullptr);  // skipped, yet the scale after it is found
  EXPECT_EQ(cd->m_nScale, 80);
  EXPECT_EQ(cd->m_nSignMode, 2);
  const uint8_t present_d[5] = {0, 0, 0, 0, 1};
  EXPECT_EQ(0, std::memcmp(cd->m_blPresent, present_d, 5));
}

// The strokes flag without the handwriting flag sets neither field.
TEST(WebSealStore, StrokesFlagNeedsHandwriting) {
  Record r;
  r.flags = kStrokes;
  r.seal_data = Filled(40, 3);
  Loose l(ControlData(RecordBytes(r), 1, 0));
  // A loose control decodes with a null password and a null form.
  ASSERT_EQ(SubLoadWebSeal(l.c, nullptr, nullptr), 1);
  EXPECT_EQ(l.c->m_blHasStrokes, 0);
  EXPECT_EQ(l.c->m_blHandwriting, 0);
}

TEST(WebSealStore, BadStoreDataLeavesTheSetUnchanged) {
  const Bytes control = ControlData(RecordBytes(Record{}), 1, 0);
  const Bytes good = StoreBytes({{"one", "p", control}, {"two", "p", control}});
  // Each case copies the good store, alters it and encodes it; cases that also call SealStore
  // reseal the store so that only the intended defect remains to be caught.
  auto with = [&](auto change) {
    Bytes b = good;
    change(&b);
    return Base64(b);
  };
  // Writes v as four little-endian bytes at offset at.
  auto put32 = [](Bytes* b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) (*b)[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  // The second entry starts after the 52-byte store head, the first entry's 132-byte head and that
  // entry's control data.
  const size_t entry2 = 52 + 132 + control.size();
  struct Case {
    const char* what;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"empty text", ""},
      {"digest mismatch", with([](Bytes* b) { (*b)[60] ^= 1; })},
      {"version 2", with([](Bytes* b) { (*b)[20] = 2; SealStore(b); })},
      {"covered length past the data", with([&](Bytes* b) { put32(b, 0, b->size() + 1); })},
      {"covered length below the head", with([&](Bytes* b) { put32(b, 0, 40); SealStore(b); })},
      {"data cut short", with([](Bytes* b) { b->resize(b->size() - 10); })},
      {"entry length below 132", with([&](Bytes* b) { put32(b, entry2, 131); SealStore(b); })},
      {"entry length past the data",
       with([&](Bytes* b) { put32(b, entry2, 132 + control.size() + 1); SealStore(b); })},
      {"more entries than data", with([](Bytes* b) { (*b)[22] = 3; SealStore(b); })},
      {"entry past the covered length",
       with([&](Bytes* b) { put32(b, 0, b->size() - 1); SealStore(b); })},
  };
  // Each case starts from a set already holding "kept"; a rejected store must return -120 and add
  // nothing, so the count stays 1.
  for (const Case& c : cases) {
    Set set;
    ASSERT_EQ(DecodeStoreData(Base64(StoreBytes({{"kept", "p", control}})).c_str(), &set.obj), 1);
    EXPECT_EQ(DecodeStoreData(c.text.c_str(), &set.obj), -120) << c.what;
    EXPECT_EQ(set.Count(), 1) << c.what;
  }
  Set set;
  // A null text or a null set is rejected with the same -120.
  EXPECT_EQ(DecodeStoreData(nullptr, &set.obj), -120);
  EXPECT_EQ(DecodeStoreData(Base64(good).c_str(), nullptr), -120);
  EXPECT_EQ(DecodeStoreData(Base64(good).c_str(), &set.obj), 2);
}

TEST(WebSealStore, EntriesAreNamedOnceAndNeedData) {
  const Bytes control = ControlData(RecordBytes(Record{}), 1, 0);
  const std::string long_name(64, 'n');  // fills the field, no terminator
  Set set;
  const Bytes store = StoreBytes({{"same", "first", control},
                                  {"same", "second", control},
                                  {"empty", "p", {}},
                                  {long_name, std::string(64, 'p'), control}});
  // Four entries give two controls: the second "same" is dropped because the name is already
  // taken, and "empty" because it has no control data.
  ASSERT_EQ(DecodeStoreData(Base64(store).c_str(), &set.obj), 2);
  EXPECT_STREQ(set.At(0)->m_cPosition, "first");
  // A 64-character name or position is cut to 63 characters, leaving room for the terminator.
  EXPECT_EQ(std::string(set.At(1)->m_cName), std::string(63, 'n'));
  EXPECT_EQ(std::string(set.At(1)->m_cPosition), std::string(63, 'p'));
  EXPECT_EQ(Copy(set.At(1)->m_pRawData, set.At(1)->m_nRawLen), control);
  // Opening the same data again adds nothing: every name is taken.
  EXPECT_EQ(DecodeStoreData(Base64(store).c_str(), &set.obj), 2);
}

TEST(WebSealControl, HeadAndRecordFailuresGiveTheirCodes) {
  Record base;
  base.signature = Filled(30, 1);
  base.certificate = Filled(40, 2);
  base.seal_data = Filled(50, 3);
  // Distinct lengths of 30, 40 and 50 for signature, certificate and seal data let each length
  // field be pushed past the record on its own.
  const Bytes rec = RecordBytes(base);
  auto control = [&](Bytes r) { return ControlData(r, 5, 0); };
  // Record edits are resealed by default so that the layout check fails rather than the digest
  // check; passing false leaves the old digest in place.
  auto edited = [&](auto change, bool reseal = true) {
    Bytes r = rec;
    change(&r);
    if (reseal) SealRecord(&r);
    return control(r);
  };
  // Writes v as two little-endian bytes, the width of the record's length fields.
  auto put16 = [](Bytes* b, size_t at, uint16_t v) {
    (*b)[at] = static_cast<uint8_t>(v);
    (*b)[at + 1] = static_cast<uint8_t>(v >> 8);
  };
  Bytes stated_long = control(rec);
  // Raising the low byte of the stated length makes it claim one byte more than the raw data
  // holds.
  stated_long[0] += 1;
  Bytes wrong_factor = control(rec);
  wrong_factor[22] = 6;
  Bytes short_body = control(rec);
  // The head ends before byte 28, as the 27-byte cut shows, so this keeps 7 body bytes and
  // restates the length as 35 to match.
  short_body.resize(28 + 7);
  short_body[0] = 35;
  short_body[1] = 0;
  struct Case {
    const char* what;
    Bytes raw;
    int code;
  };
  // Codes by stage: -1 for the control head, -3 for a body too short to decrypt, -5 for a record
  // layout that does not fit, -6 for a wrong record digest.
  const std::vector<Case> cases = {
      {"version 2", ControlData(rec, 5, 0, 2), -1},
      {"stated length past the raw data", stated_long, -1},
      {"head cut", Bytes(stated_long.begin(), stated_long.begin() + 27), -1},
      {"body under one cipher block", short_body, -3},
      {"wrong key factor", wrong_factor, -5},
      {"record length field wrong", edited([](Bytes* r) { (*r)[0] += 1; }, false), -5},
      {"record shorter than its head", control(Bytes(rec.begin(), rec.begin() + 100)), -5},
      {"record digest wrong", edited([](Bytes* r) { (*r)[130] ^= 1; }, false), -6},
      {"signature past the record", edited([&](Bytes* r) { put16(r, 24, 200); }), -5},
      {"certificate past the record", edited([&](Bytes* r) { put16(r, 26, 200); }), -5},
      {"seal data past the record", edited([&](Bytes* r) { put16(r, 28, 51); }), -5},
      {"position past the record",
       edited([&](Bytes* r) { put16(r, 22, kPosition); r->resize(126); }), -5},
      {"field entries past the record",
       edited([&](Bytes* r) { put16(r, 22, kFieldEntries); put16(r, 30, 3); }), -5},
      {"string list without its end",
       edited([&](Bytes* r) {
         // Zeroing the three lengths and cutting the record to its 124-byte head leaves room only
         // for the string list appended next.
         put16(r, 22, kStringList);
         put16(r, 24, 0);
         put16(r, 26, 0);
         put16(r, 28, 0);
         r->resize(124);
         for (int v : {2, 0, 0, 0, 9, 0, 0, 0, int{'a'}, 0, int{'b'}, int{'c'}}) r->push_back(static_cast<uint8_t>(v));
       }),
       -5},
      {"scale past the record", edited([&](Bytes* r) { put16(r, 22, kScale); }), -5},
      {"trailing skipped part past the record", edited([&](Bytes* r) { put16(r, 22, kSkip64); }), -5},
  };
  // Each case is decoded twice on its own loose control, so every case checks that the failure
  // code is repeated.
  for (const Case& c : cases) {
    Loose l(c.raw);
    EXPECT_EQ(SubLoadWebSeal(l.c, nullptr, nullptr), c.code) << c.what;
    // A failed control stays decoded, and stays a failure: a second call
    // gives the first result again, never "decoded".
    EXPECT_EQ(l.c->m_blLoaded, 1) << c.what;
    EXPECT_EQ(SubLoadWebSeal(l.c, nullptr, nullptr), c.code) << c.what;
  }
  // A null control, and a control without raw data, both give 0.
  EXPECT_EQ(SubLoadWebSeal(nullptr, nullptr, nullptr), 0);
  WEB_CTRL_INFO empty{};
  EXPECT_EQ(SubLoadWebSeal(&empty, nullptr, nullptr), 0);
  // Even a control with nothing to decode is marked loaded after one call.
  EXPECT_EQ(empty.m_blLoaded, 1);
  EXPECT_EQ(SubLoadWebSeal(&empty, nullptr, nullptr), 0);
}

TEST(WebSealControl, SealLengthIsExtendedBy64KiBSteps) {
  struct Case {
    const char* what;
    size_t signature, certificate, seal;  // bytes actually written
    int code;
    size_t seal_read;
  };
  const Case cases[] = {
      // 124 + 7804 + 132072 = 140000: the length field reads 1000.
      {"1000 in a record of 140000", 7804, 0, 132072, 1, 132072},
      // 124 + 48876 + 1000 = 50000: no extension.
      {"1000 in a record of 50000", 48876, 0, 1000, 1, 1000},
      // The extension reaches 132072 while only 1000 bytes follow.
      {"extension past the record", 65535, 65535, 1000, -5, 0},
  };
  // In the first case 132072 minus two steps of 65536 is 1000, the value the 16-bit seal length
  // field holds; the full length is recovered only because the 140000-byte record has room for it.
  for (const Case& c : cases) {
    Record r;
    r.signature = Filled(c.signature, 1);
    r.certificate = Filled(c.certificate, 2);
    r.seal_data = Filled(c.seal, 3);
    Loose l(ControlData(RecordBytes(r), 9, 0));
    EXPECT_EQ(SubLoadWebSeal(l.c, nullptr, nullptr), c.code) << c.what;
    // On failure the seal length stays 0.
    EXPECT_EQ(l.c->m_nSealLen, c.seal_read) << c.what;
    if (c.code == 1) {
      EXPECT_EQ(Copy(l.c->m_pSealData, l.c->m_nSealLen), r.seal_data) << c.what;
    }
  }
}

TEST(WebSealControl, FormDigestCheck) {
  // The marker is taken as the first 18 bytes of kWebSealEmptyFormMarker; the matching case
  // expects its SHA-1 as the digest.
  const Bytes marker(builtin_keys::kWebSealEmptyFormMarker, builtin_keys::kWebSealEmptyFormMarker + 18);
  struct Case {
    const char* what;
    Bytes digest;
    uint16_t flags;
    uint16_t field_entries;
    const char* form;  // null: none
    int verified;
  };
  const std::string form = Base64(kForm);
  const std::string other = Base64(test::ToBytes("amount=900"));
  // Only a differing form clears m_blVerified; no form or an empty one leaves it at 1, and "\r\n",
  // which decodes to nothing, is compared against the marker's digest.
  const Case cases[] = {
      {"matching form data", Sha1(kForm), 0, 0, form.c_str(), 1},
      {"other form data", Sha1(kForm), 0, 0, other.c_str(), 0},
      {"no form data", Sha1(kForm), 0, 0, nullptr, 1},
      {"empty form data", Sha1(kForm), 0, 0, "", 1},
      {"form data decoding to nothing, marker digest", Sha1(marker), 0, 0, "\r\n", 1},
      {"form data decoding to nothing, other digest", Sha1(kForm), 0, 0, "\r\n", 0},
      {"field entries: not checked", Sha1(kForm), 0, 1, other.c_str(), 1},
      {"strokes: not checked", Sha1(kForm), kHandwriting | kStrokes, 0, other.c_str(), 1},
  };
  for (const Case& c : cases) {
    Record r;
    r.form_digest = c.digest;
    r.flags = c.flags;
    r.field_entries = c.field_entries;
    Loose l(ControlData(RecordBytes(r), 2, 0));
    // A mismatch still returns 1; the outcome shows only in m_blVerified.
    ASSERT_EQ(SubLoadWebSeal(l.c, nullptr, c.form), 1) << c.what;
    EXPECT_EQ(l.c->m_blVerified, c.verified) << c.what;
    // Decoded once: later form data changes nothing.
    EXPECT_EQ(SubLoadWebSeal(l.c, nullptr, other.c_str()), 1);
    EXPECT_EQ(l.c->m_blVerified, c.verified) << c.what;
  }
}

}  // namespace
}  // namespace oesqx
