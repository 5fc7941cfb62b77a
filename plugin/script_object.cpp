// The script object's life and its class record: names are looked up in the
// tables, properties and methods handed to their owners.
#include "plugin/script_object.h"

#include <unistd.h>

#include <cstring>
#include <new>

#include "common/debuglog.h"
#include "plugin/method_calls.h"
#include "plugin/properties.h"

using oesqx::plugin::IdentifierName;
using oesqx::plugin::MethodGroup;
using oesqx::plugin::Property;

namespace {

NPObject* _Allocate(NPP npp, NPClass*) {
  VelmoraObject* object = new (std::nothrow) VelmoraObject(npp);
  if (object == nullptr) return nullptr;
  if (object->m_pSealInfo == nullptr) {
    delete object;
    return nullptr;
  }
  return object;
}

void _Deallocate(NPObject* obj) { delete static_cast<VelmoraObject*>(obj); }

void _Invalidate(NPObject*) {}

bool _HasMethod(NPObject*, NPIdentifier name) {
  IdentifierName n(name);
  return oesqx::plugin::FindMethod(n.get()) != nullptr;
}

bool _Invoke(NPObject* obj, NPIdentifier name, const NPVariant* args, uint32_t argc, NPVariant* result) {
  IdentifierName n(name);
  const oesqx::plugin::MethodEntry* method = oesqx::plugin::FindMethod(n.get());
  if (method == nullptr || result == nullptr) return false;
  if (argc > 0 && args == nullptr) argc = 0;
  VelmoraObject* object = static_cast<VelmoraObject*>(obj);
  // Reported by _HasMethod but not invocable: the browser raises a script
  // error.
  if (method->group == MethodGroup::kNone) return false;
  oesqx::dbg::Str("Plugin Invoke");
  oesqx::dbg::Str(method->name);
  switch (method->group) {
    case MethodGroup::kSeals: return oesqx::plugin::InvokeSealMethod(object, *method, args, argc, result);
    case MethodGroup::kWebSeals: return oesqx::plugin::InvokeWebSealMethod(object, *method, args, argc, result);
    case MethodGroup::kKeysAndFiles: return oesqx::plugin::InvokeKeyMethod(object, *method, args, argc, result);
    case MethodGroup::kNone: break;
  }
  return false;
}

bool _InvokeDefault(NPObject*, const NPVariant*, uint32_t, NPVariant*) { return false; }

bool _HasProperty(NPObject*, NPIdentifier name) {
  IdentifierName n(name);
  if (oesqx::plugin::FindProperty(n.get()) == Property::kNone) return false;
  oesqx::dbg::Str("HasProperty load");
  return true;
}

bool _GetProperty(NPObject* obj, NPIdentifier name, NPVariant* result) {
  IdentifierName n(name);
  const Property p = oesqx::plugin::FindProperty(n.get());
  if (p == Property::kNone || result == nullptr) return false;
  return oesqx::plugin::GetProperty(static_cast<VelmoraObject*>(obj), p, result);
}

bool _SetProperty(NPObject* obj, NPIdentifier name, const NPVariant* value) {
  IdentifierName n(name);
  const Property p = oesqx::plugin::FindProperty(n.get());
  if (p == Property::kNone || value == nullptr) return false;
  return oesqx::plugin::SetProperty(static_cast<VelmoraObject*>(obj), p, *value);
}

bool _RemoveProperty(NPObject*, NPIdentifier) { return false; }

bool _Enumerate(NPObject*, NPIdentifier**, uint32_t*) { return false; }

bool _Construct(NPObject*, const NPVariant*, uint32_t, NPVariant*) { return false; }

constexpr uint32_t kClassStructVersion = 3;

}  // namespace

NPClass VelmoraObject::nsJsObject = {
    kClassStructVersion, _Allocate,    _Deallocate,  _Invalidate,     _HasMethod,
    _Invoke,             _InvokeDefault, _HasProperty, _GetProperty,  _SetProperty,
    _RemoveProperty,     _Enumerate,   _Construct,
};

VelmoraObject::VelmoraObject(NPP) {
  oesqx::dbg::Str("VelmoraObject");
  _class = &nsJsObject;
  referenceCount = 0;
  m_pSealInfo = new (std::nothrow) SEAL_PROP_INFO();
  std::memset(m_szImagePath, 0, sizeof m_szImagePath);
}

VelmoraObject::~VelmoraObject() {
  delete m_pSealInfo;
  if (m_pPixbuf != nullptr) g_object_unref(m_pPixbuf);
  DropTempFile();
}

void VelmoraObject::DropTempFile() {
  if (m_bTempImage && m_szImagePath[0] != '\0') unlink(m_szImagePath);
  m_bTempImage = false;
}

void VelmoraObject::SetImageFile(const char* path, bool temporary, bool readable) {
  DropTempFile();
  std::memset(m_szImagePath, 0, sizeof m_szImagePath);
  std::strncpy(m_szImagePath, path, sizeof m_szImagePath - 1);
  m_bTempImage = temporary;
  m_bImageReadable = readable;
}
