// Script methods: seals, signing, verification and certificates. Until
// their work is built here every call gets the result for bad arguments.
#include "plugin/method_calls.h"

namespace oesqx::plugin {

bool InvokeSealMethod(VelmoraObject*, const MethodEntry& method, const NPVariant*, uint32_t, NPVariant* result) {
  return ArgError(method, result);
}

}  // namespace oesqx::plugin
