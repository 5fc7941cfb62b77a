// OES_GetSealImage and OES_GetSignImage: length queries, the capacity
// check, the pictures as giflib reads them, the remembered seal and the
// stamp picture file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "common/malloc_ptr.h"
#include "common/paths.h"
#include "oes/oes_api.h"
#include "oes/remembered_seal.h"
#include "oes_fixtures.h"
#include "image_peer.h"
#include "seal/seal_gif.h"
#include "seal/seal_operator.h"

namespace oesqx::test {
namespace {

using ImageFn = int (*)(unsigned char*, int, int, unsigned char*, int*, int*, int*);

struct Call {
  int result = 0;
  // Width and height start at -1 so a call that never writes them shows up.
  int len = 0, width = -1, height = -1;
  Bytes gif;
};

// A length query, then a call with a buffer of the reported size.
Call QueryThenGet(ImageFn fn, const Bytes& in, int slack) {
  Call c;
  unsigned char* data = const_cast<uint8_t*>(in.data());
  const int size = static_cast<int>(in.size());
  // A null buffer asks only for the length, width and height.
  c.result = fn(data, size, 0, nullptr, &c.len, &c.width, &c.height);
  if (c.result != 0) return c;
  Bytes buf(static_cast<size_t>(c.len));
  int len = c.len;
  // Width and height are passed as null here; len is updated to the bytes actually written.
  c.result = fn(data, size, 0, buf.data(), &len, nullptr, nullptr);
  // The query reports `slack` bytes more than the picture needs, e.g. 2000 for a seal image and
  // 1000 for a stamp image.
  EXPECT_EQ(c.len - slack, len);
  buf.resize(static_cast<size_t>(len));
  c.gif = buf;
  return c;
}

// The picture the seal chain gives for the first record of `seal`.
Bytes ChainGif(const Bytes& seal) {
  CSealOperator op;
  EXPECT_GT(op.LoadData(seal.data(), static_cast<int>(seal.size())), 0);
  // The first record's 24-bit rows are turned into the reference GIF through the same seal chain;
  // MallocOut frees both buffers.
  SEAL_DATA_V6* r = op.GetSealData(0, nullptr);
  MallocOut rows, gif;
  rows.p = op.GetSealDIB24BitsFromSealData(r, 0);
  int len = 0;
  EXPECT_TRUE(seal::Rows24ToTransparentGif(rows.p, r->wWidth, r->wHeight, &gif.p, &len));
  return Bytes(gif.p, gif.p + len);
}

// giflib reads the call's GIF as the same picture as the chain's, with
// index 255 transparent.
void ExpectSamePicture(const Bytes& gif, const Bytes& seal) {
  const PeerGif got = DecodeWithGiflib(gif);
  const PeerGif want = DecodeWithGiflib(ChainGif(seal));
  ASSERT_TRUE(got.ok);
  ASSERT_TRUE(want.ok);
  EXPECT_EQ(want.width, got.width);
  EXPECT_EQ(want.height, got.height);
  EXPECT_EQ(255, got.transparent);
  // Pixel indices must match exactly, not just the size.
  EXPECT_TRUE(want.indices == got.indices);
}

// The signature bytes are FixedSigner's 0x5A filler under the sm2_leaf certificate, so only the
// structure is real.
Bytes SignatureOver(const Bytes& seal) {
  FixedSigner signer;
  Bytes out;
  oes::SignatureInput in;
  in.seal = seal.data();
  in.seal_size = seal.size();
  const Bytes cert = pki::PkiFile("sm2_leaf.der");
  in.certificate = cert.data();
  in.certificate_size = cert.size();
  EXPECT_EQ(0, oes::BuildSignature(in, signer.Fn(), &out));
  return out;
}

TEST(OesSealImage, QueryCapacityAndPicture) {
  V6SealSpec spec;
  spec.disp_w = 159;
  spec.disp_h = 96;
  const Bytes seal = V6Seal(spec);
  const Call c = QueryThenGet(OES_GetSealImage, seal, 2000);
  ASSERT_EQ(0, c.result);
  EXPECT_EQ(42, c.width);  // 159 x 25.4 / 96 = 42.07
  // 96 x 25.4 / 96 = 25.4, which is cut to 25.
  EXPECT_EQ(25, c.height);
  ExpectSamePicture(c.gif, seal);

  // One byte short: nothing written, 8194 and the length a query reports.
  Bytes small(c.gif.size() - 1, 0xEE);
  int len = static_cast<int>(small.size());
  EXPECT_EQ(OES_ERR_SPACE, OES_GetSealImage(const_cast<uint8_t*>(seal.data()), static_cast<int>(seal.size()),
                                            0, small.data(), &len, nullptr, nullptr));
  // The refusal resets len to the padded query length, and the 0xEE bytes show nothing was
  // written.
  EXPECT_EQ(c.len, len);
  EXPECT_EQ(Bytes(small.size(), 0xEE), small);
}

TEST(OesSealImage, Failures) {
  // Forgetting any remembered seal first means a null seal below has nothing to fall back to and
  // fails.
  oes::ForgetSeal();
  const Bytes seal = V6Seal();
  int len = 0;
  unsigned char* data = const_cast<uint8_t*>(seal.data());
  // A null length pointer is refused even when the seal is valid.
  EXPECT_EQ(OES_ERR_PARAM, OES_GetSealImage(data, static_cast<int>(seal.size()), 0, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(OES_ERR_PARAM, OES_GetSealImage(nullptr, 0, 0, nullptr, &len, nullptr, nullptr));
  Bytes junk = ToBytes("no seal here");
  EXPECT_EQ(OES_ERR_SEAL_FORMAT, OES_GetSealImage(junk.data(), static_cast<int>(junk.size()), 0, nullptr, &len,
                                                  nullptr, nullptr));
}

class OesSignImage : public ::testing::Test {
 protected:
  // log_dir_ is listed at the end of SideFileIsReplacedNotFollowed to check that no ".new" file
  // remains.
  void SetUp() override { log_dir_ = root_.MakeDir("/var/quorix/log/"); }
  // The remembered seal is cleared after each test so it does not carry over into the next one.
  void TearDown() override { oes::ForgetSeal(); }
  std::string SideFile() const { return paths::Resolve(paths::kSignImageFile); }
  PathRoot root_;
  std::string log_dir_;
};

TEST_F(OesSignImage, StampsShowTheirSealAndRememberIt) {
  StandardSealSpec std_spec;
  std_spec.maker = pki::PkiFile("sm2_leaf.der");
  std_spec.id = "STD-4";
  V6SealSpec v6_spec;
  v6_spec.id = "V6-1";
  const struct {
    const char* name;
    Bytes seal;
    const char* id;
  } cases[] = {{"V6 seal", V6Seal(v6_spec), "V6-1"}, {"version-4 seal", StandardSeal(std_spec), "STD-4"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes stamp = SignatureOver(c.seal);
    const Call got = QueryThenGet(OES_GetSignImage, stamp, 1000);
    ASSERT_EQ(0, got.result);
    ExpectSamePicture(got.gif, c.seal);
    // A delivered stamp picture is also written to the stamp picture file, byte for byte.
    EXPECT_EQ(Hex(got.gif), Hex(ReadFile(SideFile())));
    // The stamp's seal is now the one the other calls fall back to.
    unsigned char id[128] = {};
    int id_len = 0;
    // With a null seal, OES_GetSealInfo answers for the seal remembered from the stamp just shown.
    ASSERT_EQ(0, OES_GetSealInfo(nullptr, 0, id, &id_len, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_STREQ(c.id, reinterpret_cast<char*>(id));
    // An empty input likewise falls back to the remembered seal and gives the same picture.
    const Call remembered = QueryThenGet(OES_GetSealImage, Bytes(), 2000);
    EXPECT_EQ(Hex(got.gif), Hex(remembered.gif));
  }
}

TEST_F(OesSignImage, MalformedStampsAreRefused) {
  const Bytes v3 = SignatureOver(StandardSeal([] {
    StandardSealSpec s;
    s.maker = pki::PkiFile("sm2_leaf.der");
    s.version = 3;
    return s;
  }()));
  // The same stamp with its outer length rewritten in the 0x84 form.
  const Bytes stamp = SignatureOver(V6Seal());
  // The outer SEQUENCE's content is read and rewrapped with 0x84 and a four-byte big-endian
  // length, keeping the content unchanged.
  der::Reader outer_reader(stamp), outer;
  ASSERT_TRUE(outer_reader.Read(0x30, &outer));
  Bytes long_form = {0x30, 0x84};
  for (int shift = 24; shift >= 0; shift -= 8) long_form.push_back(static_cast<uint8_t>(outer.size() >> shift));
  long_form.insert(long_form.end(), outer.data(), outer.data() + outer.size());
  const struct {
    const char* name;
    Bytes stamp;
  } cases[] = {
      {"version 3: seal as OCTET STRING", v3},
      {"outer length in the 0x84 form", long_form},
      {"not a SEQUENCE", Unhex("3100")},
      {"no to-be-signed SEQUENCE", Unhex("3005 020101 3000")},
      {"a seal that does not load", Unhex("3008 3006 020101 30024C41")},
  };
  for (const auto& c : cases) {
    int len = 0;
    // Each malformed stamp gets the stamp format error, even on a length query.
    EXPECT_EQ(OES_ERR_SIGN_FORMAT, OES_GetSignImage(const_cast<uint8_t*>(c.stamp.data()),
                                                    static_cast<int>(c.stamp.size()), 0, nullptr, &len,
                                                    nullptr, nullptr))
        << c.name;
  }
  int len = 0;
  unsigned char* data = const_cast<uint8_t*>(stamp.data());
  // A null stamp, a zero size and a null length pointer are each refused as parameter errors.
  EXPECT_EQ(OES_ERR_PARAM, OES_GetSignImage(nullptr, 10, 0, nullptr, &len, nullptr, nullptr));
  EXPECT_EQ(OES_ERR_PARAM, OES_GetSignImage(data, 0, 0, nullptr, &len, nullptr, nullptr));
  EXPECT_EQ(OES_ERR_PARAM, OES_GetSignImage(data, static_cast<int>(stamp.size()), 0, nullptr, nullptr, nullptr,
                                            nullptr));
}

// The stamp picture file is replaced, never written through a link planted
// there, and left alone when the picture is not delivered.
TEST_F(OesSignImage, SideFileIsReplacedNotFollowed) {
  const std::string victim = root_.File("victim");
  WriteFile(victim, std::string("keep me"));
  // The stamp picture path is made a link to another file before any call.
  ASSERT_EQ(0, ::symlink(victim.c_str(), SideFile().c_str()));
  const Bytes stamp = SignatureOver(V6Seal());
  unsigned char* data = const_cast<uint8_t*>(stamp.data());
  const int size = static_cast<int>(stamp.size());
  int len = 0;
  ASSERT_EQ(0, OES_GetSignImage(data, size, 0, nullptr, &len, nullptr, nullptr));
  Bytes small(10);
  int small_len = 10;
  // A too-small buffer returns the space error and the query length.
  EXPECT_EQ(OES_ERR_SPACE, OES_GetSignImage(data, size, 0, small.data(), &small_len, nullptr, nullptr));
  EXPECT_EQ(len, small_len);
  struct stat st {};
  ASSERT_EQ(0, ::lstat(SideFile().c_str(), &st));
  // The path is still the link, so a refused call leaves the file alone.
  EXPECT_TRUE(S_ISLNK(st.st_mode));

  Bytes buf(static_cast<size_t>(len));
  // The full delivery replaces the link with a regular file holding the picture, while the linked
  // file keeps its text.
  ASSERT_EQ(0, OES_GetSignImage(data, size, 0, buf.data(), &len, nullptr, nullptr));
  const Bytes kept = ReadFile(victim);
  EXPECT_EQ("keep me", std::string(kept.begin(), kept.end()));
  ASSERT_EQ(0, ::lstat(SideFile().c_str(), &st));
  EXPECT_TRUE(S_ISREG(st.st_mode));
  buf.resize(static_cast<size_t>(len));
  EXPECT_EQ(Hex(buf), Hex(ReadFile(SideFile())));
  // No ".new" file is left behind in the log directory.
  for (const std::string& name : ListDir(log_dir_)) EXPECT_EQ(std::string::npos, name.find(".new")) << name;
}

}  // namespace
}  // namespace oesqx::test
