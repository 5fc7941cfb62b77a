// Helpers shared by the oesqx commands. Errors are reported on stderr.
#ifndef OESQX_TOOLS_OESQX_COMMANDS_H
#define OESQX_TOOLS_OESQX_COMMANDS_H

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace oesqx::cli {

// Only regular files are read (folders, FIFOs and devices are refused);
// "-" reads standard input, once per run. ReadWholeFile takes up to the
// library's 512 MiB data bound; ReadFileChunks hands any size to `take`, a
// piece at a time.
bool ReadWholeFile(const std::string& path, std::vector<unsigned char>* out);
bool ReadFileChunks(const std::string& path, const std::function<void(const unsigned char*, size_t)>& take);
// Replaces `path` atomically (a link there is replaced, not followed); "-"
// writes standard output, after which status lines go to standard error.
bool WriteWholeFile(const std::string& path, const unsigned char* data, size_t size);
inline bool WriteWholeFile(const std::string& path, const std::string& text) {
  return WriteWholeFile(path, reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

// "YYYY-MM-DD" to a day number; "", "0" or "none" for no limit.
bool ParseDay(const std::string& text, unsigned int* day);

// The number of files in the component's folder `fixed_dir` whose name
// ends in `suffix` (any case); -1 when the folder cannot be opened.
int CountStoreFiles(const char* fixed_dir, const char* suffix);

// Reads a certificate file, DER or PEM, as DER.
bool ReadCertificate(const std::string& path, std::vector<unsigned char>* der);

// The demo's steps: runs the command line `words` (stdout flushed around
// it) and prints one outcome line.
int RunWords(const std::vector<std::string>& words);
bool Outcome(const char* what, bool ok);
// The demo's stamping story below `dir` with the seal file `seal`.
bool RunStampStory(const std::string& dir, const std::string& seal, const std::string& sealId);

}  // namespace oesqx::cli

#endif
