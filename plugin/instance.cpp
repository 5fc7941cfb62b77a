// CTestPlug: initialisation state, browser queries and the script object.
#include "plugin/instance.h"

#include <cstdint>
#include <cstring>
#include <new>

#include "common/debuglog.h"
#include "plugin/browser.h"
#include "plugin/script_object.h"

CTestPlug::CTestPlug(NPP instance)
    : m_pNPInstance(instance), m_bInitialized(false), m_pScriptObject(nullptr) {
  std::memset(&m_Window, 0, sizeof m_Window);
}

CTestPlug::~CTestPlug() {
  DestroyWindow();
  if (m_pScriptObject != nullptr) {
    // The object may outlive the instance (the page still holds it): it
    // must not reach back into a freed instance.
    m_pScriptObject->m_pPlugin = nullptr;
    oesqx::plugin::BrowserReleaseObject(m_pScriptObject);
    m_pScriptObject = nullptr;
  }
}

NPBool CTestPlug::init(NPWindow*) {
  m_bInitialized = true;
  return 1;
}

void CTestPlug::shut() { m_bInitialized = false; }

NPBool CTestPlug::isInitialized() { return m_bInitialized ? 1 : 0; }

int16_t CTestPlug::HandleEvent(void* event) {
  if (event != nullptr) {
    int32_t type = 0;
    std::memcpy(&type, event, sizeof type);
    oesqx::dbg::LabelInt("HandleEvent type=", type);
  }
  return 0;
}

NPError CTestPlug::GetValue(NPPVariable variable, void* value) {
  if (variable != NPPVpluginScriptableNPObject || value == nullptr) return NPERR_GENERIC_ERROR;
  NPObject* object = GetScriptableObject();
  *static_cast<NPObject**>(value) = object;
  // No object is a failure, never a null object handed over as success.
  return object != nullptr ? NPERR_NO_ERROR : NPERR_GENERIC_ERROR;
}

NPObject* CTestPlug::GetScriptableObject() {
  if (m_pScriptObject == nullptr) {
    NPObject* created = oesqx::plugin::BrowserCreateObject(m_pNPInstance, &VelmoraObject::nsJsObject);
    if (created == nullptr) {
      oesqx::dbg::Str("GetScriptableObject E1");
      return nullptr;
    }
    if (created->_class != &VelmoraObject::nsJsObject) {
      // Not built through our class record: nothing of ours to use.
      oesqx::plugin::BrowserReleaseObject(created);
      oesqx::dbg::Str("GetScriptableObject E2");
      return nullptr;
    }
    m_pScriptObject = static_cast<VelmoraObject*>(created);
    m_pScriptObject->m_pPlugin = this;
  }
  // The caller receives its own reference; the instance keeps its one.
  return oesqx::plugin::BrowserRetainObject(m_pScriptObject);
}

nsPluginInstanceBase* NS_NewPluginInstance(NPP instance) {
  return new (std::nothrow) CTestPlug(instance);
}

void NS_DestroyPluginInstance(nsPluginInstanceBase* plugin) {
  // CTestPlug is the only kind of instance there is.
  delete static_cast<CTestPlug*>(plugin);
}
