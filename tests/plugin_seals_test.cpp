// The seal methods a page calls: the seal list and one seal from the key,
// seal pictures giflib reads, and the seal's properties.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "image_peer.h"
#include "oes_fixtures.h"
#include "pki/pki_support.h"
#include "plugin/method_table.h"
#include "plugin/origin_gate.h"
#include "plugin_page.h"

namespace oesqx::test {
namespace {

// Picture side of the seals on the key.
constexpr uint16_t kSide = 48, kNoisySide = 80;

// A seal file of three seals: S1 "A" and S2 "B" with the sample picture,
// and S3 "C" whose noisy picture makes it larger than 16 KiB on its own.
Bytes ThreeSeals() {
  const sample::Picture24 p = sample::DrawSealPicture(kSide);
  sample::Picture24 noisy = sample::DrawSealPicture(kNoisySide);
  std::mt19937 random(7);
  for (uint8_t& b : noisy.rows) b = static_cast<uint8_t>(random());
  return WriteV6File(Container({Record(2, 24, kSide, kSide, p.rows, "S1", "A"),
                                Record(3, 24, kSide, kSide, p.rows, "S2", "B"),
                                Record(4, 24, kNoisySide, kNoisySide, noisy.rows, "S3", "C")}),
                     9);
}

std::vector<std::string> Split(const std::string& text, const std::string& sep) {
  std::vector<std::string> out;
  size_t at = 0;
  for (size_t next; (next = text.find(sep, at)) != std::string::npos; at = next + sep.size()) {
    out.push_back(text.substr(at, next - at));
  }
  out.push_back(text.substr(at));
  return out;
}

using PluginSeals = PluginPage;

TEST_F(PluginSeals, ListsAndFetchesTheSealsOnTheKey) {
  PutSealOnKey(ThreeSeals());
  OpenPage();
  // Identifiers and names joined by ";", with the list's last zero byte.
  EXPECT_EQ(std::string("S1;A;S2;B;S3;C\0", 15), Unbase64(Text("GetSealList")));

  struct Case {
    json id;
    const char* seal_id;  // of the seal that comes back; null: none
    size_t min_size;
  } cases[] = {
      {"S2", "S2", 64},
      {"", "S1", 64},  // the first seal
      {"S3", "S3", 16385},  // more than the first buffer holds
      {"S9", nullptr, 0},
      {5, nullptr, 0},  // not a text: the empty text, not a number
  };
  for (const Case& c : cases) {
    const std::string seal = Unbase64(Text("GetSeal", {c.id}));
    if (c.seal_id == nullptr) {
      EXPECT_EQ("", seal) << c.id.dump();
      continue;
    }
    EXPECT_GE(seal.size(), c.min_size) << c.id.dump();
    // The seal comes back as seal data of its own.
    const std::vector<std::string> info = Split(Text("GetSealInfo", {Base64(seal)}), "||");
    ASSERT_EQ(10u, info.size()) << c.id.dump();
    EXPECT_EQ(c.seal_id, info[0]);
  }
  ExpectNoLeakedTexts();
}

TEST_F(PluginSeals, PicturesAreTransparentGifs) {
  V6SealSpec spec;
  spec.size = kSide;
  const Bytes seal = V6Seal(spec);
  OpenPage();
  const PeerGif gif = DecodeWithGiflib(ToBytes(Unbase64(Text("GetSealImage", {Base64(seal)}))));
  ASSERT_TRUE(gif.ok);
  EXPECT_EQ(kSide, gif.width);
  EXPECT_EQ(kSide, gif.height);
  EXPECT_EQ(255, gif.transparent);

  // Nothing to draw: the empty text. An empty argument asks for the seal
  // of the last stamp shown, and there is none yet.
  for (const json& bad : {json(""), json(Base64(ToBytes("no seal in here"))), json(12)}) {
    EXPECT_EQ("", Text("GetSealImage", {bad})) << bad.dump();
    EXPECT_EQ("", Text("GetSignImage", {bad})) << bad.dump();
  }
  ExpectNoLeakedTexts();
}

TEST_F(PluginSeals, InformationHasTenFields) {
  OpenPage();
  V6SealSpec spec;
  spec.kind = 0x200;
  spec.valid_start = 8804;  // 1 September 2023
  spec.id = "ID-7";
  spec.name = "Contracts";
  const std::vector<std::string> info = Split(Text("GetSealInfo", {Base64(V6Seal(spec))}), "||");
  EXPECT_EQ((std::vector<std::string>{"ID-7", "2.0", "QX", "公章", "Contracts", "", "20230901000000Z", "",
                                      "20230901000000Z", ""}),
            info);

  for (const json& bad : {json(""), json(Base64(ToBytes("no seal in here"))), json(3)}) {
    EXPECT_EQ("", Text("GetSealInfo", {bad})) << bad.dump();
  }
  ExpectNoLeakedTexts();
}

// A standard seal carries its holder's certificate, far longer than the 512
// bytes the certificate field starts with: it is given in full (up to its
// first zero byte, as texts are) and nothing is written past the buffers
// (which the sanitizer run would report).
// In process, so the exact bytes can be compared.
TEST(PluginSealInfo, LongCertificateOfAStandardSeal) {
  PathRoot root;
  const Bytes holder = pki::PkiFile("rsa_leaf.der");
  ASSERT_GT(holder.size(), 512u);
  StandardSealSpec spec;
  spec.holder = holder;
  spec.maker = pki::PkiFile("sm2_leaf.der");
  const std::string seal = Base64(StandardSeal(spec));
  plugin::ScriptState object;
  const plugin::MethodResult r = plugin::CallMethod(*plugin::FindMethod("GetSealInfo"), object, std::nullopt,
                                                    {plugin::ScriptValue::Text(seal)});
  const std::vector<std::string> info = Split(r.text, "||");
  ASSERT_EQ(10u, info.size()) << r.text;
  EXPECT_EQ("11010800000001", info[0]);
  EXPECT_EQ("TestSeal", info[4]);
  const std::string cert(holder.begin(), holder.end());
  EXPECT_EQ(cert.substr(0, cert.find('\0')), info[5]);
  EXPECT_EQ("20240101000000Z", info[6]);
  EXPECT_EQ("20341231235959Z", info[7]);
  EXPECT_EQ("20240102030405Z", info[8]);
}

}  // namespace
}  // namespace oesqx::test
