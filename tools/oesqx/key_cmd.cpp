// The key commands: show the key in use, put and get its seal object,
// change or unblock its PIN, name its user. All go through the library's
// key functions ("create" is in key_create_cmd.cpp).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "keys/keys.h"
#include "tools/oesqx/commands.h"
#include "tools/oesqx/key_access.h"
#include "tools/oesqx/messages.h"
#include "tools/oesqx/options.h"
#include "tools/oesqx/terminal.h"

namespace oesqx::cli {
namespace {

// Name of the object RunKeyPutSeal writes on the key, created with kSealObjectSize bytes whatever
// the file's length.
constexpr char kSealObject[] = "QXSeal";

// Closes the key's session and unloads its drivers when a command ends.
struct DriverSession {
  // Selects the driver on construction and calls FreeCertDriver on destruction, so every return
  // after the session is made, early failures included, releases it; commands make the session
  // only after checking their inputs.
  explicit DriverSession(const KeyOptions& k) { UseKeyDriver(k); }
  ~DriverSession() { FreeCertDriver(); }
};

// PIN pairs: as given, else two lines of standard input, else asked on the
// terminal (the new one twice).
bool TakePins(const KeyPinsOptions& o, const char* first_name, std::string* first, std::string* second) {
  *first = o.first;
  *second = o.second;
  // Both PINs given as options are used as they are; if either is missing, both come from standard
  // input or from the prompts.
  if (!first->empty() && !second->empty()) return true;
  if (o.from_stdin) {
    if (!term::ClaimStdin("--pin-stdin")) return false;
    // Standard input must give two non-empty lines in order, the current or administrator PIN and
    // then the new one; a missing or empty line fails.
    if (term::ReadStdinLine(first) && term::ReadStdinLine(second) && !first->empty() && !second->empty())
      return true;
    std::fprintf(stderr, "oesqx: --pin-stdin: standard input must hold the %s and the new PIN, a line each\n",
                 first_name);
    return false;
  }
  std::string again, why;
  const std::string prompt = std::string(first_name) + ": ";
  // Each prompt reads at most 63 characters; the first one that fails ends the chain, and its
  // reason in `why` is printed.
  if (!term::AskSecret(prompt.c_str(), 63, first, &why) || !term::AskSecret("New PIN: ", 63, second, &why) ||
      !term::AskSecret("New PIN again: ", 63, &again, &why)) {
    std::fprintf(stderr, "oesqx: no PIN: %s\n", why.c_str());
    return false;
  }
  // This runs before the key is opened, so a mistyped confirmation leaves the key untouched and
  // uses no try.
  if (again != *second) {
    std::fprintf(stderr, "oesqx: the new PINs differ; nothing was changed\n");
    return false;
  }
  return true;
}

// After a refused change or unblock: the tries tell a wrong PIN (one was
// used), a locked PIN, and a refused new PIN (none was used) apart.
int PinChangeFail(const std::string& what, int code, bool admin, int before, size_t new_length) {
  // The tries are read again and compared with the count from before the call: 0 means locked
  // (checked first, so a last wrong try reads as locked); fewer, as 5 then 4, means a wrong PIN;
  // the same count means the new PIN was refused; otherwise, as when a count is unknown, only the
  // code is reported.
  const int after = PinTriesLeft(admin);
  if (after == 0) return PinFail(what, code, admin, PinTrouble::kLocked);
  if (before >= 0 && after >= 0 && after < before) return PinFail(what, code, admin, PinTrouble::kWrong);
  if (before >= 0 && after == before) {
    std::string why = "the key refused the new PIN (no try was used)";
    if (new_length < 6 || new_length > 16)
      why += ": it has " + std::to_string(new_length) + " characters, keys commonly take 6 to 16";
    std::fprintf(stderr, "oesqx: %s: %s (%d)\n", what.c_str(), why.c_str(), code);
    return 1;
  }
  return Fail(what, code);
}

int ChangeOrUnblock(const KeyOptions& k, const KeyPinsOptions& o, bool unblock) {
  const std::string what = unblock ? "key unblock" : "key change-pin";
  std::string first, second;
  if (!TakePins(o, unblock ? "Administrator PIN" : "Current PIN", &first, &second)) return 1;
  DriverSession session(k);
  if (const int rc = OpenKey(what, true)) return rc;
  // Taken before the call so PinChangeFail can tell whether it used a try; unblock counts the
  // administrator PIN, change-pin the user PIN.
  const int before = PinTriesLeft(unblock);
  const int rc = unblock ? SKFUnblockPIN(first.c_str(), second.c_str()) : SKFChangePin(first.c_str(), second.c_str());
  // Only the new PIN's length is kept for the failure hint; both PINs are zeroed before any
  // failure report is made.
  const size_t new_length = second.size();
  explicit_bzero(first.data(), first.size());
  explicit_bzero(second.data(), second.size());
  if (rc != 0) return PinChangeFail(what, rc, unblock, before, new_length);
  std::printf(unblock ? "PIN unblocked\n" : "PIN changed\n");
  return 0;
}

}  // namespace

// SKF keys only; SKFGetInfos fills a text of at most OESQX_KEY_INFO_SIZE bytes, printed as it is.
int RunKeyInfo(const KeyOptions& k) {
  DriverSession session(k);
  if (const int rc = OpenKey("key info", true)) return rc;
  char text[OESQX_KEY_INFO_SIZE];
  const int rc = SKFGetInfos(text);
  if (rc != 0) return Fail("key info", rc);
  std::printf("%s\n", text);
  return 0;
}

int RunKeyUser(const KeyOptions& k) {
  DriverSession session(k);
  if (const int rc = OpenKey("key user", false)) return rc;
  char name[256] = {}, serial[256] = {}, issuer[256] = {}, dn[4096] = {};
  const int rc = CertGetUser(nullptr, name, serial, issuer, dn);
  if (rc != 0) return Fail("key user", rc);
  std::printf("user: %s\nserial: %s\nissuer: %s\nsubject: %s\n", name, serial, issuer, dn);
  return 0;
}

int RunKeyPutSeal(const KeyOptions& k, const KeyPutSealOptions& o) {
  std::vector<unsigned char> data;
  if (!ReadWholeFile(o.file, &data)) return 1;
  // Both size checks run before any driver is loaded; the limit is kSealObjectSize less the 4-byte
  // length, so 29996 bytes.
  if (data.empty()) {
    std::fprintf(stderr, "oesqx: key put-seal: %s is empty\n", o.file.c_str());
    return 1;
  }
  if (data.size() > kSealObjectLimit) {
    std::fprintf(stderr,
                 "oesqx: key put-seal: %s is %zu bytes, the key's seal object holds at most %u.\n"
                 "Make the seal smaller: 'oesqx seal make PICTURE OUT ... --bits 8', or add --fit-key to\n"
                 "'oesqx seal make' or 'oesqx seal from-picture' to fit it to the key.\n",
                 o.file.c_str(), data.size(), kSealObjectLimit);
    return 1;
  }
  DriverSession session(k);
  if (const int rc = LogInToKey("key put-seal", o.pin, true)) return rc;
  const int n = SKFCertWriteData(kSealObject, kSealObjectSize, data.data(), static_cast<int>(data.size()));
  // Success needs the whole file written; a short count or a negative return both fail, after the
  // library's messages are flushed so they come first.
  if (n != static_cast<int>(data.size())) {
    term::FlushMessages();
    std::fprintf(stderr, "oesqx: key put-seal: the key did not take the seal object (the previous one is kept)\n");
    return 1;
  }
  std::printf("wrote %d bytes to the key\n", n);
  return 0;
}

int RunKeyGetSeal(const KeyOptions& k, const KeyGetSealOptions& o) {
  DriverSession session(k);
  if (const int rc = OpenKey("key get-seal", false)) return rc;
  unsigned char* data = nullptr;
  uint32_t len = 0;
  const int rc = CertReadSeal(nullptr, &data, &len);
  if (rc != 0) return Fail("key get-seal", rc);
  const bool ok = WriteWholeFile(o.out, data, len);
  // CertReadSeal's buffer is freed whether or not writing the file succeeded.
  std::free(data);
  if (!ok) return 1;
  std::fprintf(term::StatusStream(), "read %u bytes from the key into %s\n", len, o.out.c_str());
  return 0;
}

int RunKeyChangePin(const KeyOptions& k, const KeyPinsOptions& o) { return ChangeOrUnblock(k, o, false); }

int RunKeyUnblock(const KeyOptions& k, const KeyPinsOptions& o) { return ChangeOrUnblock(k, o, true); }

}  // namespace oesqx::cli
