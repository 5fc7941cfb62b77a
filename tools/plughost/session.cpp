// Loading the plug-in library and finding instances and objects.
#include "tools/plughost/session.h"

#include <dlfcn.h>

namespace oesqx::plughost {

// RTLD_NOW resolves every undefined symbol of the library at load time, so a library that lacks a
// function it imports fails here with dlerror's text instead of at its first call.
bool Session::Load(const std::string& path, const std::string& mime, std::string* error) {
  library_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library_ == nullptr) {
    *error = dlerror();
    return false;
  }
  np.get_mime = reinterpret_cast<const char* (*)(void)>(dlsym(library_, "NP_GetMIMEDescription"));
  np.get_value = reinterpret_cast<NPError (*)(void*, NPPVariable, void*)>(dlsym(library_, "NP_GetValue"));
  np.initialize =
      reinterpret_cast<NPError (*)(NPNetscapeFuncs*, NPPluginFuncs*)>(dlsym(library_, "NP_Initialize"));
  np.shutdown = reinterpret_cast<NPError (*)(void)>(dlsym(library_, "NP_Shutdown"));
  // All four entry points are required, and Load fails before calling any of them if one is
  // absent.
  if (np.get_mime == nullptr || np.get_value == nullptr || np.initialize == nullptr || np.shutdown == nullptr) {
    *error = "the library lacks an NP_ entry point";
    return false;
  }
  // "type:suffix:description;..." must name the type the host serves.
  const std::string description = np.get_mime() != nullptr ? np.get_mime() : "";
  // Compares the first mime.size()+1 characters with mime plus a colon, so only the first entry
  // counts and a longer type does not match: for mime "a/b", "a/b:x:y" passes while "a/bc:x:y" and
  // an empty description fail.
  if (description.compare(0, mime.size() + 1, mime + ":") != 0) {
    *error = "the library registers \"" + description + "\", not " + mime;
    return false;
  }
  return true;
}

uint64_t Session::DocWindow() const {
  // The exported name is a pointer variable, so its address is read through once to get the
  // pointer's value.
  void** doc = static_cast<void**>(Symbol("m_pDocWnd"));
  return doc != nullptr ? reinterpret_cast<uintptr_t>(*doc) : 0;
}

void* Session::Symbol(const char* name) const { return library_ != nullptr ? dlsym(library_, name) : nullptr; }

HostInstance* Session::InstanceOf(const json& command) {
  const int index = command.value("instance", 0);
  // Negative or past-the-end indexes give null, and so does every index while no instance exists.
  if (index < 0 || static_cast<size_t>(index) >= instances.size()) return nullptr;
  return instances[static_cast<size_t>(index)].get();
}

NPObject* Session::ObjectOf(const json& command) {
  HostInstance* instance = InstanceOf(command);
  if (instance == nullptr || instance->refs.empty()) return nullptr;
  return instance->refs.front();
}

}  // namespace oesqx::plughost
