// A browser's side of the plug-in interface, enough to host a plug-in:
// identifiers, script objects with reference counts, memory, redraw
// requests. Everything is counted so that a host can check the plug-in's
// balance of references and allocations.
#ifndef OESQX_TOOLS_PLUGHOST_BROWSER_TABLE_H
#define OESQX_TOOLS_PLUGHOST_BROWSER_TABLE_H

#include <cstdint>
#include <optional>
#include <string>

#include "plugin/npapi_decls.h"

namespace oesqx::plughost {

struct BrowserCounts {
  long objects_created = 0;
  long objects_live = 0;
  long retains = 0;
  long releases = 0;
  // Releases of an object whose count was already 0 (never forwarded).
  long over_releases = 0;
  // Blocks from memalloc not yet given back through memfree.
  long mem_live = 0;
  // Frees of pointers memalloc never gave out (never forwarded).
  long bad_frees = 0;
  long redraws = 0;
};

// A complete table (472 bytes, version 0.27) over this browser's functions.
NPNetscapeFuncs BrowserTable();
// The identifier of `name` (the same pointer for the same name).
NPIdentifier Identifier(const std::string& name);
const BrowserCounts& Counts();
// Drops a reference to `obj`, as the browser's releaseobject.
void ReleaseObject(NPObject* obj);
// Frees what a variant holds, as the browser's releasevariantvalue.
void ReleaseVariant(NPVariant* v);
// Sets what getvalue answers for the X display.
void SetXDisplay(void* display);
// Sets the page origin getvalue answers for NPNVdocumentOrigin (a copy
// from memalloc, as a browser gives it); none: the variable is refused.
void SetDocumentOrigin(std::optional<std::string> origin);

}  // namespace oesqx::plughost

#endif
