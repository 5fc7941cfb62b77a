// Script methods: a seal into a file or onto the key. Not built yet: every
// call gets the result for bad arguments.
#include "plugin/methods.h"

namespace oesqx::plugin::script {

MethodResult DecodeSealToFile(const MethodCall& call) { return ArgError(call.spec); }
MethodResult DecodeSealToCard(const MethodCall& call) { return ArgError(call.spec); }

}  // namespace oesqx::plugin::script
