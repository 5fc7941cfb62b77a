// The plug-in's copy of the browser's function table and the calls the
// plug-in makes through it. Every call checks its slot: a slot the browser's
// table did not provide (a short table) fails instead of being called.
#ifndef OESQX_PLUGIN_BROWSER_H
#define OESQX_PLUGIN_BROWSER_H

#include "plugin/npapi_decls.h"

extern "C" {
// Filled by NP_Initialize: the bytes the browser's table provides, the rest
// zero.
extern NPNetscapeFuncs NPNFuncs;
}

namespace oesqx::plugin {

// The identifier's name as a browser-allocated text, or null.
NPUTF8* BrowserUTF8FromIdentifier(NPIdentifier id);
// A new object of `cls` for `instance`, or null.
NPObject* BrowserCreateObject(NPP instance, NPClass* cls);
// The object with one more reference, or null when it cannot be retained.
NPObject* BrowserRetainObject(NPObject* obj);
void BrowserReleaseObject(NPObject* obj);

}  // namespace oesqx::plugin

#endif
