/*
 * Runs a modal GTK open or save dialog and reports whether a file was chosen, accepted without a
 * name, or cancelled.
 */
#include "plugin/file_chooser.h"

#include <gtk/gtk.h>

#include "common/debuglog.h"
#include "dialogs/gtk_dialogs.h"

namespace oesqx::plugin {

ChooserOutcome ChooseFile(ChooserMode mode, const char* title, std::string* path) {
  path->clear();
  // Without a display nothing is shown, and the caller sees an ordinary cancel.
  if (!dialogs::PrepareGtk()) {
    dbg::Str("file chooser: no display");
    return ChooserOutcome::kCancelled;
  }
  // The lock object lives until the function returns, covering the dialog's whole life.
  dialogs::GdkLock lock;
  const GtkFileChooserAction action =
      mode == ChooserMode::kSave ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN;
  GtkWidget* dialog = gtk_file_chooser_dialog_new(title, nullptr, action, "gtk-cancel", GTK_RESPONSE_CANCEL,
                                                  "gtk-ok", GTK_RESPONSE_ACCEPT, nullptr);
  if (dialog == nullptr) return ChooserOutcome::kCancelled;
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  ChooserOutcome outcome = ChooserOutcome::kCancelled;
  if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
    gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
    // An accept with no name gives kNoName and leaves *path cleared.
    if (name != nullptr && name[0] != '\0') {
      *path = name;
      outcome = ChooserOutcome::kChosen;
    } else {
      outcome = ChooserOutcome::kNoName;
    }
    g_free(name);
  }
  // Reached on every path after the dialog was created, whatever the response.
  dialogs::CloseDialog(dialog);
  return outcome;
}

}  // namespace oesqx::plugin
