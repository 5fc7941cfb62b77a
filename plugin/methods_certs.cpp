// Script methods: the key certificate and certificate checks. Not built yet: every
// call gets the result for bad arguments.
#include "plugin/methods.h"

namespace oesqx::plugin::script {

MethodResult GetCardCert(const MethodCall& call) { return ArgError(call.spec); }
MethodResult ParseCert(const MethodCall& call) { return ArgError(call.spec); }
MethodResult CertVerifyRoot(const MethodCall& call) { return ArgError(call.spec); }
MethodResult CertVerifyCRL(const MethodCall& call) { return ArgError(call.spec); }

}  // namespace oesqx::plugin::script
