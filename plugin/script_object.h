// The object page script sees through NPAPI: twelve properties (a seal
// description and the current seal picture) and the methods of the method
// table, with the object's state kept in its ScriptState.
#ifndef OESQX_PLUGIN_SCRIPT_OBJECT_H
#define OESQX_PLUGIN_SCRIPT_OBJECT_H

#include "plugin/npapi_decls.h"
#include "plugin/script_state.h"

class CTestPlug;

class VelmoraObject : public NPObject, public oesqx::plugin::ScriptState {
 public:
  explicit VelmoraObject(NPP npp);
  ~VelmoraObject() override = default;

  static NPClass nsJsObject;

  CTestPlug* m_pPlugin = nullptr;
  // The instance the browser made the object for; the page's origin is
  // asked through it.
  NPP m_pNPP = nullptr;

 protected:
  void PictureChanged() override;
};

#endif
