/* The browser plug-in's exported C interface: the entry points a browser
 * looks up by name, thin wrappers over the browser's function table, and the
 * window that receives redraw requests. */
#ifndef OESQX_PLUGIN_PLUGIN_API_H
#define OESQX_PLUGIN_PLUGIN_API_H

#include "common/export.h"
#include "plugin/npapi_decls.h"

OESQX_EXTERN_C_BEGIN

/* The GtkFixed of the most recently built plug-in window, or null. */
OESQX_API extern void* m_pDocWnd;

/* "1.0.0.0". */
OESQX_API const char* NP_GetPluginVersion(void);
/* "application/oesqx-plugin:oes:Oesqx plugin". */
OESQX_API const char* NP_GetMIMEDescription(void);
/* Variable 1: the name string, 2: the description string (both 0);
 * anything else 9. */
OESQX_API NPError NP_GetValue(void* future, NPPVariable variable, void* value);
/* Copies the browser's table, fills the plug-in's and loads the key
 * drivers. 0, 3 for a null table, 8 for a browser of another major version. */
OESQX_API NPError NP_Initialize(NPNetscapeFuncs* browser, NPPluginFuncs* plugin);
/* Frees the key drivers and the dialog library. Always 0. */
OESQX_API NPError NP_Shutdown(void);

/* Calls through the browser's table. A slot the browser's table did not
 * provide is never called: the wrapper returns 1 (generic error), null or
 * nothing instead, and the version-gated ones their gated result. */
OESQX_API NPError NPN_GetURL(NPP instance, const char* url, const char* window);
OESQX_API NPError NPN_GetURLNotify(NPP instance, const char* url, const char* window, void* notifyData);
OESQX_API NPError NPN_PostURL(NPP instance, const char* url, const char* window, uint32_t len,
                              const char* buf, NPBool file);
OESQX_API NPError NPN_PostURLNotify(NPP instance, const char* url, const char* window, uint32_t len,
                                    const char* buf, NPBool file, void* notifyData);
OESQX_API NPError NPN_RequestRead(NPStream* stream, NPByteRange* rangeList);
OESQX_API NPError NPN_NewStream(NPP instance, NPMIMEType type, const char* window, NPStream** stream);
OESQX_API int32_t NPN_Write(NPP instance, NPStream* stream, int32_t len, void* buffer);
OESQX_API NPError NPN_DestroyStream(NPP instance, NPStream* stream, NPReason reason);
OESQX_API void NPN_Status(NPP instance, const char* message);
OESQX_API const char* NPN_UserAgent(NPP instance);
OESQX_API void* NPN_MemAlloc(uint32_t size);
OESQX_API void NPN_MemFree(void* ptr);
OESQX_API uint32_t NPN_MemFlush(uint32_t size);
OESQX_API void NPN_ReloadPlugins(NPBool reloadPages);
OESQX_API NPError NPN_GetValue(NPP instance, NPNVariable variable, void* value);
OESQX_API NPError NPN_SetValue(NPP instance, NPPVariable variable, void* value);
OESQX_API void NPN_InvalidateRect(NPP instance, NPRect* rect);
OESQX_API void NPN_InvalidateRegion(NPP instance, NPRegion region);
OESQX_API void NPN_ForceRedraw(NPP instance);
/* The plug-in's version (0, 28) and the browser table's (major, minor). */
OESQX_API void NPN_Version(int* plugin_major, int* plugin_minor, int* netscape_major,
                           int* netscape_minor);

OESQX_EXTERN_C_END

#endif
