// The key functions against real driver libraries loaded at run time: the
// software SKF key (SM2 and RSA containers) and the XTM middleware stand-in.
#include <gtest/gtest.h>
#include <dlfcn.h>

#include <cstdlib>
#include <string>

#include "common/malloc_ptr.h"
#include "crypto/sig_verify.h"
#include "crypto/sm2_verify.h"
#include "dialog_script.h"
#include "key_test_support.h"
#include "softkey_fixture.h"
#include "tools/softskf/create.h"
#include "tools/softskf/softskf.h"
#include "tools/xtm_standin/xtm_standin.h"

namespace oesqx::test {
namespace {

// Fixture that runs the key code against the software SKF driver library, loaded at run time over
// a key store each test fills.
class KeySoftSkf : public ::testing::Test {
 protected:
  void SetUp() override { ResetKeys(); }
  void TearDown() override {
    ResetKeys();
    // Clearing the library path keeps the next test from reusing this driver.
    g_oSKFDll[0][0] = '\0';
  }
  void Create(softkey::KeyAlg alg, const std::string& cn) {
    softkey::NewKey spec = SoftKeyStore::Spec(alg, cn);
    // A fixed serial lets the tests compare the selected certificate ID with "SOFT0001".
    spec.serial = "SOFT0001";
    key_.Add(spec);
  }
  // Loads driver slot 0 from the software library, then requires that selection picks an SKF key.
  void Load() {
    oesqx::CopySetting(g_oSKFDll[0], sizeof(g_oSKFDll[0]), OESQX_SOFTSKF_LIB);
    LoadSKFDrv(0);
    ASSERT_NE(g_oSKFFunc[0].hDll, nullptr);
    ASSERT_EQ(InitCardInforamtion(), 0);
    ASSERT_EQ(g_nCardType, OESQX_CARD_SKF);
  }
  Bytes KeyCert() const { return Bytes(g_bKeyCert, g_bKeyCert + g_nKeyCertLen); }

  // Declared first, so the store exists before root_ and the dialog script are built.
  SoftKeyStore key_;  // OESQX_SOFTKEY_DIR points at it
  PathRoot root_;
  ScopedDialogScript dialogs_{root_};
};

TEST_F(KeySoftSkf, Sm2SignatureVerifiesWithTheKeysPublicKey) {
  Create(softkey::KeyAlg::kSm2, "SM2 Holder");
  Load();
  EXPECT_EQ(g_AlgKeyType, 1);
  EXPECT_STREQ(g_cSKFCertID, "SOFT0001");
  ASSERT_EQ(CertLogin("123456"), 0);
  const Bytes data = ToBytes("the document's digest");
  int type = 0;
  MallocOut sig;
  unsigned short len = 0;
  ASSERT_EQ(CertSignData(data.data(), static_cast<int>(data.size()), &sig.p, &len, &type), 0);
  EXPECT_EQ(type, 2);
  ASSERT_EQ(len, 64);
  const Bytes cert = KeyCert();
  unsigned char e[32];
  // Derives the 32-byte digest `e` from the data and the certificate's public key; the raw 64-byte
  // signature is then checked with that key's bit string and again through the generic verifier as
  // type 2.
  ASSERT_EQ(SM3_WithCert(e, data.data(), static_cast<int>(data.size()), cert.data(),
                         static_cast<int>(cert.size())),
            1);
  const unsigned char* p = cert.data();
  ossl::X509Ptr x(d2i_X509(nullptr, &p, static_cast<long>(cert.size())));
  const ASN1_BIT_STRING* bits = X509_get0_pubkey_bitstr(x.get());
  EXPECT_EQ(SM2_Verify_DATA(e, sig.p, len, bits->data, bits->length), 1);
  EXPECT_EQ(SSLVerifySignedData(cert.data(), static_cast<int>(cert.size()), data.data(),
                                static_cast<unsigned>(data.size()), sig.p, len, 2),
            1);
}

TEST_F(KeySoftSkf, RsaSignatureVerifies) {
  Create(softkey::KeyAlg::kRsa, "RSA Holder");
  Load();
  EXPECT_EQ(g_AlgKeyType, 0);
  keys::StorePin("123456", keys::kPinMaxLogin);
  const Bytes data = ToBytes("rsa data");
  // A requested type of 9 becomes 1 on an RSA key.
  int type = 9;
  MallocOut sig;
  unsigned short len = 0;
  ASSERT_EQ(CertSignData(data.data(), static_cast<int>(data.size()), &sig.p, &len, &type), 0);
  EXPECT_EQ(type, 1);
  const Bytes cert = KeyCert();
  EXPECT_EQ(SSLVerifySignedData(cert.data(), static_cast<int>(cert.size()), data.data(),
                                static_cast<unsigned>(data.size()), sig.p, len, 1),
            1);
}

TEST_F(KeySoftSkf, SealObjectSurvivesAFailedOverwrite) {
  Create(softkey::KeyAlg::kSm2, "Holder");
  Load();
  keys::StorePin("123456", keys::kPinMaxLogin);
  const Bytes first(29996, 0x5A), second(1000, 0x33);
  ASSERT_EQ(SKFCertWriteData("QXSeal", 30000, first.data(), 29996), 29996);
  {
    // The failure is scoped to this block, so the read and delete below use a working driver.
    FailOnDemand fail("SKF_WriteFile=1");
    EXPECT_EQ(SKFCertWriteData("QXSeal", 30000, second.data(), 1000), 0);
  }
  MallocOut out;
  uint32_t len = 0;
  ASSERT_EQ(CertReadSeal(nullptr, &out.p, &len), 0);
  EXPECT_EQ(Bytes(out.p, out.p + len), first);
  EXPECT_EQ(SKFCertDelData("QXSeal"), 1);
  MallocOut none;
  EXPECT_EQ(CertReadSeal(nullptr, &none.p, &len), -211);
}

TEST_F(KeySoftSkf, NoHandleStaysOpenAfterFailures) {
  Create(softkey::KeyAlg::kSm2, "Holder");
  // Each rule makes a different step of selection fail. FreeSKF(true) before each pass forces a
  // fresh search, and after any failure no store handle may remain open.
  oesqx::CopySetting(g_oSKFDll[0], sizeof(g_oSKFDll[0]), OESQX_SOFTSKF_LIB);
  LoadSKFDrv(0);
  const char* rules[] = {"SKF_EnumContainer=1", "SKF_OpenContainer=2", "SKF_ExportCertificate=2",
                         "SKF_GetDevInfo=1"};
  for (const char* rule : rules) {
    SCOPED_TRACE(rule);
    FreeSKF(true);
    FailOnDemand fail(rule);
    EXPECT_NE(InitSKFApp(), 0);
    EXPECT_EQ(SoftKeyStore::OpenHandles(), 0u);
  }
  ASSERT_EQ(InitSKFApp(), 0);
  // A successful selection keeps three handles open: device, application and container.
  EXPECT_EQ(SoftKeyStore::OpenHandles(), 3u);
  FreeSKF(false);
  EXPECT_EQ(SoftKeyStore::OpenHandles(), 0u);
}

// A C caller's bool fills only the low byte of its register; the bits
// above may hold anything. A false with set bits above it stays false.
TEST_F(KeySoftSkf, FreeSkfReadsOnlyItsBoolByte) {
  Create(softkey::KeyAlg::kSm2, "Holder");
  Load();
  // Calling through a pointer that takes an unsigned puts chosen bits above the low byte of the
  // argument.
  const auto free_skf = reinterpret_cast<void (*)(unsigned)>(&FreeSKF);
  // The low byte is 0 here, so this acts as false even though the upper bits are set.
  free_skf(0xFFFFFF00u);
  EXPECT_EQ(g_nSKFIndex, 0);  // the chosen driver and names are kept
  EXPECT_STRNE(g_cSKFApp, "");
  // The low byte is 1, so this acts as true and forgets the selection.
  free_skf(0xFFFFFF01u);
  EXPECT_EQ(g_nSKFIndex, -1);
  EXPECT_STREQ(g_cSKFApp, "");
}

TEST_F(KeySoftSkf, InfoChangeAndUnblock) {
  Create(softkey::KeyAlg::kSm2, "Holder");
  Load();
  char info[OESQX_KEY_INFO_SIZE];
  ASSERT_EQ(SKFGetInfos(info), 0);
  // The info text holds a serial line ending in CRLF and a default-PIN line; both lines are in
  // Chinese.
  EXPECT_NE(std::string(info).find("序列号:SOFT0001\r\n"), std::string::npos) << info;
  EXPECT_NE(std::string(info).find("默认PIN码:是"), std::string::npos);
  ASSERT_EQ(SKFChangePin("123456", "abcdef12"), 0);
  // After the change the old PIN is refused with -209.
  EXPECT_EQ(SKFChangePin("123456", "zzzzzz99"), -209);
  // Freeing the session before each login makes the new PIN open a fresh session.
  FreeSKF(false);
  EXPECT_EQ(SKFLogin("abcdef12"), 0);
  // Unblocking takes "12345678" as the first PIN and sets the user PIN to "654321", which the
  // login below accepts.
  ASSERT_EQ(SKFUnblockPIN("12345678", "654321"), 0);
  FreeSKF(false);
  EXPECT_EQ(SKFLogin("654321"), 0);
}

#ifdef OESQX_XTM_STANDIN_LIB
class KeyXtm : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetKeys();
    oesqx::CopySetting(g_cXTMDll, sizeof(g_cXTMDll), OESQX_XTM_STANDIN_LIB);
    // Cleared so that the test can see the application name LoadXTMDrv fills in.
    g_cXTMAppName[0] = '\0';
    LoadXTMDrv();
    ASSERT_NE(g_hXTMDll, nullptr);
  }
  void TearDown() override {
    ResetKeys();
    g_cXTMDll[0] = '\0';
  }
  XtmStore store_{"RIDO_SEAL_ZIDAVIREZ", "XTM Holder"};  // OESQX_XTM_DIR points at it
};

TEST_F(KeyXtm, OpensSignsAndVerifies) {
  EXPECT_STREQ(g_cXTMAppName, "RIDO_SEAL_ZIDAVIREZ");
  ASSERT_EQ(InitCardInforamtion(), 0);
  EXPECT_EQ(g_nCardType, OESQX_CARD_XTM);
  EXPECT_EQ(g_AlgKeyType, 1);
  EXPECT_EQ(CertLogin(nullptr), 0);
  char name[256], serial[256], issuer[256], dn[4096];
  ASSERT_EQ(CertGetUser(nullptr, name, serial, issuer, dn), 0);
  EXPECT_STREQ(name, "XTM Holder");

  const Bytes data = ToBytes("xtm data");
  int type = 0;
  MallocOut sig;
  unsigned short len = 0;
  ASSERT_EQ(CertSignData(data.data(), static_cast<int>(data.size()), &sig.p, &len, &type), 0);
  // The XTM key reports type 5 with a 96-byte signature.
  EXPECT_EQ(type, 5);
  EXPECT_EQ(len, 96);
  const Bytes cert(g_bKeyCert, g_bKeyCert + g_nKeyCertLen);
  EXPECT_EQ(XTMCertVerifySignedData(cert.data(), static_cast<int>(cert.size()), data.data(),
                                    static_cast<int>(data.size()), sig.p, len, 0),
            1);
  const Bytes other = ToBytes("other data");
  // The same signature over other data must fail with -1.
  EXPECT_EQ(XTMCertVerifySignedData(cert.data(), static_cast<int>(cert.size()), other.data(),
                                    static_cast<int>(other.size()), sig.p, len, 0),
            -1);
  // Verification of a 96-byte signature goes through the middleware.
  EXPECT_EQ(CertVerifySignFromData(data.data(), static_cast<int>(data.size()), sig.p, len,
                                   cert.data(), static_cast<int>(cert.size()), 5),
            0);
}

TEST_F(KeyXtm, SealItemAndFailures) {
  ASSERT_EQ(InitCardInforamtion(), 0);
  MallocOut none;
  uint32_t len = 0;
  // A new store holds no seal, so the read fails with -211.
  EXPECT_EQ(CertReadSeal(nullptr, &none.p, &len), -211);
  const Bytes seal(40000, 0x42);
  // 40000 bytes is larger than the 30000-byte SKF object used elsewhere, and it is read back
  // whole.
  ASSERT_EQ(XTMCertWriteData("QXSeal", nullptr, seal.data(), 40000), 40000);
  MallocOut out;
  ASSERT_EQ(CertReadSeal(nullptr, &out.p, &len), 0);
  EXPECT_EQ(Bytes(out.p, out.p + len), seal);
  EXPECT_EQ(XTMCertDelData(), 1);

  FailOnDemand fail("XTMW_SignEx=1", "OESQX_XTM_FAIL");
  MallocOut sig;
  unsigned short sig_len = 0;
  // A failed middleware signature gives a nonzero return and no buffer.
  EXPECT_NE(CertSignData(seal.data(), 10, &sig.p, &sig_len, nullptr), 0);
  EXPECT_EQ(sig.p, nullptr);
}

TEST_F(KeyXtm, FailedStartLeavesNoSession) {
  FailOnDemand fail("XTMW_ReadCert_N=1", "OESQX_XTM_FAIL");
  EXPECT_NE(InitXTMApp(), 0);
  // A failed certificate read during start-up leaves no session flag and no certificate.
  EXPECT_EQ(g_blXTMHasInit, 0);
  EXPECT_EQ(g_nKeyCertLen, 0);
  auto initialised = reinterpret_cast<PFN_XTMStandin_IsInitialised>(
      ::dlsym(g_hXTMDll, "XTMStandin_IsInitialised"));
  ASSERT_NE(initialised, nullptr);
  EXPECT_EQ(initialised(), 0);
}
#endif

}  // namespace
}  // namespace oesqx::test
