// Script methods: stamping a digest and verifying a stamp. Not built yet: every
// call gets the result for bad arguments.
#include "plugin/methods.h"

namespace oesqx::plugin::script {

MethodResult AddSeal(const MethodCall& call) { return ArgError(call.spec); }
MethodResult VerifySign(const MethodCall& call) { return ArgError(call.spec); }

}  // namespace oesqx::plugin::script
