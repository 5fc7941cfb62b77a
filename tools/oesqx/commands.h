// The oesqx subcommands. Each returns the process exit code: 0 on success,
// 1 on a failure of the operation, 2 on a usage error.
#ifndef OESQX_TOOLS_OESQX_COMMANDS_H
#define OESQX_TOOLS_OESQX_COMMANDS_H

#include <map>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace oesqx::cli {

struct Command {
  const char* name;
  const char* synopsis;
  int (*run)(int argc, char** argv);
};

const std::vector<Command>& Commands();
int Usage();

// File helpers shared by the commands; errors are reported on stderr.
// Only regular files are read (folders, FIFOs and devices are refused).
// ReadWholeFile takes files up to the library's 512 MiB data bound;
// ReadFileChunks hands any size to `take`, a piece at a time.
bool ReadWholeFile(const std::string& path, std::vector<unsigned char>* out);
bool ReadFileChunks(const std::string& path,
                    const std::function<void(const unsigned char*, size_t)>& take);
bool WriteWholeFile(const std::string& path, const unsigned char* data, size_t size);

// "--name value" pairs and bare "--flag"s after the positional arguments.
struct Args {
  std::vector<std::string> positional;
  std::map<std::string, std::string> options;
  bool Has(const char* name) const { return options.count(name) != 0; }
  std::string Get(const char* name, const std::string& fallback = "") const {
    auto it = options.find(name);
    return it == options.end() ? fallback : it->second;
  }
};
// False (with a message) when an option lacks its value.
bool ParseArgs(int argc, char** argv, const std::vector<std::string>& flags, Args* out);
// "YYYY-MM-DD" to a day number; "", "0" or "none" for no limit.
bool ParseDay(const std::string& text, unsigned int* day);

int RunInfo(int argc, char** argv);
int RunDigest(int argc, char** argv);
int RunBase64(int argc, char** argv);
int RunCtext(int argc, char** argv);
int RunDemo(int argc, char** argv);
int RunDialog(int argc, char** argv);
int RunSeal(int argc, char** argv);
int RunWebSeal(int argc, char** argv);
// "bridge": the local service for web pages (bridge/).
int RunBridge(int argc, char** argv);
// "webseal convert" and "webseal create" (the server seal utility calls).
int RunWebSealConvert(int argc, char** argv);
int RunWebSealCreate(int argc, char** argv);
// "seal from-picture" (the server seal utility's seal maker).
int RunSealFromPicture(int argc, char** argv);
int RunCert(int argc, char** argv);
// "seal info FILE": the arguments after "info".
int RunSealInfo(int argc, char** argv);
int RunStampImage(int argc, char** argv);
int RunSet(int argc, char** argv);
int RunKey(int argc, char** argv);
// "stamp" and "verify": the arguments after the command.
int RunStamp(int argc, char** argv);
int RunVerify(int argc, char** argv);
// The demo's stamping story below `dir` with the seal file `seal`.
bool RunStampStory(const std::string& dir, const std::string& seal, const std::string& sealId);
// The demo's steps: runs a command with the given words (stdout flushed
// around it), and prints one outcome line.
int RunWords(int (*command)(int, char**), std::vector<std::string> words);
bool Outcome(const char* what, bool ok);
// The provider's message for an OES result code.
std::string ErrText(int code);
// Reads the configuration; without an SKF driver (or XTM middleware)
// configured, the software key drivers that come with the tool are used.
void UseSoftKeyDriverWhenNoneIsSet();
// "seal list" and "seal get": the arguments after the subcommand.
int RunSealList(int argc, char** argv);
int RunSealGet(int argc, char** argv);
// "key create": the arguments after "create" (the store folder first).
int RunKeyCreate(int argc, char** argv);
// "seal make --standard": the arguments after "make".
int RunSealMakeStandard(int argc, char** argv);
// Reads a certificate file, DER or PEM, as DER.
bool ReadCertificate(const std::string& path, std::vector<unsigned char>* der);

}  // namespace oesqx::cli

#endif
