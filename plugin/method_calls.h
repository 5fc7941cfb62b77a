// The script methods, one entry per group. Each handles the methods of its
// group and returns what _Invoke hands the browser.
#ifndef OESQX_PLUGIN_METHOD_CALLS_H
#define OESQX_PLUGIN_METHOD_CALLS_H

#include <cstdint>

#include "plugin/npapi_decls.h"
#include "plugin/script_names.h"

class VelmoraObject;

namespace oesqx::plugin {

// Seals, signing, verification and certificates.
bool InvokeSealMethod(VelmoraObject* object, const MethodEntry& method, const NPVariant* args,
                      uint32_t argc, NPVariant* result);
// Web seals.
bool InvokeWebSealMethod(VelmoraObject* object, const MethodEntry& method, const NPVariant* args,
                         uint32_t argc, NPVariant* result);
// Keys, data signing, Base64, files and pictures.
bool InvokeKeyMethod(VelmoraObject* object, const MethodEntry& method, const NPVariant* args,
                     uint32_t argc, NPVariant* result);

// A method's result for bad arguments: -121 for a number, the empty text for
// a text; logs "<name> arg err". True, as for every handled method, unless
// the browser gave no memory for the text.
bool ArgError(const MethodEntry& method, NPVariant* result);

}  // namespace oesqx::plugin

#endif
