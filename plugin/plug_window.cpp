// The instance's window: a GtkPlug embedded into the browser's window, grey,
// with a drawing area that shows the script object's picture centred.
#include <cstring>

#include "common/debuglog.h"
#include "plugin/instance.h"
#include "plugin/plugin_api.h"
#include "plugin/script_object.h"

namespace {

constexpr char kBackground[] = "#AAAAAA";
constexpr int kMinimumSide = 10;

}  // namespace

NPError CTestPlug::SetWindow(NPWindow* window) {
  if (window == nullptr) return NPERR_NO_ERROR;
  // Moves and resizes keep the window as it is.
  if (window->window == m_Window.window) return NPERR_NO_ERROR;
  // A window that lost its handle keeps the plug it has: there is nothing to
  // embed into.
  if (window->window == nullptr) {
    oesqx::dbg::Str("SetWindow null handle");
    return NPERR_NO_ERROR;
  }
  m_Window = *window;
  BuildWindow(window->window);
  return NPERR_NO_ERROR;
}

void CTestPlug::BuildWindow(void* handle) {
  // A new handle replaces the plug of the old one.
  DestroyWindow();
  GtkWidget* plug = gtk_plug_new(static_cast<GdkNativeWindow>(reinterpret_cast<uintptr_t>(handle)));
  GdkColor grey;
  gdk_color_parse(kBackground, &grey);
  gtk_widget_modify_bg(plug, GTK_STATE_NORMAL, &grey);
  gtk_widget_set_size_request(plug, kMinimumSide, kMinimumSide);
  // The plug going away (its embedder closed) must not end the browser's
  // main loop; it only makes the instance forget it.
  m_nDestroyHandler = g_signal_connect(plug, "destroy", G_CALLBACK(&CTestPlug::OnPlugDestroyed), this);

  GtkWidget* vbox = gtk_vbox_new(FALSE, 0);
  gtk_container_add(GTK_CONTAINER(plug), vbox);
  GtkWidget* hbox = gtk_hbox_new(FALSE, 0);
  gtk_box_pack_start(GTK_BOX(vbox), hbox, TRUE, TRUE, 0);
  gtk_widget_show(hbox);

  GtkWidget* fixed = gtk_fixed_new();
  gtk_box_pack_start(GTK_BOX(hbox), fixed, TRUE, TRUE, 0);
  m_pFixed = fixed;
  m_pDocWnd = fixed;
  m_nExposeHandler = g_signal_connect(fixed, "expose_event", G_CALLBACK(on_fixed_expose), this);

  m_pPlug = plug;
  gtk_widget_show_all(plug);
}

void CTestPlug::DestroyWindow() {
  if (m_pPlug == nullptr) return;
  GtkWidget* plug = m_pPlug;
  if (m_pFixed != nullptr && m_nExposeHandler != 0) g_signal_handler_disconnect(m_pFixed, m_nExposeHandler);
  g_signal_handler_disconnect(plug, m_nDestroyHandler);
  if (m_pDocWnd == m_pFixed) m_pDocWnd = nullptr;
  m_pPlug = nullptr;
  m_pFixed = nullptr;
  m_nExposeHandler = 0;
  m_nDestroyHandler = 0;
  gtk_widget_destroy(plug);
}

void CTestPlug::OnPlugDestroyed(GtkWidget*, gpointer self) {
  CTestPlug* plug = static_cast<CTestPlug*>(self);
  oesqx::dbg::Str("plug destroyed");
  if (m_pDocWnd == plug->m_pFixed) m_pDocWnd = nullptr;
  plug->m_pPlug = nullptr;
  plug->m_pFixed = nullptr;
  plug->m_nExposeHandler = 0;
  plug->m_nDestroyHandler = 0;
  // A later window with the same handle builds a new plug.
  std::memset(&plug->m_Window, 0, sizeof plug->m_Window);
}

gboolean on_fixed_expose(GtkWidget* widget, GdkEventExpose*, gpointer instance) {
  if (instance == nullptr) return FALSE;
  const CTestPlug* plug = static_cast<const CTestPlug*>(instance);
  GdkGC* gc = gdk_gc_new(widget->window);
  const VelmoraObject* object = plug->ScriptObject();
  if (object != nullptr && object->m_pPixbuf != nullptr) {
    const GdkPixbuf* pixbuf = object->m_pPixbuf;
    const int w = gdk_pixbuf_get_width(pixbuf);
    const int h = gdk_pixbuf_get_height(pixbuf);
    const int x = widget->allocation.x + (widget->allocation.width - w) / 2;
    const int y = widget->allocation.y + (widget->allocation.height - h) / 2;
    gdk_draw_pixbuf(widget->window, gc, const_cast<GdkPixbuf*>(pixbuf), 0, 0, x, y, w, h,
                    GDK_RGB_DITHER_NORMAL, x, y);
  } else {
    oesqx::dbg::Str("drawWindow string");
  }
  g_object_unref(gc);
  return TRUE;
}
