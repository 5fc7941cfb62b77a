// Creating software keys: devices, applications and containers in an SKF
// key store, and the identity of an XTM stand-in store.
#ifndef OESQX_TOOLS_SOFTSKF_CREATE_H
#define OESQX_TOOLS_SOFTSKF_CREATE_H

#include <string>

#include "tools/softskf/certgen.h"

namespace softkey {

// PINs of a new application unless others are given.
inline constexpr char kDefaultUserPin[] = "123456";
inline constexpr char kDefaultAdminPin[] = "12345678";

struct NewKey {
  KeyAlg alg = KeyAlg::kSm2;
  int rsa_bits = 2048;
  CertRequest cert;                          // subject and validity
  std::string ca_cert_path, ca_key_path;     // both empty: self-signed
  std::string device = "SoftKey0";
  std::string application = "QXSeal";
  std::string container = "QXSign";
  std::string user_pin = kDefaultUserPin;    // used when the application is new
  std::string admin_pin = kDefaultAdminPin;
  std::string serial;                        // device serial; empty: random
  uint32_t max_retries = 6;
};

// Adds a container with a new key and certificate to the store at `root`,
// creating the store, device and application when missing (an existing
// device or application keeps its record and PINs). A container of that
// name must not exist. The container appears whole or not at all.
bool CreateKey(const std::string& root, const NewKey& spec, std::string* error);

// Adds a container from an existing DER certificate and PEM key.
bool ImportContainer(const std::string& root, const NewKey& spec, const Bytes& cert_der, const Bytes& key_pem,
                     std::string* error);

// Writes the signing identity (an SM2 certificate and key, made as
// CreateKey does) of application `app_name` into an XTM stand-in store.
bool CreateXtmIdentity(const std::string& root, const std::string& app_name, const NewKey& spec,
                       std::string* error);

}  // namespace softkey

#endif
