// Shared pieces of the key tests: certificates made on the spot, and a
// fixture that starts every test with no key, no PIN and no filters.
#ifndef OESQX_TESTS_KEY_TEST_SUPPORT_H
#define OESQX_TESTS_KEY_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "crypto/cert_info.h"
#include "keys/key_internal.h"
#include "keys/keys.h"
#include "test_support.h"
#include "webseal/srv_seal_util.h"
#include "tools/softskf/certgen.h"

namespace oesqx::test {

// A DER certificate for `cn` (and `org`), issued by a CA named `issuer_cn`
// (made once per name) or self-signed when it is empty.
inline Bytes MakeCert(const std::string& cn, const std::string& issuer_cn = "",
                      const std::string& org = "", softkey::KeyAlg alg = softkey::KeyAlg::kSm2) {
  struct Ca {
    ossl::PkeyPtr key;
    ossl::X509Ptr cert;
  };
  static std::map<std::string, Ca> cas;
  X509* ca_cert = nullptr;
  EVP_PKEY* ca_key = nullptr;
  if (!issuer_cn.empty()) {
    Ca& ca = cas[issuer_cn];
    if (!ca.key) {
      ca.key = softkey::GenerateKey(softkey::KeyAlg::kSm2, 0);
      softkey::CertRequest req;
      req.common_name = issuer_cn;
      req.is_ca = true;
      std::string error;
      ca.cert = softkey::MakeCertificate(ca.key.get(), req, nullptr, nullptr, &error);
    }
    ca_cert = ca.cert.get();
    ca_key = ca.key.get();
  }
  ossl::PkeyPtr key = softkey::GenerateKey(alg, 1024);
  softkey::CertRequest req;
  req.common_name = cn;
  req.organization = org;
  std::string error;
  ossl::X509Ptr cert = softkey::MakeCertificate(key.get(), req, ca_cert, ca_key, &error);
  return cert ? softkey::CertDer(cert.get()) : Bytes();
}

// The serial text of a certificate (hex in groups of four).
inline std::string SerialOf(const Bytes& cert) {
  char serial[CERT_TEXT_SIZE] = {};
  CertReadInfoFromData(cert.data(), static_cast<unsigned short>(cert.size()), nullptr, nullptr,
                       nullptr, serial, nullptr, nullptr, nullptr, nullptr, nullptr);
  return serial;
}

// `n` bytes that differ from one seed to the next and never repeat with a
// period of 256, so data cut into chunks and put back out of order shows.
inline Bytes Pattern(size_t n, uint8_t seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 13 + i / 251);
  return b;
}

// Every key global back to "nothing loaded, nothing chosen"; drivers count
// as loaded so that no test reaches for the installed ones by accident.
inline void ResetKeys() {
  FreeCertDriver();
  g_blHasLoadCertDrv = 1;
  g_dwPreCardInitTime = 0;
  keys::ClearPin();
  g_blCancelLogin = 0;
  g_cCertIssueFilter[0] = g_cCertSerialFilter[0] = g_cCertDNFilter[0] = g_cCertRmvDNFilter[0] = '\0';
  keys::SetClockForTest(nullptr);
}

// Loads the software SKF driver over the store that OESQX_SOFTKEY_DIR
// names and opens its key, with the user PIN cached so that signing asks no
// one. False when the key does not open.
inline bool OpenSoftKey(const char* pin = "123456") {
  ResetKeys();
  oesqx::CopySetting(g_oSKFDll[0], sizeof(g_oSKFDll[0]), OESQX_SOFTSKF_LIB);
  LoadSKFDrv(0);
  if (InitCardInforamtion() != 0) return false;
  keys::StorePin(pin, keys::kPinMaxLogin);
  return true;
}

// A block made by SrvSealUtil_createWebSeal at 1,2 for user "u" from the
// seal file `seal_file`: signed with the software key the environment names
// (opened with PIN 123456), or unsigned without a key. Empty on failure.
inline std::string ServerWebSeal(const char* name, const std::string& form_b64, const std::string& seal_file,
                                 bool with_key) {
  std::vector<char> out(SRVSEAL_WEBSEAL_TEXT_SIZE, '\0');
  if (with_key && !OpenSoftKey()) return {};
  const int rc = SrvSealUtil_createWebSeal(out.data(), name, "p", form_b64.c_str(), 1, 2, "u", seal_file.c_str());
  ResetKeys();
  return rc > 0 ? std::string(out.data()) : std::string();
}

}  // namespace oesqx::test

#endif
