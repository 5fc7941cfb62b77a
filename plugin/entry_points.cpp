// The five entry points a browser looks up by name: registration strings,
// start-up (tables and key drivers) and shut-down.
#include <cstddef>
#include <cstring>

#include "common/debuglog.h"
#include "dialogs/dialogs.h"
#include "keys/keys.h"
#include "plugin/browser.h"
#include "plugin/npp_table.h"
#include "plugin/plugin_api.h"

extern "C" {
NPNetscapeFuncs NPNFuncs;
void* m_pDocWnd = nullptr;
}

namespace {

constexpr char kPluginVersion[] = "1.0.0.0";
constexpr char kPluginName[] = "Oesqx Plug-in";
constexpr char kPluginDescription[] = "Oesqx Plug-inoesqx (Mozilla)";

NPError NS_PluginGetValue(NPPVariable variable, void* value) {
  // Both strings are answered before NP_Initialize: nothing here depends on it.
  if (variable == NPPVpluginNameString && value != nullptr) {
    *static_cast<const char**>(value) = kPluginName;
    return NPERR_NO_ERROR;
  }
  if (variable == NPPVpluginDescriptionString && value != nullptr) {
    *static_cast<const char**>(value) = kPluginDescription;
    return NPERR_NO_ERROR;
  }
  oesqx::dbg::Str("NS_PluginGetValue E1");
  return NPERR_INVALID_PARAM;
}

NPError NS_PluginInitialize() {
  LoadCertDriver();
  return NPERR_NO_ERROR;
}

void NS_PluginShutdown() {
  FreeCertDriver();
  FreeDialogDrv();
}

// Copies what the browser's table provides; the rest stays zero, so a slot
// beyond a short table reads as missing.
NPError FillNetscapeFuncs(const NPNetscapeFuncs* browser) {
  if (browser == nullptr) {
    oesqx::dbg::Str("fillNetscape E1");
    return NPERR_INVALID_FUNCTABLE_ERROR;
  }
  if ((browser->version >> 8) != 0) {
    oesqx::dbg::Str("fillNetscape E2");
    return NPERR_INCOMPATIBLE_VERSION_ERROR;
  }
  std::memset(&NPNFuncs, 0, sizeof NPNFuncs);
  const size_t n = browser->size < sizeof NPNFuncs ? browser->size : sizeof NPNFuncs;
  std::memcpy(&NPNFuncs, browser, n);
  oesqx::dbg::Str("fillNetscape OK");
  return NPERR_NO_ERROR;
}

// Stores `fn` in the plug-in table's slot at `offset` when the table, by its
// size field, has room for it; a browser's table is never written past.
template <typename Fn>
void PutSlot(NPPluginFuncs* table, size_t offset, Fn fn) {
  if (offset + sizeof fn > table->size) return;
  std::memcpy(reinterpret_cast<unsigned char*>(table) + offset, &fn, sizeof fn);
}

void FillPluginFuncs(NPPluginFuncs* t) {
  PutSlot(t, offsetof(NPPluginFuncs, newp), &NPP_New);
  PutSlot(t, offsetof(NPPluginFuncs, destroy), &NPP_Destroy);
  PutSlot(t, offsetof(NPPluginFuncs, setwindow), &NPP_SetWindow);
  PutSlot(t, offsetof(NPPluginFuncs, newstream), &NPP_NewStream);
  PutSlot(t, offsetof(NPPluginFuncs, destroystream), &NPP_DestroyStream);
  PutSlot(t, offsetof(NPPluginFuncs, asfile), &NPP_StreamAsFile);
  PutSlot(t, offsetof(NPPluginFuncs, writeready), &NPP_WriteReady);
  PutSlot(t, offsetof(NPPluginFuncs, write), &NPP_Write);
  PutSlot(t, offsetof(NPPluginFuncs, print), &NPP_Print);
  PutSlot(t, offsetof(NPPluginFuncs, event), &NPP_HandleEvent);
  PutSlot(t, offsetof(NPPluginFuncs, urlnotify), &NPP_URLNotify);
  PutSlot(t, offsetof(NPPluginFuncs, getvalue), &NPP_GetValue);
  PutSlot(t, offsetof(NPPluginFuncs, setvalue), &NPP_SetValue);
}

}  // namespace

extern "C" {

const char* NP_GetPluginVersion(void) {
  oesqx::dbg::Str("NP_GetPluginVersion");
  return kPluginVersion;
}

const char* NP_GetMIMEDescription(void) {
  oesqx::dbg::Str("NP_GetMIMEDescription");
  return NPP_GetMIMEDescription();
}

NPError NP_GetValue(void* /*future*/, NPPVariable variable, void* value) {
  oesqx::dbg::Str("NP_GetValue");
  return NS_PluginGetValue(variable, value);
}

NPError NP_Initialize(NPNetscapeFuncs* browser, NPPluginFuncs* plugin) {
  oesqx::dbg::Str("NP_Initialize");
  const NPError rc = FillNetscapeFuncs(browser);
  if (rc != NPERR_NO_ERROR) {
    oesqx::dbg::Str("NP_Initialize E1");
    return rc;
  }
  if (plugin == nullptr) {
    oesqx::dbg::Str("NP_Initialize E2");
    return NPERR_INVALID_FUNCTABLE_ERROR;
  }
  FillPluginFuncs(plugin);
  return NS_PluginInitialize();
}

NPError NP_Shutdown(void) {
  oesqx::dbg::Str("NP_Shutdown");
  NS_PluginShutdown();
  return NPERR_NO_ERROR;
}

}  // extern "C"
