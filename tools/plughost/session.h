// The host's state: the loaded plug-in library, its tables and the
// instances it plays the page for, each in its own top-level window.
#ifndef OESQX_TOOLS_PLUGHOST_SESSION_H
#define OESQX_TOOLS_PLUGHOST_SESSION_H

#include <gtk/gtk.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "plugin/npapi_decls.h"

namespace oesqx::plughost {

using nlohmann::json;

struct HostInstance {
  NPP_t npp{};
  bool alive = false;
  GtkWidget* toplevel = nullptr;
  GtkWidget* box = nullptr;
  GtkWidget* socket = nullptr;
  NPSetWindowCallbackStruct ws{};
  NPWindow window{};
  // The references the page holds on script objects.
  std::vector<NPObject*> refs;
};

// The plug-in's entry points, looked up by name.
struct EntryPoints {
  const char* (*get_mime)(void) = nullptr;
  NPError (*get_value)(void*, NPPVariable, void*) = nullptr;
  NPError (*initialize)(NPNetscapeFuncs*, NPPluginFuncs*) = nullptr;
  NPError (*shutdown)(void) = nullptr;
};

class Session {
 public:
  // Loads the library and checks that it registers `mime`.
  bool Load(const std::string& path, const std::string& mime, std::string* error);
  // Runs one command ({"cmd": ..., ...}) and gives its answer.
  json Run(const json& command);
  bool quitting() const { return quitting_; }
  // The plug-in's m_pDocWnd as a number (0 when null or not exported).
  uint64_t DocWindow() const;
  // The address of an exported name of the plug-in library, or null.
  void* Symbol(const char* name) const;

  EntryPoints np;
  NPPluginFuncs funcs{};
  bool initialized = false;
  std::vector<std::unique_ptr<HostInstance>> instances;
  bool quitting_ = false;

  // The instance named by "instance" (default 0), or null.
  HostInstance* InstanceOf(const json& command);
  // The script object of that instance: the first reference the page holds.
  NPObject* ObjectOf(const json& command);

 private:
  void* library_ = nullptr;
};

// Processes pending window events until the display is quiet.
void Settle();
// Saves the top-level window of `instance` as a PNG file.
bool Screenshot(HostInstance* instance, const std::string& path, int* width, int* height,
                std::string* error);

// Script values to and from JSON: strings, integers (Int32), other numbers
// (Double), booleans, null, {"void": true} and {"double": x}.
struct HeldVariant {
  NPVariant v{};
  std::string text;  // the bytes a string variant points into
};
void ToVariant(const json& value, HeldVariant* out);
json FromVariant(const NPVariant& v);

}  // namespace oesqx::plughost

#endif
