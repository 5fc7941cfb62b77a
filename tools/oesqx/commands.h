// Helpers shared by the oesqx commands. Errors are reported on stderr.
#ifndef OESQX_TOOLS_OESQX_COMMANDS_H
#define OESQX_TOOLS_OESQX_COMMANDS_H

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "oes/verify_report.h"

namespace oesqx::cli {

// Only regular files are read (folders, FIFOs and devices are refused);
// "-" reads standard input, once per run. ReadWholeFile takes up to the
// library's 512 MiB data bound; ReadFileChunks hands any size to `take`, a
// piece at a time.
bool ReadWholeFile(const std::string& path, std::vector<unsigned char>* out);
bool ReadFileChunks(const std::string& path, const std::function<void(const unsigned char*, size_t)>& take);
// Replaces `path` atomically (a link there is replaced, not followed) with
// `mode` narrowed by the user's umask; private keys pass kPrivateFileMode.
// "-" writes standard output, after which status lines go to standard
// error.
inline constexpr unsigned kPrivateFileMode = 0600;
bool WriteWholeFile(const std::string& path, const unsigned char* data, size_t size, unsigned mode = 0644);
// The Base64 text of a file's bytes; "" for an empty path.
bool FileBase64(const std::string& path, std::string* out);
inline bool WriteWholeFile(const std::string& path, const std::string& text) {
  return WriteWholeFile(path, reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

// "YYYY-MM-DD" to a day number; "", "0" or "none" for no limit.
bool ParseDay(const std::string& text, unsigned int* day);

// Reads a certificate file, DER or PEM, as DER.
bool ReadCertificate(const std::string& path, std::vector<unsigned char>* der);

// The seal with that identifier, as the library hands it out (OES_GetSeal;
// the key is open already). 0, or the library's code.
int GetSealData(const std::string& id, std::vector<unsigned char>* seal);

// Stamps `digest` with the seal `seal_id` of the key in use (logged in
// already), at the current time, through OES_Sign_BM (`classification`
// null for none). 0 with the signature structure in *stamp, or the
// library's code.
int SignDigest(const std::string& seal_id, const std::string& property, const std::vector<unsigned char>& digest,
               const std::string* classification, std::vector<unsigned char>* stamp);

// A root certificate given with --root, as the verification takes it.
struct Root {
  std::string name, source;
};
// Each --root: a certificate file (DER or PEM), or a folder whose .cer,
// .crt, .pem and .der files are taken. False after a message.
bool TakeRoots(const std::vector<std::string>& args, std::vector<Root>* roots);
// The one verification of a stamp the commands make: the library's, with
// the given roots instead of the root store when there are any, and the
// digest compared when not empty. Fills *report.
void VerifyStampReport(const std::vector<unsigned char>& stamp, const std::vector<unsigned char>& digest,
                       const std::vector<Root>& roots, bool online, OESQX_VERIFY_REPORT* report);

// The demo's steps: runs the command line `words` (stdout flushed around
// it) and prints one outcome line.
int RunWords(const std::vector<std::string>& words);
bool Outcome(const std::string& what, bool ok);
// The demo's stamping story below `dir` with the seal file `seal`.
bool RunStampStory(const std::string& dir, const std::string& seal, const std::string& sealId);
// The demo's OFD story below `dir`, with the seal on the demo key.
bool RunOfdStory(const std::string& dir, const std::string& sealId);

}  // namespace oesqx::cli

#endif
