// Waiting for the windows to be drawn, and taking a picture of one.
#include <unistd.h>

#include "common/atomic_file.h"
#include "tools/plughost/session.h"

namespace oesqx::plughost {

void Settle() {
  // Quiet means nothing pending over a few consecutive checks after the X
  // server has seen every request; bounded so a busy display cannot hang us.
  int quiet = 0;
  for (int round = 0; round < 200 && quiet < 5; ++round) {
    bool any = false;
    while (gtk_events_pending()) {
      gtk_main_iteration_do(FALSE);
      any = true;
    }
    gdk_window_process_all_updates();
    gdk_display_sync(gdk_display_get_default());
    quiet = any ? 0 : quiet + 1;
    usleep(10 * 1000);
  }
}

bool Screenshot(HostInstance* instance, const std::string& path, int* width, int* height,
                std::string* error) {
  if (instance->toplevel == nullptr || instance->toplevel->window == nullptr) {
    *error = "the instance has no window";
    return false;
  }
  Settle();
  GdkWindow* window = instance->toplevel->window;
  int w = 0, h = 0;
  gdk_drawable_get_size(window, &w, &h);
  // The window as the X server shows it, embedded plug included.
  GdkPixbuf* shot = gdk_pixbuf_get_from_drawable(nullptr, window, nullptr, 0, 0, 0, 0, w, h);
  if (shot == nullptr) {
    *error = "the window could not be read";
    return false;
  }
  GError* gerror = nullptr;
  gchar* png = nullptr;
  gsize png_len = 0;
  const bool encoded = gdk_pixbuf_save_to_buffer(shot, &png, &png_len, "png", &gerror, nullptr);
  g_object_unref(shot);
  if (!encoded) {
    *error = gerror != nullptr ? gerror->message : "the picture could not be encoded";
    if (gerror != nullptr) g_error_free(gerror);
    return false;
  }
  const bool saved = ReplaceFileAtomically(path, png, png_len, 0644);
  g_free(png);
  if (!saved) {
    *error = "cannot write " + path;
    return false;
  }
  *width = w;
  *height = h;
  return true;
}

}  // namespace oesqx::plughost
