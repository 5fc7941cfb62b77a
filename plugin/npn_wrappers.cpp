// Calls into the browser through the plug-in's copy of its table. A slot the
// browser did not provide is never called; the call fails instead.
#include "common/debuglog.h"
#include "plugin/browser.h"
#include "plugin/plugin_api.h"

namespace {

// The minor version of the browser's table, from its version field.
int BrowserMinor() { return NPNFuncs.version & 0xFF; }

// Minor versions from which the browser offers notifying requests and
// plug-in-made streams.
constexpr int kHasNotification = 9;
// Compared with the low byte of the table's version: a browser at minor 8 gets stream output but
// not notifying requests, and one at minor 9 or above gets both.
constexpr int kHasStreamOutput = 8;

}  // namespace

namespace oesqx::plugin {

// Returns null both when the slot is missing and when the browser returns null, so callers cannot
// tell the cases apart and must handle null.
NPUTF8* BrowserUTF8FromIdentifier(NPIdentifier id) {
  return NPNFuncs.utf8fromidentifier != nullptr ? NPNFuncs.utf8fromidentifier(id) : nullptr;
}

NPObject* BrowserCreateObject(NPP instance, NPClass* cls) {
  return NPNFuncs.createobject != nullptr ? NPNFuncs.createobject(instance, cls) : nullptr;
}

// A null object comes back as null without calling the browser; with the slot missing the object
// is not retained and null comes back.
NPObject* BrowserRetainObject(NPObject* obj) {
  return NPNFuncs.retainobject != nullptr && obj != nullptr ? NPNFuncs.retainobject(obj) : nullptr;
}

// Does nothing for a null object or a missing slot, so a release after a failed create is
// harmless.
void BrowserReleaseObject(NPObject* obj) {
  if (NPNFuncs.releaseobject != nullptr && obj != nullptr) NPNFuncs.releaseobject(obj);
}

}  // namespace oesqx::plugin

extern "C" {

// A missing slot in the plain calls gives NPERR_GENERIC_ERROR, while the versioned calls answer
// NPERR_INCOMPATIBLE_VERSION_ERROR.
NPError NPN_GetURL(NPP instance, const char* url, const char* window) {
  if (NPNFuncs.geturl == nullptr) return NPERR_GENERIC_ERROR;
  return NPNFuncs.geturl(instance, url, window);
}

// The version check comes first, so a browser at minor 8 is refused even if it filled the slot.
NPError NPN_GetURLNotify(NPP instance, const char* url, const char* window, void* notifyData) {
  if (BrowserMinor() < kHasNotification) return NPERR_INCOMPATIBLE_VERSION_ERROR;
  if (NPNFuncs.geturlnotify == nullptr) return NPERR_INCOMPATIBLE_VERSION_ERROR;
  return NPNFuncs.geturlnotify(instance, url, window, notifyData);
}

NPError NPN_PostURL(NPP instance, const char* url, const char* window, uint32_t len, const char* buf,
                    NPBool file) {
  if (NPNFuncs.posturl == nullptr) return NPERR_GENERIC_ERROR;
  return NPNFuncs.posturl(instance, url, window, len, buf, file);
}

NPError NPN_PostURLNotify(NPP instance, const char* url, const char* window, uint32_t len,
                          const char* buf, NPBool file, void* notifyData) {
  if (BrowserMinor() < kHasNotification) return NPERR_INCOMPATIBLE_VERSION_ERROR;
  if (NPNFuncs.posturlnotify == nullptr) return NPERR_INCOMPATIBLE_VERSION_ERROR;
  return NPNFuncs.posturlnotify(instance, url, window, len, buf, file, notifyData);
}

NPError NPN_RequestRead(NPStream* stream, NPByteRange* rangeList) {
  if (NPNFuncs.requestread == nullptr) return NPERR_GENERIC_ERROR;
  return NPNFuncs.requestread(stream, rangeList);
}

// Stream output needs minor 8 or above; the same pair of checks guards NPN_Write and
// NPN_DestroyStream.
NPError NPN_NewStream(NPP instance, NPMIMEType type, const char* window, NPStream** stream) {
  if (BrowserMinor() < kHasStreamOutput) return NPERR_INCOMPATIBLE_VERSION_ERROR;
  if (NPNFuncs.newstream == nullptr) return NPERR_INCOMPATIBLE_VERSION_ERROR;
  return NPNFuncs.newstream(instance, type, window, stream);
}

// Returns -1, meaning no bytes were written, both for a browser that is too old and for a missing
// slot.
int32_t NPN_Write(NPP instance, NPStream* stream, int32_t len, void* buffer) {
  if (BrowserMinor() < kHasStreamOutput) return -1;
  if (NPNFuncs.write == nullptr) return -1;
  return NPNFuncs.write(instance, stream, len, buffer);
}

NPError NPN_DestroyStream(NPP instance, NPStream* stream, NPReason reason) {
  if (BrowserMinor() < kHasStreamOutput) return NPERR_INCOMPATIBLE_VERSION_ERROR;
  if (NPNFuncs.destroystream == nullptr) return NPERR_INCOMPATIBLE_VERSION_ERROR;
  return NPNFuncs.destroystream(instance, stream, reason);
}

// Status text, invalidation and redraw requests are dropped without any sign when their slot is
// missing.
void NPN_Status(NPP instance, const char* message) {
  if (NPNFuncs.status != nullptr) NPNFuncs.status(instance, message);
}

const char* NPN_UserAgent(NPP instance) {
  return NPNFuncs.uagent != nullptr ? NPNFuncs.uagent(instance) : nullptr;
}

// Null means no memory; without a memalloc slot every allocation fails.
void* NPN_MemAlloc(uint32_t size) {
  return NPNFuncs.memalloc != nullptr ? NPNFuncs.memalloc(size) : nullptr;
}

void NPN_MemFree(void* ptr) {
  if (NPNFuncs.memfree != nullptr) NPNFuncs.memfree(ptr);
}

// Reports 0 bytes freed when the slot is missing.
uint32_t NPN_MemFlush(uint32_t size) {
  return NPNFuncs.memflush != nullptr ? NPNFuncs.memflush(size) : 0;
}

void NPN_ReloadPlugins(NPBool reloadPages) {
  if (NPNFuncs.reloadplugins != nullptr) NPNFuncs.reloadplugins(reloadPages);
}

NPError NPN_GetValue(NPP instance, NPNVariable variable, void* value) {
  if (NPNFuncs.getvalue == nullptr) return NPERR_GENERIC_ERROR;
  return NPNFuncs.getvalue(instance, variable, value);
}

NPError NPN_SetValue(NPP instance, NPPVariable variable, void* value) {
  if (NPNFuncs.setvalue == nullptr) return NPERR_GENERIC_ERROR;
  return NPNFuncs.setvalue(instance, variable, value);
}

void NPN_InvalidateRect(NPP instance, NPRect* rect) {
  if (NPNFuncs.invalidaterect != nullptr) NPNFuncs.invalidaterect(instance, rect);
}

void NPN_InvalidateRegion(NPP instance, NPRegion region) {
  if (NPNFuncs.invalidateregion != nullptr) NPNFuncs.invalidateregion(instance, region);
}

void NPN_ForceRedraw(NPP instance) {
  if (NPNFuncs.forceredraw != nullptr) NPNFuncs.forceredraw(instance);
}

// Reports the plug-in as 0.28 and splits the browser's version field; any null out-pointer is
// skipped.
void NPN_Version(int* plugin_major, int* plugin_minor, int* netscape_major, int* netscape_minor) {
  if (plugin_major != nullptr) *plugin_major = 0;
  if (plugin_minor != nullptr) *plugin_minor = 28;
  // The high byte is the major version: 0x001B gives 0 here and 27 below.
  if (netscape_major != nullptr) *netscape_major = NPNFuncs.version >> 8;
  if (netscape_minor != nullptr) *netscape_minor = NPNFuncs.version & 0xFF;
}

}  // extern "C"
