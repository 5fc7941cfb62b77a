// OES_Sign_BM with the software SM2 key: the stamp taken apart by the
// OpenSSL command line and verified by OES_Verify; the publishing server's
// answers from a scripted peer and the reference server.
#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/base64.h"
#include "common/settings.h"
#include "dialog_script.h"
#include "key_test_support.h"
#include "net_peer.h"
#include "oes/oes_api.h"
#include "oes/remembered_seal.h"
#include "oes/signature.h"
#include "oes/stamp_seal.h"
#include "oes_fixtures.h"
#include "softkey_fixture.h"

namespace oesqx::test {
namespace {

// A 32-byte digest and a fixed signing time, so the tests can see whether the caller's time
// survives into the stamp.
const Bytes kDigest(32, 0xA7);
const std::string kTime = "20250601101010Z";

class OesSign : public ::testing::Test {
 protected:
  // Loads the software SKF library into driver slot 0, opens the key holding "Zhang San"'s SM2
  // certificate and stores the PIN, in that order.
  void SetUp() override {
    ResetKeys();
    g_blReadSealServInf = 1;
    g_cSealPubServAddr[0] = g_cSealServAddr[0] = '\0';
    g_blJianCeMode = 0;
    g_nOESSetFlag = 0;
    store_.Add(SoftKeyStore::Sm2("Zhang San"));
    oesqx::CopySetting(g_oSKFDll[0], sizeof(g_oSKFDll[0]), OESQX_SOFTSKF_LIB);
    LoadSKFDrv(0);
    ASSERT_EQ(InitCardInforamtion(), 0);
    keys::StorePin("123456", keys::kPinMaxLogin);
  }
  void TearDown() override {
    ResetKeys();
    g_oSKFDll[0][0] = '\0';
    g_cSealPubServAddr[0] = g_cSealServAddr[0] = '\0';
    g_blJianCeMode = 0;
    oes::ForgetSeal();
  }
  // Writes the V6 seal onto the key's "QXSeal" file, where signing looks for seal "S1".
  void PutSeal(const V6SealSpec& spec = {}) {
    seal_ = V6Seal(spec);
    ASSERT_EQ(SKFCertWriteData("QXSeal", 30000, seal_.data(), static_cast<int>(seal_.size())),
              static_cast<int>(seal_.size()));
  }
  // The seal as OES_GetSeal hands it to signing (written anew from the key).
  Bytes Fetched() {
    std::vector<unsigned char> buf(65536);
    int len = 65536;
    unsigned char id[] = "S1";
    EXPECT_EQ(OES_GetSeal(id, 2, buf.data(), &len), 0);
    return Bytes(buf.begin(), buf.begin() + len);
  }
  // Signs the digest with seal "S1" and property "contract-7", an optional classification, and
  // every other optional argument null. A query passes a null output buffer. last_len_ keeps the
  // reported length either way; bytes are returned only from a successful, non-query call.
  Bytes Sign(int* result, const std::string& bm = "", int capacity = 65536, bool query = false) {
    std::vector<unsigned char> out(static_cast<size_t>(capacity));
    int len = capacity;
    std::string id = "S1", property = "contract-7";
    *result = OES_Sign_BM(reinterpret_cast<unsigned char*>(id.data()), 2,
                          reinterpret_cast<unsigned char*>(property.data()), static_cast<int>(property.size()),
                          const_cast<unsigned char*>(kDigest.data()), static_cast<int>(kDigest.size()), nullptr, 0,
                          reinterpret_cast<unsigned char*>(const_cast<char*>(kTime.data())),
                          static_cast<int>(kTime.size()),
                          bm.empty() ? nullptr : reinterpret_cast<unsigned char*>(const_cast<char*>(bm.data())),
                          static_cast<int>(bm.size()), nullptr, 0, nullptr, 0, query ? nullptr : out.data(), &len);
    last_len_ = len;
    return *result == 0 && !query ? Bytes(out.begin(), out.begin() + len) : Bytes();
  }

  PathRoot root_;
  ScopedDialogScript dialogs_{root_};
  SoftKeyStore store_;
  Bytes seal_;
  int last_len_ = 0;
};

TEST_F(OesSign, StampVerifiesWithOpenSslAndOesVerify) {
  PutSeal();
  int result = -1;
  const Bytes stamp = Sign(&result);
  ASSERT_EQ(result, 0);

  oes::SignatureParts p;
  // The digest and signing time given to the call come back unchanged in the parsed stamp.
  ASSERT_EQ(oes::ReadSignature(stamp.data(), stamp.size(), &p), oes::ReadStop::kOk);
  EXPECT_EQ(Bytes(p.digest.data, p.digest.data + p.digest.size), kDigest);
  EXPECT_EQ(p.sign_time, kTime);
  TempDir dir;
  WriteFile(dir.File("s.der"), stamp);
  // The V6 seal inside is not DER, so the command parses the outer
  // structure and, from the property on, each element on its own.
  const size_t property_at = static_cast<size_t>(p.property.data - stamp.data()) - 2;
  const CommandRun parse = RunShell("openssl asn1parse -inform DER -in '" + dir.File("s.der") + "' -offset " +
                                    std::to_string(property_at));
  EXPECT_EQ(parse.exit_code, 0) << parse.out;
  EXPECT_NE(parse.out.find("IA5STRING         :contract-7"), std::string::npos) << parse.out;
  // The signed range, the signature converted from its raw form to DER, and the certificate let
  // OpenSSL check the SM2 signature with SM3 and the default distinguishing identifier.
  WriteFile(dir.File("tbs.bin"), p.signed_range.Copy());
  WriteFile(dir.File("sig.bin"), pki::RawToDer(p.signature.Copy()));
  WriteFile(dir.File("c.der"), p.certificate.Copy());
  const CommandRun verify = RunShell(
      "openssl x509 -inform DER -in '" + dir.File("c.der") + "' -out '" + dir.File("c.pem") +
      "' && openssl pkeyutl -verify -certin -inkey '" + dir.File("c.pem") + "' -rawin -in '" + dir.File("tbs.bin") +
      "' -sigfile '" + dir.File("sig.bin") + "' -digest sm3 -pkeyopt distid:1234567812345678");
  EXPECT_EQ(verify.exit_code, 0) << verify.out;

  std::vector<unsigned char> s(stamp.begin(), stamp.end());
  Bytes d = kDigest;
  // Offline verification (last argument 0) with only the digest and the stamp succeeds. Flipping
  // one bit of the digest gives OES_ERR_VERIFY.
  EXPECT_EQ(OES_Verify(nullptr, 0, nullptr, 0, d.data(), static_cast<int>(d.size()), nullptr, 0, nullptr, 0,
                       s.data(), static_cast<int>(s.size()), 0),
            0);
  d[0] ^= 1;
  EXPECT_EQ(OES_Verify(nullptr, 0, nullptr, 0, d.data(), static_cast<int>(d.size()), nullptr, 0, nullptr, 0,
                       s.data(), static_cast<int>(s.size()), 0),
            OES_ERR_VERIFY);
}

TEST_F(OesSign, LengthsAndArguments) {
  PutSeal();
  int result = -1;
  Sign(&result, "", 16, true);
  EXPECT_EQ(result, 0);
  // The size query reports the fetched seal's size, plus the key certificate's length, plus 600.
  EXPECT_EQ(last_len_, static_cast<int>(Fetched().size()) + g_nKeyCertLen + 600);
  Sign(&result, "", 100);
  // A 100-byte buffer gives OES_ERR_SPACE and reports the length needed; signing again with
  // exactly that capacity succeeds.
  EXPECT_EQ(result, OES_ERR_SPACE);
  const int needed = last_len_;
  EXPECT_GT(needed, 100);
  Sign(&result, "", needed);
  EXPECT_EQ(result, 0);
  int len = 100;
  // The plain signing call with every input null is refused with OES_ERR_PARAM.
  EXPECT_EQ(OES_Sign(nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, &len), OES_ERR_PARAM);
}

// A document reader declares the classification forms itself, from the
// interface's argument lists: the classification, then two reserved
// pointer/length pairs, then the stamp.
using SignBmFn = int (*)(unsigned char* puchSealId, int iSealIdLen, unsigned char* puchDocProperty,
                         int iDocPropertyLen, unsigned char* puchDigestData, int iDigestDataLen,
                         unsigned char* puchSignMethod, int iSignMethodLen, unsigned char* puchSignDateTime,
                         int iSignDateTimeLen, unsigned char* puchBMInfo, int iBMInfoLen, unsigned char* reserved1,
                         int reserved1Len, unsigned char* reserved2, int reserved2Len, unsigned char* puchSignValue,
                         int* piSignValueLen);
using VerifyBmFn = int (*)(unsigned char* puchSealData, int iSealDataLen, unsigned char* puchDocProperty,
                           int iDocPropertyLen, unsigned char* puchDigestData, int iDigestDataLen,
                           unsigned char* puchSignMethod, int iSignMethodLen, unsigned char* puchSignDateTime,
                           int iSignDateTimeLen, unsigned char* puchBMInfo, int iBMInfoLen, unsigned char* reserved1,
                           int reserved1Len, unsigned char* reserved2, int reserved2Len, unsigned char* puchSignValue,
                           int iSignValueLen, int iOnline);

TEST_F(OesSign, ClassificationFormsTakeTheInterfaceArgumentLists) {
  StandardSealSpec spec;
  spec.maker = pki::PkiFile("sm2_root.der");
  seal_ = StandardSeal(spec);
  ASSERT_EQ(SKFCertWriteData("QXSeal", 30000, seal_.data(), static_cast<int>(seal_.size())),
            static_cast<int>(seal_.size()));
  // The functions are called through the argument lists a reader would declare, with the
  // classification and the two reserved pairs in place.
  const auto sign_bm = reinterpret_cast<SignBmFn>(&OES_Sign_BM);
  const auto verify_bm = reinterpret_cast<VerifyBmFn>(&OES_Verify_BM);

  // The identifier is the standard seal's own, not "S1".
  std::string id = spec.id, property = "contract-8", time = kTime;
  std::string bm = R"({"classification":"SECRET","classifiedTime":"20240101","classificationPeriod":"10Y"})";
  Bytes digest = kDigest;
  // The reserved pairs carry something a caller might leave there.
  unsigned char reserved1[] = "reserved-1", reserved2[] = "reserved-2";
  auto u = [](std::string& t) { return reinterpret_cast<unsigned char*>(t.data()); };
  auto sign = [&](unsigned char* out, int* len) {
    return sign_bm(u(id), static_cast<int>(id.size()), u(property), static_cast<int>(property.size()),
                   digest.data(), static_cast<int>(digest.size()), nullptr, 0, u(time), static_cast<int>(time.size()),
                   u(bm), static_cast<int>(bm.size()), reserved1, 10, reserved2, 10, out, len);
  };
  int len = 0;
  // A null output buffer first yields the length; the stamp is then signed into a buffer of that
  // size and shrunk to the length finally reported.
  ASSERT_EQ(sign(nullptr, &len), 0);
  ASSERT_GT(len, 0);
  std::vector<unsigned char> stamp(static_cast<size_t>(len));
  ASSERT_EQ(sign(stamp.data(), &len), 0);
  stamp.resize(static_cast<size_t>(len));
  oes::SignatureParts p;
  ASSERT_EQ(oes::ReadSignature(stamp.data(), stamp.size(), &p), oes::ReadStop::kOk);
  // A stamp carrying a classification is version 4 and has extensions.
  EXPECT_EQ(p.version, 4);
  EXPECT_GT(p.extensions.size, 0u);

  const struct {
    const char* given;
    int expected;
  } cases[] = {
      {R"({"classification":"SECRET","classifiedTime":"20240101","classificationPeriod":"10Y"})", 0},
      {R"({"classification":"PUBLIC","classifiedTime":"20240101","classificationPeriod":"10Y"})",
       OES_ERR_MB_MISMATCH},
      {R"({"classification":"SECRET","classifiedTime":"20240101","classificationPeriod":"20Y"})",
       OES_ERR_MB_MISMATCH},
      {nullptr, 0},  // no classification given: nothing to compare
  };
  // The same classification verifies (0). A changed classification or period gives
  // OES_ERR_MB_MISMATCH. A null one skips the comparison.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given != nullptr ? c.given : "none");
    std::string given = c.given != nullptr ? c.given : "";
    EXPECT_EQ(verify_bm(nullptr, 0, nullptr, 0, digest.data(), static_cast<int>(digest.size()), nullptr, 0, nullptr,
                        0, c.given != nullptr ? u(given) : nullptr, static_cast<int>(given.size()), reserved1, 10,
                        reserved2, 10, stamp.data(), static_cast<int>(stamp.size()), 0),
              c.expected);
  }
  // The plain verification call also accepts the classified stamp.
  EXPECT_EQ(OES_Verify(nullptr, 0, nullptr, 0, digest.data(), static_cast<int>(digest.size()), nullptr, 0, nullptr,
                       0, stamp.data(), static_cast<int>(stamp.size()), 0),
            0);
}

TEST_F(OesSign, ClassificationStatusAndOfflineValidity) {
  PutSeal();
  int result = -1;
  // A classification status of "00111b" allows stamping. "1" gives OES_ERR_PERMISSION and one
  // dialog saying stamping is only allowed in the document-issuing status.
  Sign(&result, "{\"classificationStatus\":\"00111b\",\"classification\":\"A\"}");
  EXPECT_EQ(result, 0);
  Sign(&result, "{\"classificationStatus\":\"1\"}");
  EXPECT_EQ(result, OES_ERR_PERMISSION);
  EXPECT_EQ(dialogs_.Messages(), (std::vector<ShownMessage>{{2, "仅文件签发状态才可以加盖印章"}}));

  dialogs_.Clear();
  V6SealSpec expired;
  // Day 1 in the seal's day count is 2000-01-02, long past, so signing fails with 16 and an expiry
  // dialog.
  expired.valid_end = 1;  // 2000-01-02
  PutSeal(expired);
  Sign(&result);
  EXPECT_EQ(result, 16);
  EXPECT_EQ(dialogs_.Messages(), (std::vector<ShownMessage>{{2, "此印章已过期"}}));
}

// The seal comes from the seal server, so the publishing server knows
// the exact bytes whose digest it vouches for.
TEST_F(OesSign, PublishingServerAnswers) {
  V6SealSpec spec;
  // 30 × 372 puts the seal's start at 2030-01-01, later than the server time 2025-01-01 in the
  // first record. That record is therefore answered as expired.
  spec.valid_start = 372 * 30;  // 2030-01-01
  seal_ = V6Seal(spec);
  // The publishing server identifies the seal by the Base64 SHA-1 of its exact bytes; a digest
  // missing its first character gives OES_ERR_DATA.
  unsigned char sha[20];
  SHA1(seal_.data(), seal_.size(), sha);
  const std::string digest = Base64Text(sha, 20);
  const std::string seal_b64 = Base64Text(seal_.data(), seal_.size());
  struct Case {
    const char* name;
    std::string record;
    int code;
    const char* message;
  };
  // A record is the digest, then a status after ";": 1 with a server time and a further field, 2
  // revoked, 0 stopped, 3 certificate invalid. Status 5 has no message and gives
  // OES_ERR_SEAL_REVOKED_ONLINE.
  const std::vector<Case> cases = {
      {"expired at server time", digest + ";1;20250101120000;T", 16, "此印章已过期"},
      {"digest one short", digest.substr(1) + ";1;20250101120000;T", OES_ERR_DATA, nullptr},
      {"revoked", digest + ";2", 16, "印章已被注销"},
      {"stopped", digest + ";0", 16, "印章已被停用"},
      {"certificate invalid", digest + ";3", 16, "签名证书无效"},
      {"other status", digest + ";5", OES_ERR_SEAL_REVOKED_ONLINE, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One peer serves both addresses: GetCurSeal requests get the seal, every other request gets
    // the case's record followed by one more Base64 field.
    ScriptedPeer peer([&](int fd, const std::string& request, const std::atomic<bool>&) {
      const bool wants_seal = request.find("/GetCurSeal") != std::string::npos;
      ScriptedPeer::Send(fd, HttpReply("DataBegin::0::" + (wants_seal ? seal_b64 : c.record + "::QQ==") +
                                       "::DataEnd"));
    });
    CopySetting(g_cSealPubServAddr, sizeof(g_cSealPubServAddr), peer.Url().c_str());
    CopySetting(g_cSealServAddr, sizeof(g_cSealServAddr), peer.Url().c_str());
    dialogs_.Clear();
    int result = -1;
    Sign(&result);
    EXPECT_EQ(result, c.code);
    if (c.message != nullptr) EXPECT_EQ(dialogs_.Messages(), (std::vector<ShownMessage>{{2, c.message}}));
  }
}

TEST_F(OesSign, ReferenceServersConfirmAndLog) {
  seal_ = V6Seal();
  TempDir dir;
  ReferenceServers servers(dir.path());
  ASSERT_TRUE(servers.running());
  WriteFile(dir.File("seal.bin"), seal_);
  char serial[256] = {}, name[256] = {}, issuer[256] = {}, dn[256] = {};
  ASSERT_EQ(CertGetUser(nullptr, name, serial, issuer, dn), 0);
  // The seal is registered under the opened key's serial, so the seal server hands it to this
  // holder.
  ASSERT_TRUE(servers.AddSeal("S1", "Seal", dir.File("seal.bin"), serial));
  CopySetting(g_cSealPubServAddr, sizeof(g_cSealPubServAddr), servers.PublishUrl().c_str());
  CopySetting(g_cSealServAddr, sizeof(g_cSealServAddr), servers.SealUrl().c_str());
  int result = -1;
  const Bytes stamp = Sign(&result);
  ASSERT_EQ(result, 0);
  oes::SignatureParts p;
  ASSERT_EQ(oes::ReadSignature(stamp.data(), stamp.size(), &p), oes::ReadStop::kOk);
  // The publishing server's time replaces the caller's signing time, and the server logs the
  // document property.
  EXPECT_NE(p.sign_time, kTime);  // the server's time replaces the caller's
  EXPECT_NE(servers.Admin("logs").find("doc=contract-7"), std::string::npos) << servers.Admin("logs");

  // Online verification of the same stamp, then with the seal revoked.
  std::vector<unsigned char> sv(stamp.begin(), stamp.end());
  // Online verification (last argument 1) accepts the stamp while the seal is valid. Once the seal
  // is revoked on the server, both verification and a new signature fail with 16.
  EXPECT_EQ(OES_Verify(nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, sv.data(),
                       static_cast<int>(sv.size()), 1),
            0);
  bool ok = false;
  servers.Admin("set-status --id S1 --status revoked", &ok);
  EXPECT_EQ(OES_Verify(nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, sv.data(),
                       static_cast<int>(sv.size()), 1),
            16);
  Sign(&result);
  EXPECT_EQ(result, 16);
}

}  // namespace
}  // namespace oesqx::test
