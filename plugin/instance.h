// The per-element plug-in instance: the base with the browser's per-instance
// operations, and CTestPlug with its window and script object.
#ifndef OESQX_PLUGIN_INSTANCE_H
#define OESQX_PLUGIN_INSTANCE_H

#include <gtk/gtk.h>

#include "plugin/npapi_decls.h"

class VelmoraObject;

// The operations an instance offers the browser, in this order. The base
// versions decline. Instances are destroyed as what they are
// (NS_DestroyPluginInstance), never through this base, so the destructor is
// protected rather than virtual.
class nsPluginInstanceBase {
 public:
  virtual NPBool init(NPWindow* window) = 0;
  virtual void shut() = 0;
  virtual NPBool isInitialized() = 0;
  virtual NPError SetWindow(NPWindow*) { return NPERR_NO_ERROR; }
  virtual NPError NewStream(NPMIMEType, NPStream*, NPBool, uint16_t*) { return NPERR_GENERIC_ERROR; }
  virtual NPError DestroyStream(NPStream*, NPError) { return NPERR_GENERIC_ERROR; }
  virtual void StreamAsFile(NPStream*, const char*) {}
  virtual int32_t WriteReady(NPStream*) { return 0; }
  virtual int32_t Write(NPStream*, int32_t, int32_t, void*) { return 0; }
  virtual void Print(NPPrint*) {}
  virtual int16_t HandleEvent(void*) { return 0; }
  virtual void URLNotify(const char*, NPReason, void*) {}
  virtual NPError GetValue(NPPVariable, void*) { return NPERR_GENERIC_ERROR; }
  virtual NPError SetValue(NPNVariable, void*) { return NPERR_GENERIC_ERROR; }

 protected:
  ~nsPluginInstanceBase() = default;
};

class CTestPlug final : public nsPluginInstanceBase {
 public:
  explicit CTestPlug(NPP instance);
  // Destroys the window and releases the instance's reference on the script
  // object.
  ~CTestPlug();
  CTestPlug(const CTestPlug&) = delete;
  CTestPlug& operator=(const CTestPlug&) = delete;

  NPBool init(NPWindow* window) override;
  void shut() override;
  NPBool isInitialized() override;
  NPError SetWindow(NPWindow* window) override;
  int16_t HandleEvent(void* event) override;
  NPError GetValue(NPPVariable variable, void* value) override;

  // The script object with one more reference for the caller, or null when
  // it could not be created or retained.
  NPObject* GetScriptableObject();

  VelmoraObject* ScriptObject() const { return m_pScriptObject; }
  GtkWidget* Fixed() const { return m_pFixed; }

  NPWindow m_Window;
  NPP m_pNPInstance;
  bool m_bInitialized;
  VelmoraObject* m_pScriptObject;

 private:
  // Builds the plug with its boxes and drawing area for `handle`.
  void BuildWindow(void* handle);
  // Destroys the plug, if any, and forgets everything that points into it.
  void DestroyWindow();
  static void OnPlugDestroyed(GtkWidget* plug, gpointer self);

  GtkWidget* m_pPlug = nullptr;
  GtkWidget* m_pFixed = nullptr;
  gulong m_nExposeHandler = 0;
  gulong m_nDestroyHandler = 0;
};

// Builds the instance for `instance`; null when it cannot be built.
nsPluginInstanceBase* NS_NewPluginInstance(NPP instance);
void NS_DestroyPluginInstance(nsPluginInstanceBase* plugin);

// Draws the instance's picture centred in `widget`. True when it ran, false
// for a null instance.
gboolean on_fixed_expose(GtkWidget* widget, GdkEventExpose* event, gpointer instance);

#endif
