// The origin of the page an instance plays for, asked of the browser.
#ifndef OESQX_PLUGIN_DOCUMENT_ORIGIN_H
#define OESQX_PLUGIN_DOCUMENT_ORIGIN_H

#include "plugin/npapi_decls.h"
#include "plugin/origin_gate.h"

namespace oesqx::plugin {

// NPN_GetValue(NPNVdocumentOrigin): the browser's UTF-8 text, copied and
// given back with NPN_MemFree; no value when the browser tells none.
PageOrigin DocumentOrigin(NPP instance);

}  // namespace oesqx::plugin

#endif
