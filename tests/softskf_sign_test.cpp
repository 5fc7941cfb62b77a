// Signing with the software SKF key, checked with OpenSSL: SM2 over the
// digest e the library computes, RSA PKCS#1 v1.5 over a SHA-1 DigestInfo.
#include <gtest/gtest.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/sha.h>
#include <openssl/x509.h>

#include <cstring>

#include "crypto/ossl_ptr.h"
#include "crypto/sm2_verify.h"
#include "pki/pki_support.h"
#include "softskf_driver.h"

namespace oesqx::test {
namespace {

// The message both the SM2 digest and the SHA-1 digest are computed over.
const Bytes kMessage = ToBytes("document digest and seal, to be stamped");

using pki::Sm2VerifiesWithOpenSsl;

class SoftSkfSign : public ::testing::Test {
 protected:
  void SetUp() override {
    // The RSA key goes into container RsaSign next to the default SM2 container QXSign in the same
    // application.
    rsa_.container = "RsaSign";
    store_.Add(sm2_);
    store_.Add(rsa_);
  }
  SoftKeyStore store_;
  softkey::NewKey sm2_ = SoftKeyStore::Sm2();
  softkey::NewKey rsa_ = SoftKeyStore::Rsa();
  SkfDriver d_;
};

TEST_F(SoftSkfSign, Sm2SignatureOverTheLibrarysDigestVerifiesWithOpenSsl) {
  SkfSession s(d_);
  ASSERT_EQ(s.Login(), SAR_OK);
  s.Open("QXSign");
  const Bytes cert = store_.Cert(sm2_);
  unsigned char e[32];
  // SM3_WithCert returns 1 on success and fills e, the 32-byte digest the library signs, from the
  // message and the certificate.
  ASSERT_EQ(SM3_WithCert(e, kMessage.data(), static_cast<int>(kMessage.size()), cert.data(),
                         static_cast<int>(cert.size())),
            1);
  ECCSIGNATUREBLOB blob;
  // The 0x55 fill means the zero checks below pass only if the driver writes the leading zero
  // bytes itself.
  std::memset(&blob, 0x55, sizeof(blob));
  ASSERT_EQ(d_.SKF_ECCSignData(s.con, e, 32, &blob), SAR_OK);
  EXPECT_EQ(Bytes(blob.r, blob.r + 32), Bytes(32, 0)) << "values right-aligned in 64-byte fields";
  EXPECT_EQ(Bytes(blob.s, blob.s + 32), Bytes(32, 0));
  // r and s are the low 32 bytes of each 64-byte field. The same signature must fail for a
  // different message.
  EXPECT_TRUE(Sm2VerifiesWithOpenSsl(cert, kMessage, blob.r + 32, blob.s + 32));
  EXPECT_FALSE(Sm2VerifiesWithOpenSsl(cert, ToBytes("another document"), blob.r + 32, blob.s + 32));

  // The public key the container exports is the certificate's.
  ECCPUBLICKEYBLOB pub;
  ULONG len = sizeof(pub);
  ASSERT_EQ(d_.SKF_ExportPublicKey(s.con, TRUE, reinterpret_cast<BYTE*>(&pub), &len), SAR_OK);
  ASSERT_EQ(len, sizeof(pub));
  uint8_t point[65];
  size_t point_len = 0;
  ossl::PkeyPtr key = pki::CertPublicKey(cert);
  // OpenSSL gives the point as 65 bytes, a leading format byte followed by X and Y of 32 bytes
  // each. These must equal the right-aligned halves of the exported blob.
  ASSERT_EQ(EVP_PKEY_get_octet_string_param(key.get(), OSSL_PKEY_PARAM_PUB_KEY, point, 65, &point_len), 1);
  EXPECT_EQ(pub.BitLen, 256u);
  EXPECT_EQ(Bytes(pub.XCoordinate + 32, pub.XCoordinate + 64), Bytes(point + 1, point + 33));
  EXPECT_EQ(Bytes(pub.YCoordinate + 32, pub.YCoordinate + 64), Bytes(point + 33, point + 65));
}

TEST_F(SoftSkfSign, RsaSignatureOverADigestInfoVerifiesWithOpenSsl) {
  SkfSession s(d_);
  ASSERT_EQ(s.Login(), SAR_OK);
  s.Open("RsaSign");
  // The 15-byte prefix is grown to 35 bytes, and SHA1 writes its 20-byte digest at offset 15,
  // right after the prefix.
  Bytes info = Unhex("3021300906052B0E03021A05000414");
  info.resize(35);
  SHA1(kMessage.data(), kMessage.size(), info.data() + 15);

  ULONG len = 0;
  // A null output buffer only reports the signature length, 256 bytes for the 2048-bit key.
  ASSERT_EQ(d_.SKF_RSASignData(s.con, info.data(), 35, nullptr, &len), SAR_OK);
  ASSERT_EQ(len, 256u);
  Bytes sig(512);
  // 255 is one byte short of 256 and is refused.
  len = 255;
  EXPECT_EQ(d_.SKF_RSASignData(s.con, info.data(), 35, sig.data(), &len), SAR_BUFFER_TOO_SMALL);
  len = 512;
  ASSERT_EQ(d_.SKF_RSASignData(s.con, info.data(), 35, sig.data(), &len), SAR_OK);
  ASSERT_EQ(len, 256u);
  sig.resize(len);

  ossl::PkeyPtr key = pki::CertPublicKey(store_.Cert(rsa_));
  ossl::MdCtxPtr md(EVP_MD_CTX_new());
  ASSERT_EQ(EVP_DigestVerifyInit(md.get(), nullptr, EVP_sha1(), nullptr, key.get()), 1);
  // EVP_DigestVerify hashes the message with SHA-1 itself, so it matches only a signature over the
  // same 35-byte DigestInfo built above.
  EXPECT_EQ(EVP_DigestVerify(md.get(), sig.data(), sig.size(), kMessage.data(), kMessage.size()), 1);

  RSAPUBLICKEYBLOB pub;
  len = sizeof(pub);
  ASSERT_EQ(d_.SKF_ExportPublicKey(s.con, TRUE, reinterpret_cast<BYTE*>(&pub), &len), SAR_OK);
  EXPECT_EQ(pub.AlgID, static_cast<ULONG>(SGD_RSA));
  EXPECT_EQ(pub.BitLen, 2048u);
  EXPECT_EQ(Bytes(pub.PublicExponent, pub.PublicExponent + 4), Unhex("00010001"));
}

TEST_F(SoftSkfSign, RefusesWhatTheContainerCannotOrMayNotSign) {
  SkfSession s(d_);
  HCONTAINER sm2 = nullptr, rsa = nullptr;
  ASSERT_EQ(d_.SKF_OpenContainer(s.app(), "QXSign", &sm2), SAR_OK);
  ASSERT_EQ(d_.SKF_OpenContainer(s.app(), "RsaSign", &rsa), SAR_OK);
  // Only the first byte is 1, the rest are zero. 300 bytes covers the longest input tried, 246.
  const BYTE data[300] = {1};
  BYTE out[512];
  ECCSIGNATUREBLOB blob;
  ULONG len = sizeof(out);
  // Before login, both containers refuse to sign.
  EXPECT_EQ(d_.SKF_ECCSignData(sm2, data, 32, &blob), SAR_USER_NOT_LOGGED_IN);
  EXPECT_EQ(d_.SKF_RSASignData(rsa, data, 35, out, &len), SAR_USER_NOT_LOGGED_IN);
  ASSERT_EQ(s.Login(), SAR_OK);

  // A 2048-bit key has a 256-byte modulus, and PKCS#1 v1.5 padding needs at least 11 bytes. So 245
  // bytes is the longest input accepted and 246 is refused.
  const struct {
    const char* what;
    HCONTAINER con;
    bool ecc;
    ULONG data_len;
    ULONG expected;
  } cases[] = {
      {"SM2 signing on an RSA container", rsa, true, 32, SAR_KEYUSAGEERR},
      {"RSA signing on an SM2 container", sm2, false, 35, SAR_KEYUSAGEERR},
      {"an SM2 digest of 31 bytes", sm2, true, 31, SAR_INDATALENERR},
      {"an SM2 digest of 33 bytes", sm2, true, 33, SAR_INDATALENERR},
      {"RSA input longer than the modulus allows", rsa, false, 246, SAR_INDATALENERR},
      {"empty RSA input", rsa, false, 0, SAR_INDATALENERR},
      {"RSA input of the largest size", rsa, false, 245, SAR_OK},
  };
  for (const auto& c : cases) {
    len = sizeof(out);
    const ULONG rv = c.ecc ? d_.SKF_ECCSignData(c.con, data, c.data_len, &blob)
                           : d_.SKF_RSASignData(c.con, data, c.data_len, out, &len);
    EXPECT_EQ(rv, c.expected) << c.what;
  }

  // Closing the application ends the login its containers relied on.
  d_.SKF_CloseApplication(s.app());
  EXPECT_EQ(d_.SKF_ECCSignData(sm2, data, 32, &blob), SAR_USER_NOT_LOGGED_IN);
  // The containers are closed directly. s.con was never set, so the session destructor leaves them
  // alone.
  d_.SKF_CloseContainer(sm2);
  d_.SKF_CloseContainer(rsa);
}

TEST(SoftSkfCreate, KeysIssuedByACaCarryItsNameAndSignature) {
  SoftKeyStore store;
  // Three pairs of CA and key algorithms. The signature algorithm follows the CA, so an SM2 CA
  // signs even an RSA key with SM2-with-SM3.
  const struct {
    softkey::KeyAlg ca_alg, key_alg;
    const char* sig_alg;
  } cases[] = {
      {softkey::KeyAlg::kSm2, softkey::KeyAlg::kSm2, "SM2-with-SM3"},
      {softkey::KeyAlg::kRsa, softkey::KeyAlg::kRsa, "sha256WithRSAEncryption"},
      {softkey::KeyAlg::kSm2, softkey::KeyAlg::kRsa, "SM2-with-SM3"},
  };
  int n = 0;
  for (const auto& c : cases) {
    const TestCa ca = store.MakeCa(c.ca_alg, "Test CA " + std::to_string(n));
    auto spec = SoftKeyStore::Spec(c.key_alg, "Holder");
    // Each case takes its own container, C0, C1 and C2, and the clash check at the end relies on
    // C0 already existing.
    spec.container = "C" + std::to_string(n++);
    spec.ca_cert_path = ca.cert_path;
    spec.ca_key_path = ca.key_path;
    store.Add(spec);
    const Bytes der = store.Cert(spec);
    ossl::X509Ptr cert = ossl::ParseX509(der.data(), static_cast<long>(der.size()));
    ossl::X509Ptr issuer = ossl::ParseX509(ca.cert_der.data(), static_cast<long>(ca.cert_der.size()));
    ASSERT_TRUE(cert && issuer);
    EXPECT_EQ(X509_NAME_cmp(X509_get_issuer_name(cert.get()), X509_get_subject_name(issuer.get())), 0);
    EXPECT_STREQ(OBJ_nid2ln(X509_get_signature_nid(cert.get())), c.sig_alg);
    if (c.ca_alg == softkey::KeyAlg::kRsa) {
      // An RSA certificate signature verifies with the issuer's public key alone.
      EXPECT_EQ(X509_verify(cert.get(), X509_get0_pubkey(issuer.get())), 1);
    } else {
      // SM2 certificate signatures carry the default identity.
      ossl::Ptr<ASN1_OCTET_STRING> id(ASN1_OCTET_STRING_new());
      ASN1_OCTET_STRING_set(id.get(), reinterpret_cast<const unsigned char*>("1234567812345678"), 16);
      // X509_set0_distinguishing_id takes ownership of id, hence release().
      X509_set0_distinguishing_id(cert.get(), id.release());
      EXPECT_EQ(X509_verify(cert.get(), X509_get0_pubkey(issuer.get())), 1);
    }
  }

  std::string error;
  auto clash = SoftKeyStore::Sm2();
  // C0 was made by the first case above.
  clash.container = "C0";
  EXPECT_FALSE(softkey::CreateKey(store.dir(), clash, &error)) << "an existing container is never replaced";
  auto bad_ca = SoftKeyStore::Sm2();
  bad_ca.container = "Other";
  bad_ca.ca_cert_path = store.dir() + "/missing.pem";
  bad_ca.ca_key_path = store.dir() + "/missing.key";
  EXPECT_FALSE(softkey::CreateKey(store.dir(), bad_ca, &error));
  // The error names the CA certificate path that could not be read.
  EXPECT_NE(error.find("missing.pem"), std::string::npos) << error;
}

}  // namespace
}  // namespace oesqx::test
