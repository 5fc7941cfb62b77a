/*
 * Implements the browser's side of the plug-in function table. BrowserTable fills a zeroed
 * NPNetscapeFuncs with this file's functions, and each of them updates the file-wide g_counts.
 * Blocks from memalloc are recorded in g_blocks, so memfree can tell its own blocks from foreign
 * pointers. Identifiers are interned std::string objects owned by g_identifiers and handed out as
 * their addresses. Objects start at a reference count of 1 in CreateObject and are freed by
 * ReleaseObject when the count reaches 0, while SetXDisplay and SetDocumentOrigin set what
 * getvalue answers.
 */
#include "tools/plughost/browser_table.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <utility>

namespace oesqx::plughost {
namespace {

BrowserCounts g_counts;
std::set<void*> g_blocks;
// The map owns each string, and no code here erases an entry, so every identifier pointer stays
// valid for the whole process.
std::map<std::string, std::unique_ptr<std::string>> g_identifiers;
void* g_display = nullptr;
std::optional<std::string> g_origin;

// Minor version of the table: every slot this host fills is there.
constexpr uint16_t kTableVersion = 27;
// Toolkit answer for GTK+ 2.
constexpr int kToolkitGtk2 = 2;

void* MemAlloc(uint32_t size) {
  // A zero-byte request gets 1 byte, so it still yields a distinct, tracked, non-null pointer.
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p != nullptr) {
    g_blocks.insert(p);
    ++g_counts.mem_live;
  }
  return p;
}

void MemFree(void* p) {
  if (p == nullptr) return;
  // A pointer memalloc never gave out, or one already freed, is counted and never passed to free.
  if (g_blocks.erase(p) == 0) {
    ++g_counts.bad_frees;
    return;
  }
  --g_counts.mem_live;
  std::free(p);
}

uint32_t MemFlush(uint32_t) { return 0; }

NPIdentifier GetStringIdentifier(const NPUTF8* name) {
  return name != nullptr ? Identifier(name) : nullptr;
}

NPUTF8* UTF8FromIdentifier(NPIdentifier id) {
  if (id == nullptr) return nullptr;
  // The identifier is the address of the interned string.
  const std::string* name = static_cast<const std::string*>(id);
  // The copy comes from memalloc, so the plug-in frees it with memfree and mem_live stays
  // balanced.
  char* copy = static_cast<char*>(MemAlloc(static_cast<uint32_t>(name->size() + 1)));
  if (copy != nullptr) std::memcpy(copy, name->c_str(), name->size() + 1);
  return copy;
}

NPObject* CreateObject(NPP npp, NPClass* cls) {
  if (cls == nullptr) return nullptr;
  // Without an allocate hook, the object is a bare malloc; ReleaseObject frees it with free when
  // there is no deallocate hook.
  NPObject* obj = cls->allocate != nullptr ? cls->allocate(npp, cls)
                                           : static_cast<NPObject*>(std::malloc(sizeof(NPObject)));
  if (obj == nullptr) return nullptr;
  obj->_class = cls;
  // Overrides whatever count allocate set; the creator holds the first reference.
  obj->referenceCount = 1;
  ++g_counts.objects_created;
  ++g_counts.objects_live;
  return obj;
}

NPObject* RetainObject(NPObject* obj) {
  if (obj == nullptr) return nullptr;
  ++obj->referenceCount;
  ++g_counts.retains;
  return obj;
}

NPError GetValue(NPP, NPNVariable variable, void* value) {
  if (value == nullptr) return NPERR_INVALID_PARAM;
  switch (variable) {
    // Null until SetXDisplay is called.
    case NPNVxDisplay: *static_cast<void**>(value) = g_display; return NPERR_NO_ERROR;
    case NPNVToolkit: *static_cast<int*>(value) = kToolkitGtk2; return NPERR_NO_ERROR;
    case NPNVSupportsXEmbedBool: *static_cast<NPBool*>(value) = 1; return NPERR_NO_ERROR;
    case NPNVdocumentOrigin: {
      if (!g_origin.has_value()) return NPERR_GENERIC_ERROR;
      char* copy = static_cast<char*>(MemAlloc(static_cast<uint32_t>(g_origin->size() + 1)));
      // Returns the string as a fresh memalloc copy owned by the caller, for example origin "abc"
      // gives a 4-byte block.
      if (copy == nullptr) return NPERR_OUT_OF_MEMORY_ERROR;
      std::memcpy(copy, g_origin->c_str(), g_origin->size() + 1);
      *static_cast<char**>(value) = copy;
      return NPERR_NO_ERROR;
    }
    // Every other variable is refused.
    default: return NPERR_GENERIC_ERROR;
  }
}

void InvalidateRect(NPP, NPRect*) { ++g_counts.redraws; }
void InvalidateRegion(NPP, NPRegion) { ++g_counts.redraws; }
void ForceRedraw(NPP) { ++g_counts.redraws; }
const char* UserAgent(NPP) { return "oesqx-plughost/1.0"; }
void Status(NPP, const char*) {}

}  // namespace

NPNetscapeFuncs BrowserTable() {
  NPNetscapeFuncs t;
  // Zeroing leaves every slot not assigned below null.
  std::memset(&t, 0, sizeof t);
  t.size = sizeof t;
  // Major 0, minor 27.
  t.version = kTableVersion;
  t.status = Status;
  t.uagent = UserAgent;
  t.memalloc = MemAlloc;
  t.memfree = MemFree;
  t.memflush = MemFlush;
  t.getvalue = GetValue;
  t.invalidaterect = InvalidateRect;
  t.invalidateregion = InvalidateRegion;
  t.forceredraw = ForceRedraw;
  t.getstringidentifier = GetStringIdentifier;
  t.utf8fromidentifier = UTF8FromIdentifier;
  t.createobject = CreateObject;
  t.retainobject = RetainObject;
  t.releaseobject = ReleaseObject;
  t.releasevariantvalue = ReleaseVariant;
  return t;
}

NPIdentifier Identifier(const std::string& name) {
  // operator[] inserts an empty slot on first lookup; it is filled once, so later lookups of the
  // same name return the same pointer.
  auto& slot = g_identifiers[name];
  if (!slot) slot = std::make_unique<std::string>(name);
  return slot.get();
}

const BrowserCounts& Counts() { return g_counts; }

void ReleaseObject(NPObject* obj) {
  if (obj == nullptr) return;
  // An object already at 0 is counted and left untouched, so its count is not decremented again.
  if (obj->referenceCount == 0) {
    ++g_counts.over_releases;
    return;
  }
  ++g_counts.releases;
  // Only the release that brings the count to 0 frees the object.
  if (--obj->referenceCount > 0) return;
  --g_counts.objects_live;
  if (obj->_class != nullptr && obj->_class->deallocate != nullptr) {
    obj->_class->deallocate(obj);
  } else {
    std::free(obj);
  }
}

void ReleaseVariant(NPVariant* v) {
  if (v == nullptr) return;
  // String data is freed through MemFree, so a string that memalloc never gave out is counted as a
  // bad free.
  if (v->type == NPVariantType_String) MemFree(const_cast<NPUTF8*>(v->value.stringValue.UTF8Characters));
  if (v->type == NPVariantType_Object) ReleaseObject(v->value.objectValue);
  // Setting the variant to Void makes a repeated release a no-op.
  v->type = NPVariantType_Void;
}

void SetXDisplay(void* display) { g_display = display; }

void SetDocumentOrigin(std::optional<std::string> origin) { g_origin = std::move(origin); }

}  // namespace oesqx::plughost
