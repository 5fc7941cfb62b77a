// Reading and writing the object's twelve properties.
#ifndef OESQX_PLUGIN_PROPERTIES_H
#define OESQX_PLUGIN_PROPERTIES_H

#include "plugin/npapi_decls.h"
#include "plugin/script_names.h"

class VelmoraObject;

namespace oesqx::plugin {

// False for a failed read (the browser raises a script error).
bool GetProperty(VelmoraObject* object, Property property, NPVariant* result);
// False for a value of the wrong type or a failed store.
bool SetProperty(VelmoraObject* object, Property property, const NPVariant& value);

// The picture properties.
bool GetImagePath(VelmoraObject* object, NPVariant* result);
bool SetImagePath(VelmoraObject* object, const NPVariant& value);
bool GetEncBmp(VelmoraObject* object, NPVariant* result);
bool SetEncBmp(VelmoraObject* object, const NPVariant& value);

}  // namespace oesqx::plugin

#endif
