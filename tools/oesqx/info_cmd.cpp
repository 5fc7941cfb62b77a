// "info": provider information, the configuration file the component read
// (or why each candidate was skipped) and the settings in force; "set":
// one provider setting for this process.
#include <cstdio>
#include <cstring>
#include <string>

#include "common/config.h"
#include "common/paths.h"
#include "common/settings.h"
#include "crypto/sig_verify.h"
#include "oes/oes_api.h"
#include "oes/oes_settings.h"
#include "tools/oesqx/commands.h"
#include "tools/oesqx/messages.h"
#include "tools/oesqx/options.h"

namespace oesqx::cli {
namespace {

// CountStoreFiles gives a negative count for a missing folder, 0 for an empty one, or the number
// of files with suffix. For example, 3 roots print "PATH: 3 roots" and 1 prints "PATH: 1 root".
std::string StoreText(const char* fixed_dir, const char* suffix, const char* what, const char* when_none) {
  const int n = sigv::CountStoreFiles(fixed_dir, suffix);
  const std::string where = paths::Resolve(fixed_dir);
  if (n <= 0) return where + (n < 0 ? " (missing): " : " (empty): ") + when_none;
  return where + ": " + std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

const char* OnOff(bool on) { return on ? "on" : "off"; }

// An empty address prints "none", and the switched-off note appears only when there is an address
// to switch off.
void PrintServer(const char* label, const char* address, bool off) {
  std::printf("  %-20s %s%s\n", label, address[0] != '\0' ? address : "none",
              address[0] != '\0' && off ? " (switched off in this process)" : "");
}

}  // namespace

// Fills fixed buffers through the OES provider calls and prints them. It then prints the
// configuration candidates and the global settings, read after the configuration has been loaded.
int RunInfo(const InfoOptions&) {
  unsigned char name[16], company[16], version[16], extend[16];
  int name_len = 0, company_len = 0, version_len = 0, extend_len = 0;
  OES_GetProviderInfo(name, &name_len, company, &company_len, version, &version_len, extend, &extend_len);
  unsigned char sign_method[32], digest_method[32], when[32];
  // These lengths start as buffer capacities, while the provider-info lengths above start at 0.
  int sign_len = sizeof(sign_method), digest_len = sizeof(digest_method), when_len = sizeof(when);
  OES_GetSignMethod(sign_method, &sign_len);
  OES_GetDigestMethod(digest_method, &digest_len);
  OES_GetSignDateTime(when, &when_len);  // reads the configuration
  std::printf("provider: %s\ncompany: %s\nversion: %s\nsign method: %s\ndigest method: %s\nsign time: %s\n", name,
              company, version, sign_method, digest_method, when);

  std::printf("configuration file:\n");
  for (const config::Candidate& c : config::ExamineFiles()) std::printf("  %s: %s\n", c.path.c_str(), c.outcome.c_str());

  std::printf("settings in force:\n");
  PrintServer("seal server", g_cSealServAddr, (g_nOESSetFlag & oes::kSealServerOff) != 0);
  PrintServer("publishing server", g_cSealPubServAddr, (g_nOESSetFlag & oes::kPublishServerOff) != 0);
  std::printf("  %-20s %s\n", "server texts", g_blUtf8Mode ? "UTF-8" : "GB2312 (ANSI_MODE=1)");
  std::printf("  %-20s %s\n", "encoded requests", OnOff(g_blEncTransParam != 0));
  std::printf("  %-20s %s\n", "checking mode", OnOff(g_blJianCeMode != 0));
  bool any_driver = false;
  // 32 SKF and 8 PKCS#11 slots; a slot whose first byte is NUL is unused and skipped.
  for (int slot = 0; slot < 32; ++slot) {
    if (g_oSKFDll[slot][0] == '\0') continue;
    std::printf("  %-20s %s\n", ("SKF driver " + std::to_string(slot)).c_str(), g_oSKFDll[slot]);
    any_driver = true;
  }
  for (int slot = 0; slot < 8; ++slot) {
    if (g_cPKCSDll[slot][0] == '\0') continue;
    std::printf("  %-20s %s\n", ("PKCS#11 driver " + std::to_string(slot)).c_str(), g_cPKCSDll[slot]);
    any_driver = true;
  }
  if (g_cXTMDll[0] != '\0') {
    std::printf("  %-20s %s (application %s)\n", "XTM middleware", g_cXTMDll, g_cXTMAppName);
    any_driver = true;
  }
  // Printed only when no SKF, PKCS#11 or XTM entry was found.
  if (!any_driver) std::printf("  %-20s none configured (the key commands use the software key)\n", "key drivers");
  std::printf("  %-20s %s\n", "root store",
              StoreText(paths::kRootCertDir, ".cer", "root", "no trusted root configured").c_str());
  std::printf("  %-20s %s\n", "CRL store", StoreText(paths::kCrlDir, ".crl", "CRL", "no revocation lists").c_str());
  return 0;
}

// Without a value, OES_SetValue gets null rather than an empty string; a nonzero code is reported
// through Fail as "set NAME".
int RunSet(const SetOptions& o) {
  const int r = OES_SetValue(o.name.c_str(), o.has_value ? o.value.c_str() : nullptr);
  if (r != 0) return Fail("set " + o.name, r);
  std::printf("%s: ok\n", o.name.c_str());
  return 0;
}

}  // namespace oesqx::cli
