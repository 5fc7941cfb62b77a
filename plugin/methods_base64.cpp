// Script methods: Base64 of texts and files. Not built yet: every
// call gets the result for bad arguments.
#include "plugin/methods.h"

namespace oesqx::plugin::script {

MethodResult DecodeBase64(const MethodCall& call) { return ArgError(call.spec); }
MethodResult DecodeBase64ToFile(const MethodCall& call) { return ArgError(call.spec); }
MethodResult EncodeBase64(const MethodCall& call) { return ArgError(call.spec); }
MethodResult EncodeBase64FromFile(const MethodCall& call) { return ArgError(call.spec); }

}  // namespace oesqx::plugin::script
