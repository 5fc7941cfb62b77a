// The software key drivers that come with the tool (the SKF key and the XTM
// stand-in) are found relative to the tool's own file, so the build tree, an
// installation under any prefix and one unpacked below a staging root all
// work without configuration.
#include <unistd.h>

#include <string>

#include "common/paths.h"
#include "common/settings.h"
#include "tools/oesqx/key_access.h"

// Both set by the build: the drivers' folder relative to the tool's folder
// once installed, and in the build tree.
#ifndef OESQX_INSTALLED_DRIVER_DIR
#error "OESQX_INSTALLED_DRIVER_DIR must name the installed drivers' folder"
#endif
#ifndef OESQX_BUILD_DRIVER_DIR
#error "OESQX_BUILD_DRIVER_DIR must name the build tree's drivers' folder"
#endif

namespace oesqx::cli {
namespace {

std::string ToolFolder() {
  char self[4096];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof(self) - 1);
  if (n <= 0) return {};
  const std::string path(self, static_cast<size_t>(n));
  return path.substr(0, path.rfind('/'));
}

// The first readable copy of `file` among the tool's driver folders (the
// installed layout first), or "".
std::string BundledDriver(const char* file) {
  const std::string tool = ToolFolder();
  if (tool.empty()) return {};
  for (const char* dir : {OESQX_INSTALLED_DRIVER_DIR, OESQX_BUILD_DRIVER_DIR}) {
    const std::string path = tool + "/" + dir + "/" + file;
    if (::access(path.c_str(), R_OK) == 0) return path;
  }
  return {};
}

}  // namespace

void UseSoftKeyDriverWhenNoneIsSet() {
  ReadOESServAdd();
  if (g_oSKFDll[0][0] == '\0') {
    const std::string skf = BundledDriver("libsoftskf.so");
    if (!skf.empty()) CopySetting(g_oSKFDll[0], sizeof(g_oSKFDll[0]), skf.c_str());
  }
  // The stand-in never hides real middleware installed at its usual place.
  const std::string middleware = paths::Resolve(paths::kXtmDir) + "/" + paths::kXtmLibrary;
  if (g_cXTMDll[0] == '\0' && ::access(middleware.c_str(), F_OK) != 0) {
    const std::string xtm = BundledDriver("libxtm_standin.so");
    if (!xtm.empty()) CopySetting(g_cXTMDll, sizeof(g_cXTMDll), xtm.c_str());
  }
}

}  // namespace oesqx::cli
