// ReadOESServAdd: reads "plugin.ini" once per process into the settings.
#include "common/config.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/debuglog.h"
#include "common/paths.h"
#include "common/settings.h"

namespace oesqx::config {
namespace {

std::function<void()>& UploadHook() {
  static std::function<void()> hook;
  return hook;
}

// Largest configuration file read; the real ones are a few lines.
constexpr off_t kMaxConfigBytes = 64 * 1024;

// Reads `path` whole when it can be trusted: the configuration names driver
// libraries that get loaded, and the last file lives in a shared folder. The
// file must be a regular file reached without a final link, owned by root
// or by this user, writable by nobody else, and at most kMaxConfigBytes
// long. False (nothing read, *why set) when it is missing, unreadable or
// refused; a refusal is logged. The open never waits (a FIFO must not
// stall start-up).
bool ReadTrusted(const std::string& path, std::string* text, std::string* why) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ELOOP) {
      dbg::Str(("ReadOESServAdd skips a link: " + path).c_str());
      *why = "a link (links are not followed)";
    } else {
      *why = errno == ENOENT ? "missing" : std::string("unreadable: ") + std::strerror(errno);
    }
    return false;
  }
  struct stat st = {};
  const char* refusal = nullptr;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    refusal = "not a regular file";
  } else if (st.st_uid != 0 && st.st_uid != ::geteuid()) {
    refusal = "owned by another user";
  } else if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    refusal = "writable by others";
  } else if (st.st_size > kMaxConfigBytes) {
    refusal = "too large";
  }
  if (refusal == nullptr) {
    char chunk[4096];
    ssize_t n;
    while ((n = ::read(fd, chunk, sizeof(chunk))) > 0) {
      text->append(chunk, static_cast<size_t>(n));
      if (text->size() > static_cast<size_t>(kMaxConfigBytes)) break;
    }
    if (n < 0) text->clear();
    if (text->size() > static_cast<size_t>(kMaxConfigBytes)) refusal = "too large";
  }
  ::close(fd);
  if (refusal != nullptr) {
    text->clear();
    dbg::Str(("ReadOESServAdd skips " + path + ": " + refusal).c_str());
    *why = refusal;
    return false;
  }
  return true;
}

// `text` with every comment line (first non-blank character "#" or ";")
// blanked out, so that no key is found in one; line breaks stay.
std::string WithoutComments(const char* text) {
  std::string out(text);
  bool line_start = true, comment = false;
  for (char& c : out) {
    if (c == '\n' || c == '\r') {
      line_start = true;
      comment = false;
      continue;
    }
    if (line_start && c != ' ' && c != '\t') {
      line_start = false;
      comment = c == '#' || c == ';';
    }
    if (comment) c = ' ';
  }
  return out;
}

// TakeValue on a text without comment lines.
bool TakeUncommentedValue(const char* text, const char* key, char* dst, size_t limit) {
  // An occurrence not followed by "=" (a longer key such as slot 10 for
  // slot 1) is passed over for the next one.
  const char* p = nullptr;
  for (const char* at = std::strstr(text, key); at != nullptr; at = std::strstr(at + 1, key)) {
    const char* q = at + std::strlen(key);
    while (*q == ' ') ++q;
    if (*q == '=') {
      p = q + 1;
      break;
    }
  }
  if (p == nullptr) return false;
  while (*p == ' ') ++p;
  const size_t len = std::strcspn(p, "\r\n");
  if (len == 0 || len > limit) return false;
  std::memcpy(dst, p, len);
  dst[len] = '\0';
  dbg::Str(key);
  dbg::Str(dst);
  return true;
}

}  // namespace

bool TakeValue(const char* text, const char* key, char* dst, size_t limit) {
  return TakeUncommentedValue(WithoutComments(text).c_str(), key, dst, limit);
}

void ApplyText(const char* full_text) {
  const std::string uncommented = WithoutComments(full_text);
  const char* text = uncommented.c_str();
  // The flag keys must appear exactly as written, without spaces.
  if (std::strstr(text, "ANSI_MODE=1") != nullptr) g_blUtf8Mode = 0;
  if (std::strstr(text, "ENC_TRANSPARAM_MODE=1") != nullptr) g_blEncTransParam = 1;
  if (std::strstr(text, "JIANCE_MODE=1") != nullptr) g_blJianCeMode = 1;

  TakeUncommentedValue(text, "ServAddr", g_cSealServAddr, sizeof(g_cSealServAddr) - 1);
  TakeUncommentedValue(text, "PublishAddr", g_cSealPubServAddr, sizeof(g_cSealPubServAddr) - 1);
  TakeUncommentedValue(text, "XTM_DLL_PATH", g_cXTMDll, sizeof(g_cXTMDll) - 1);
  TakeUncommentedValue(text, "XTM_APP_NAME", g_cXTMAppName, sizeof(g_cXTMAppName) - 1);
  char key[32];
  for (int slot = 0; slot < 32; ++slot) {
    std::snprintf(key, sizeof(key), "SKF_DLL_PATH%d", slot);
    TakeUncommentedValue(text, key, g_oSKFDll[slot], sizeof(g_oSKFDll[slot]) - 1);
  }
  for (int slot = 0; slot < 8; ++slot) {
    std::snprintf(key, sizeof(key), "PKCS_DLL_PATH%d", slot);
    TakeUncommentedValue(text, key, g_cPKCSDll[slot], sizeof(g_cPKCSDll[slot]) - 1);
  }
}

std::string TrustedFileText() {
  for (const char* fixed : paths::kConfigFiles) {
    std::string text, why;
    if (ReadTrusted(paths::Resolve(fixed), &text, &why)) return text;
  }
  return std::string();
}

std::function<void()> SetPendingUploadHook(std::function<void()> hook) {
  std::swap(UploadHook(), hook);
  return hook;
}

std::vector<Candidate> ExamineFiles() {
  std::vector<Candidate> out;
  bool found = false;
  for (const char* fixed : paths::kConfigFiles) {
    Candidate c;
    c.path = paths::Resolve(fixed);
    if (found) {
      c.outcome = "not consulted";
    } else {
      std::string text, why;
      c.read = found = ReadTrusted(c.path, &text, &why);
      c.outcome = c.read ? "read" : why;
    }
    out.push_back(c);
  }
  return out;
}

void ResetForTest() { g_blReadSealServInf = 0; }

}  // namespace oesqx::config

extern "C" OESQX_API void ReadOESServAdd(void) {
  using namespace oesqx;
  if (g_blReadSealServInf == 1 || g_cSealServAddr[0] != '\0' || g_cSealPubServAddr[0] != '\0')
    return;
  dbg::Str("ReadOESServAdd");
  g_blReadSealServInf = 1;

  // Text ends at a NUL byte, as the keys are searched in a C string.
  const std::string text = config::TrustedFileText();
  if (!text.empty()) config::ApplyText(text.c_str());

  // Pending offline verification records go to the publishing server.
  if (g_cSealPubServAddr[0] != '\0' && config::UploadHook()) config::UploadHook()();
}
