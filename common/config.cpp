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
// long. False (nothing read) when it is missing, unreadable or refused; a
// refusal is logged. The open never waits (a FIFO must not stall start-up).
bool ReadTrusted(const std::string& path, std::string* text) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ELOOP) dbg::Str(("ReadOESServAdd skips a link: " + path).c_str());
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
    return false;
  }
  return true;
}

}  // namespace

bool TakeValue(const char* text, const char* key, char* dst, size_t limit) {
  const char* p = std::strstr(text, key);
  if (p == nullptr) return false;
  p += std::strlen(key);
  while (*p == ' ') ++p;
  if (*p != '=') return false;
  ++p;
  while (*p == ' ') ++p;
  const size_t len = std::strcspn(p, "\r\n");
  if (len == 0 || len > limit) return false;
  std::memcpy(dst, p, len);
  dst[len] = '\0';
  dbg::Str(key);
  dbg::Str(dst);
  return true;
}

void ApplyText(const char* text) {
  // The flag keys must appear exactly as written, without spaces.
  if (std::strstr(text, "ANSI_MODE=1") != nullptr) g_blUtf8Mode = 0;
  if (std::strstr(text, "ENC_TRANSPARAM_MODE=1") != nullptr) g_blEncTransParam = 1;
  if (std::strstr(text, "JIANCE_MODE=1") != nullptr) g_blJianCeMode = 1;

  TakeValue(text, "ServAddr", g_cSealServAddr, sizeof(g_cSealServAddr) - 1);
  TakeValue(text, "PublishAddr", g_cSealPubServAddr, sizeof(g_cSealPubServAddr) - 1);
  TakeValue(text, "XTM_DLL_PATH", g_cXTMDll, sizeof(g_cXTMDll) - 1);
  TakeValue(text, "XTM_APP_NAME", g_cXTMAppName, sizeof(g_cXTMAppName) - 1);
  char key[32];
  for (int slot = 0; slot < 32; ++slot) {
    std::snprintf(key, sizeof(key), "SKF_DLL_PATH%d", slot);
    TakeValue(text, key, g_oSKFDll[slot], sizeof(g_oSKFDll[slot]) - 1);
  }
  for (int slot = 0; slot < 8; ++slot) {
    std::snprintf(key, sizeof(key), "PKCS_DLL_PATH%d", slot);
    TakeValue(text, key, g_cPKCSDll[slot], sizeof(g_cPKCSDll[slot]) - 1);
  }
}

std::string TrustedFileText() {
  for (const char* fixed : paths::kConfigFiles) {
    std::string text;
    if (ReadTrusted(paths::Resolve(fixed), &text)) return text;
  }
  return std::string();
}

std::function<void()> SetPendingUploadHook(std::function<void()> hook) {
  std::swap(UploadHook(), hook);
  return hook;
}

void ResetForTest() { g_blReadSealServInf = 0; }

}  // namespace oesqx::config

extern "C" OESQX_API void ReadOESServAdd(void) {
  using namespace oesqx;
  if (g_blReadSealServInf == 1 || g_cSealServAddr[0] != '\0' || g_cSealPubServAddr[0] != '\0')
    return;
  dbg::Str("ReadOESServAdd");
  g_blReadSealServInf = 1;

  for (const char* fixed : paths::kConfigFiles) {
    std::string text;
    if (!config::ReadTrusted(paths::Resolve(fixed), &text)) continue;
    // Text ends at a NUL byte, as the keys are searched in a C string.
    if (!text.empty()) config::ApplyText(text.c_str());
    break;
  }

  // Pending offline verification records go to the publishing server.
  if (g_cSealPubServAddr[0] != '\0' && config::UploadHook()) config::UploadHook()();
}
