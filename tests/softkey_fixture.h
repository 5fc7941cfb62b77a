// Software keys for tests: an SKF key store or an XTM stand-in store in a
// temporary folder, the environment variable that points the driver at it,
// and the plugin.ini lines that make the library load the driver.
//
//   test::PathRoot root;
//   test::SoftKeyStore key;                    // OESQX_SOFTKEY_DIR set
//   key.Add(test::SoftKeyStore::Sm2("Zhang San"));
//   test::WritePluginIni(root, {test::SoftKeyStore::IniLine()});
#ifndef OESQX_TESTS_SOFTKEY_FIXTURE_H
#define OESQX_TESTS_SOFTKEY_FIXTURE_H

#include <dlfcn.h>
#include <stdlib.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "test_support.h"
#include "tools/softskf/create.h"
#include "tools/softskf/softskf.h"
#include "tools/softskf/store.h"

namespace oesqx::test {

// Sets an environment variable for the object's lifetime.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = ::getenv(name)) {
      had_ = true;
      old_ = old;
    }
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (had_) ::setenv(name_.c_str(), old_.c_str(), 1);
    else ::unsetenv(name_.c_str());
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_, old_;
  bool had_ = false;
};

// Failures on demand in a software driver while the object lives: sets
// OESQX_SOFTKEY_FAIL (or the given variable, e.g. OESQX_XTM_FAIL) to the
// rules. A driver counts calls from the moment it first sees a value, so
// each object adds an ignored item that makes its value new: a rule that
// repeats an earlier test's counts afresh.
class FailOnDemand {
 public:
  explicit FailOnDemand(const std::string& rules, const char* variable = softkey::kSkfFaultVariable)
      : env_(variable, rules + ",#" + std::to_string(++Serial())) {}

 private:
  static unsigned long& Serial() {
    static unsigned long serial = 0;
    return serial;
  }
  ScopedEnv env_;
};

// A certificate authority in a temporary folder, for keys issued by a CA.
struct TestCa {
  std::string cert_path, key_path;
  Bytes cert_der;
};

class SoftKeyStore {
 public:
  SoftKeyStore() : env_(softkey::kSkfRootVariable, dir_.path() + "/store") {}

  // The store folder (OESQX_SOFTKEY_DIR while the object lives).
  std::string dir() const { return dir_.path() + "/store"; }

  // A new SM2 or RSA container "QXSign" in application "QXSeal" on device
  // "SoftKey0", self-signed, PINs 123456 / 12345678; change fields freely.
  static softkey::NewKey Sm2(const std::string& cn = "Zhang San") { return Spec(softkey::KeyAlg::kSm2, cn); }
  static softkey::NewKey Rsa(const std::string& cn = "Li Si") { return Spec(softkey::KeyAlg::kRsa, cn); }
  static softkey::NewKey Spec(softkey::KeyAlg alg, const std::string& cn) {
    softkey::NewKey spec;
    spec.alg = alg;
    spec.cert.common_name = cn;
    return spec;
  }

  // Adds the container (device and application created when missing).
  void Add(const softkey::NewKey& spec) {
    std::string error;
    if (!softkey::CreateKey(dir(), spec, &error)) throw std::runtime_error("CreateKey: " + error);
  }
  // Adds a container holding a given certificate and PEM key.
  void Import(const softkey::NewKey& spec, const Bytes& cert_der, const Bytes& key_pem) {
    std::string error;
    if (!softkey::ImportContainer(dir(), spec, cert_der, key_pem, &error))
      throw std::runtime_error("ImportContainer: " + error);
  }

  // A CA certificate and key (PEM files in this object's folder).
  TestCa MakeCa(softkey::KeyAlg alg, const std::string& cn) {
    oesqx::ossl::PkeyPtr key = softkey::GenerateKey(alg, 2048);
    softkey::CertRequest req;
    req.common_name = cn;
    req.is_ca = true;
    std::string error;
    oesqx::ossl::X509Ptr cert = softkey::MakeCertificate(key.get(), req, nullptr, nullptr, &error);
    if (!cert) throw std::runtime_error("CA: " + error);
    TestCa ca{dir_.File(cn + ".ca.pem"), dir_.File(cn + ".ca.key"), softkey::CertDer(cert.get())};
    WriteFile(ca.cert_path, softkey::CertPem(cert.get()));
    WriteFile(ca.key_path, softkey::KeyPem(key.get()));
    return ca;
  }

  // The signing certificate of a container.
  Bytes Cert(const softkey::NewKey& spec) const {
    return ReadFile(ContainerDir(spec) + "/" + softkey::kSignCertFile);
  }
  std::string ContainerDir(const softkey::NewKey& spec) const {
    return dir() + "/" + spec.device + "/" + spec.application + "/" + softkey::kContainersDir + "/" +
           spec.container;
  }

  // Unplugs or plugs back a device (the driver stops listing it).
  void SetPlugged(const std::string& device, bool plugged) {
    const std::string marker = dir() + "/" + device + "/" + softkey::kUnpluggedFile;
    if (plugged) ::unlink(marker.c_str());
    else WriteFile(marker, std::string());
  }

  // "SKF_DLL_PATH<slot>=<the built driver>".
  static std::string IniLine(int slot = 0) {
    return "SKF_DLL_PATH" + std::to_string(slot) + "=" + OESQX_SOFTSKF_LIB;
  }

  // Handles the driver loaded in this process holds open (0 when it is
  // not loaded): kind 0 all, 1 devices, 2 applications, 3 containers.
  static unsigned long OpenHandles(unsigned long kind = 0) {
    void* h = ::dlopen(OESQX_SOFTSKF_LIB, RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    if (h == nullptr) return 0;
    auto count = reinterpret_cast<PFN_SoftSKF_OpenHandles>(::dlsym(h, "SoftSKF_OpenHandles"));
    const unsigned long n = count != nullptr ? count(static_cast<ULONG>(kind)) : 0;
    ::dlclose(h);
    return n;
  }

 private:
  TempDir dir_;
  ScopedEnv env_;
};

// An XTM stand-in store with the SM2 identity of one application name
// (the library's default name unless given); OESQX_XTM_DIR set meanwhile.
class XtmStore {
 public:
  explicit XtmStore(const std::string& app_name = "RIDO_SEAL_ZIDAVIREZ", const std::string& cn = "Wang Wu")
      : env_("OESQX_XTM_DIR", dir_.path() + "/store") {
    softkey::NewKey spec;
    spec.cert.common_name = cn;
    std::string error;
    if (!softkey::CreateXtmIdentity(dir(), app_name, spec, &error))
      throw std::runtime_error("CreateXtmIdentity: " + error);
    app_dir_ = dir() + "/" + app_name;
  }
  std::string dir() const { return dir_.path() + "/store"; }
  Bytes Cert() const { return ReadFile(app_dir_ + "/" + softkey::kSignCertFile); }
  // A data item as stored (the file of item `name`).
  std::string ItemPath(const std::string& name) const { return app_dir_ + "/data/" + name; }
  static std::string IniLine() { return std::string("XTM_DLL_PATH=") + OESQX_XTM_STANDIN_LIB; }

 private:
  TempDir dir_;
  ScopedEnv env_;
  std::string app_dir_;
};

// Writes $OESQX_PATH_ROOT/tmp/plugin.ini (a regular file of mode 0600,
// replaced atomically) with the given lines.
inline void WritePluginIni(const TempDir& path_root, const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  softkey::MakeStoreDirs(path_root.path() + "/tmp");
  if (!softkey::WriteStoreText(path_root.path() + "/tmp/plugin.ini", text))
    throw std::runtime_error("cannot write plugin.ini");
}

}  // namespace oesqx::test

#endif
