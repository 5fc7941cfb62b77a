// The file choosers of the script methods: GTK dialogs run modally on the
// calling thread, like the other dialogs, with the buttons "gtk-cancel" and
// "gtk-ok".
#ifndef OESQX_PLUGIN_FILE_CHOOSER_H
#define OESQX_PLUGIN_FILE_CHOOSER_H

#include <string>

namespace oesqx::plugin {

enum class ChooserMode { kOpen, kSave };

enum class ChooserOutcome {
  kChosen,     // *path holds the chosen file
  kNoName,     // accepted without a file name
  kCancelled,  // cancelled, closed, or no display to show it on
};

// Runs a chooser titled `title`. Without a display the chooser is not shown
// and the outcome is kCancelled: the process goes on.
ChooserOutcome ChooseFile(ChooserMode mode, const char* title, std::string* path);

}  // namespace oesqx::plugin

#endif
