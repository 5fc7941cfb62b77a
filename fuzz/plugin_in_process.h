// The plug-in library started in the fuzz process itself, with the test
// browser's table, for targets that call the script object through its
// class record.
#ifndef OESQX_FUZZ_PLUGIN_IN_PROCESS_H
#define OESQX_FUZZ_PLUGIN_IN_PROCESS_H

#include <cstdlib>

#include "plugin/plugin_api.h"
#include "tools/plughost/browser_table.h"

namespace oesqx::fuzz {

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
