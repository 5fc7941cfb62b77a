// The script object's life and its class record: names are looked up in the
// tables, properties and methods handed to their owners.
#include "plugin/script_object.h"

#include <gtk/gtk.h>

#include <new>

#include "common/debuglog.h"
#include "plugin/document_origin.h"
#include "plugin/method_table.h"
#include "plugin/plugin_api.h"
#include "plugin/properties.h"
#include "plugin/variant_conv.h"

using oesqx::plugin::IdentifierName;
using oesqx::plugin::Property;

namespace {

// Returns null when the object or its seal description cannot be allocated, so every object handed
// to the browser has m_pSealInfo set.
NPObject* _Allocate(NPP npp, NPClass*) {
  VelmoraObject* object = new (std::nothrow) VelmoraObject(npp);
  if (object == nullptr) return nullptr;
  if (object->m_pSealInfo == nullptr) {
    delete object;
    return nullptr;
  }
  return object;
}

// Deleting through the derived type runs ScriptState's destructor, which frees the description and
// picture and deletes a temporary file.
void _Deallocate(NPObject* obj) { delete static_cast<VelmoraObject*>(obj); }

void _Invalidate(NPObject*) {}

// Entries without a run function still answer true here, and _Invoke then fails them.
bool _HasMethod(NPObject*, NPIdentifier name) {
  IdentifierName n(name);
  return oesqx::plugin::FindMethod(n.get()) != nullptr;
}

bool _Invoke(NPObject* obj, NPIdentifier name, const NPVariant* args, uint32_t argc, NPVariant* result) {
  IdentifierName n(name);
  const oesqx::plugin::MethodSpec* method = oesqx::plugin::FindMethod(n.get());
  if (method == nullptr || result == nullptr) return false;
  // A null argument array is treated as no arguments, so it is never read.
  if (argc > 0 && args == nullptr) argc = 0;
  VelmoraObject* object = static_cast<VelmoraObject*>(obj);
  // Reported by _HasMethod but not invocable: the browser raises a script
  // error.
  if (method->run == nullptr) return false;
  oesqx::plugin::ScriptArgs values;
  values.reserve(argc);
  // Each argument becomes a value free of browser types, with its text copied.
  for (uint32_t i = 0; i < argc; ++i) values.push_back(oesqx::plugin::ScriptValueOf(args[i]));
  // The page's origin is asked for on every call and passed to the method together with the object
  // and the arguments.
  const oesqx::plugin::PageOrigin origin = oesqx::plugin::DocumentOrigin(object->m_pNPP);
  // A script-error result, or a text the browser gives no memory for, makes _Invoke return false.
  return oesqx::plugin::SetMethodResult(result, oesqx::plugin::CallMethod(*method, *object, origin, values));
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
  // Unknown names and a null result slot fail before any state is read.
  if (p == Property::kNone || result == nullptr) return false;
  oesqx::plugin::ScriptValue value;
  if (!oesqx::plugin::GetProperty(*static_cast<VelmoraObject*>(obj), p, &value)) return false;
  return oesqx::plugin::SetScriptResult(result, value);
}

bool _SetProperty(NPObject* obj, NPIdentifier name, const NPVariant* value) {
  IdentifierName n(name);
  const Property p = oesqx::plugin::FindProperty(n.get());
  // A null value fails before conversion; type checks happen in SetProperty.
  if (p == Property::kNone || value == nullptr) return false;
  return oesqx::plugin::SetProperty(*static_cast<VelmoraObject*>(obj), p, oesqx::plugin::ScriptValueOf(*value));
}

// Removing properties, enumerating them, constructing the object and calling it directly are all
// refused.
bool _RemoveProperty(NPObject*, NPIdentifier) { return false; }

bool _Enumerate(NPObject*, NPIdentifier**, uint32_t*) { return false; }

bool _Construct(NPObject*, const NPVariant*, uint32_t, NPVariant*) { return false; }

// Structure version 3 is the NPClass layout that has the enumerate and construct slots filled
// below.
constexpr uint32_t kClassStructVersion = 3;

}  // namespace

// The entries follow the order of the NPClass fields; the browser reaches them through each
// object's _class pointer.
NPClass VelmoraObject::nsJsObject = {
    kClassStructVersion, _Allocate,    _Deallocate,  _Invalidate,     _HasMethod,
    _Invoke,             _InvokeDefault, _HasProperty, _GetProperty,  _SetProperty,
    _RemoveProperty,     _Enumerate,   _Construct,
};

VelmoraObject::VelmoraObject(NPP npp) : m_pNPP(npp) {
  oesqx::dbg::Str("VelmoraObject");
  // This points the object at nsJsObject, so the browser calls the functions above for it;
  // referenceCount starts at zero here.
  _class = &nsJsObject;
  referenceCount = 0;
}

void VelmoraObject::PictureChanged() {
  // Only the most recently built plug-in window is redrawn, and nothing happens when no window has
  // been built.
  if (m_pDocWnd != nullptr) gtk_widget_queue_draw(static_cast<GtkWidget*>(m_pDocWnd));
}
