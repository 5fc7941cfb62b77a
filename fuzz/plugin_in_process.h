// The plug-in library started in the fuzz process itself, with the test
// browser's table, for targets that call the script object through its
// class record.
#ifndef OESQX_FUZZ_PLUGIN_IN_PROCESS_H
#define OESQX_FUZZ_PLUGIN_IN_PROCESS_H

#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "plugin/plugin_api.h"
#include "tools/plughost/browser_table.h"

namespace oesqx::fuzz {

// A private folder (under the temporary folder, named after `name`) that is
// the root of the component's fixed paths while the object lives, holding a
// plugin.ini that allows page script from `origin`; removed with the object.
// Made before the plug-in starts. The process has no display afterwards, so
// no dialog can wait for a person.
class PrivateRoot {
 public:
  PrivateRoot(const char* name, const char* origin) {
    std::string tmpl = std::string("/tmp/") + name + ".XXXXXX";
    if (::mkdtemp(tmpl.data()) == nullptr) std::abort();
    path_ = tmpl;
    std::filesystem::create_directories(path_ + "/tmp");
    const std::string ini = path_ + "/tmp/plugin.ini";
    std::FILE* f = std::fopen(ini.c_str(), "w");
    if (f == nullptr) std::abort();
    std::fprintf(f, "AllowedOrigins = %s\n", origin);
    std::fclose(f);
    ::chmod(ini.c_str(), 0600);
    ::setenv("OESQX_PATH_ROOT", path_.c_str(), 1);
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
  }
  ~PrivateRoot() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  PrivateRoot(const PrivateRoot&) = delete;
  PrivateRoot& operator=(const PrivateRoot&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Initialises the plug-in once per process; aborts when it cannot start.
inline void StartPluginOnce() {
  static const bool started = [] {
    NPNetscapeFuncs table = plughost::BrowserTable();
    NPPluginFuncs plugin{};
    plugin.size = sizeof plugin;
    return NP_Initialize(&table, &plugin) == 0;
  }();
  if (!started) std::abort();
}

// Aborts unless every object and browser allocation made since `before`
// was given back, and nothing was released or freed that should not be.
inline void CheckBrowserBalance(const plughost::BrowserCounts& before) {
  const plughost::BrowserCounts& after = plughost::Counts();
  if (after.objects_live != before.objects_live || after.mem_live != before.mem_live ||
      after.over_releases != 0 || after.bad_frees != 0) {
    std::abort();
  }
}

}  // namespace oesqx::fuzz

#endif
