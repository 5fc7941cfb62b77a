// Script methods: seals and their pictures. Not built yet: every
// call gets the result for bad arguments.
#include "plugin/methods.h"

namespace oesqx::plugin::script {

MethodResult GetSealList(const MethodCall& call) { return ArgError(call.spec); }
MethodResult GetSeal(const MethodCall& call) { return ArgError(call.spec); }
MethodResult GetSealImage(const MethodCall& call) { return ArgError(call.spec); }
MethodResult GetSignImage(const MethodCall& call) { return ArgError(call.spec); }
MethodResult GetSealInfo(const MethodCall& call) { return ArgError(call.spec); }

}  // namespace oesqx::plugin::script
