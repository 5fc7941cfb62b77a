// Key pairs and certificates for new software keys, made with OpenSSL.
#ifndef OESQX_TOOLS_SOFTSKF_CERTGEN_H
#define OESQX_TOOLS_SOFTSKF_CERTGEN_H

#include <string>

#include "crypto/ossl_ptr.h"
#include "tools/softskf/store_io.h"

namespace softkey {

enum class KeyAlg { kSm2, kRsa };

// A new private key: SM2, or RSA of `rsa_bits` bits (1024 to 4096).
oesqx::ossl::PkeyPtr GenerateKey(KeyAlg alg, int rsa_bits);

struct CertRequest {
  std::string country = "CN";  // each empty part is left out of the subject
  std::string organization;
  std::string common_name;
  int days = 3650;
  bool is_ca = false;
};

// A certificate for `key`: issued by `ca_cert`/`ca_key` when given, else
// self-signed. Signed with SM3-with-SM2 (identity "1234567812345678") by an
// SM2 issuer key, else with SHA-256 and RSA. Signing certificates carry the
// key usages digitalSignature and nonRepudiation.
oesqx::ossl::X509Ptr MakeCertificate(EVP_PKEY* key, const CertRequest& req, X509* ca_cert, EVP_PKEY* ca_key,
                                     std::string* error);

// Encodings for the store and for users.
Bytes CertDer(X509* cert);
Bytes KeyPem(EVP_PKEY* key);   // unencrypted PKCS#8
Bytes CertPem(X509* cert);

// A digest-sign (or digest-verify) context for SM2 with SM3 and the identity
// "1234567812345678"; `pctx` keeps the key context the digest context uses.
// Null on failure.
oesqx::ossl::MdCtxPtr Sm2DigestContext(EVP_PKEY* key, bool sign, oesqx::ossl::PkeyCtxPtr* pctx);

// The unencrypted PEM private key in a store file, its text wiped after
// parsing; null when unreadable. `read` (optional) tells whether the file
// could be read at all.
oesqx::ossl::PkeyPtr ReadPrivateKey(const std::string& path, bool* read = nullptr);

// Reads a PEM (or DER) certificate and a PEM private key from files and
// checks that they belong together.
bool LoadIssuer(const std::string& cert_path, const std::string& key_path, oesqx::ossl::X509Ptr* cert,
                oesqx::ossl::PkeyPtr* key, std::string* error);

}  // namespace softkey

#endif
