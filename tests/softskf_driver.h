// The software SKF driver loaded with dlopen, its entry points resolved
// through the interface header, and an open device/application session.
#ifndef OESQX_TESTS_SOFTSKF_DRIVER_H
#define OESQX_TESTS_SOFTSKF_DRIVER_H

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "keys/skf_api.h"
#include "softkey_fixture.h"
#include "tools/softskf/softskf.h"

namespace oesqx::test {

struct SkfDriver {
  SkfDriver() {
    // RTLD_NOW resolves all of the library's undefined symbols at load, so a broken library fails
    // here with dlerror's message instead of at the first call.
    handle = ::dlopen(OESQX_SOFTSKF_LIB, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) throw std::runtime_error(::dlerror());
// SKF_API_FUNCTIONS applies this macro to each interface function, filling the matching member
// from dlsym. A name the library lacks leaves that member null.
#define OESQX_RESOLVE(name, args) name = reinterpret_cast<PFN_##name>(::dlsym(handle, #name));
    SKF_API_FUNCTIONS(OESQX_RESOLVE)
#undef OESQX_RESOLVE
    OpenHandles = reinterpret_cast<PFN_SoftSKF_OpenHandles>(::dlsym(handle, "SoftSKF_OpenHandles"));
  }
  ~SkfDriver() { ::dlclose(handle); }
  // Copying is deleted because every copy would dlclose the same handle in its destructor.
  SkfDriver(const SkfDriver&) = delete;
  SkfDriver& operator=(const SkfDriver&) = delete;

  void* handle = nullptr;
#define OESQX_MEMBER(name, args) PFN_##name name = nullptr;
  SKF_API_FUNCTIONS(OESQX_MEMBER)
#undef OESQX_MEMBER
  PFN_SoftSKF_OpenHandles OpenHandles = nullptr;
};

// A connected device and an open application (and optionally container),
// closed again on destruction.
class SkfSession {
 public:
  SkfSession(SkfDriver& d, const std::string& device = "SoftKey0", const std::string& app = "QXSeal")
      : d_(d) {
    // Each step throws if the driver refuses, so a constructed session holds both a device and an
    // application handle.
    if (d_.SKF_ConnectDev(device.c_str(), &dev) != SAR_OK) throw std::runtime_error("connect " + device);
    if (d_.SKF_OpenApplication(dev, app.c_str(), &app_) != SAR_OK) throw std::runtime_error("open " + app);
  }
  // Handles are closed in reverse order of opening and the return codes are ignored. Closing a
  // handle a test already closed therefore only yields an unread error.
  ~SkfSession() {
    if (con != nullptr) d_.SKF_CloseContainer(con);
    d_.SKF_CloseApplication(app_);
    d_.SKF_DisConnectDev(dev);
  }
  SkfSession(const SkfSession&) = delete;
  SkfSession& operator=(const SkfSession&) = delete;

  HAPPLICATION app() const { return app_; }
  ULONG Login(const char* pin = softkey::kDefaultUserPin) {
    ULONG retries = 0;
    return d_.SKF_VerifyPIN(app_, USER_TYPE, pin, &retries);
  }
  // The opened container is kept in con for the destructor to close. A second Open overwrites it,
  // so only the last one is closed.
  HCONTAINER Open(const std::string& container = "QXSign") {
    if (d_.SKF_OpenContainer(app_, container.c_str(), &con) != SAR_OK) throw std::runtime_error("open " + container);
    return con;
  }

  // dev is public so a test can swap in a fresh connection.
  DEVHANDLE dev = nullptr;
  HCONTAINER con = nullptr;

 private:
  SkfDriver& d_;
  HAPPLICATION app_ = nullptr;
};

}  // namespace oesqx::test

#endif
