// OES_Verify_BM on stamps assembled here from OpenSSL-made signatures (keys
// of the test PKI), with the step report of the same run.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/paths.h"
#include "common/settings.h"
#include "dialog_script.h"
#include "net_peer.h"
#include "oes/oes_api.h"
#include "oes/oes_settings.h"
#include "oes/remembered_seal.h"
#include "oes/signature.h"
#include "oes/verify_report.h"
#include "oes_fixtures.h"

namespace oesqx::test {
namespace {

const Bytes kDigest(32, 0xD1);

Bytes StdSeal(int version, const std::string& holder = "sm2_leaf") {
  StandardSealSpec s;
  s.version = version;
  s.maker = pki::PkiFile("sm2_root.der");
  if (!holder.empty()) s.holder = pki::PkiFile(holder + ".der");
  return StandardSeal(s);
}

class OesVerify : public ::testing::Test {
 protected:
  void SetUp() override {
    g_blReadSealServInf = 1;
    g_cSealPubServAddr[0] = '\0';
    g_cSealServAddr[0] = '\0';
    g_blJianCeMode = 0;
    g_nOESSetFlag = 0;
    root_.MakeDir("/var/quorix/log/");
    root_.MakeDir("/var/quorix/seal/");
  }
  void TearDown() override {
    g_cSealPubServAddr[0] = '\0';
    g_blJianCeMode = 0;
    oes::ForgetSeal();
  }
  int Verify(const Bytes& stamp, const Bytes* digest = nullptr, const std::string& bm = "", int online = 0) {
    return OESQX_VerifyWithReport(stamp.data(), static_cast<int>(stamp.size()),
                                  digest != nullptr ? digest->data() : nullptr,
                                  digest != nullptr ? static_cast<int>(digest->size()) : 0,
                                  bm.empty() ? nullptr : reinterpret_cast<const unsigned char*>(bm.data()),
                                  static_cast<int>(bm.size()), online, &report_);
  }
  const OESQX_VERIFY_STEP* StepOf(const std::string& name) const {
    for (int i = 0; i < report_.stepCount; ++i)
      if (name == report_.steps[i].name) return &report_.steps[i];
    return nullptr;
  }
  std::string OfflineLog() const {
    return ::access((root_.path() + paths::kOfflineLog).c_str(), F_OK) == 0 ? "present" : "absent";
  }

  PathRoot root_;
  ScopedDialogScript dialogs_{root_};
  OESQX_VERIFY_REPORT report_{};
};

TEST_F(OesVerify, ValidStampsAndTheirReport) {
  struct Case {
    const char* name;
    StampSpec spec;
  };
  StampSpec rsa;
  rsa.seal = V6Seal();
  rsa.cert = rsa.key = "rsa_leaf";
  rsa.sm2 = false;
  StampSpec v6;
  v6.seal = V6Seal();
  StampSpec std4;
  std4.seal = StdSeal(4);
  StampSpec std3;
  std3.seal = StdSeal(3);
  for (const Case& c : {Case{"sm2 v6", v6}, Case{"rsa v6", rsa}, Case{"sm2 standard 4", std4}}) {
    SCOPED_TRACE(c.name);
    const Bytes stamp = Stamp(c.spec);
    // Without a root store or a document the signature holds but proves
    // nothing about who signed what: the library's code is 0, the bottom
    // line INTACT.
    EXPECT_EQ(Verify(stamp), 0);
    EXPECT_EQ(report_.result, 0);
    ASSERT_NE(StepOf("signature"), nullptr);
    EXPECT_EQ(StepOf("signature")->outcome, OESQX_STEP_PASSED);
    EXPECT_EQ(StepOf("chain")->outcome, OESQX_STEP_UNCHECKED);
    EXPECT_STREQ(StepOf("chain")->detail, "no trusted root configured: any key would pass this step");
    EXPECT_EQ(StepOf("digest")->outcome, OESQX_STEP_UNCHECKED);
    EXPECT_STREQ(StepOf("digest")->detail, "no document given");
    EXPECT_EQ(StepOf("offline")->outcome, OESQX_STEP_NOTED);
    EXPECT_EQ(report_.verdict, OESQX_VERDICT_INTACT);
    EXPECT_EQ(Verify(stamp, &c.spec.digest), 0);
    EXPECT_EQ(StepOf("digest")->outcome, OESQX_STEP_PASSED);
    EXPECT_EQ(report_.verdict, OESQX_VERDICT_INTACT);
    // The stamp's seal is remembered for the information calls.
    EXPECT_GT(g_nVerifySealLen, 0);
  }
  EXPECT_EQ(OfflineLog(), "present");
  EXPECT_STREQ(report_.message, "the signature is intact, but not every step was checked");
}

// The record holds what a reader of the report needs besides the steps.
TEST_F(OesVerify, ReportRecordsSignerSealAndDigests) {
  V6SealSpec dated;
  dated.id = "QX-7";
  dated.name = "Finance";
  dated.kind = SEAL_KIND_PERSONAL;
  dated.valid_start = 24 * 372 + 2 * 31 + 14;  // 2024-03-15
  StampSpec s;
  s.seal = V6Seal(dated);
  const Bytes stamp = Stamp(s);
  Bytes other = kDigest;
  other[0] ^= 1;
  EXPECT_EQ(Verify(stamp, &other), OES_ERR_VERIFY);
  EXPECT_EQ(report_.verdict, OESQX_VERDICT_INVALID);
  EXPECT_STREQ(report_.message, "校验未通过");
  EXPECT_STREQ(report_.signer.subject, "Li Si");
  EXPECT_STREQ(report_.signer.issuer, "QX SM2 Root");
  EXPECT_STREQ(report_.signer.serial, "3001");  // make_pki.sh sets it
  // As the certificate writes them, to the second.
  const CommandRun dates =
      RunShell("openssl x509 -noout -startdate -dateopt iso_8601 -in '" + pki::PkiDir() + "/sm2_leaf.pem'");
  ASSERT_EQ(dates.exit_code, 0) << dates.out;
  std::string from = dates.out.substr(dates.out.find('=') + 1, 20);
  from[10] = 'T';
  EXPECT_EQ(report_.signer.validFrom, from);
  EXPECT_EQ(std::strlen(report_.signer.validUntil), 20u);
  EXPECT_STREQ(report_.seal.id, "QX-7");
  EXPECT_STREQ(report_.seal.name, "Finance");
  EXPECT_STREQ(report_.seal.kind, "personal");
  EXPECT_STREQ(report_.seal.form, "file seal");
  EXPECT_STREQ(report_.seal.validFrom, "2024-03-15");
  EXPECT_STREQ(report_.seal.validUntil, "");
  EXPECT_STREQ(report_.signTime, "20250315083005Z");
  EXPECT_STREQ(report_.signatureAlgorithm, "SM2 with SM3");
  EXPECT_STREQ(report_.digestAlgorithm, "SM3");
  const auto lower = [](std::string hex) {
    for (char& c : hex) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return hex;
  };
  EXPECT_EQ(report_.stampedDigest, lower(Hex(kDigest)));
  EXPECT_EQ(report_.documentDigest, lower(Hex(other)));
}

// The seal's kind reads the same in the record and in its step.
TEST_F(OesVerify, SealKindReadsTheSameInRecordAndStep) {
  const struct {
    unsigned kind;
    const char* text;
  } cases[] = {{SEAL_KIND_PERSONAL, "personal"}, {SEAL_KIND_OFFICIAL, "official"}, {0x300, "other"}};
  for (const auto& c : cases) {
    V6SealSpec spec;
    spec.kind = static_cast<uint16_t>(c.kind);
    StampSpec s;
    s.seal = V6Seal(spec);
    Verify(Stamp(s), nullptr);
    EXPECT_STREQ(report_.seal.kind, c.text);
    ASSERT_NE(StepOf("seal"), nullptr);
    EXPECT_NE(std::string(StepOf("seal")->detail).find(std::string(", ") + c.text + ", "), std::string::npos)
        << StepOf("seal")->detail;
  }
}

// A document's seal identifier that holds the record separators stays one
// record, its identifier escaped; the report says what became of the
// record, and says so when it could not be kept.
TEST_F(OesVerify, OfflineRecordStaysOneRecordAndItsFateIsReported) {
  V6SealSpec spec;
  spec.id = "X||Type:1;OESSealId:FORGED;OESCode:0&a=b\r\n";
  StampSpec s;
  s.seal = V6Seal(spec);
  const Bytes stamp = Stamp(s);
  ASSERT_EQ(Verify(stamp), 0);
  EXPECT_EQ(StepOf("offline")->outcome, OESQX_STEP_NOTED);
  EXPECT_STREQ(StepOf("offline")->detail, "kept in the offline log with code 0");
  const Bytes log = ReadFile(root_.path() + paths::kOfflineLog);
  const std::string text = Unbase64(std::string(log.begin(), log.end()));
  EXPECT_EQ(text.find("||"), text.size() - 2) << text;
  EXPECT_EQ(text.rfind("Type:1;OESSealId:X%7C%7CType:1%3BOESSealId:FORGED%3BOESCode:0%26a%3Db%0D%0A;OESTime:", 0), 0u)
      << text;

  std::filesystem::remove_all(root_.path() + "/var/quorix/log");
  EXPECT_EQ(Verify(stamp), 0) << "the verification's result does not depend on its record";
  EXPECT_EQ(StepOf("offline")->outcome, OESQX_STEP_FAILED);
  EXPECT_STREQ(StepOf("offline")->detail, "not kept: log folder missing");
  EXPECT_EQ(report_.verdict, OESQX_VERDICT_INTACT) << "a record not kept does not make the stamp invalid";
}

TEST_F(OesVerify, DocumentDigestIsComparedByteForByte) {
  StampSpec s;
  s.seal = V6Seal();
  const Bytes stamp = Stamp(s);
  Bytes other = kDigest;
  other[31] ^= 1;
  const Bytes shorter(kDigest.begin(), kDigest.end() - 1);
  EXPECT_EQ(Verify(stamp, &other), OES_ERR_VERIFY);
  EXPECT_EQ(StepOf("digest")->outcome, OESQX_STEP_FAILED);
  EXPECT_EQ(Verify(stamp, &shorter), OES_ERR_VERIFY);

  // A 16-byte digest is kept with its unused-bits byte by the reader; the
  // comparison still takes it as written.
  s.digest = Bytes(16, 0x5A);
  const Bytes md5_stamp = Stamp(s);
  EXPECT_EQ(Verify(md5_stamp, &s.digest), 0);

  // A signature fault keeps its code even with a wrong digest.
  Bytes broken = stamp;
  broken[broken.size() - 5] ^= 0x40;
  EXPECT_EQ(Verify(broken, &other), -210);
  EXPECT_EQ(StepOf("digest")->outcome, OESQX_STEP_SKIPPED);
}

TEST_F(OesVerify, FailureTable) {
  StampSpec wrong_key;
  wrong_key.seal = V6Seal();
  wrong_key.key = "rsa_leaf";  // RSA signature under an SM2 certificate
  wrong_key.sm2 = false;
  StampSpec good;
  good.seal = V6Seal();
  const Bytes stamp = Stamp(good);

  Bytes truncated_tbs = stamp;
  truncated_tbs[6] = 0x7F;  // to-be-signed length now runs past the structure
  Bytes short_form = {0x30, 0x03, 0x02, 0x01, 0x04};
  Bytes bad_seal = stamp;
  // The seal element's content starts after the version: spoil its marker.
  const size_t la = std::string(stamp.begin(), stamp.end()).find("LAES");
  ASSERT_NE(la, std::string::npos);
  bad_seal[la] = 'X';

  struct Case {
    const char* name;
    Bytes stamp;
    int code;
  };
  const std::vector<Case> cases = {
      {"short outer length", short_form, OES_ERR_SIGN_FORMAT},
      {"empty", Bytes(), OES_ERR_SIGN_FORMAT},
      {"to-be-signed does not fit", truncated_tbs, -121},
      {"seal does not load", bad_seal, -120},
      {"signature invalid", Stamp(wrong_key), -210},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Verify(c.stamp), c.code);
    EXPECT_EQ(report_.result, c.code);
    EXPECT_EQ(report_.verdict, OESQX_VERDICT_INVALID);
    // Codes without an OES text still say what they mean.
    EXPECT_EQ(std::string(report_.message).find("Err="), std::string::npos) << report_.message;
  }
}

TEST_F(OesVerify, ChainAgainstConfiguredRoots) {
  StampSpec s;
  s.seal = V6Seal();
  const Bytes stamp = Stamp(s);
  EXPECT_EQ(Verify(stamp, &kDigest), 0);
  EXPECT_EQ(StepOf("chain")->outcome, OESQX_STEP_UNCHECKED);
  EXPECT_EQ(report_.verdict, OESQX_VERDICT_INTACT);
  const std::string dir = root_.MakeDir(std::string(paths::kRootCertDir) + "/");
  WriteFile(dir + "/other.cer", pki::PkiFile("other_root.der"));
  EXPECT_EQ(Verify(stamp, &kDigest), OES_ERR_CHAIN);
  EXPECT_EQ(StepOf("chain")->outcome, OESQX_STEP_FAILED);
  EXPECT_EQ(report_.verdict, OESQX_VERDICT_INVALID);
  WriteFile(dir + "/sm2.cer", pki::PkiFile("sm2_root.der"));
  EXPECT_EQ(Verify(stamp, &kDigest), 0);
  EXPECT_NE(std::string(StepOf("chain")->detail).find("issued by the configured root sm2.cer"),
            std::string::npos);
  EXPECT_EQ(report_.verdict, OESQX_VERDICT_VALID);
  EXPECT_STREQ(report_.message, "the stamp is valid");
}

// Roots given for one verification take the root store's place, with the
// store's codes.
TEST_F(OesVerify, GivenRootsReplaceTheStore) {
  StampSpec s;
  s.seal = V6Seal();
  const Bytes stamp = Stamp(s);
  const std::string dir = root_.MakeDir(std::string(paths::kRootCertDir) + "/");
  WriteFile(dir + "/other.cer", pki::PkiFile("other_root.der"));
  const std::string sm2_root = "STRDATA:" + Base64(pki::PkiFile("sm2_root.der"));
  const std::string other_root = "STRDATA:" + Base64(pki::PkiFile("other_root.der"));
  const std::string rsa_root_file = pki::PkiDir() + "/rsa_root.der";
  struct Case {
    const char* name;
    std::vector<OESQX_TRUSTED_ROOT> roots;
    int code;
    const char* detail;
  };
  const std::vector<Case> cases = {
      {"the issuer", {{"sm2", sm2_root.c_str()}}, 0, "issued by the given root sm2"},
      {"the issuer after others", {{"rsa", rsa_root_file.c_str()}, {"sm2", sm2_root.c_str()}}, 0,
       "issued by the given root sm2"},
      {"another root only", {{"other", other_root.c_str()}}, OES_ERR_CHAIN, "no given root issued it"},
      {"an unreadable root", {{"none", "/nonexistent.cer"}}, OES_ERR_CHAIN, "no given root issued it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OESQX_VERIFY_REQUEST request{};
    request.signValue = stamp.data();
    request.signValueLen = static_cast<int>(stamp.size());
    request.digest = kDigest.data();
    request.digestLen = static_cast<int>(kDigest.size());
    request.roots = c.roots.data();
    request.rootCount = static_cast<int>(c.roots.size());
    EXPECT_EQ(OESQX_VerifyStamp(&request, &report_), c.code);
    EXPECT_NE(std::string(StepOf("chain")->detail).find(c.detail), std::string::npos) << StepOf("chain")->detail;
    EXPECT_EQ(report_.verdict, c.code == 0 ? OESQX_VERDICT_VALID : OESQX_VERDICT_INVALID);
  }
  // Without given roots the store decides (its only root did not issue it).
  EXPECT_EQ(OESQX_VerifyStamp(nullptr, &report_), OES_ERR_SIGN_FORMAT);
  EXPECT_EQ(Verify(stamp, &kDigest), OES_ERR_CHAIN);
}

TEST_F(OesVerify, CheckingModeChecks) {
  g_blJianCeMode = 1;
  V6SealSpec from2024;
  from2024.valid_start = 24 * 372;  // 2024-01-01
  StampSpec s;
  s.seal = V6Seal(from2024);
  unsigned char now[32] = {};
  int now_len = sizeof(now);
  ASSERT_EQ(OES_GetSignDateTime(now, &now_len), 0);
  s.time = reinterpret_cast<char*>(now);
  EXPECT_EQ(Verify(Stamp(s)), 0);
  EXPECT_EQ(StepOf("checks")->outcome, OESQX_STEP_PASSED);
  // A stamp of 2023 was made before the seal was valid.
  s.time = "20230101120000Z";
  EXPECT_EQ(Verify(Stamp(s)), OES_ERR_SEAL_REVOKED_ONLINE);
  // A time that is not a UTC text skips both time checks.
  s.time = "20230101120000";
  EXPECT_EQ(Verify(Stamp(s)), 0);
  // The signer certificate was not yet valid in 2000.
  s.seal = V6Seal();
  s.time = "20000101120000Z";
  EXPECT_EQ(Verify(Stamp(s)), OES_ERR_CERT_INVALID);
  g_blJianCeMode = 0;
  EXPECT_EQ(Verify(Stamp(s)), 0);
}

TEST_F(OesVerify, ClassificationIsComparedExactly) {
  StampSpec s;
  s.seal = StdSeal(4);
  s.classified = true;
  const auto bm = [](const std::string& c) {
    return "{\"classification\":\"" + c + "\",\"classifiedTime\":\"20240101\",\"classificationPeriod\":\"10Y\"}";
  };
  struct Case {
    const char* stamped;
    const char* given;
    int code;
  };
  for (const Case& c : {Case{"A", "A", 0}, Case{"AB", "A", 2320}, Case{"A", "AB", 2320}}) {
    SCOPED_TRACE(std::string(c.stamped) + " vs " + c.given);
    s.classification = c.stamped;
    EXPECT_EQ(Verify(Stamp(s), nullptr, bm(c.given)), c.code);
  }
  // Without classification from the reader nothing is compared.
  s.classification = "AB";
  EXPECT_EQ(Verify(Stamp(s)), 0);
}

TEST_F(OesVerify, UnreadableClassificationExtensionIsAMismatch) {
  StampSpec s;
  s.seal = StdSeal(4);
  s.classified = true;
  Bytes stamp = Stamp(s);
  // Turn the BOOLEAN of the first extension into a NULL: the walk cannot
  // read it. The signature is made again over the changed part.
  oes::SignatureParts parts;
  ASSERT_EQ(oes::ReadSignature(stamp.data(), stamp.size(), &parts), oes::ReadStop::kOk);
  der::Reader outer(parts.extensions.data, parts.extensions.size), element, list, ext, oid;
  ASSERT_TRUE(outer.Read(der::kContext0, &element) && element.Read(der::kSequence, &list) &&
              list.Read(der::kSequence, &ext) && ext.Read(der::kOid, &oid));
  ASSERT_EQ(ext.data()[0], 0x01);  // the BOOLEAN that follows the identifier
  stamp[static_cast<size_t>(ext.data() - stamp.data())] = 0x05;
  ossl::PkeyPtr key = PkiKey("sm2_leaf");
  std::vector<uint8_t> sig;
  ASSERT_EQ(OpenSslSigner(key.get(), true)(parts.signed_range.data, parts.signed_range.size, &sig), 0);
  ASSERT_EQ(sig.size(), parts.signature.size);
  std::memcpy(stamp.data() + (parts.signature.data - stamp.data()), sig.data(), sig.size());
  const std::string bm = "{\"classification\":\"A\",\"classifiedTime\":\"20240101\",\"classificationPeriod\":\"10Y\"}";
  EXPECT_EQ(Verify(stamp, nullptr, bm), 2320);
  EXPECT_EQ(Verify(stamp), 0);
}

// A version-3 stamp with a 96-byte value is for the middleware to check;
// without one it is not accepted.
TEST_F(OesVerify, MiddlewareSignatureWithoutMiddlewareIsNotAccepted) {
  const Bytes seal = V6Seal();
  const Bytes cert = pki::PkiFile("sm2_leaf.der");
  const std::string time = "20250315083005Z";
  oes::SignatureInput in;
  in.seal = seal.data();
  in.seal_size = seal.size();
  in.digest = kDigest.data();
  in.digest_size = kDigest.size();
  in.sign_time = reinterpret_cast<const uint8_t*>(time.data());
  in.sign_time_size = static_cast<int>(time.size());
  in.certificate = cert.data();
  in.certificate_size = cert.size();
  Bytes forged;
  ASSERT_EQ(oes::BuildSignature(in, [](const uint8_t*, size_t, std::vector<uint8_t>* sig) {
              sig->assign(96, 0x42);
              return 0;
            }, &forged), 0);
  // Outer and to-be-signed headers of four bytes each, then the version.
  ASSERT_EQ(forged[8], 0x02);
  ASSERT_EQ(forged[9], 0x01);
  forged[10] = 3;
  EXPECT_EQ(Verify(forged), -111);
  EXPECT_EQ(StepOf("signature")->outcome, OESQX_STEP_FAILED);
  EXPECT_EQ(StepOf("chain")->outcome, OESQX_STEP_SKIPPED);
}

TEST_F(OesVerify, OnlineStatusFromAScriptedServer) {
  StampSpec s;
  s.seal = V6Seal();
  const Bytes stamp = Stamp(s);
  struct Case {
    const char* name;
    std::string record;
    int code;
    const char* message;
  };
  // The token is unknown to the script, so a valid answer is refused.
  const std::vector<Case> cases = {
      {"revoked", ";2::QQ==", 16, "签章时印章已被注销"},
      {"stopped", ";0::QQ==", 16, "签章时印章已被停用"},
      {"certificate invalid", ";3::QQ==", 16, "签章时签名证书无效"},
      {"unknown status", ";9::QQ==", OES_ERR_SEAL_REVOKED_ONLINE, nullptr},
      {"foreign token", ";1;20250101120000;TOKEN::QQ==", OES_ERR_DATA, nullptr},
      {"wrong seal digest", "AAAAAAAAAAAAAAAAAAAAAAAAAAA=;1;20250101120000;T::QQ==", OES_ERR_DATA, nullptr},
      {"malformed", "garbage", OES_ERR_DATA, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedPeer peer(ScriptedPeer::Reply(HttpReply("DataBegin::0::" + c.record + "::DataEnd")));
    CopySetting(g_cSealPubServAddr, sizeof(g_cSealPubServAddr), peer.Url().c_str());
    dialogs_.Clear();
    EXPECT_EQ(Verify(stamp, nullptr, "", 1), c.code);
    if (c.message != nullptr) {
      EXPECT_EQ(dialogs_.Messages(), (std::vector<ShownMessage>{{2, c.message}}));
    }
    ASSERT_NE(StepOf("online"), nullptr);
  }
  EXPECT_EQ(OfflineLog(), "absent");
}

}  // namespace
}  // namespace oesqx::test
