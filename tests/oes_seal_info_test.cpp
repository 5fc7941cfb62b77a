// OES_GetSealInfo(Ex): the properties of V6 and standard seals, the length
// reports, and the remembered seal.
#include <gtest/gtest.h>

#include <string>

#include "common/encoding.h"
#include "oes/oes_api.h"
#include "oes/remembered_seal.h"
#include "oes_fixtures.h"

namespace oesqx::test {
namespace {

// Every output of one call, each in a buffer of 20000 bytes.
struct Info {
  // Zero means success; the text fields, the certificate and most lengths are filled only when
  // this is zero.
  int result = 0;
  std::string id, version, vender, type, name, valid_start, valid_end, signed_date, signer, method;
  Bytes cert;
  // The eleven length outputs, in the order the call takes them: identifier, version, vender,
  // type, name, certificate, valid start, valid end, signed date, signer and method.
  int lens[11] = {};
};

// Reads up to the first zero byte, so the call must have written a terminator into the buffer.
std::string Text(const std::vector<unsigned char>& b) { return reinterpret_cast<const char*>(b.data()); }

Info GetInfo(const unsigned char* seal, int len) {
  // Each output buffer is prefilled with 0xEE rather than zero, so a zero byte seen afterwards was
  // written by the call itself.
  std::vector<std::vector<unsigned char>> buf(11, std::vector<unsigned char>(20000, 0xEE));
  Info i;
  int* l = i.lens;
  i.result = OES_GetSealInfoEx(const_cast<unsigned char*>(seal), len, buf[0].data(), &l[0],
                               buf[1].data(), &l[1], buf[2].data(), &l[2], buf[3].data(), &l[3],
                               buf[4].data(), &l[4], buf[5].data(), &l[5], buf[6].data(), &l[6],
                               buf[7].data(), &l[7], buf[8].data(), &l[8], buf[9].data(), &l[9],
                               buf[10].data(), &l[10], nullptr, nullptr);
  // On failure only the result and whatever lengths the call wrote come back; the strings stay
  // empty.
  if (i.result != 0) return i;
  i.id = Text(buf[0]);
  i.version = Text(buf[1]);
  i.vender = Text(buf[2]);
  i.type = Text(buf[3]);
  i.name = Text(buf[4]);
  // The certificate is binary, so it is copied by its reported length. At length 0 one byte is
  // still copied, which lets the tests check that the call wrote a zero there (the "00"
  // expectations).
  i.cert.assign(buf[5].begin(), buf[5].begin() + (l[5] > 0 ? l[5] : 1));
  i.valid_start = Text(buf[6]);
  i.valid_end = Text(buf[7]);
  i.signed_date = Text(buf[8]);
  i.signer = Text(buf[9]);
  i.method = Text(buf[10]);
  return i;
}
Info GetInfo(const Bytes& seal) { return GetInfo(seal.data(), static_cast<int>(seal.size())); }

// Converts UTF-8 text to the local code page, which is the form a seal spec's name takes. The
// 64-byte buffer bounds the converted text.
std::string Gb(const char* utf8) {
  char out[64];
  UTF8TOACP(utf8, out, sizeof(out));
  return out;
}

TEST(OesSealInfo, V6SealProperties) {
  V6SealSpec spec;
  // Dates count 372 per year and 31 per month from 2000: 23 × 372 + 8 × 31 + 0 = 8804, the first
  // day of the ninth month of 2023.
  spec.valid_start = 8804;  // 1 September 2023
  spec.id = "ID-7";
  const std::string name = Gb("测试章");
  spec.name = name.c_str();
  const Info i = GetInfo(V6Seal(spec));
  ASSERT_EQ(0, i.result);
  EXPECT_EQ("ID-7", i.id);
  EXPECT_EQ("2.0", i.version);
  EXPECT_EQ("QX", i.vender);
  EXPECT_EQ("公章", i.type);
  // The name went in converted by Gb but comes back equal to the UTF-8 literal.
  EXPECT_EQ("测试章", i.name);
  EXPECT_EQ("00", Hex(i.cert));
  EXPECT_EQ("20230901000000Z", i.valid_start);
  EXPECT_EQ("", i.valid_end);
  EXPECT_EQ(i.valid_start, i.signed_date);
  EXPECT_EQ("QX", i.signer);
  EXPECT_EQ("SM2", i.method);
  // With the Ex call each length counts the terminating zero: "ID-7" reports 5 and the empty valid
  // end reports 1.
  const int want[11] = {5, 4, 3, 7, 10, 0, 16, 1, 16, 3, 4};
  for (int k = 0; k < 11; ++k) EXPECT_EQ(want[k], i.lens[k]) << k;

  // Adding 372 + 31 + 1 moves one year, one month and one day, to 2 October 2024. The end date is
  // reported as the last second of that day.
  spec.valid_end = 8804 + 372 + 31 + 1;  // 2 October 2024
  EXPECT_EQ("20241002235959Z", GetInfo(V6Seal(spec)).valid_end);
}

TEST(OesSealInfo, KindFlags) {
  const struct {
    uint16_t kind;
    const char* type;
  } cases[] = {{0x100, "私章"}, {0x200, "公章"}, {0x300, "公章"}, {0, "私章"}};
  for (const auto& c : cases) {
    V6SealSpec spec;
    spec.kind = c.kind;
    EXPECT_EQ(c.type, GetInfo(V6Seal(spec)).type) << c.kind;
  }
}

// With null buffers only lengths come back; the dates report 18.
TEST(OesSealInfo, LengthQuery) {
  const Bytes seal = V6Seal();
  int l[11];
  // Each slot starts at -5, so a length the call leaves untouched fails the comparison.
  std::fill(l, l + 11, -5);
  ASSERT_EQ(0, OES_GetSealInfo(const_cast<uint8_t*>(seal.data()), static_cast<int>(seal.size()), nullptr,
                               &l[0], nullptr, &l[1], nullptr, &l[2], nullptr, &l[3], nullptr, &l[4],
                               nullptr, &l[5], nullptr, &l[6], nullptr, &l[7], nullptr, &l[8], nullptr,
                               &l[9], nullptr, &l[10]));
  // These are the non-Ex call's length-only answers for a default seal; all three date slots
  // report 18 whatever the dates hold.
  const int want[11] = {3, 4, 3, 7, 9, 0, 18, 18, 18, 3, 4};
  for (int k = 0; k < 11; ++k) EXPECT_EQ(want[k], l[k]) << k;
}

TEST(OesSealInfo, StandardSealProperties) {
  const struct {
    const char* maker;
    const char* signer;
    const char* method;
  } cases[] = {{"sm2_leaf", "Li Si", "SM2"}, {"rsa_leaf", "Zhang San", "RSA"}};
  for (const auto& c : cases) {
    StandardSealSpec spec;
    // Signer and method follow the maker certificate (SM2 leaf gives "Li Si" and SM2, RSA leaf
    // gives "Zhang San" and RSA). The certificate output is the holder's DER bytes, with their
    // exact length.
    spec.maker = pki::PkiFile(std::string(c.maker) + ".der");
    spec.holder = pki::PkiFile("rsa_noncn.der");
    const Info i = GetInfo(StandardSeal(spec));
    ASSERT_EQ(0, i.result) << c.maker;
    EXPECT_EQ("11010800000001", i.id);
    EXPECT_EQ("TestSeal", i.name);
    EXPECT_EQ(Hex(spec.holder), Hex(i.cert));
    EXPECT_EQ(static_cast<int>(spec.holder.size()), i.lens[5]);
    EXPECT_EQ("20240101000000Z", i.valid_start);
    EXPECT_EQ("20341231235959Z", i.valid_end);
    EXPECT_EQ("20240102030405Z", i.signed_date);
    EXPECT_EQ(c.signer, i.signer);
    EXPECT_EQ(c.method, i.method);
  }
  // No certificate list: an empty certificate.
  StandardSealSpec spec;
  // Only a maker is set, so the seal carries no holder certificate: length 0, and a zero byte
  // written at the start of the buffer.
  spec.maker = pki::PkiFile("sm2_leaf.der");
  const Info i = GetInfo(StandardSeal(spec));
  EXPECT_EQ(0, i.lens[5]);
  EXPECT_EQ("00", Hex(i.cert));
}

TEST(OesSealInfo, MissingSealsAndTheRememberedOne) {
  // Clears any seal a previous test remembered, so the first null call has nothing to fall back
  // on.
  oes::ForgetSeal();
  EXPECT_EQ(OES_ERR_PARAM, GetInfo(nullptr, 0).result);
  // Bytes that parse as no known seal form give OES_ERR_SEAL_FORMAT, not OES_ERR_PARAM.
  EXPECT_EQ(OES_ERR_SEAL_FORMAT, GetInfo(ToBytes("no seal here")).result);
  V6SealSpec spec;
  spec.id = "REMEMBERED";
  const Bytes seal = V6Seal(spec);
  // Once a seal is remembered, a missing seal argument is answered from it instead of failing.
  oes::RememberSeal(seal.data(), seal.size());
  EXPECT_EQ("REMEMBERED", GetInfo(nullptr, 0).id);
  EXPECT_EQ("REMEMBERED", GetInfo(seal.data(), 0).id);  // a length below 1 counts as none
  oes::ForgetSeal();
}

}  // namespace
}  // namespace oesqx::test
