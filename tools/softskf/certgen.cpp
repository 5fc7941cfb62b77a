/*
 * Generates SM2 or RSA keys, builds X.509 v3 certificates for them and encodes keys and
 * certificates as DER or PEM. MakeCertificate fills in the certificate, adds the subject and
 * extensions, and hands it to Sign. Sign uses SHA-256 for a non-SM2 signer key and otherwise an
 * SM3 digest context from Sm2DigestContext that carries the fixed SM2 identity. LoadIssuer reads a
 * CA certificate and key through ReadPrivateKey and checks that they match, so the pair can then
 * be passed to MakeCertificate.
 */
#include "tools/softskf/certgen.h"

#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

namespace softkey {
namespace {

// Passed to OpenSSL with length 16, which is the characters without the terminating NUL.
constexpr char kSm2Id[] = "1234567812345678";

bool AddName(X509_NAME* name, const char* field, const std::string& value) {
  // An empty value adds nothing and counts as success; the -1 length makes OpenSSL take the string
  // up to its NUL.
  return value.empty() ||
         X509_NAME_add_entry_by_txt(name, field, MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(value.c_str()),
                                    -1, -1, 0) == 1;
}

bool AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // The issuer certificate set in the context is where the authority key identifier extension
  // takes its key id from.
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (ext == nullptr) return false;
  const bool ok = X509_add_ext(cert, ext, -1) == 1;
  X509_EXTENSION_free(ext);
  return ok;
}

bool Sign(X509* cert, EVP_PKEY* key) {
  // The signer key's type picks the algorithm: a non-SM2 key signs with SHA-256, and an SM2 key
  // signs through a digest context carrying the SM2 identity.
  if (EVP_PKEY_is_a(key, "SM2") != 1) return X509_sign(cert, key, EVP_sha256()) > 0;
  oesqx::ossl::PkeyCtxPtr pctx;
  // pctx owns the key context that md uses; it is declared first, so it is destroyed after md.
  oesqx::ossl::MdCtxPtr md = Sm2DigestContext(key, true, &pctx);
  return md && X509_sign_ctx(cert, md.get()) > 0;
}

}  // namespace

oesqx::ossl::MdCtxPtr Sm2DigestContext(EVP_PKEY* key, bool sign, oesqx::ossl::PkeyCtxPtr* pctx) {
  oesqx::ossl::MdCtxPtr md(EVP_MD_CTX_new());
  pctx->reset(EVP_PKEY_CTX_new(key, nullptr));
  // The identity is set on the key context before that context is attached and the digest is
  // initialized, so the init uses this context and its identity.
  if (!md || !*pctx || EVP_PKEY_CTX_set1_id(pctx->get(), kSm2Id, 16) != 1) return nullptr;
  EVP_MD_CTX_set_pkey_ctx(md.get(), pctx->get());
  const int ok = sign ? EVP_DigestSignInit(md.get(), nullptr, EVP_sm3(), nullptr, key)
                      : EVP_DigestVerifyInit(md.get(), nullptr, EVP_sm3(), nullptr, key);
  return ok == 1 ? std::move(md) : nullptr;
}

oesqx::ossl::PkeyPtr ReadPrivateKey(const std::string& path, bool* read) {
  Bytes pem;
  const bool ok = ReadStoreFile(path, &pem);
  // read is true whenever the file could be read, even if parsing then fails, which lets
  // LoadIssuer report the two cases differently.
  if (read != nullptr) *read = ok;
  if (!ok) return nullptr;
  oesqx::ossl::BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  oesqx::ossl::PkeyPtr key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr);
  // The PEM text is wiped after parsing, whether or not parsing succeeded.
  OPENSSL_cleanse(pem.data(), pem.size());
  return key;
}

oesqx::ossl::PkeyPtr GenerateKey(KeyAlg alg, int rsa_bits) {
  if (alg == KeyAlg::kSm2) return oesqx::ossl::PkeyPtr(EVP_PKEY_Q_keygen(nullptr, nullptr, "SM2"));
  // SM2 ignores rsa_bits; an RSA size outside 1024 to 4096 gives null.
  if (rsa_bits < 1024 || rsa_bits > 4096) return nullptr;
  return oesqx::ossl::PkeyPtr(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(rsa_bits)));
}

oesqx::ossl::X509Ptr MakeCertificate(EVP_PKEY* key, const CertRequest& req, X509* ca_cert, EVP_PKEY* ca_key,
                                     std::string* error) {
  oesqx::ossl::X509Ptr cert(X509_new());
  oesqx::ossl::BnPtr serial(BN_new());
  const bool self = ca_cert == nullptr;
  // Version value 2 means X.509 v3. The serial has 63 random bits with the top one set, so it is
  // positive, always 63 bits long and fits in eight bytes. notBefore is one day before now, and
  // notAfter is now plus req.days days.
  bool ok = cert && serial && X509_set_version(cert.get(), 2) == 1 &&
            BN_rand(serial.get(), 63, BN_RAND_TOP_ONE, BN_RAND_BOTTOM_ANY) == 1 &&
            BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(cert.get())) != nullptr &&
            X509_gmtime_adj(X509_getm_notBefore(cert.get()), -24L * 3600) != nullptr &&
            X509_time_adj_ex(X509_getm_notAfter(cert.get()), req.days, 0, nullptr) != nullptr &&
            X509_set_pubkey(cert.get(), key) == 1;
  X509_NAME* subject = ok ? X509_get_subject_name(cert.get()) : nullptr;
  // At least one subject part must be non-empty; a self-signed certificate names its own subject
  // as issuer.
  ok = ok && AddName(subject, "C", req.country) && AddName(subject, "O", req.organization) &&
       AddName(subject, "CN", req.common_name) && X509_NAME_entry_count(subject) > 0 &&
       X509_set_issuer_name(cert.get(), self ? subject : X509_get_subject_name(ca_cert)) == 1;
  X509* issuer = self ? cert.get() : ca_cert;
  // Key usage follows is_ca. The authority key identifier is taken from the issuer certificate in
  // the context and is added only when a CA issues the certificate.
  ok = ok && AddExtension(cert.get(), issuer, NID_basic_constraints, req.is_ca ? "critical,CA:TRUE" : "critical,CA:FALSE") &&
       AddExtension(cert.get(), issuer, NID_key_usage,
                    req.is_ca ? "critical,keyCertSign,cRLSign" : "critical,digitalSignature,nonRepudiation") &&
       AddExtension(cert.get(), issuer, NID_subject_key_identifier, "hash") &&
       (self || AddExtension(cert.get(), issuer, NID_authority_key_identifier, "keyid"));
  if (!ok) {
    if (error != nullptr) *error = "cannot build the certificate (is the subject empty?)";
    return nullptr;
  }
  // A self-signed certificate is signed with its own key, otherwise with the CA key.
  if (!Sign(cert.get(), self ? key : ca_key)) {
    if (error != nullptr) *error = "cannot sign the certificate";
    return nullptr;
  }
  return cert;
}

Bytes CertDer(X509* cert) {
  unsigned char* der = nullptr;
  // With der null, i2d_X509 allocates the buffer, which is copied and then freed.
  const int len = i2d_X509(cert, &der);
  if (len <= 0) return {};
  Bytes out(der, der + len);
  OPENSSL_free(der);
  return out;
}

static Bytes BioBytes(BIO* bio) {
  char* data = nullptr;
  // The data stays owned by the BIO, so it is copied before the caller frees the BIO.
  const long len = BIO_get_mem_data(bio, &data);
  return len > 0 ? Bytes(data, data + len) : Bytes();
}

Bytes KeyPem(EVP_PKEY* key) {
  // A secure-memory BIO holds the unencrypted key text while it is written.
  oesqx::ossl::BioPtr bio(BIO_new(BIO_s_secmem()));
  if (!bio || PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1) return {};
  return BioBytes(bio.get());
}

Bytes CertPem(X509* cert) {
  oesqx::ossl::BioPtr bio(BIO_new(BIO_s_mem()));
  if (!bio || PEM_write_bio_X509(bio.get(), cert) != 1) return {};
  return BioBytes(bio.get());
}

bool LoadIssuer(const std::string& cert_path, const std::string& key_path, oesqx::ossl::X509Ptr* cert,
                oesqx::ossl::PkeyPtr* key, std::string* error) {
  Bytes cert_bytes;
  if (!ReadStoreFile(cert_path, &cert_bytes)) {
    *error = "cannot read " + cert_path;
    return false;
  }
  bool key_read = false;
  *key = ReadPrivateKey(key_path, &key_read);
  if (!key_read) {
    *error = "cannot read " + key_path;
    return false;
  }
  oesqx::ossl::BioPtr cbio(BIO_new_mem_buf(cert_bytes.data(), static_cast<int>(cert_bytes.size())));
  cert->reset(PEM_read_bio_X509(cbio.get(), nullptr, nullptr, nullptr));
  // Tries PEM first, then the raw bytes through ParseX509.
  if (!*cert) *cert = oesqx::ossl::ParseX509(cert_bytes.data(), static_cast<long>(cert_bytes.size()));
  if (!*cert) {
    *error = cert_path + " is not a certificate";
    return false;
  }
  if (!*key) {
    *error = key_path + " is not an unencrypted PEM private key";
    return false;
  }
  // Fails when the CA key does not match the public key in the CA certificate.
  if (X509_check_private_key(cert->get(), key->get()) != 1) {
    *error = "the CA key does not belong to the CA certificate";
    return false;
  }
  return true;
}

}  // namespace softkey
