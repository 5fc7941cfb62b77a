// The seal object on SKF keys (reading, writing, deleting, and what a
// failed write leaves), signing type rules, and the key's identity.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "common/malloc_ptr.h"
#include "dialog_script.h"
#include "key_fake_skf.h"
#include "key_test_support.h"

namespace oesqx::test {
namespace {

// Fixture for the seal and signing tests: each test starts with one fake SKF device whose
// certificate has CN "User" and organisation "Org", with card information loaded and the user PIN
// cached.
class KeySkfSeal : public ::testing::Test {
 protected:
  void SetUp() override { Open(MakeCert("User", "", "Org")); }
  // ResetKeys releases the whole key session first, so the fake's handle count must then be zero;
  // any other count means some path left a device, application or container open.
  void TearDown() override {
    ResetKeys();
    EXPECT_EQ(Fake().open_handles, 0);
  }
  // Resetting before installing the fake lets a test call Open again to swap in another
  // certificate, as the signing and identity tests do; storing the PIN means later signing needs
  // no login.
  void Open(const Bytes& cert) {
    ResetKeys();
    InstallFakeSkf(0);
    AddFakeDevice({cert});
    ASSERT_EQ(InitCardInforamtion(), 0);
    keys::StorePin("123456", keys::kPinMaxLogin);
  }
  // The first application of the first fake device, where the "QXSeal" file is kept.
  FakeApp& App() { return Fake().devices[0].apps[0]; }
  // Stores a raw object (header and data) as a key would hold it.
  void PutRaw(const Bytes& raw) {
    // The 30000-byte size matches the object size the tests write with, so each raw header is
    // judged against a 30000-byte object.
    App().files["QXSeal"].size = 30000;
    App().files["QXSeal"].data = raw;
  }
  // Any nonzero return gives an empty result, so a missing seal and an empty one compare the same
  // here.
  Bytes ReadSeal() {
    MallocOut out;
    uint32_t len = 0;
    if (CertReadSeal(nullptr, &out.p, &len) != 0) return {};
    return Bytes(out.p, out.p + len);
  }

  PathRoot root_;
  // Declared after root_ so that root_ already exists when it is handed to the dialog script.
  ScopedDialogScript dialogs_{root_};
};

TEST_F(KeySkfSeal, WriteReadAndDelete) {
  // The data is 4 bytes short of the object because the object also carries a 4-byte length
  // header: 29996 + 4 = 30000.
  const Bytes seal = Pattern(29996, 1);  // fills the 30000-byte file exactly
  ASSERT_EQ(SKFCertWriteData("QXSeal", 30000, seal.data(), static_cast<int>(seal.size())), 29996);
  EXPECT_EQ(App().files["QXSeal"].size, 30000u);
  EXPECT_EQ(ReadSeal(), seal);
  // The length alone, without reading the data.
  Fake().calls.clear();
  // A null output asks only for the length, so the header is read and the data is not: one
  // SKF_ReadFile call.
  EXPECT_EQ(SKFCertReadData("QXSeal", nullptr), 29996);
  EXPECT_EQ(Fake().Calls("SKF_ReadFile"), 1);
  // The first delete removes the object and returns 1; the second finds nothing and returns 0.
  EXPECT_EQ(SKFCertDelData("QXSeal"), 1);
  EXPECT_EQ(SKFCertDelData("QXSeal"), 0);
  uint32_t len = 7;
  unsigned char* out = nullptr;
  // With no object the read fails with -211 and still clears both outputs, even though len came in
  // as 7.
  EXPECT_EQ(CertReadSeal(nullptr, &out, &len), -211);
  EXPECT_EQ(len, 0u);
  EXPECT_EQ(out, nullptr);
}

TEST_F(KeySkfSeal, FailedOverwriteKeepsThePreviousSeals) {
  const Bytes old_seal = Pattern(5000, 3), new_seal = Pattern(8000, 9);
  ASSERT_EQ(SKFCertWriteData("QXSeal", 30000, old_seal.data(), 5000), 5000);
  Fake().calls.clear();
  // Only the write of the new content fails; the assertions below show the old seal can be read
  // again and the file was never deleted to make room.
  Fake().write_fail_call = 1;  // the new content fails half-way...
  EXPECT_EQ(SKFCertWriteData("QXSeal", 30000, new_seal.data(), 8000), 0);
  Fake().write_fail_call = 0;
  EXPECT_EQ(ReadSeal(), old_seal);  // ...and the old one is back
  EXPECT_EQ(Fake().Calls("SKF_DeleteFile"), 0);

  // Too large for the existing file: refused, old content intact.
  const Bytes big = Pattern(29997, 5);
  // 29997 data bytes plus the 4-byte header comes to 30001, one byte over the existing 30000-byte
  // object.
  EXPECT_EQ(SKFCertWriteData("QXSeal", 30000, big.data(), 29997), 0);
  EXPECT_EQ(ReadSeal(), old_seal);
}

TEST_F(KeySkfSeal, FailedFirstWriteLeavesNoObject) {
  const Bytes big = Pattern(29997, 5);
  // When no object existed before, a refused write leaves no file behind at all.
  EXPECT_EQ(SKFCertWriteData("QXSeal", 30000, big.data(), 29997), 0);
  EXPECT_EQ(App().files.count("QXSeal"), 0u);
}

// Header problems are caught after the single header read; claims that only the data can disprove
// need a second read. "above 16 MiB" is 16 MiB + 1 read little-endian, and "more than the key
// returns" claims 10 bytes but holds 3.
TEST_F(KeySkfSeal, HeadersThatClaimNothingOrTooMuch) {
  // 29997 data bytes claimed in the 30000-byte object, which holds 29996.
  Bytes past_the_object = Pattern(30000, 4);
  past_the_object[0] = 0x2D, past_the_object[1] = 0x75, past_the_object[2] = 0, past_the_object[3] = 0;
  const struct {
    const char* what;
    Bytes raw;
    int reads;  // SKF_ReadFile calls made
  } cases[] = {
      {"zero", {0, 0, 0, 0, 9, 9}, 1},
      {"negative", {0xFF, 0xFF, 0xFF, 0xFF, 9, 9}, 1},
      {"above 16 MiB", {0x01, 0x00, 0x00, 0x01, 9, 9}, 1},
      {"short header", {4, 0}, 1},
      {"more than the object holds", past_the_object, 2},
      {"more than the key returns", {10, 0, 0, 0, 1, 2, 3}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PutRaw(c.raw);
    Fake().calls.clear();
    unsigned char* out = nullptr;
    EXPECT_EQ(SKFCertReadData("QXSeal", &out), 0);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(Fake().Calls("SKF_ReadFile"), c.reads);
    uint32_t len = 1;
    // The SKF-specific seal reader turns each of these into the same -211 as a missing seal.
    EXPECT_EQ(CertReadSealSKF(nullptr, &out, &len), -211);
  }
  // A length query reports what the header says.
  EXPECT_EQ(SKFCertReadData("QXSeal", nullptr), 10);
}

// An SM2 key turns a requested type of 0 or 9 into 2 and keeps 2, but refuses 1 and 4 with -202
// and leaves the type as it was; an RSA key turns 0 or 9 into 1 and refuses 2. A driver sign call
// happens only when the type is accepted.
TEST_F(KeySkfSeal, SignatureTypeMustFitTheKey) {
  const struct {
    bool sm2;
    int requested;
    int rc;
    int produced;
  } cases[] = {
      {true, 0, 0, 2}, {true, 9, 0, 2}, {true, 2, 0, 2}, {true, 1, -202, 1}, {true, 4, -202, 4},
      {false, 0, 0, 1}, {false, 9, 0, 1}, {false, 1, 0, 1}, {false, 2, -202, 2},
  };
  const Bytes sm2_cert = MakeCert("SM2 User");
  const Bytes rsa_cert = MakeCert("RSA User", "", "", softkey::KeyAlg::kRsa);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.sm2) + " " + std::to_string(c.requested));
    Open(c.sm2 ? sm2_cert : rsa_cert);
    // g_AlgKeyType is 1 for an SM2 certificate and 0 for an RSA one.
    ASSERT_EQ(g_AlgKeyType, c.sm2 ? 1 : 0);
    Fake().calls.clear();
    int type = c.requested;
    MallocOut sig;
    unsigned short len = 0;
    EXPECT_EQ(CertSignData(reinterpret_cast<const unsigned char*>("data"), 4, &sig.p, &len, &type),
              c.rc);
    EXPECT_EQ(type, c.produced);
    const int sign_calls = Fake().Calls("SKF_ECCSignData") + Fake().Calls("SKF_RSASignData");
    EXPECT_EQ(sign_calls, c.rc == 0 ? 1 : 0);
    if (c.rc == 0) {
      EXPECT_EQ(len, c.sm2 ? 64 : 256);
    }
  }
}

TEST_F(KeySkfSeal, RefusedSignatureIsReported) {
  // A driver refusal comes back as -209, and no signature buffer is handed out.
  Fake().sign_result = SAR_FAIL;
  MallocOut sig;
  unsigned short len = 0;
  EXPECT_EQ(CertSignData(reinterpret_cast<const unsigned char*>("x"), 1, &sig.p, &len, nullptr), -209);
  EXPECT_EQ(sig.p, nullptr);
}

TEST_F(KeySkfSeal, IdentityOfTheKey) {
  char name[256], serial[256], issuer[256], dn[4096];
  ASSERT_EQ(CertGetUser(nullptr, name, serial, issuer, dn), 0);
  EXPECT_STREQ(name, "User");
  EXPECT_NE(std::string(dn).find("CN=User"), std::string::npos);

  // Without a CN the organisation names the user.
  Open(MakeCert("", "", "Only Org"));
  ASSERT_EQ(CertGetUser(nullptr, name, serial, issuer, dn), 0);
  EXPECT_STREQ(name, "Only Org");

  Bytes cert(g_bKeyCert, g_bKeyCert + g_nKeyCertLen);
  Bytes longer = cert;
  longer.push_back(0);
  // The check accepts the loaded certificate even with a trailing byte, but fails with -13 when it
  // is one byte short or when the certificate is a different one.
  EXPECT_EQ(CertVerifyPublicKey(cert.data(), static_cast<int>(cert.size())), 0);
  EXPECT_EQ(CertVerifyPublicKey(longer.data(), static_cast<int>(longer.size())), 0);
  EXPECT_EQ(CertVerifyPublicKey(cert.data(), static_cast<int>(cert.size()) - 1), -13);
  const Bytes other = MakeCert("Other");
  EXPECT_EQ(CertVerifyPublicKey(other.data(), static_cast<int>(other.size())), -13);
}

}  // namespace
}  // namespace oesqx::test
