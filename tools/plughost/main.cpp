// plughost: plays a browser for the plug-in library. Loads it, then reads
// commands from standard input (JSON lines or words, one a line) and
// answers each with one line of JSON. See commands.h for the command forms.
//
//   plughost [--mime TYPE] LIBRARY
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "tools/plughost/browser_table.h"
#include "tools/plughost/commands.h"

namespace {

using oesqx::plughost::json;

oesqx::plughost::Session g_session;
GIOChannel* g_input = nullptr;

void Print(const json& answer) {
  const std::string text = answer.dump(-1, ' ', false, json::error_handler_t::replace);
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

gboolean OnInput(GIOChannel* channel, GIOCondition, gpointer);

void Watch() { g_io_add_watch(g_input, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), OnInput, nullptr); }

// One line per wake-up; the watch is off while a command runs, so a command
// that processes window events never runs the next one inside itself.
gboolean OnInput(GIOChannel* channel, GIOCondition, gpointer) {
  gchar* line = nullptr;
  gsize len = 0;
  const GIOStatus status = g_io_channel_read_line(channel, &line, &len, nullptr, nullptr);
  if (status == G_IO_STATUS_EOF || status == G_IO_STATUS_ERROR) {
    g_free(line);
    gtk_main_quit();
    return FALSE;
  }
  if (status == G_IO_STATUS_NORMAL && line != nullptr) {
    const std::string text(line, len);
    const json command = oesqx::plughost::ParseCommandLine(text);
    if (!command.is_null() || text.find_first_not_of(" \t\r\n") != std::string::npos) {
      Print(command.is_discarded() ? json{{"error", "not JSON"}} : g_session.Run(command));
    }
  }
  g_free(line);
  if (g_session.quitting()) {
    gtk_main_quit();
    return FALSE;
  }
  Watch();
  return FALSE;
}

}  // namespace

int main(int argc, char** argv) {
  std::string mime = "application/oesqx-plugin";
  std::string library;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--mime") == 0 && i + 1 < argc) {
      mime = argv[++i];
    } else if (library.empty() && argv[i][0] != '-') {
      library = argv[i];
    } else {
      library.clear();
      break;
    }
  }
  if (library.empty()) {
    std::fprintf(stderr, "usage: plughost [--mime TYPE] LIBRARY\n");
    return 2;
  }
  if (!gtk_init_check(&argc, &argv)) {
    Print({{"error", "no display"}});
    return 1;
  }
  oesqx::plughost::SetXDisplay(GDK_DISPLAY_XDISPLAY(gdk_display_get_default()));
  std::string error;
  if (!g_session.Load(library, mime, &error)) {
    Print({{"error", error}});
    return 1;
  }
  Print({{"ready", true}, {"mime", g_session.np.get_mime()}});
  g_input = g_io_channel_unix_new(0);
  Watch();
  gtk_main();
  return 0;
}
