/*
 * Creates a signing identity in the software key store: a new key and certificate written as a
 * container under root/device/application, with the device and application records made when they
 * are missing. CreateKey builds the identity with MakeIdentity before touching the store.
 * ImportContainer then checks names and PINs, ensures the device and application records, and
 * fills the container under a hidden name before renaming it into place. CreateXtmIdentity always
 * uses SM2 and writes the key and certificate straight into root/app_name.
 */
#include "tools/softskf/create.h"

#include <openssl/rand.h>

#include <cstdio>
#include <random>

#include "tools/softskf/store.h"

namespace softkey {
namespace {

std::string RandomSerial() {
  // Eight random bytes become sixteen uppercase hex digits; each snprintf writes two digits and a
  // NUL, and the last NUL lands in text[16]. If the random generator fails, the result is an empty
  // string.
  uint8_t raw[8];
  if (RAND_bytes(raw, sizeof(raw)) != 1) return "";
  char text[17];
  for (int i = 0; i < 8; ++i) std::snprintf(text + 2 * i, 3, "%02X", raw[i]);
  return text;
}

bool Fail(std::string* error, const std::string& message) {
  if (error != nullptr) *error = message;
  return false;
}

bool EnsureDevice(const std::string& root, const NewKey& spec, std::string* error) {
  const std::string dir = root + "/" + spec.device;
  DeviceInfo info;
  // An existing device record is kept as it is, and spec.serial then has no effect.
  if (LoadDevice(dir, &info)) return true;
  if (!MakeStoreDir(dir)) return Fail(error, "cannot create " + dir);
  info.label = spec.device;
  info.serial = spec.serial.empty() ? RandomSerial() : spec.serial;
  if (info.serial.empty() || !SaveDevice(dir, info)) return Fail(error, "cannot write the device record in " + dir);
  return true;
}

bool EnsureApp(const std::string& root, const NewKey& spec, std::string* error) {
  const std::string dir = root + "/" + spec.device + "/" + spec.application;
  AppState state;
  if (LoadApp(dir, &state)) return true;
  if (!MakeStoreDir(dir)) return Fail(error, "cannot create " + dir);
  // An existing application keeps its PINs and retry counts; a new one gets both PINs hashed and
  // both counters set to max_retries.
  state.user.hash = HashPin(spec.user_pin.c_str());
  state.admin.hash = HashPin(spec.admin_pin.c_str());
  state.user.max_retries = state.user.remaining = spec.max_retries;
  state.admin.max_retries = state.admin.remaining = spec.max_retries;
  if (state.user.hash.empty() || state.admin.hash.empty() || !SaveApp(dir, state))
    return Fail(error, "cannot write the application record in " + dir);
  return true;
}

// Builds the identity of `spec`: a new key and its certificate.
bool MakeIdentity(const NewKey& spec, Bytes* cert_der, Bytes* key_pem, std::string* error) {
  oesqx::ossl::X509Ptr ca_cert;
  oesqx::ossl::PkeyPtr ca_key;
  // Both CA paths or neither; giving only one fails before any key is generated.
  if (spec.ca_cert_path.empty() != spec.ca_key_path.empty())
    return Fail(error, "a CA needs both its certificate and its key");
  if (!spec.ca_cert_path.empty() && !LoadIssuer(spec.ca_cert_path, spec.ca_key_path, &ca_cert, &ca_key, error))
    return false;
  oesqx::ossl::PkeyPtr key = GenerateKey(spec.alg, spec.rsa_bits);
  if (!key) return Fail(error, "cannot generate the key (RSA takes 1024 to 4096 bits)");
  oesqx::ossl::X509Ptr cert = MakeCertificate(key.get(), spec.cert, ca_cert.get(), ca_key.get(), error);
  if (!cert) return false;
  *cert_der = CertDer(cert.get());
  *key_pem = KeyPem(key.get());
  if (cert_der->empty() || key_pem->empty()) return Fail(error, "cannot encode the key or certificate");
  return true;
}

}  // namespace

bool ImportContainer(const std::string& root, const NewKey& spec, const Bytes& cert_der, const Bytes& key_pem,
                     std::string* error) {
  if (!ValidName(spec.device) || !ValidName(spec.application) || !ValidName(spec.container))
    return Fail(error, "device, application and container names need 1 to 31 characters, no '/', not starting with '.'");
  if (!PinLengthOk(spec.user_pin.c_str()) || !PinLengthOk(spec.admin_pin.c_str()))
    return Fail(error, "PINs must have 6 to 16 characters");
  if (root.empty() || !MakeStoreDirs(root)) return Fail(error, "cannot create the key store " + root);
  if (!EnsureDevice(root, spec, error) || !EnsureApp(root, spec, error)) return false;
  const std::string parent = root + "/" + spec.device + "/" + spec.application + "/" + kContainersDir;
  const std::string dir = parent + "/" + spec.container;
  // An existing container is refused, never overwritten.
  if (IsStoreDir(dir)) return Fail(error, "container " + spec.container + " exists already");
  if (!MakeStoreDir(parent)) return Fail(error, "cannot create " + parent);
  // Filled under a hidden name, then renamed into place.
  char suffix[32];
  // The hidden name starts with a dot, which the message above says container names may not do,
  // and it carries 32 random bits.
  std::snprintf(suffix, sizeof(suffix), ".new.%08x", static_cast<unsigned>(std::random_device{}()));
  const std::string tmp = parent + "/" + suffix;
  // The steps stop at the first failure; the final rename puts the complete container at dir in
  // one step.
  const bool ok = MakeStoreDir(tmp) &&
                  SaveContainerType(tmp, spec.alg == KeyAlg::kSm2 ? ContainerType::kSm2 : ContainerType::kRsa) &&
                  WriteStoreFile(tmp + "/" + kSignCertFile, cert_der) &&
                  WriteStoreFile(tmp + "/" + kSignKeyFile, key_pem) && std::rename(tmp.c_str(), dir.c_str()) == 0;
  if (!ok) {
    // Removes the partial directory, including the hidden one left when only the rename failed.
    RemoveStoreTree(tmp);
    return Fail(error, "cannot write container " + dir);
  }
  SyncStoreDir(parent);
  return true;
}

bool CreateKey(const std::string& root, const NewKey& spec, std::string* error) {
  Bytes cert_der, key_pem;
  // The identity is built before the store is touched, so a failed key or certificate leaves the
  // store unchanged.
  if (!MakeIdentity(spec, &cert_der, &key_pem, error)) return false;
  return ImportContainer(root, spec, cert_der, key_pem, error);
}

bool CreateXtmIdentity(const std::string& root, const std::string& app_name, const NewKey& spec,
                       std::string* error) {
  if (!ValidName(app_name)) return Fail(error, "invalid application name");
  NewKey sm2 = spec;
  sm2.alg = KeyAlg::kSm2;
  Bytes cert_der, key_pem;
  if (!MakeIdentity(sm2, &cert_der, &key_pem, error)) return false;
  // No device or application records are made here and no hidden-name rename is used; an existing
  // directory is refused.
  const std::string dir = root + "/" + app_name;
  if (IsStoreDir(dir)) return Fail(error, "application " + app_name + " exists already");
  if (!MakeStoreDirs(dir) || !WriteStoreFile(dir + "/" + kSignKeyFile, key_pem) ||
      !WriteStoreFile(dir + "/" + kSignCertFile, cert_der))
    return Fail(error, "cannot write " + dir);
  return true;
}

}  // namespace softkey
