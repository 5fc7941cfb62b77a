// The plug-in table's functions: checks of the handle, then the instance.
#include "plugin/npp_table.h"

#include "common/debuglog.h"
#include "plugin/instance.h"

namespace {

// One entry in the NPAPI form type:extension:description.
constexpr char kMimeDescription[] = "application/oesqx-plugin:oes:Oesqx plugin";
// What NPP_WriteReady answers without an instance: take anything.
constexpr int32_t kWriteReadyAny = 0x0fffffff;

// Callers check instance for null first; pdata itself is null before NPP_New and after destroy or
// a failed init, and each caller checks that too.
nsPluginInstanceBase* InstanceOf(NPP instance) {
  return static_cast<nsPluginInstanceBase*>(instance->pdata);
}

}  // namespace

extern "C" {

const char* NPP_GetMIMEDescription(void) { return kMimeDescription; }

// The MIME type, mode, arguments and saved data are all ignored; every instance is made the same
// way.
NPError NPP_New(NPMIMEType, NPP instance, uint16_t, int16_t, char*[], char*[], NPSavedData*) {
  if (instance == nullptr) {
    oesqx::dbg::Str("NPP_New E1");
    return NPERR_INVALID_INSTANCE_ERROR;
  }
  nsPluginInstanceBase* plugin = NS_NewPluginInstance(instance);
  if (plugin == nullptr) {
    oesqx::dbg::Str("NPP_New E2");
    return NPERR_OUT_OF_MEMORY_ERROR;
  }
  // Stored only on success, so a failed creation leaves pdata untouched.
  instance->pdata = plugin;
  oesqx::dbg::Str("NPP_New OK");
  return NPERR_NO_ERROR;
}

NPError NPP_Destroy(NPP instance, NPSavedData**) {
  if (instance == nullptr) {
    oesqx::dbg::Str("NPP_Destroy E1");
    return NPERR_INVALID_INSTANCE_ERROR;
  }
  nsPluginInstanceBase* plugin = InstanceOf(instance);
  // A second destroy, or one after a failed init, finds pdata null and still reports success.
  if (plugin == nullptr) return NPERR_NO_ERROR;
  // shut runs while the instance is still whole, before it is freed.
  plugin->shut();
  NS_DestroyPluginInstance(plugin);
  // Cleared so any later call on this handle takes the no-instance path instead of reaching a
  // freed pointer.
  instance->pdata = nullptr;
  oesqx::dbg::Str("NPP_Destroy OK");
  return NPERR_NO_ERROR;
}

NPError NPP_SetWindow(NPP instance, NPWindow* window) {
  if (instance == nullptr) {
    oesqx::dbg::Str("NPP_SetWindow E1");
    return NPERR_INVALID_INSTANCE_ERROR;
  }
  if (window == nullptr) {
    oesqx::dbg::Str("NPP_SetWindow E2");
    return NPERR_GENERIC_ERROR;
  }
  nsPluginInstanceBase* plugin = InstanceOf(instance);
  if (plugin == nullptr) {
    oesqx::dbg::Str("NPP_SetWindow E3");
    return NPERR_GENERIC_ERROR;
  }
  // Init waits for the first call with a real handle; calls before that still reach SetWindow on
  // an uninitialized instance.
  const bool has_handle = window->window != nullptr;
  if (!plugin->isInitialized() && has_handle) {
    if (!plugin->init(window)) {
      // A failed init frees the instance at once and clears pdata, so later calls get
      // NPERR_GENERIC_ERROR and a later NPP_Destroy succeeds without further work.
      NS_DestroyPluginInstance(plugin);
      instance->pdata = nullptr;
      oesqx::dbg::Str("NPP_SetWindow E4");
      return NPERR_MODULE_LOAD_FAILED_ERROR;
    }
  }
  // The log tells the cases apart: an initialized instance with a handle, one without a handle
  // (E5), or one still waiting for a handle.
  if (plugin->isInitialized()) {
    oesqx::dbg::Str(has_handle ? "NPP_SetWindow plugin" : "NPP_SetWindow E5");
  } else {
    oesqx::dbg::Str("NPP_SetWindow plugin 2");
  }
  return plugin->SetWindow(window);
}

NPError NPP_NewStream(NPP instance, NPMIMEType type, NPStream* stream, NPBool seekable, uint16_t* stype) {
  if (instance == nullptr) return NPERR_INVALID_INSTANCE_ERROR;
  nsPluginInstanceBase* plugin = InstanceOf(instance);
  if (plugin == nullptr) return NPERR_GENERIC_ERROR;
  return plugin->NewStream(type, stream, seekable, stype);
}

NPError NPP_DestroyStream(NPP instance, NPStream* stream, NPReason reason) {
  if (instance == nullptr) return NPERR_INVALID_INSTANCE_ERROR;
  nsPluginInstanceBase* plugin = InstanceOf(instance);
  if (plugin == nullptr) return NPERR_GENERIC_ERROR;
  return plugin->DestroyStream(stream, reason);
}

void NPP_StreamAsFile(NPP instance, NPStream* stream, const char* fname) {
  if (instance == nullptr || InstanceOf(instance) == nullptr) return;
  InstanceOf(instance)->StreamAsFile(stream, fname);
}

int32_t NPP_WriteReady(NPP instance, NPStream* stream) {
  // With no instance the stream is told to send anything, and NPP_Write below reports every byte
  // as taken, so the data is dropped.
  if (instance == nullptr || InstanceOf(instance) == nullptr) return kWriteReadyAny;
  return InstanceOf(instance)->WriteReady(stream);
}

int32_t NPP_Write(NPP instance, NPStream* stream, int32_t offset, int32_t len, void* buffer) {
  if (instance == nullptr || InstanceOf(instance) == nullptr) return len;
  return InstanceOf(instance)->Write(stream, offset, len, buffer);
}

void NPP_Print(NPP instance, NPPrint* printInfo) {
  if (instance == nullptr || InstanceOf(instance) == nullptr) return;
  InstanceOf(instance)->Print(printInfo);
}

int16_t NPP_HandleEvent(NPP instance, void* event) {
  // Returning 0 tells the browser the event was not handled.
  if (instance == nullptr || InstanceOf(instance) == nullptr) return 0;
  return InstanceOf(instance)->HandleEvent(event);
}

void NPP_URLNotify(NPP instance, const char* url, NPReason reason, void* notifyData) {
  if (instance == nullptr || InstanceOf(instance) == nullptr) return;
  InstanceOf(instance)->URLNotify(url, reason, notifyData);
}

// Answered before the handle check, so it works even for a null instance; it writes one NPBool
// byte.
NPError NPP_GetValue(NPP instance, NPPVariable variable, void* value) {
  // The plug-in always wants XEmbed, whatever the handle.
  if (variable == NPPVpluginNeedsXEmbed) {
    if (value == nullptr) return NPERR_INVALID_PARAM;
    *static_cast<NPBool*>(value) = 1;
    return NPERR_NO_ERROR;
  }
  // Every other query needs a live instance.
  if (instance == nullptr) return NPERR_INVALID_INSTANCE_ERROR;
  nsPluginInstanceBase* plugin = InstanceOf(instance);
  if (plugin == nullptr) return NPERR_GENERIC_ERROR;
  return plugin->GetValue(variable, value);
}

NPError NPP_SetValue(NPP instance, NPNVariable variable, void* value) {
  if (instance == nullptr) return NPERR_INVALID_INSTANCE_ERROR;
  nsPluginInstanceBase* plugin = InstanceOf(instance);
  if (plugin == nullptr) return NPERR_GENERIC_ERROR;
  return plugin->SetValue(variable, value);
}

}  // extern "C"
