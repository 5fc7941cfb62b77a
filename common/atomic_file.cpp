/*
 * Writes files by creating a uniquely named sibling, writing and flushing it, then renaming it
 * over the target. PendingFile separates writing from Commit so several files can be prepared
 * before any is replaced; ReplaceFileAtomically does both steps at once. Each write first removes
 * leftover siblings of the same target whose writer is gone. ReadRegularFile reads a bounded
 * regular file without following a final link, and FileLock holds an flock for the life of the
 * object.
 */
#include "common/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <vector>

namespace oesqx {
namespace {

// Fresh files from before they carried the writer's process id: stale once
// older than this.
constexpr std::time_t kOldTempAge = 60;

bool WriteAll(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    // A write that makes no progress becomes a failure, with errno set so the caller has a reason
    // to report.
    if (n == 0) errno = EIO;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Flushing is what makes a replacement survive a power cut; the fuzz build
// skips it to explore quickly.
int Flush(int fd) {
#ifdef OESQX_FUZZ_BUILD
  (void)fd;
  return 0;
#else
  return ::fsync(fd);
#endif
}

void SplitPath(const std::string& path, std::string* dir, std::string* base) {
  // Examples: "a.ini" splits into "." and "a.ini", "/a.ini" into "/" and "a.ini", and "cfg/a.ini"
  // into "cfg" and "a.ini".
  const size_t slash = path.rfind('/');
  *dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  *base = slash == std::string::npos ? path : path.substr(slash + 1);
}

bool AllOf(const char* s, size_t n, const char* set) {
  // The text must be exactly `n` characters long, all of them from `set`.
  return std::strlen(s) == n && std::strspn(s, set) == n;
}

// Whether `name` is a fresh file of `base` whose writer is gone.
bool StaleSibling(int dfd, const char* name, const std::string& base) {
  const std::string prefix = base + ".new-";
  if (std::strncmp(name, prefix.c_str(), prefix.size()) != 0) return false;
  const char* tail = name + prefix.size();
  if (AllOf(tail, 8, "0123456789abcdef")) {  // no process id: judge by age
    struct stat st {};
    return ::fstatat(dfd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
           std::time(nullptr) - st.st_mtime > kOldTempAge;
  }
  char* end = nullptr;
  const long pid = std::strtol(tail, &end, 10);
  // For example, "plugin.ini.new-1234-0a1b2c3d" gives pid 1234. Any other shape is left alone.
  if (end == tail || pid <= 0 || *end != '-' || !AllOf(end + 1, 8, "0123456789abcdef")) return false;
  // Signal 0 only probes for the process. ESRCH means it is gone, whereas EPERM means it exists,
  // so such a file is kept. This process's own files are never removed.
  return pid != ::getpid() && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

void RemoveStaleSiblings(const std::string& path) {
  std::string dir, base;
  SplitPath(path, &dir, &base);
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return;
  // Names are collected first and unlinked only after the scan, so the directory is not changed
  // while readdir walks it.
  std::vector<std::string> stale;
  while (const dirent* e = ::readdir(d)) {
    if (StaleSibling(::dirfd(d), e->d_name, base)) stale.push_back(e->d_name);
  }
  for (const std::string& name : stale) ::unlinkat(::dirfd(d), name.c_str(), 0);
  ::closedir(d);
}

// A fresh file "<path>.new-<pid>-XXXXXXXX" in the target's folder.
int CreateSibling(const std::string& path, unsigned mode, std::string* name) {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  for (int attempt = 0; attempt < 64; ++attempt) {
    char suffix[48];
    std::snprintf(suffix, sizeof(suffix), ".new-%ld-%08x", static_cast<long>(::getpid()),
                  static_cast<unsigned>(rng()));
    *name = path + suffix;
    // O_EXCL and O_NOFOLLOW ensure an existing file or link is never reused or written through.
    const int fd = ::open(name->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    // Only a name collision (EEXIST) is retried with a new random suffix; any other error is
    // returned at once. After 64 collisions the result is -1, with errno EEXIST.
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

}  // namespace

PendingFile::PendingFile(const std::string& path, const void* data, size_t size, unsigned mode)
    : path_(path) {
  RemoveStaleSiblings(path);
  std::string tmp;
  const int fd = CreateSibling(path, mode, &tmp);
  if (fd < 0) {
    error_ = errno;
    return;
  }
  bool ok = WriteAll(fd, data, size) && Flush(fd) == 0;
  // errno is captured before close so the first failing step is the one reported; a close failure
  // counts only when the earlier steps succeeded.
  if (!ok) error_ = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    error_ = errno;
  }
  if (!ok) {
    ::unlink(tmp.c_str());
    return;
  }
  // `tmp_` is set only on full success, so ready() stays false otherwise and the destructor has
  // nothing to remove.
  tmp_ = tmp;
}

PendingFile::~PendingFile() {
  if (!tmp_.empty()) ::unlink(tmp_.c_str());
}

bool PendingFile::Commit() {
  if (tmp_.empty()) return false;
  // rename replaces the target in one step; a link at the target is itself replaced.
  if (::rename(tmp_.c_str(), path_.c_str()) != 0) {
    error_ = errno;
    return false;
  }
  // Clearing `tmp_` keeps the destructor from unlinking the file that is now in place.
  tmp_.clear();
  return true;
}

bool ReplaceFileAtomically(const std::string& path, const void* data, size_t size, unsigned mode) {
  PendingFile file(path, data, size, mode);
  if (file.ready() && file.Commit()) return true;
  const int error = file.error();
  errno = error;
  return false;
}

bool ReadRegularFile(const std::string& path, size_t limit, std::string* out, bool* exists) {
  out->clear();
  if (exists != nullptr) *exists = false;
  // O_NONBLOCK keeps open from waiting on a FIFO, which the S_ISREG check then refuses.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    // Any error other than ENOENT counts as existing; for example, a final link fails under
    // O_NOFOLLOW yet is reported as present.
    if (exists != nullptr) *exists = errno != ENOENT;
    return false;
  }
  if (exists != nullptr) *exists = true;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
            static_cast<unsigned long long>(st.st_size) <= limit;
  char buf[65536];
  while (ok) {
    const ssize_t n = ::read(fd, buf, sizeof(buf));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    out->append(buf, static_cast<size_t>(n));
    if (out->size() > limit) ok = false;
  }
  ::close(fd);
  if (!ok) out->clear();
  return ok;
}

FileLock::FileLock(const std::string& path, Mode mode) {
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd_ < 0) return;
  // With kTry, a held lock fails with EWOULDBLOCK, the descriptor is closed and locked() returns
  // false; only EINTR is retried.
  const int op = mode == kTry ? LOCK_EX | LOCK_NB : LOCK_EX;
  while (::flock(fd_, op) != 0) {
    if (errno != EINTR) {
      ::close(fd_);
      fd_ = -1;
      return;
    }
  }
}

FileLock::~FileLock() {
  if (fd_ >= 0) ::close(fd_);  // closing releases the lock
}

}  // namespace oesqx
