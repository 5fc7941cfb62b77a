// Parsing of the configuration file "plugin.ini" into the process settings.
#ifndef OESQX_COMMON_CONFIG_H
#define OESQX_COMMON_CONFIG_H

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace oesqx::config {

// Applies the keys found in `text` (NUL-terminated) to the settings: the
// flag keys as whole texts, then the value keys in their fixed order. Keys
// are found by substring search anywhere in the text, except in comment
// lines (first non-blank character "#" or ";"). A value key takes the first
// occurrence that "=" follows (spaces allowed before it); the value after
// it (leading spaces skipped) runs up to CR, LF or the end and is taken
// when it holds 1 to the global's size - 1 characters.
void ApplyText(const char* text);

// Finds the first occurrence of `key` in `text` outside comment lines that
// "=" follows (spaces allowed before it) and, if a value of 1 to `limit`
// characters runs after it (leading spaces skipped) up to CR, LF or the
// end, copies it into `dst` and terminates it. Returns true when a value
// was taken.
bool TakeValue(const char* text, const char* key, char* dst, size_t limit);

// The text of the first configuration file that can be trusted (the same
// places and checks as ReadOESServAdd), read anew; empty when there is none.
std::string TrustedFileText();

// The upload of pending offline verification records, run after the file
// has been processed when a publishing server is set. Empty until the
// offline log registers itself. Returns the hook it replaces.
std::function<void()> SetPendingUploadHook(std::function<void()> hook);

// What the search for the configuration file makes of each candidate, in
// the order searched: "read" for the one that is used, else why it was
// skipped ("missing", "writable by others", ...), or "not consulted" for
// those after it. Applies nothing.
struct Candidate {
  std::string path;
  std::string outcome;
  bool read = false;
};
std::vector<Candidate> ExamineFiles();

// Forgets that the file was read, for tests.
void ResetForTest();

}  // namespace oesqx::config

#endif
