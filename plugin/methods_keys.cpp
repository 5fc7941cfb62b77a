// Script methods: key information, PINs and the settings. Not built yet: every
// call gets the result for bad arguments.
#include "plugin/methods.h"

namespace oesqx::plugin::script {

MethodResult GetKeyInfos(const MethodCall& call) { return ArgError(call.spec); }
MethodResult UnblockKeyPIN(const MethodCall& call) { return ArgError(call.spec); }
MethodResult ChangeKeyPIN(const MethodCall& call) { return ArgError(call.spec); }
MethodResult SetValue(const MethodCall& call) { return ArgError(call.spec); }

}  // namespace oesqx::plugin::script
