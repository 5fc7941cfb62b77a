// "oesqx key create": a new software key (or one more container on one).
#include <cstdio>
#include <string>

#include "tools/oesqx/options.h"
#include "tools/softskf/create.h"
#include "tools/softskf/store.h"

namespace oesqx::cli {
namespace {

// Application name used for an XTM identity when --app is not given.
constexpr char kXtmDefaultApp[] = "RIDO_SEAL_ZIDAVIREZ";

}  // namespace

int RunKeyCreate(const KeyCreateOptions& o) {
  softkey::NewKey spec;
  spec.alg = o.rsa ? softkey::KeyAlg::kRsa : softkey::KeyAlg::kSm2;
  spec.rsa_bits = o.bits;
  spec.cert.common_name = o.name;
  spec.cert.organization = o.org;
  // The CA is taken only when --ca gives exactly two values, the certificate path and then the key
  // path; otherwise both fields are left unset here.
  if (o.ca.size() == 2) {
    spec.ca_cert_path = o.ca[0];
    spec.ca_key_path = o.ca[1];
  }
  // Each optional field is set only when given, so an empty option keeps the value spec already
  // holds.
  if (!o.pin.empty()) spec.user_pin = o.pin;
  if (!o.admin_pin.empty()) spec.admin_pin = o.admin_pin;
  if (!o.device.empty()) spec.device = o.device;
  if (!o.app.empty()) spec.application = o.app;
  if (!o.container.empty()) spec.container = o.container;
  std::string error;
  // With --xtm an identity is made instead of a key, and the user is told to point OESQX_XTM_DIR
  // at the directory; the SKF path below does not run.
  if (o.xtm) {
    const std::string app = o.app.empty() ? kXtmDefaultApp : o.app;
    if (!softkey::CreateXtmIdentity(o.dir, app, spec, &error)) {
      std::fprintf(stderr, "oesqx: key create: %s\n", error.c_str());
      return 1;
    }
    std::printf("created XTM stand-in identity \"%s\" for application %s in %s\n", spec.cert.common_name.c_str(),
                app.c_str(), o.dir.c_str());
    std::printf("use it with: export OESQX_XTM_DIR=%s\n", o.dir.c_str());
    return 0;
  }
  if (!softkey::CreateKey(o.dir, spec, &error)) {
    std::fprintf(stderr, "oesqx: key create: %s\n", error.c_str());
    return 1;
  }
  std::printf("created %s key \"%s\" in %s (device %s, application %s, container %s)\n",
              spec.alg == softkey::KeyAlg::kSm2 ? "SM2" : "RSA", spec.cert.common_name.c_str(), o.dir.c_str(),
              spec.device.c_str(), spec.application.c_str(), spec.container.c_str());
  std::printf("use it with: export %s=%s\n", softkey::kSkfRootVariable, o.dir.c_str());
  return 0;
}

}  // namespace oesqx::cli
