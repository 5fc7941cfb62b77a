// Commands that play the browser's part in the plug-in's life: start-up,
// instances, windows, the script object, shut-down.
#include <gdk/gdkx.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "tools/plughost/browser_table.h"
#include "tools/plughost/commands.h"

namespace oesqx::plughost {
namespace {

json Error(const std::string& text) { return {{"error", text}}; }

int CountSlots(const NPPluginFuncs& f) {
  // Treats everything from newp to the end of the record as an array of function pointers and
  // counts the non-null ones.
  const NPUnusedFunc* slots = reinterpret_cast<const NPUnusedFunc*>(&f.newp);
  const size_t n = (sizeof f - offsetof(NPPluginFuncs, newp)) / sizeof(NPUnusedFunc);
  int count = 0;
  for (size_t i = 0; i < n; ++i) count += slots[i] != nullptr ? 1 : 0;
  return count;
}

// Returning TRUE from plug-removed stops GTK from destroying the socket.
gboolean KeepSocket(GtkSocket*, gpointer) { return TRUE; }

// Builds the top-level window with a socket for the plug-in to embed into.
void EnsureSocket(HostInstance* inst, int width, int height, bool fresh) {
  // The window and box are created once per instance and reused by later window commands.
  if (inst->toplevel == nullptr) {
    inst->toplevel = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_resizable(GTK_WINDOW(inst->toplevel), FALSE);
    gtk_window_move(GTK_WINDOW(inst->toplevel), 0, 0);
    inst->box = gtk_vbox_new(FALSE, 0);
    gtk_container_add(GTK_CONTAINER(inst->toplevel), inst->box);
  }
  // With fresh set, the old socket is hidden and stays in the box, and a new socket is packed
  // after it.
  if (inst->socket != nullptr && fresh) gtk_widget_hide(inst->socket);
  if (inst->socket == nullptr || fresh) {
    inst->socket = gtk_socket_new();
    // The socket outlives its plug, as a page's element does.
    g_signal_connect(inst->socket, "plug-removed", G_CALLBACK(KeepSocket), nullptr);
    gtk_box_pack_start(GTK_BOX(inst->box), inst->socket, TRUE, TRUE, 0);
  }
  gtk_widget_set_size_request(inst->socket, width, height);
  gtk_widget_show_all(inst->toplevel);
  // Realized so the socket has an X window for gtk_socket_get_id to return.
  gtk_widget_realize(inst->socket);
}

// What is embedded in the socket now, as a number: the plug widget when it
// lives in this process, else the foreign plug window's XID; 0 for nothing.
uint64_t PlugOf(HostInstance* inst) {
  GtkSocket* socket = GTK_SOCKET(inst->socket);
  // plug_widget is set only when the plug lives in this process.
  if (socket->plug_widget != nullptr) return reinterpret_cast<uintptr_t>(socket->plug_widget);
  GdkWindow* window = gtk_socket_get_plug_window(socket);
  return window != nullptr ? GDK_WINDOW_XID(window) : 0;
}

json Init(Session& s, const json& c) {
  NPNetscapeFuncs table = BrowserTable();
  const int size = c.value("size", static_cast<int>(sizeof table));
  // Room for a declared size above the record's; the bytes past it are zero.
  std::vector<unsigned char> buffer(std::max<size_t>(static_cast<size_t>(size), sizeof table), 0);
  table.size = static_cast<uint16_t>(size);
  // Version is major<<8 | minor; the defaults give 27, and major 1 with minor 2 gives 258.
  table.version = static_cast<uint16_t>((c.value("major", 0) << 8) | c.value("minor", 27));
  std::memcpy(buffer.data(), &table, sizeof table);

  std::memset(&s.funcs, 0, sizeof s.funcs);
  s.funcs.size = static_cast<uint16_t>(c.value("plugin_size", static_cast<int>(sizeof s.funcs)));
  // A snapshot of the zeroed plug-in table with its size set, so the byte comparison below shows
  // whether initialize wrote to the table.
  const NPPluginFuncs before = s.funcs;
  // null_browser and null_plugin pass null tables, to exercise the plug-in's handling of them.
  NPNetscapeFuncs* browser = c.value("null_browser", false) ? nullptr : reinterpret_cast<NPNetscapeFuncs*>(buffer.data());
  NPPluginFuncs* plugin = c.value("null_plugin", false) ? nullptr : &s.funcs;
  const NPError rc = s.np.initialize(browser, plugin);
  s.initialized = rc == NPERR_NO_ERROR;
  const bool changed = std::memcmp(&before, &s.funcs, sizeof before) != 0;
  return {{"return", rc}, {"plugin_table_changed", changed}, {"plugin_slots", CountSlots(s.funcs)}};
}

json NpValue(Session& s, const json& c) {
  const char* text = nullptr;
  // Asked with a null instance; the answer is null when the plug-in leaves the pointer unset.
  const NPError rc = s.np.get_value(nullptr, static_cast<NPPVariable>(c.at("variable").get<int>()), &text);
  return {{"return", rc}, {"value", text != nullptr ? json(text) : json(nullptr)}};
}

json Mime(Session& s, const json&) { return {{"value", s.np.get_mime()}}; }

json New(Session& s, const json&) {
  if (s.funcs.newp == nullptr) return Error("the plug-in table has no new");
  // The instance is kept even when newp fails, so instance numbers match the order of the new
  // commands; alive records whether it succeeded.
  auto inst = std::make_unique<HostInstance>();
  char mime[] = "application/oesqx-plugin";
  const NPError rc = s.funcs.newp(mime, &inst->npp, 1, 0, nullptr, nullptr, nullptr);
  inst->alive = rc == NPERR_NO_ERROR;
  s.instances.push_back(std::move(inst));
  // The instance number is its index in s.instances.
  return {{"return", rc}, {"instance", s.instances.size() - 1}};
}

json Window(Session& s, const json& c) {
  HostInstance* inst = s.InstanceOf(c);
  if (inst == nullptr) return Error("no such instance");
  if (s.funcs.setwindow == nullptr) return Error("the plug-in table has no setwindow");
  const int width = c.value("width", 200), height = c.value("height", 150);
  // "socket" reuses the socket, "new" packs a fresh one, and "null" passes window handle 0.
  const std::string handle = c.value("handle", "socket");
  EnsureSocket(inst, width, height, handle == "new");
  GdkWindow* gdk = inst->toplevel->window;
  inst->ws.type = 1;
  inst->ws.display = GDK_WINDOW_XDISPLAY(gdk);
  inst->ws.visual = GDK_VISUAL_XVISUAL(gdk_drawable_get_visual(gdk));
  inst->ws.colormap = GDK_COLORMAP_XCOLORMAP(gdk_drawable_get_colormap(gdk));
  inst->ws.depth = static_cast<unsigned>(gdk_drawable_get_depth(gdk));
  const uintptr_t id = handle == "null" ? 0 : gtk_socket_get_id(GTK_SOCKET(inst->socket));
  inst->window.window = reinterpret_cast<void*>(id);
  inst->window.x = inst->window.y = 0;
  inst->window.width = static_cast<uint32_t>(width);
  inst->window.height = static_cast<uint32_t>(height);
  // NPRect is ordered top, left, bottom, right, so a 200x150 window clips to bottom 150 and right
  // 200.
  inst->window.clipRect = {0, 0, static_cast<uint16_t>(height), static_cast<uint16_t>(width)};
  inst->window.ws_info = &inst->ws;
  inst->window.type = NPWindowTypeWindow;
  // null_window passes no NPWindow at all.
  const NPError rc = s.funcs.setwindow(&inst->npp, c.value("null_window", false) ? nullptr : &inst->window);
  Settle();
  // The plug is read after Settle, once the setwindow call has been followed by Settle.
  return {{"return", rc}, {"handle", id}, {"plug", PlugOf(inst)}};
}

json GetValue(Session& s, const json& c) {
  if (s.funcs.getvalue == nullptr) return Error("the plug-in table has no getvalue");
  // Instance -1 asks with a null handle.
  HostInstance* inst = c.value("instance", 0) < 0 ? nullptr : s.InstanceOf(c);
  const int variable = c.value("variable", static_cast<int>(NPPVpluginScriptableNPObject));
  // Zeroing through raw means a plug-in that writes only a flag or a pointer leaves the remaining
  // bytes at zero.
  union {
    NPBool flag;
    NPObject* object;
    uint64_t raw;
  } out;
  out.raw = 0;
  const NPError rc = s.funcs.getvalue(inst != nullptr ? &inst->npp : nullptr, static_cast<NPPVariable>(variable), &out);
  json answer = {{"return", rc}};
  if (variable == NPPVpluginScriptableNPObject) {
    answer["object"] = out.object != nullptr;
    // The page now holds this reference until "release".
    if (out.object != nullptr && inst != nullptr) inst->refs.push_back(out.object);
  } else if (variable == NPPVpluginNeedsXEmbed) {
    answer["value"] = out.flag != 0;
  } else {
    // Any other variable is reported as the raw 64 bits.
    answer["value"] = out.raw;
  }
  return answer;
}

json Destroy(Session& s, const json& c) {
  HostInstance* inst = s.InstanceOf(c);
  if (inst == nullptr) return Error("no such instance");
  // Without a destroy slot the answer is a generic error, but the instance is still marked not
  // alive.
  const NPError rc = s.funcs.destroy != nullptr ? s.funcs.destroy(&inst->npp, nullptr) : static_cast<NPError>(NPERR_GENERIC_ERROR);
  inst->alive = false;
  Settle();
  return {{"return", rc}};
}

// Closes the instance's window as a browser closing the page's view: the
// plug loses its socket while the instance lives on.
json Close(Session& s, const json& c) {
  HostInstance* inst = s.InstanceOf(c);
  if (inst == nullptr) return Error("no such instance");
  // Destroying the toplevel also destroys its box and socket, so all three are cleared and the
  // next window command builds new ones.
  if (inst->toplevel != nullptr) gtk_widget_destroy(inst->toplevel);
  inst->toplevel = inst->box = inst->socket = nullptr;
  Settle();
  return {{"ok", true}};
}

json Release(Session& s, const json& c) {
  HostInstance* inst = s.InstanceOf(c);
  if (inst == nullptr) return Error("no such instance");
  // Counted before clearing; each held reference is released once, so a second "release" reports
  // 0.
  const size_t n = inst->refs.size();
  for (NPObject* obj : inst->refs) ReleaseObject(obj);
  inst->refs.clear();
  return {{"released", n}};
}

json CountsJson(Session& s) {
  const BrowserCounts& k = Counts();
  return {{"objects_created", k.objects_created}, {"objects_live", k.objects_live},
          {"retains", k.retains},                 {"releases", k.releases},
          {"over_releases", k.over_releases},     {"mem_live", k.mem_live},
          {"bad_frees", k.bad_frees},             {"redraws", k.redraws},
          {"doc_window", s.DocWindow()}};
}

json CountsCmd(Session& s, const json&) { return CountsJson(s); }

json Shutdown(Session& s, const json&) {
  const NPError rc = s.np.shutdown();
  // Cleared whatever shutdown returns; the counts in the answer are taken after shutdown.
  s.initialized = false;
  json answer = CountsJson(s);
  answer["return"] = rc;
  return answer;
}

json ScreenshotCmd(Session& s, const json& c) {
  HostInstance* inst = s.InstanceOf(c);
  if (inst == nullptr) return Error("no such instance");
  int w = 0, h = 0;
  std::string error;
  // "path" is required; at() throws when it is missing, and Run turns that into an error answer.
  if (!Screenshot(inst, c.at("path").get<std::string>(), &w, &h, &error)) return Error(error);
  return {{"width", w}, {"height", h}};
}

json Pump(Session&, const json&) {
  Settle();
  return {{"ok", true}};
}

json Quit(Session& s, const json&) {
  // Only sets the session's flag; the command itself answers ok.
  s.quitting_ = true;
  return {{"ok", true}};
}

}  // namespace

// Registering a name that is already present replaces its handler.
void AddLifecycleCommands(CommandTable* table) {
  (*table)["init"] = Init;
  (*table)["npvalue"] = NpValue;
  (*table)["mime"] = Mime;
  (*table)["new"] = New;
  (*table)["window"] = Window;
  (*table)["getvalue"] = GetValue;
  (*table)["destroy"] = Destroy;
  (*table)["close"] = Close;
  (*table)["release"] = Release;
  (*table)["counts"] = CountsCmd;
  (*table)["shutdown"] = Shutdown;
  (*table)["screenshot"] = ScreenshotCmd;
  (*table)["pump"] = Pump;
  (*table)["quit"] = Quit;
}

}  // namespace oesqx::plughost
