/* The records and function tables shared between a browser and an NPAPI
 * plug-in on 64-bit Linux (X11, XEmbed windows). The layouts and slot orders
 * are the ones browsers fill and read; slots this component never calls are
 * typed as plain function pointers but keep their places. Compiles as C. */
#ifndef OESQX_PLUGIN_NPAPI_DECLS_H
#define OESQX_PLUGIN_NPAPI_DECLS_H

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* NPError carries the NPERR_ codes below and NPReason carries a stream's end reason; both are 16
   bits wide, as every slot type that returns them expects. */
typedef int16_t NPError;
typedef int16_t NPReason;
/* NPBool is one byte, so a query that writes an NPBool through void* must store exactly one byte,
   as NPP_GetValue does for NPPVpluginNeedsXEmbed. */
typedef unsigned char NPBool;
typedef char* NPMIMEType;
typedef char NPUTF8;
/* NPIdentifier and NPRegion are opaque: only the browser creates and reads them, and this
   component only passes them back to it. */
typedef void* NPIdentifier;
typedef void* NPRegion;
/* Any slot this component never calls. */
typedef void (*NPUnusedFunc)(void);

/* Results of the entry points. */
enum {
  /* These numbers are the ones the browser sends and expects back, so none may be renumbered; 6
     and 7 are simply not named here. */
  NPERR_NO_ERROR = 0,
  NPERR_GENERIC_ERROR = 1,
  NPERR_INVALID_INSTANCE_ERROR = 2,
  NPERR_INVALID_FUNCTABLE_ERROR = 3,
  NPERR_MODULE_LOAD_FAILED_ERROR = 4,
  NPERR_OUT_OF_MEMORY_ERROR = 5,
  NPERR_INCOMPATIBLE_VERSION_ERROR = 8,
  NPERR_INVALID_PARAM = 9
};

/* The plug-in's instance as the browser knows it. */
typedef struct _NPP {
  /* Set by NPP_New and cleared by NPP_Destroy or by a failed first NPP_SetWindow; null means there
     is no live instance, and every table function then falls back to a default answer. */
  void* pdata; /* the plug-in's own instance */
  void* ndata; /* the browser's */
} NPP_t;
/* Every entry point takes this handle first; the table functions check it for null before reading
   pdata. */
typedef NPP_t* NPP;

/* The browser owns this record for the stream's life; url and headers point into its memory and
   are not freed by the plug-in. */
typedef struct _NPStream {
  void* pdata;
  void* ndata;
  const char* url;
  /* The stream's total length in bytes, or 0 when the browser does not know it. */
  uint32_t end;
  uint32_t lastmodified;
  void* notifyData;
  const char* headers;
} NPStream;

/* A singly linked list handed to NPN_RequestRead; a null next ends it. */
typedef struct _NPByteRange {
  int32_t offset;
  uint32_t length;
  struct _NPByteRange* next;
} NPByteRange;

/* Holds len bytes at buf; NPP_New and NPP_Destroy here ignore the saved data they are given. */
typedef struct _NPSavedData {
  int32_t len;
  void* buf;
} NPSavedData;

/* The sides come in top, left, bottom, right order and are 16 bits each, unlike NPWindow's signed
   x and y and its 32-bit width and height. */
typedef struct _NPRect {
  uint16_t top;
  uint16_t left;
  uint16_t bottom;
  uint16_t right;
} NPRect;

typedef enum { NPWindowTypeWindow = 1, NPWindowTypeDrawable = 2 } NPWindowType;

/* The plug-in's area on the page; on X11 `window` holds the XID of the
 * window the plug-in embeds itself into. */
typedef struct _NPWindow {
  /* Null until the browser has a window; NPP_SetWindow starts the instance only at the first
     non-null handle. */
  void* window;
  int32_t x;
  int32_t y;
  uint32_t width;
  uint32_t height;
  NPRect clipRect;
  /* This is the browser's pointer; it is cast to NPSetWindowCallbackStruct* before use. */
  void* ws_info; /* NPSetWindowCallbackStruct* */
  NPWindowType type;
} NPWindow;

/* The X11 details that come with a window. */
typedef struct {
  int32_t type;
  /* Xlib's Display* and Visual* are held as void* so the header needs no Xlib; colormap keeps
     Xlib's unsigned long width. */
  void* display;
  void* visual;
  unsigned long colormap;
  unsigned int depth;
} NPSetWindowCallbackStruct;

/* Printing is forwarded untouched; its record is never looked into. */
typedef struct _NPPrint NPPrint;

/* Queries the browser makes of the plug-in. */
typedef enum {
  /* The values are fixed numbers, not a dense range; 14 is answered by NPP_GetValue before the
     instance is even looked up. */
  NPPVpluginNameString = 1,
  NPPVpluginDescriptionString = 2,
  NPPVpluginWindowBool = 3,
  NPPVpluginTransparentBool = 4,
  NPPVpluginNeedsXEmbed = 14,
  NPPVpluginScriptableNPObject = 15
} NPPVariable;

/* Queries the plug-in makes of the browser. */
typedef enum {
  /* This numbering is separate from NPPVariable: NPNVSupportsXEmbedBool and NPPVpluginNeedsXEmbed
     share the value 14, so the two enums must never be mixed. */
  NPNVxDisplay = 1,
  NPNVxtAppContext = 2,
  NPNVnetscapeWindow = 3,
  NPNVjavascriptEnabledBool = 4,
  NPNVToolkit = 13,
  NPNVSupportsXEmbedBool = 14,
  NPNVWindowNPObject = 15,
  NPNVPluginElementNPObject = 16,
  /* The origin string comes back in memory from the browser's allocator and is given back with
     NPN_MemFree. */
  NPNVdocumentOrigin = 22
} NPNVariable;

/* ---- Script objects ---- */

typedef struct NPObject NPObject;
typedef struct NPClass NPClass;

/* Not NUL-terminated: UTF8Length counts bytes, so the text must be copied by length. */
typedef struct _NPString {
  const NPUTF8* UTF8Characters;
  uint32_t UTF8Length;
} NPString;

/* Tells which member of NPVariant's union holds the value; Void and Null use none. */
typedef enum {
  NPVariantType_Void = 0,
  NPVariantType_Null = 1,
  NPVariantType_Bool = 2,
  NPVariantType_Int32 = 3,
  NPVariantType_Double = 4,
  NPVariantType_String = 5,
  NPVariantType_Object = 6
} NPVariantType;

/* Read only the union member that type names; a String or Object value holds browser resources
   that NPN_ReleaseVariantValue gives back. */
typedef struct _NPVariant {
  NPVariantType type;
  union {
    bool boolValue;
    int32_t intValue;
    double doubleValue;
    NPString stringValue;
    NPObject* objectValue;
  } value;
} NPVariant;

/* NPN_CreateObject calls allocate when it is set; a class whose objects carry more fields
   allocates the larger record with the NPObject head first. */
typedef NPObject* (*NPAllocateFunctionPtr)(NPP npp, NPClass* aClass);
typedef void (*NPDeallocateFunctionPtr)(NPObject* npobj);
typedef void (*NPInvalidateFunctionPtr)(NPObject* npobj);
typedef bool (*NPHasMethodFunctionPtr)(NPObject* npobj, NPIdentifier name);
/* args holds argCount values owned by the caller; the callee fills result, which the caller then
   releases. */
typedef bool (*NPInvokeFunctionPtr)(NPObject* npobj, NPIdentifier name, const NPVariant* args,
                                    uint32_t argCount, NPVariant* result);
typedef bool (*NPInvokeDefaultFunctionPtr)(NPObject* npobj, const NPVariant* args, uint32_t argCount,
                                           NPVariant* result);
typedef bool (*NPHasPropertyFunctionPtr)(NPObject* npobj, NPIdentifier name);
typedef bool (*NPGetPropertyFunctionPtr)(NPObject* npobj, NPIdentifier name, NPVariant* result);
typedef bool (*NPSetPropertyFunctionPtr)(NPObject* npobj, NPIdentifier name, const NPVariant* value);
typedef bool (*NPRemovePropertyFunctionPtr)(NPObject* npobj, NPIdentifier name);
/* The callee allocates the identifier array with NPN_MemAlloc and sets count to its length. */
typedef bool (*NPEnumerationFunctionPtr)(NPObject* npobj, NPIdentifier** value, uint32_t* count);
typedef bool (*NPConstructFunctionPtr)(NPObject* npobj, const NPVariant* args, uint32_t argCount,
                                       NPVariant* result);

/* The behaviour of a kind of script object (structure version 3: up to
 * `construct`). */
struct NPClass {
  /* A value of 3 tells the browser that every slot through construct may be read. */
  uint32_t structVersion;
  NPAllocateFunctionPtr allocate;
  NPDeallocateFunctionPtr deallocate;
  NPInvalidateFunctionPtr invalidate;
  NPHasMethodFunctionPtr hasMethod;
  NPInvokeFunctionPtr invoke;
  NPInvokeDefaultFunctionPtr invokeDefault;
  NPHasPropertyFunctionPtr hasProperty;
  NPGetPropertyFunctionPtr getProperty;
  NPSetPropertyFunctionPtr setProperty;
  NPRemovePropertyFunctionPtr removeProperty;
  NPEnumerationFunctionPtr enumerate;
  NPConstructFunctionPtr construct;
};

/* The head every script object starts with; the browser keeps the count. */
struct NPObject {
  NPClass* _class;
  /* Raised by NPN_RetainObject and lowered by NPN_ReleaseObject; the object is deallocated when it
     reaches 0. */
  uint32_t referenceCount;
};

/* ---- The browser's function table ---- */

typedef NPError (*NPN_GetURLProcPtr)(NPP, const char* url, const char* window);
typedef NPError (*NPN_PostURLProcPtr)(NPP, const char* url, const char* window, uint32_t len,
                                      const char* buf, NPBool file);
typedef NPError (*NPN_RequestReadProcPtr)(NPStream* stream, NPByteRange* rangeList);
typedef NPError (*NPN_NewStreamProcPtr)(NPP, NPMIMEType type, const char* window, NPStream** stream);
typedef int32_t (*NPN_WriteProcPtr)(NPP, NPStream* stream, int32_t len, void* buffer);
typedef NPError (*NPN_DestroyStreamProcPtr)(NPP, NPStream* stream, NPReason reason);
typedef void (*NPN_StatusProcPtr)(NPP, const char* message);
typedef const char* (*NPN_UserAgentProcPtr)(NPP);
/* Memory the browser is to free, such as a returned string, must come from memalloc. */
typedef void* (*NPN_MemAllocProcPtr)(uint32_t size);
typedef void (*NPN_MemFreeProcPtr)(void* ptr);
typedef uint32_t (*NPN_MemFlushProcPtr)(uint32_t size);
typedef void (*NPN_ReloadPluginsProcPtr)(NPBool reloadPages);
typedef NPError (*NPN_GetURLNotifyProcPtr)(NPP, const char* url, const char* window, void* notifyData);
typedef NPError (*NPN_PostURLNotifyProcPtr)(NPP, const char* url, const char* window, uint32_t len,
                                            const char* buf, NPBool file, void* notifyData);
typedef NPError (*NPN_GetValueProcPtr)(NPP, NPNVariable variable, void* value);
typedef NPError (*NPN_SetValueProcPtr)(NPP, NPPVariable variable, void* value);
typedef void (*NPN_InvalidateRectProcPtr)(NPP, NPRect* rect);
typedef void (*NPN_InvalidateRegionProcPtr)(NPP, NPRegion region);
typedef void (*NPN_ForceRedrawProcPtr)(NPP);
typedef NPIdentifier (*NPN_GetStringIdentifierProcPtr)(const NPUTF8* name);
typedef NPUTF8* (*NPN_UTF8FromIdentifierProcPtr)(NPIdentifier identifier);
typedef NPObject* (*NPN_CreateObjectProcPtr)(NPP, NPClass* aClass);
typedef NPObject* (*NPN_RetainObjectProcPtr)(NPObject* obj);
typedef void (*NPN_ReleaseObjectProcPtr)(NPObject* obj);
typedef void (*NPN_ReleaseVariantValueProcPtr)(NPVariant* variant);

/* The browser fills this table; the plug-in keeps a copy, NPNFuncs, and calls through it. */
typedef struct _NPNetscapeFuncs {
  uint16_t size;
  /* For example, 0x001B gives major 0 and minor 27; the wrappers compare the low byte with 8 and 9
     before they use the stream and notify slots. */
  uint16_t version; /* major in the high byte, minor in the low byte */
  NPN_GetURLProcPtr geturl;
  NPN_PostURLProcPtr posturl;
  NPN_RequestReadProcPtr requestread;
  NPN_NewStreamProcPtr newstream;
  NPN_WriteProcPtr write;
  NPN_DestroyStreamProcPtr destroystream;
  NPN_StatusProcPtr status;
  NPN_UserAgentProcPtr uagent;
  NPN_MemAllocProcPtr memalloc;
  NPN_MemFreeProcPtr memfree;
  NPN_MemFlushProcPtr memflush;
  NPN_ReloadPluginsProcPtr reloadplugins;
  /* Placeholder slots keep the offsets of later ones; removing one would shift every slot after
     it, so calls would land on the wrong browser function. */
  NPUnusedFunc getJavaEnv;
  NPUnusedFunc getJavaPeer;
  NPN_GetURLNotifyProcPtr geturlnotify;
  NPN_PostURLNotifyProcPtr posturlnotify;
  NPN_GetValueProcPtr getvalue;
  NPN_SetValueProcPtr setvalue;
  NPN_InvalidateRectProcPtr invalidaterect;
  NPN_InvalidateRegionProcPtr invalidateregion;
  NPN_ForceRedrawProcPtr forceredraw;
  NPN_GetStringIdentifierProcPtr getstringidentifier;
  NPUnusedFunc getstringidentifiers;
  NPUnusedFunc getintidentifier;
  NPUnusedFunc identifierisstring;
  NPN_UTF8FromIdentifierProcPtr utf8fromidentifier;
  NPUnusedFunc intfromidentifier;
  NPN_CreateObjectProcPtr createobject;
  NPN_RetainObjectProcPtr retainobject;
  NPN_ReleaseObjectProcPtr releaseobject;
  NPUnusedFunc invoke;
  NPUnusedFunc invokeDefault;
  NPUnusedFunc evaluate;
  NPUnusedFunc getproperty;
  NPUnusedFunc setproperty;
  NPUnusedFunc removeproperty;
  NPUnusedFunc hasproperty;
  NPUnusedFunc hasmethod;
  NPN_ReleaseVariantValueProcPtr releasevariantvalue;
  NPUnusedFunc setexception;
  NPUnusedFunc pushpopupsenabledstate;
  NPUnusedFunc poppopupsenabledstate;
  NPUnusedFunc enumerate;
  NPUnusedFunc pluginthreadasynccall;
  NPUnusedFunc construct;
  NPUnusedFunc getvalueforurl;
  NPUnusedFunc setvalueforurl;
  NPUnusedFunc getauthenticationinfo;
  NPUnusedFunc scheduletimer;
  NPUnusedFunc unscheduletimer;
  NPUnusedFunc popupcontextmenu;
  NPUnusedFunc convertpoint;
  NPUnusedFunc handleevent;
  NPUnusedFunc unfocusinstance;
  NPUnusedFunc urlredirectresponse;
  NPUnusedFunc initasyncsurface;
  NPUnusedFunc finalizeasyncsurface;
  NPUnusedFunc setcurrentasyncsurface;
} NPNetscapeFuncs;

/* ---- The plug-in's function table ---- */

typedef NPError (*NPP_NewProcPtr)(NPMIMEType pluginType, NPP instance, uint16_t mode, int16_t argc,
                                  char* argn[], char* argv[], NPSavedData* saved);
typedef NPError (*NPP_DestroyProcPtr)(NPP instance, NPSavedData** save);
typedef NPError (*NPP_SetWindowProcPtr)(NPP instance, NPWindow* window);
typedef NPError (*NPP_NewStreamProcPtr)(NPP instance, NPMIMEType type, NPStream* stream, NPBool seekable,
                                        uint16_t* stype);
typedef NPError (*NPP_DestroyStreamProcPtr)(NPP instance, NPStream* stream, NPReason reason);
typedef void (*NPP_StreamAsFileProcPtr)(NPP instance, NPStream* stream, const char* fname);
typedef int32_t (*NPP_WriteReadyProcPtr)(NPP instance, NPStream* stream);
typedef int32_t (*NPP_WriteProcPtr)(NPP instance, NPStream* stream, int32_t offset, int32_t len,
                                    void* buffer);
typedef void (*NPP_PrintProcPtr)(NPP instance, NPPrint* platformPrint);
typedef int16_t (*NPP_HandleEventProcPtr)(NPP instance, void* event);
typedef void (*NPP_URLNotifyProcPtr)(NPP instance, const char* url, NPReason reason, void* notifyData);
typedef NPError (*NPP_GetValueProcPtr)(NPP instance, NPPVariable variable, void* value);
typedef NPError (*NPP_SetValueProcPtr)(NPP instance, NPNVariable variable, void* value);

/* Filled by the plug-in for the browser; size tells it how many slots follow. */
typedef struct _NPPluginFuncs {
  uint16_t size;
  uint16_t version;
  NPP_NewProcPtr newp;
  NPP_DestroyProcPtr destroy;
  NPP_SetWindowProcPtr setwindow;
  NPP_NewStreamProcPtr newstream;
  NPP_DestroyStreamProcPtr destroystream;
  NPP_StreamAsFileProcPtr asfile;
  NPP_WriteReadyProcPtr writeready;
  NPP_WriteProcPtr write;
  NPP_PrintProcPtr print;
  NPP_HandleEventProcPtr event;
  NPP_URLNotifyProcPtr urlnotify;
  /* Keeps a pointer-sized place between urlnotify and getvalue. */
  void* javaClass;
  NPP_GetValueProcPtr getvalue;
  NPP_SetValueProcPtr setvalue;
  NPUnusedFunc gotfocus;
  NPUnusedFunc lostfocus;
  NPUnusedFunc urlredirectnotify;
  NPUnusedFunc clearsitedata;
  NPUnusedFunc getsiteswithdata;
  NPUnusedFunc didComposite;
} NPPluginFuncs;

#ifdef __cplusplus
}  /* extern "C" */
/* 8 bytes for size, version and padding plus 58 slots of 8 bytes each gives 472; these checks run
   only when the header is compiled as C++. */
static_assert(sizeof(NPNetscapeFuncs) == 472, "browser function table layout");
/* 8 for window, 16 for x, y, width and height, 8 for clipRect, 8 for ws_info, and 4 for type plus
   4 of padding. */
static_assert(sizeof(NPWindow) == 48, "NPWindow layout");
/* 4 for type and 4 of padding, then a 16-byte union whose largest member is NPString (an 8-byte
   pointer, a 4-byte length and 4 of padding). */
static_assert(sizeof(NPVariant) == 24, "NPVariant layout");
/* An 8-byte class pointer plus a 4-byte count, padded to 16. */
static_assert(sizeof(NPObject) == 16, "NPObject layout");
#endif

#endif
