// Stamping from a page (AddSeal) with the software key, the stamp checked
// by the OpenSSL command line and by VerifySign, and the stamp's picture.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "image_peer.h"
#include "oes/signature.h"
#include "oes_fixtures.h"
#include "pki/pki_support.h"
#include "plugin_page.h"

namespace oesqx::test {
namespace {

// Digests of the two lengths AddSeal signs in these tests: 32 bytes for SM3 and 20 for SHA-1. The
// refusal cases around them use 16 and 33 bytes, and both give the empty text.
const Bytes kSm3Digest(32, 0xA7);
const Bytes kSha1Digest(20, 0x3C);
// Every AddSeal call passes these two values. The stamp's property and sign time read back byte
// for byte equal to them.
constexpr char kProperty[] = "contract-7";
constexpr char kSignTime[] = "20250601101010Z";

class PluginSigning : public PluginPage {
 protected:
  // The seal "S1" must be on the key before the page opens. AddSeal with an empty seal source
  // stamps with it, and the checks on GetSealInfo expect its identifier. A skipped fixture returns
  // early, so no seal is made.
  void SetUp() override {
    PluginPage::SetUp();
    if (IsSkipped()) return;
    V6SealSpec spec;
    spec.id = "S1";
    seal_ = V6Seal(spec);
    PutSealOnKey(seal_);
    OpenPage();
  }
  // AddSeal with the property, digest, seal source and time; the four
  // unused arguments are empty texts.
  std::string AddSeal(const json& digest, const json& source) {
    return Text("AddSeal", {kProperty, digest, source, kSignTime, "", "", "", ""});
  }
  // The trailing 0 is required: a VerifySign call without it gets -121. The property may be empty
  // even when the stamp was made with one.
  int Verify(const std::string& stamp, const Bytes& digest, const json& property = "") {
    return Number("VerifySign", {stamp, Base64(digest), property, 0});
  }

  // Compared with the key after refused calls, none of which may change the seal on it.
  Bytes seal_;
};

TEST_F(PluginSigning, StampVerifiesWithOpenSslAndVerifySign) {
  const std::string stamp = AddSeal(Base64(kSm3Digest), "");  // the seal on the key
  ASSERT_NE("", stamp);
  const Bytes der = ToBytes(Unbase64(stamp));
  oes::SignatureParts p;
  ASSERT_EQ(oes::ReadStop::kOk, oes::ReadSignature(der.data(), der.size(), &p));
  EXPECT_EQ(kSm3Digest, p.digest.Copy());
  EXPECT_EQ(kSignTime, p.sign_time);
  EXPECT_EQ(ToBytes(kProperty), p.property.Copy());
  EXPECT_EQ(key_.Cert(key_spec_), p.certificate.Copy());

  // The signature is turned from raw r||s into DER so OpenSSL can read it. With -rawin, -digest
  // sm3 and the distid, OpenSSL hashes Z and the signed range itself, so the range is checked
  // exactly as the stamp holds it.
  WriteFile(files_.File("tbs.bin"), p.signed_range.Copy());
  WriteFile(files_.File("sig.der"), pki::RawToDer(p.signature.Copy()));
  WriteFile(files_.File("cert.der"), p.certificate.Copy());
  const CommandRun openssl = RunShell("cd '" + files_.path() +
                                      "' && openssl x509 -inform DER -in cert.der -out cert.pem && "
                                      "openssl pkeyutl -verify -certin -inkey cert.pem -rawin -in tbs.bin "
                                      "-sigfile sig.der -digest sm3 -pkeyopt distid:1234567812345678");
  EXPECT_EQ(0, openssl.exit_code) << openssl.out;

  // One bit is flipped in each value. The digest's last byte gives a different digest and 8208. A
  // bit five bytes from the stamp's end lies in the signature value and gives -210. Text with no
  // structure gives 8195.
  Bytes changed = kSm3Digest;
  changed[31] ^= 1;
  Bytes damaged = der;
  damaged[damaged.size() - 5] ^= 0x40;  // inside the signature value
  struct Case {
    const char* what;
    std::string stamp;
    Bytes digest;
    json property;
    int code;
  } cases[] = {
      {"good", stamp, kSm3Digest, "", 0},
      {"good, with the property", stamp, kSm3Digest, kProperty, 0},
      {"changed digest", stamp, changed, "", 8208},
      {"damaged signature", Base64(damaged), kSm3Digest, "", -210},
      {"no structure", Base64(ToBytes("not a stamp")), kSm3Digest, "", 8195},
  };
  for (const Case& c : cases) EXPECT_EQ(c.code, Verify(c.stamp, c.digest, c.property)) << c.what;

  // Arguments: empty stamp or digest, a property that is not text, no flag.
  EXPECT_EQ(-121, Number("VerifySign", {"", Base64(kSm3Digest), "", 0}));
  EXPECT_EQ(-121, Number("VerifySign", {stamp, "", "", 0}));
  EXPECT_EQ(-121, Number("VerifySign", {stamp, Base64(kSm3Digest), 1, 0}));
  EXPECT_EQ(-121, Number("VerifySign", {stamp, Base64(kSm3Digest), ""}));

  // The stamp's picture; the seal inside is then the one shown, and its
  // properties come without seal data.
  const PeerGif gif = DecodeWithGiflib(ToBytes(Unbase64(Text("GetSignImage", {stamp}))));
  ASSERT_TRUE(gif.ok);
  EXPECT_EQ(255, gif.transparent);
  // A find result of 0 means the text starts with this prefix. The empty argument asks for the
  // seal of the stamp just shown, which is the key's "S1".
  EXPECT_EQ(0u, Text("GetSealInfo", {""}).find("S1||2.0||QX||"));
  ExpectNoLeakedTexts();
}

// The seal inside each stamp is the page's "PAGE-1", not the key's "S1". Both the inline form and
// a file path are taken, with either digest length.
TEST_F(PluginSigning, SealFromThePageOrAFile) {
  V6SealSpec spec;
  spec.id = "PAGE-1";
  const Bytes page_seal = V6Seal(spec);
  const std::string file = files_.File("page.seal");
  WriteFile(file, page_seal);
  struct Case {
    const char* what;
    Bytes digest;
    std::string source;
  } cases[] = {
      {"inline seal, SM3 digest", kSm3Digest, InlineData(page_seal)},
      {"seal file, SHA-1 digest", kSha1Digest, file},
  };
  for (const Case& c : cases) {
    const std::string stamp = AddSeal(Base64(c.digest), c.source);
    ASSERT_NE("", stamp) << c.what;
    const Bytes der = ToBytes(Unbase64(stamp));
    oes::SignatureParts p;
    ASSERT_EQ(oes::ReadStop::kOk, oes::ReadSignature(der.data(), der.size(), &p)) << c.what;
    EXPECT_EQ(c.digest, p.digest.Copy()) << c.what;
    EXPECT_EQ(0u, Text("GetSealInfo", {Base64(p.seal.Copy())}).find("PAGE-1||")) << c.what;
    EXPECT_EQ(0, Verify(stamp, c.digest)) << c.what;
  }
}

TEST_F(PluginSigning, RefusalsLeaveTheKeysSealAlone) {
  const std::string fifo = files_.File("fifo");
  ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
  struct Case {
    const char* what;
    std::vector<json> args;
  } cases[] = {
      {"empty digest", {kProperty, "", "", kSignTime, "", "", "", ""}},
      {"16-byte digest", {kProperty, Base64(Bytes(16, 1)), "", kSignTime, "", "", "", ""}},
      {"33-byte digest", {kProperty, Base64(Bytes(33, 1)), "", kSignTime, "", "", "", ""}},
      {"missing seal file", {kProperty, Base64(kSm3Digest), files_.File("none"), kSignTime, "", "", "", ""}},
      {"seal source is a FIFO", {kProperty, Base64(kSm3Digest), fifo, kSignTime, "", "", "", ""}},
      {"not a seal", {kProperty, Base64(kSm3Digest), InlineData(ToBytes("junk")), kSignTime, "", "", "", ""}},
      {"seven arguments", {kProperty, Base64(kSm3Digest), "", kSignTime, "", "", ""}},
      {"eighth is a number", {kProperty, Base64(kSm3Digest), "", kSignTime, "", "", "", 8}},
  };
  // Each refusal gives the empty text rather than a number. A FIFO as the seal source is refused
  // like a missing file.
  for (const Case& c : cases) EXPECT_EQ("", Text("AddSeal", c.args)) << c.what;
  EXPECT_EQ(seal_, SealOnKey());
  ExpectNoLeakedTexts();
}

// Without a key nothing is stamped and no certificate is given.
TEST_F(PluginPage, StampingNeedsTheKey) {
  // The key is unplugged before the host opens the page. Even an inline seal then gives no stamp,
  // and the certificate and seal list come back empty.
  key_.SetPlugged(key_spec_.device, false);
  OpenPage();
  EXPECT_EQ("", Text("AddSeal", {kProperty, Base64(kSm3Digest), InlineData(V6Seal()), kSignTime, "", "", "", ""}));
  EXPECT_EQ("", Text("GetCardCert"));
  EXPECT_EQ("", Text("GetSealList"));
}

}  // namespace
}  // namespace oesqx::test
