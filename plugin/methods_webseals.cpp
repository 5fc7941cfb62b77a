// Script methods: web seals. Not built yet: every
// call gets the result for bad arguments.
#include "plugin/methods.h"

namespace oesqx::plugin::script {

MethodResult CreateWebSeal(const MethodCall& call) { return ArgError(call.spec); }
MethodResult OpenWebSeal(const MethodCall& call) { return ArgError(call.spec); }
MethodResult GetNextWebSeal(const MethodCall& call) { return ArgError(call.spec); }
MethodResult GetWebSealTagName(const MethodCall& call) { return ArgError(call.spec); }
MethodResult GetWebSealTagPos(const MethodCall& call) { return ArgError(call.spec); }
MethodResult GetWebSealInfo(const MethodCall& call) { return ArgError(call.spec); }
MethodResult GetWebSealCert(const MethodCall& call) { return ArgError(call.spec); }
MethodResult GetWebSealImg(const MethodCall& call) { return ArgError(call.spec); }
MethodResult VerifyWebSeal(const MethodCall& call) { return ArgError(call.spec); }
MethodResult FreeWebSealObj(const MethodCall& call) { return ArgError(call.spec); }

}  // namespace oesqx::plugin::script
