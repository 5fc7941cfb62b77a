// Script methods: choosing and previewing the picture for a new seal. Not built yet: every
// call gets the result for bad arguments.
#include "plugin/methods.h"

namespace oesqx::plugin::script {

MethodResult SelectImage(const MethodCall& call) { return ArgError(call.spec); }
MethodResult GetPreviewImg(const MethodCall& call) { return ArgError(call.spec); }

}  // namespace oesqx::plugin::script
