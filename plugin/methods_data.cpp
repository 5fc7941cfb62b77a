// Script methods: digests and data signatures. Not built yet: every
// call gets the result for bad arguments.
#include "plugin/methods.h"

namespace oesqx::plugin::script {

MethodResult DigestData(const MethodCall& call) { return ArgError(call.spec); }
MethodResult VerifyDigest(const MethodCall& call) { return ArgError(call.spec); }
MethodResult SignData(const MethodCall& call) { return ArgError(call.spec); }
MethodResult VerifyData(const MethodCall& call) { return ArgError(call.spec); }

}  // namespace oesqx::plugin::script
