#include "common/debuglog.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "common/paths.h"

namespace {

constexpr std::time_t kFileLifetime = 43200;  // a log file serves 12 hours
constexpr std::time_t kPreviousGrace = 30;    // old file deleted 30 s later
// Names tried per folder when the drawn name is taken (by another process of
// the same second, or planted ahead of time).
constexpr int kNameAttempts = 8;

FILE* g_pDbgFile = nullptr;
char g_cDbgFile[64] = {0};
std::time_t dbgfile_time = 0;
FILE* g_pPreDbgFile = nullptr;
char g_cPreDbgFile[64] = {0};
std::time_t predbgfile_time = 0;
std::time_t dbg_time = 0;
struct tm dbgtoday = {};

oesqx::dbg::ClockFn g_clock = nullptr;

// Serialises every use of the globals above: opening, switching and deleting
// files, and each written line, which goes out whole.
std::mutex g_dbg_mutex;

std::time_t Now() { return g_clock != nullptr ? g_clock() : std::time(nullptr); }

// A number 0-9999 that differs between processes started in the same second
// (the C library generator is unseeded, so every process would draw alike).
unsigned RandomFourDigits() {
  uint32_t v = 0;
  if (::getrandom(&v, sizeof v, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof v)) {
    static uint32_t counter = 0;
    struct timespec ts = {};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    v = static_cast<uint32_t>(::getpid()) * 2654435761u ^ static_cast<uint32_t>(ts.tv_nsec) ^
        (++counter * 40503u);
  }
  return v % 10000;
}

// Creates a new log file below `folder`. The file is created exclusively,
// without following links and readable by its owner only: the fallback folder
// is shared, and an existing file or a planted link must never be opened.
// A taken name is retried with other numbers a few times.
FILE* CreateLogFile(const char* folder, char* name_out) {
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::snprintf(name_out, sizeof(g_cDbgFile), "%soes%04d%02d%02d%02d%02d%02d%04u.txt", folder,
                  dbgtoday.tm_year + 1900, dbgtoday.tm_mon + 1, dbgtoday.tm_mday, dbgtoday.tm_hour,
                  dbgtoday.tm_min, dbgtoday.tm_sec, RandomFourDigits());
    const std::string path = oesqx::paths::Resolve(name_out);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return nullptr;
    }
    FILE* f = ::fdopen(fd, "wb");
    if (f == nullptr) ::close(fd);
    return f;
  }
  return nullptr;
}

void WriteTimePrefix() {
  std::fprintf(g_pDbgFile, "%02d%02d%02d  ", dbgtoday.tm_hour, dbgtoday.tm_min, dbgtoday.tm_sec);
}

void CreateDbgFileLocked();

// Holds the log lock for one line and makes sure a file is open; the line
// is written only when file() is non-null.
class LineGuard {
 public:
  LineGuard() : lock_(g_dbg_mutex) { CreateDbgFileLocked(); }
  ~LineGuard() {
    if (g_pDbgFile != nullptr) std::fflush(g_pDbgFile);
  }
  FILE* file() const { return g_pDbgFile; }

 private:
  std::lock_guard<std::mutex> lock_;
};

void CreateDbgFileLocked() {
  const std::time_t now = Now();
  dbg_time = now;
  localtime_r(&dbg_time, &dbgtoday);

  if (predbgfile_time != 0) {
    if (predbgfile_time + kPreviousGrace >= now) return;
    predbgfile_time = 0;
    if (g_pPreDbgFile != nullptr) std::fclose(g_pPreDbgFile);
    g_pPreDbgFile = nullptr;
    ::unlink(oesqx::paths::Resolve(g_cPreDbgFile).c_str());
    return;
  }

  if (g_pDbgFile != nullptr && dbgfile_time + kFileLifetime < now) {
    g_pPreDbgFile = g_pDbgFile;
    std::memcpy(g_cPreDbgFile, g_cDbgFile, sizeof(g_cPreDbgFile));
    predbgfile_time = now;
    dbgfile_time = 0;
    g_pDbgFile = nullptr;
    g_cDbgFile[0] = '\0';
  } else if (g_pDbgFile == nullptr && dbgfile_time != 0 && dbgfile_time + kFileLifetime < now) {
    dbgfile_time = 0;  // no folder was writable: try again once 12 hours have passed
  }

  if (dbgfile_time != 0) return;
  dbgfile_time = now;
  g_pDbgFile = CreateLogFile(oesqx::paths::kLogDir, g_cDbgFile);
  if (g_pDbgFile == nullptr) g_pDbgFile = CreateLogFile(oesqx::paths::kTmpDir, g_cDbgFile);
  if (g_pDbgFile == nullptr) g_cDbgFile[0] = '\0';
}

}  // namespace

extern "C" void createdbgfile() {
  std::lock_guard<std::mutex> lock(g_dbg_mutex);
  CreateDbgFileLocked();
}

namespace oesqx::dbg {

void Str(const char* text) {
  LineGuard line;
  if (line.file() == nullptr || text == nullptr) return;
  WriteTimePrefix();
  std::fprintf(line.file(), "str=%s\r\n", text);
}

void Int(long long value) {
  LineGuard line;
  if (line.file() != nullptr) std::fprintf(line.file(), "%lld\r\n", value);
}

void Ptr(const void* pointer) {
  Int(static_cast<long long>(reinterpret_cast<std::uintptr_t>(pointer)));
}

void LabelInt(const char* label, long long value) {
  LineGuard line;
  if (line.file() == nullptr) return;
  WriteTimePrefix();
  std::fprintf(line.file(), "%s%lld\r\n", label != nullptr ? label : "", value);
}

void Data(const void* data, int len) {
  LineGuard line;
  if (line.file() == nullptr) return;
  if (len < 0 || (data == nullptr && len > 0)) len = 0;
  WriteTimePrefix();
  std::fprintf(line.file(), "data=%d", len);
  if (len > 0) std::fwrite(data, 1, static_cast<size_t>(len), line.file());
}

void SetClockForTest(ClockFn clock) {
  std::lock_guard<std::mutex> lock(g_dbg_mutex);
  g_clock = clock;
}

std::string CurrentFileForTest() {
  std::lock_guard<std::mutex> lock(g_dbg_mutex);
  return g_cDbgFile;
}
std::string PreviousFileForTest() {
  std::lock_guard<std::mutex> lock(g_dbg_mutex);
  return g_cPreDbgFile;
}

void ResetForTest() {
  std::lock_guard<std::mutex> lock(g_dbg_mutex);
  if (g_pDbgFile != nullptr) std::fclose(g_pDbgFile);
  if (g_pPreDbgFile != nullptr) std::fclose(g_pPreDbgFile);
  g_pDbgFile = g_pPreDbgFile = nullptr;
  g_cDbgFile[0] = g_cPreDbgFile[0] = '\0';
  dbgfile_time = predbgfile_time = dbg_time = 0;
}

}  // namespace oesqx::dbg
