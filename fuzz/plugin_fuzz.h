// Shared by the fuzz targets that drive the script object as a browser
// does: the plug-in started once with the test browser's table, and the
// check that a run gave back every object and allocation it took.
#ifndef OESQX_FUZZ_PLUGIN_FUZZ_H
#define OESQX_FUZZ_PLUGIN_FUZZ_H

#include <cstdlib>

#include "plugin/plugin_api.h"
#include "tools/plughost/browser_table.h"

namespace oesqx::fuzz {

// NP_Initialize once per process; aborts when the plug-in refuses.
inline void StartPluginOnce() {
  static const bool started = [] {
    NPNetscapeFuncs table = oesqx::plughost::BrowserTable();
    NPPluginFuncs plugin{};
    plugin.size = sizeof plugin;
    return NP_Initialize(&table, &plugin) == 0;
  }();
  if (!started) std::abort();
}

// Aborts unless the objects and browser memory live at `before` are live
// again and nothing was released twice or freed that was never given.
inline void CheckBrowserBalance(const oesqx::plughost::BrowserCounts& before) {
  const oesqx::plughost::BrowserCounts& after = oesqx::plughost::Counts();
  if (after.objects_live != before.objects_live || after.mem_live != before.mem_live ||
      after.over_releases != 0 || after.bad_frees != 0) {
    std::abort();
  }
}

}  // namespace oesqx::fuzz

#endif
