// Loading the XTM middleware. Loaded from its default folder, it keeps
// that folder as the process's current folder, which it relies on.
#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <string>

#include "common/debuglog.h"
#include "common/paths.h"
#include "common/settings.h"
#include "keys/key_internal.h"

namespace oesqx::keys {

namespace {

constexpr char kDefaultAppName[] = "RIDO_SEAL_ZIDAVIREZ";

void ClearXtmEntries() {
#define OESQX_XTM_CLEAR(name, args) name = nullptr;
  XTM_API_FUNCTIONS(OESQX_XTM_CLEAR)
#undef OESQX_XTM_CLEAR
}

// The default load: from the middleware's folder, made current first. The
// file is opened by its full path there, so no other copy along the
// loader's search path can stand in for it.
void* OpenFromDefaultFolder() {
  char cwd[PATH_MAX];
  const bool had_cwd = ::getcwd(cwd, sizeof(cwd)) != nullptr;
  if (had_cwd) dbg::Str((std::string("Ori_currpath:") + cwd).c_str());
  const std::string dir = paths::Resolve(paths::kXtmDir);
  void* h = nullptr;
  if (::chdir(dir.c_str()) == 0) {
    h = ::dlopen((dir + "/" + paths::kXtmLibrary).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (h != nullptr) return h;
  }
  dbg::Str((std::string("chg_currpath:") + dir).c_str());
  dbg::Str("reset currpath");
  if (had_cwd && ::chdir(cwd) != 0) dbg::Str("reset currpath failed");
  return nullptr;
}

template <typename Fn>
void Lookup(const char* name, Fn* out) {
  *out = reinterpret_cast<Fn>(::dlsym(g_hXTMDll, name));
}

}  // namespace

void CloseXtmLibrary() {
  if (g_hXTMDll != nullptr) {
    FreeXTM();
    ::dlclose(g_hXTMDll);
  }
  g_hXTMDll = nullptr;
  g_blXTMHasInit = 0;
  ClearXtmEntries();
}

}  // namespace oesqx::keys

using namespace oesqx;

extern "C" void LoadXTMDrv(void) {
  oesqx::keys::SessionLock key_session;
  dbg::Str("LoadXTMDrv Start");
  keys::CloseXtmLibrary();
  if (g_cXTMDll[0] != '\0') {
    g_hXTMDll = ::dlopen(g_cXTMDll, RTLD_NOW | RTLD_LOCAL);
  } else {
    g_hXTMDll = keys::OpenFromDefaultFolder();
  }
  if (g_hXTMDll == nullptr) return;
  dbg::Str("Find XTM DLL");
#define OESQX_XTM_LOOKUP(name, args) keys::Lookup(#name, &name);
  XTM_API_FUNCTIONS(OESQX_XTM_LOOKUP)
#undef OESQX_XTM_LOOKUP
  if (g_cXTMAppName[0] == '\0')
    CopySetting(g_cXTMAppName, sizeof(g_cXTMAppName), keys::kDefaultAppName);
}
