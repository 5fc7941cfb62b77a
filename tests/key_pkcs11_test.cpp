// PKCS#11 keys through a real driver (SoftHSM2) on private tokens in a
// temporary folder: token detection, certificate choice, login, the seal
// object in parts, signing and decryption.
#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509v3.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/malloc_ptr.h"
#include "crypto/sig_verify.h"
#include "dialog_script.h"
#include "key_test_support.h"

namespace oesqx::test {
namespace {

// The same module is used by pkcs11-tool and by LoadPKCSDrv, so objects written by the tool are
// seen by the code under test.
constexpr char kModule[] = "/usr/lib/softhsm/libsofthsm2.so";
constexpr char kPin[] = "123456";

// An RSA certificate for `key` with the given key usage.
ossl::X509Ptr RsaCert(EVP_PKEY* key, const std::string& cn, const char* usage) {
  // Self-signed: the issuer is set to the subject and the certificate is signed with `key` over
  // SHA-256. The serial is random, from 1 to 100000, and the certificate is valid from now for 365
  // days. `usage` is in OpenSSL's extension text form, e.g. "critical,keyEncipherment".
  ossl::X509Ptr x(X509_new());
  X509_set_version(x.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(x.get()), static_cast<long>(std::rand() % 100000 + 1));
  X509_gmtime_adj(X509_getm_notBefore(x.get()), 0);
  X509_gmtime_adj(X509_getm_notAfter(x.get()), 86400L * 365);
  X509_NAME* name = X509_get_subject_name(x.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>(cn.c_str()), -1, -1, 0);
  X509_set_issuer_name(x.get(), name);
  X509_set_pubkey(x.get(), key);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, nullptr, NID_key_usage, usage);
  X509_add_ext(x.get(), ext, -1);
  // X509_add_ext stores its own copy, so the created extension is freed here.
  X509_EXTENSION_free(ext);
  X509_sign(x.get(), key, EVP_sha256());
  return x;
}

void WriteDer(const std::string& path, X509* cert) { WriteFile(path, softkey::CertDer(cert)); }

// Runs pkcs11-tool on the token; fails the test when it fails.
void P11Tool(const std::string& args) {
  const CommandRun run = RunShell(std::string("pkcs11-tool --module ") + kModule + " " + args);
  ASSERT_EQ(run.exit_code, 0) << args << "\n" << run.out;
}

class KeyPkcs11 : public ::testing::Test {
 protected:
  // One token directory serves the whole suite. SOFTHSM2_CONF is set before softhsm2-util runs or
  // any module is loaded, so the tools and the module share the same tokens.
  static void SetUpTestSuite() {
    hsm_ = new TempDir();
    std::filesystem::create_directories(hsm_->File("tokens"));
    WriteFile(hsm_->File("softhsm2.conf"), "directories.tokendir = " + hsm_->File("tokens") +
                                               "\nobjectstore.backend = file\nlog.level = ERROR\n");
    ::setenv("SOFTHSM2_CONF", hsm_->File("softhsm2.conf").c_str(), 1);
    const CommandRun init = RunShell(std::string("softhsm2-util --init-token --free --label T1 --pin ") +
                                     kPin + " --so-pin 12345678");
    ASSERT_EQ(init.exit_code, 0) << init.out;

    // The key-exchange certificate goes in first: the signing one must be
    // chosen all the same.
    sign_key_ = softkey::GenerateKey(softkey::KeyAlg::kRsa, 2048).release();
    ossl::PkeyPtr enc_key = softkey::GenerateKey(softkey::KeyAlg::kRsa, 2048);
    ossl::X509Ptr enc = RsaCert(enc_key.get(), "Exchange", "critical,keyEncipherment");
    ossl::X509Ptr sign = RsaCert(sign_key_, "Signer", "critical,digitalSignature,nonRepudiation");
    sign_cert_ = softkey::CertDer(sign.get());
    WriteDer(hsm_->File("enc.der"), enc.get());
    WriteDer(hsm_->File("sign.der"), sign.get());
    WriteFile(hsm_->File("sign.pem"), softkey::KeyPem(sign_key_));
    const std::string login = std::string("--login --pin ") + kPin + " ";
    P11Tool(login + "--write-object " + hsm_->File("enc.der") + " --type cert --id 02 --label enc");
    // The signing certificate and its private key share id 01, which is what the certificate id
    // test expects. The exchange certificate has id 02.
    P11Tool(login + "--write-object " + hsm_->File("sign.der") + " --type cert --id 01 --label sign");
    P11Tool(login + "--write-object " + hsm_->File("sign.pem") + " --type privkey --id 01 --label sign");
  }
  static void TearDownTestSuite() {
    ResetKeys();
    // Keys are reset before the key is freed and the token folder deleted, so nothing still refers
    // to them.
    EVP_PKEY_free(sign_key_);
    delete hsm_;
    ::unsetenv("SOFTHSM2_CONF");
  }
  void SetUp() override {
    ResetKeys();
    // Every test starts with slot 0 loaded from the SoftHSM module. TearDown clears the path
    // again.
    oesqx::CopySetting(g_cPKCSDll[0], sizeof(g_cPKCSDll[0]), kModule);
    LoadPKCSDrv(0);
    ASSERT_NE(g_oPKCSFunc[0].hDll, nullptr);
  }
  void TearDown() override {
    ResetKeys();
    g_cPKCSDll[0][0] = '\0';
  }
  PKCS11FUNC* Slot() { return &g_oPKCSFunc[0]; }

  // Stores a data object labelled "QXSOFT" with the given application
  // bytes and value, through the loaded driver.
  void PutData(const Bytes& app, const Bytes& value) {
    ASSERT_EQ(PKCSInit(Slot()), 0);
    ASSERT_EQ(PKCSLogin(Slot(), kPin), 0);
    CK_OBJECT_CLASS cls = CKO_DATA;
    CK_BBOOL yes = CK_TRUE, no = CK_FALSE;
    char label[] = "QXSOFT";
    // CKA_PRIVATE is false, so the object is readable without login. The label length is given as
    // 6, so no terminating zero is stored with it. The application bytes are stored exactly as
    // given, including any zero inside.
    CK_ATTRIBUTE t[] = {{CKA_CLASS, &cls, sizeof(cls)},
                        {CKA_TOKEN, &yes, sizeof(yes)},
                        {CKA_PRIVATE, &no, sizeof(no)},
                        {CKA_LABEL, label, 6},
                        {CKA_APPLICATION, const_cast<uint8_t*>(app.data()), app.size()},
                        {CKA_VALUE, const_cast<uint8_t*>(value.data()), value.size()}};
    CK_OBJECT_HANDLE h = 0;
    ASSERT_EQ(Slot()->C_CreateObject(Slot()->hSession, t, 6, &h), CKR_OK);
    // Handles are kept so DropData can remove each case's objects before the next case.
    created_.push_back(h);
  }
  void DropData() {
    for (CK_OBJECT_HANDLE h : created_) Slot()->C_DestroyObject(Slot()->hSession, h);
    created_.clear();
  }

  static TempDir* hsm_;
  static EVP_PKEY* sign_key_;
  static Bytes sign_cert_;
  std::vector<CK_OBJECT_HANDLE> created_;
  PathRoot root_;
  ScopedDialogScript dialogs_{root_};
};
TempDir* KeyPkcs11::hsm_ = nullptr;
EVP_PKEY* KeyPkcs11::sign_key_ = nullptr;
Bytes KeyPkcs11::sign_cert_;

TEST_F(KeyPkcs11, FindsTheTokenAndTheSigningCertificate) {
  ASSERT_EQ(InitCardInforamtion(), 0);
  EXPECT_EQ(g_nCardType, OESQX_CARD_PKCS);
  EXPECT_EQ(g_pCurrPKCSFunc, Slot());
  EXPECT_EQ(Bytes(g_bKeyCert, g_bKeyCert + g_nKeyCertLen), sign_cert_);
  // The chosen certificate is the signing one, with id 01, even though the exchange certificate
  // was written first.
  EXPECT_EQ(Bytes(Slot()->pCertID, Slot()->pCertID + Slot()->nCertIDLen), (Bytes{1}));
  EXPECT_EQ(std::strlen(g_cCertID), 16u);

  // The token ID is the sum of the serial's little-endian words.
  uint32_t high = 0, low = 0;
  ASSERT_EQ(CertIDPKCS(Slot(), false, &high, &low), 0);
  // memcpy reads g_cCertID as four 32-bit words in host byte order without alignment concerns.
  // `low` should equal words 0 and 2 added, and `high` words 1 and 3.
  uint32_t w[4];
  std::memcpy(w, g_cCertID, 16);
  EXPECT_EQ(low, w[0] + w[2]);
  EXPECT_EQ(high, w[1] + w[3]);

  char name[256], serial[256], issuer[256], dn[4096];
  ASSERT_EQ(CertGetUser(nullptr, name, serial, issuer, dn), 0);
  EXPECT_STREQ(name, "Signer");
  EXPECT_EQ(CertVerifyPublicKey(sign_cert_.data(), static_cast<int>(sign_cert_.size())), 0);
}

TEST_F(KeyPkcs11, TwoTokensAreRefused) {
  const CommandRun init =
      RunShell("softhsm2-util --init-token --free --label T2 --pin 654321 --so-pin 87654321");
  ASSERT_EQ(init.exit_code, 0) << init.out;
  // With two initialised tokens both calls refuse with -205 and the slot stays uninitialised. Once
  // T2 is deleted, init succeeds again.
  EXPECT_EQ(PKCSInit(Slot()), -205);
  EXPECT_EQ(Slot()->blInit, 0);
  EXPECT_EQ(PKCSInitCert(Slot(), false), -205);
  const CommandRun del = RunShell("softhsm2-util --delete-token --token T2");
  ASSERT_EQ(del.exit_code, 0) << del.out;
  EXPECT_EQ(PKCSInit(Slot()), 0);
}

TEST_F(KeyPkcs11, LoginWithCachedGivenAndWrongPins) {
  ASSERT_EQ(InitCardInforamtion(), 0);
  // Wrong given PIN: no second chance, the cache keeps it.
  EXPECT_EQ(CertLogin("000000"), -201);
  EXPECT_STREQ(g_cSKFPin, "000000");
  EXPECT_TRUE(dialogs_.PinRequests().empty());
  // Cached wrong PIN: one dialog, the typed PIN is used.
  dialogs_.AnswerPins({kPin});
  EXPECT_EQ(CertLogin(nullptr), 0);
  EXPECT_EQ(dialogs_.PinRequests().size(), 1u);
  EXPECT_EQ(Slot()->blLogin, 1);
  // Logged in with the cached PIN: nothing asked.
  EXPECT_EQ(CertLogin(nullptr), 0);
  EXPECT_EQ(CertLogin(kPin), 0);
  EXPECT_EQ(dialogs_.PinRequests().size(), 1u);
}

TEST_F(KeyPkcs11, SealObjectInParts) {
  // Each part is a data object whose application name is the previous name plus "E". Reading
  // starts at "SEAL1", and a part shorter than 20000 bytes ends the chain. So "unrelated parts
  // after a short one" reads only the first 100 bytes, and the three-part case reads 20000 + 20000
  // + 5000 = 45000.
  const struct {
    const char* what;
    std::vector<std::pair<std::string, size_t>> parts;  // application, size
    size_t expected;
  } cases[] = {
      {"three parts", {{"SEAL1", 20000}, {"SEAL1E", 20000}, {"SEAL1EE", 5000}}, 45000},
      {"exactly one full part", {{"SEAL1", 20000}}, 20000},
      {"stored terminator", {{std::string("SEAL1\0", 6), 300}}, 300},
      {"longer name is another object", {{"SEAL1X", 300}}, 0},
      {"unrelated parts after a short one", {{"SEAL1", 100}, {"SEAL1E", 100}}, 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes all;
    uint8_t seed = 1;
    for (const auto& p : c.parts) {
      const Bytes value = Pattern(p.second, seed++);
      PutData(Bytes(p.first.begin(), p.first.end()), value);
      all.insert(all.end(), value.begin(), value.end());
    }
    // Expected bytes are all parts in order, cut to `expected`; 0 means no object was found.
    all.resize(c.expected);
    MallocOut out;
    uint32_t len = 0;
    // The result buffer is malloc'd by the call and released by MallocOut.
    const int rc = CertReadSealPKCS(Slot(), false, nullptr, &out.p, &len);
    if (c.expected == 0) {
      EXPECT_EQ(rc, -211);
    } else {
      ASSERT_EQ(rc, 0);
      EXPECT_EQ(Bytes(out.p, out.p + len), all);
      EXPECT_EQ(out.p[len], 0);  // one zero byte beyond the length
    }
    DropData();
  }
}

TEST_F(KeyPkcs11, SignsAndDecrypts) {
  ASSERT_EQ(InitCardInforamtion(), 0);
  keys::StorePin(kPin, keys::kPinMaxLogin);
  const Bytes data = ToBytes("document digest and seal");
  // The type is in and out: asked for 2, the call writes back 1, the type then used to verify.
  int type = 2;  // whatever is asked, PKCS#11 keys sign RSA/SHA-1
  MallocOut sig;
  unsigned short sig_len = 0;
  ASSERT_EQ(CertSignData(data.data(), static_cast<int>(data.size()), &sig.p, &sig_len, &type), 0);
  EXPECT_EQ(type, 1);
  // 256 bytes, the size of a signature made with the 2048-bit RSA key.
  EXPECT_EQ(sig_len, 256);
  EXPECT_EQ(SSLVerifySignedData(sign_cert_.data(), static_cast<int>(sign_cert_.size()), data.data(),
                                static_cast<unsigned>(data.size()), sig.p, sig_len, 1),
            1);

  // Ciphertexts in either byte order decrypt.
  const Bytes secret = ToBytes("session key 0123456789abcdef");
  // Encrypts with the public half of the signing key using PKCS#1 v1.5 padding, so the token's
  // private key can decrypt it. The ciphertext is 256 bytes.
  ossl::Ptr<EVP_PKEY_CTX> ctx(EVP_PKEY_CTX_new(sign_key_, nullptr));
  ASSERT_EQ(EVP_PKEY_encrypt_init(ctx.get()), 1);
  EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING);
  Bytes cipher(256);
  size_t cipher_len = cipher.size();
  ASSERT_EQ(EVP_PKEY_encrypt(ctx.get(), cipher.data(), &cipher_len, secret.data(), secret.size()), 1);
  Bytes reversed(cipher.rbegin(), cipher.rend());
  for (const Bytes* c : {&cipher, &reversed}) {
    unsigned char plain[512];
    uint32_t plain_len = sizeof(plain);
    ASSERT_EQ(PKCSCertDecData(Slot(), false, c->data(), static_cast<int>(c->size()), plain, &plain_len), 0);
    EXPECT_EQ(Bytes(plain, plain + plain_len), secret);
  }
  unsigned char small[8];
  uint32_t small_len = sizeof(small);
  // The right ciphertext into an 8-byte output gives -131.
  EXPECT_EQ(PKCSCertDecData(Slot(), false, cipher.data(), 256, small, &small_len), -131);
  // Input lengths of 15 and 513 are refused with -239, whatever the bytes.
  for (int bad : {15, 513}) {
    Bytes c(static_cast<size_t>(bad), 1);
    uint32_t n = sizeof(small);
    EXPECT_EQ(PKCSCertDecData(Slot(), false, c.data(), bad, small, &n), -239);
  }
  // Released after use when asked.
  unsigned char plain[512];
  uint32_t plain_len = sizeof(plain);
  ASSERT_EQ(PKCSCertDecData(Slot(), true, cipher.data(), 256, plain, &plain_len), 0);
  EXPECT_EQ(Slot()->blInit, 0);
}

}  // namespace
}  // namespace oesqx::test
