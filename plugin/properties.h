// Reading and writing the object's twelve properties, on its state.
#ifndef OESQX_PLUGIN_PROPERTIES_H
#define OESQX_PLUGIN_PROPERTIES_H

#include "plugin/script_names.h"
#include "plugin/script_state.h"
#include "plugin/script_value.h"

namespace oesqx::plugin {

// False for a failed read (the browser raises a script error).
bool GetProperty(ScriptState& object, Property property, ScriptValue* result);
// False for a value of the wrong type or a failed store.
bool SetProperty(ScriptState& object, Property property, const ScriptValue& value);

// The picture properties.
bool GetImagePath(ScriptState& object, ScriptValue* result);
bool SetImagePath(ScriptState& object, const ScriptValue& value);
bool GetEncBmp(ScriptState& object, ScriptValue* result);
bool SetEncBmp(ScriptState& object, const ScriptValue& value);

}  // namespace oesqx::plugin

#endif
