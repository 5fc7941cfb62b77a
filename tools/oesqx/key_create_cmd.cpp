// "oesqx key create": a new software key (or one more container on one).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/oesqx/commands.h"
#include "tools/softskf/create.h"
#include "tools/softskf/store.h"

namespace oesqx::cli {
namespace {

constexpr char kXtmDefaultApp[] = "RIDO_SEAL_ZIDAVIREZ";

int CreateUsage() {
  std::fprintf(stderr,
               "usage: oesqx key create DIR --sm2|--rsa|--xtm --name CN [--ca CA.pem CAKEY.pem]\n"
               "                        [--pin PIN] [--admin-pin PIN] [--org O] [--device D]\n"
               "                        [--app A] [--container C] [--bits N]\n"
               "  DIR is the key store (use it as %s); PINs default to %s (user)\n"
               "  and %s (administrator) and apply when the application is new.\n"
               "  --xtm makes an XTM stand-in store instead (use it as OESQX_XTM_DIR): an SM2\n"
               "  identity for application A (default %s).\n",
               softkey::kSkfRootVariable, softkey::kDefaultUserPin, softkey::kDefaultAdminPin, kXtmDefaultApp);
  return 2;
}

}  // namespace

// The arguments after "create".
int RunKeyCreate(int argc, char** argv) {
  if (argc < 1 || argv[0][0] == '-') return CreateUsage();
  const std::string root = argv[0];
  softkey::NewKey spec;
  bool alg_given = false;
  bool name_given = false;
  bool xtm = false;
  bool app_given = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const auto value = [&](std::string* out) {
      if (i + 1 >= argc) return false;
      *out = argv[++i];
      return true;
    };
    std::string bits;
    if (arg == "--sm2" || arg == "--rsa" || arg == "--xtm") {
      if (alg_given) return CreateUsage();
      alg_given = true;
      spec.alg = arg == "--rsa" ? softkey::KeyAlg::kRsa : softkey::KeyAlg::kSm2;
      xtm = arg == "--xtm";
    } else if (arg == "--name") {
      if (!value(&spec.cert.common_name)) return CreateUsage();
      name_given = true;
    } else if (arg == "--ca") {
      if (i + 2 >= argc) return CreateUsage();
      spec.ca_cert_path = argv[++i];
      spec.ca_key_path = argv[++i];
    } else if (arg == "--pin") {
      if (!value(&spec.user_pin)) return CreateUsage();
    } else if (arg == "--admin-pin") {
      if (!value(&spec.admin_pin)) return CreateUsage();
    } else if (arg == "--org") {
      if (!value(&spec.cert.organization)) return CreateUsage();
    } else if (arg == "--device") {
      if (!value(&spec.device)) return CreateUsage();
    } else if (arg == "--app") {
      if (!value(&spec.application)) return CreateUsage();
      app_given = true;
    } else if (arg == "--container") {
      if (!value(&spec.container)) return CreateUsage();
    } else if (arg == "--bits") {
      if (!value(&bits)) return CreateUsage();
      char* end = nullptr;
      const long n = std::strtol(bits.c_str(), &end, 10);
      if (*end != '\0' || n < 1024 || n > 4096) {
        std::fprintf(stderr, "oesqx: --bits takes 1024 to 4096\n");
        return 2;
      }
      spec.rsa_bits = static_cast<int>(n);
    } else {
      std::fprintf(stderr, "oesqx: unknown option '%s'\n", arg.c_str());
      return CreateUsage();
    }
  }
  if (!alg_given || !name_given || spec.cert.common_name.empty()) return CreateUsage();
  std::string error;
  if (xtm) {
    const std::string app = app_given ? spec.application : kXtmDefaultApp;
    if (!softkey::CreateXtmIdentity(root, app, spec, &error)) {
      std::fprintf(stderr, "oesqx: key create: %s\n", error.c_str());
      return 1;
    }
    std::printf("created XTM stand-in identity \"%s\" for application %s in %s\n",
                spec.cert.common_name.c_str(), app.c_str(), root.c_str());
    std::printf("use it with: export OESQX_XTM_DIR=%s\n", root.c_str());
    return 0;
  }
  if (!softkey::CreateKey(root, spec, &error)) {
    std::fprintf(stderr, "oesqx: key create: %s\n", error.c_str());
    return 1;
  }
  std::printf("created %s key \"%s\" in %s (device %s, application %s, container %s)\n",
              spec.alg == softkey::KeyAlg::kSm2 ? "SM2" : "RSA", spec.cert.common_name.c_str(), root.c_str(),
              spec.device.c_str(), spec.application.c_str(), spec.container.c_str());
  std::printf("use it with: export %s=%s\n", softkey::kSkfRootVariable, root.c_str());
  return 0;
}

}  // namespace oesqx::cli
