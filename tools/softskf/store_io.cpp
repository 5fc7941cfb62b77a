/*
 * Provides the store's file primitives. Reads open without following a final link and check type
 * and size on the open descriptor. Writes create an exclusive temporary file in the target folder,
 * fsync it, rename it over the target and fsync the folder. Temporary names carry the writer's
 * pid, so each later write of the same name removes those left by processes that no longer exist.
 * Listing and removal work on entries as they are, without following links. FolderLock takes an
 * exclusive flock on a folder's own descriptor.
 */
#include "tools/softskf/store_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "tools/softskf/faults.h"

namespace softkey {
namespace {

// Closes a descriptor on scope exit.
class Fd {
 public:
  // Fd takes ownership of the descriptor, and a negative value means none is held.
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Partial writes are resumed and EINTR is retried. A return of 0 counts as failure so the loop
// can't spin forever.
bool WriteAll(int fd, const uint8_t* p, size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// "a/b" gives "a" and "b", "/b" gives "/" and "b", and "b" gives "." and "b". "a/" gives an empty
// base, which WriteStoreFile refuses.
void SplitPath(const std::string& path, std::string* dir, std::string* base) {
  const size_t slash = path.rfind('/');
  *dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  *base = slash == std::string::npos ? path : path.substr(slash + 1);
}

// Temporary files are ".<base>.tmp.<pid>.<16 hex digits>": the writer's
// process id tells whether one is still being written.
std::string TempName(const std::string& base) {
  // Each thread has its own generator, seeded once. O_EXCL in WriteStoreFile still catches any
  // name collision.
  static thread_local std::mt19937_64 rng(std::random_device{}());
  char suffix[40];
  std::snprintf(suffix, sizeof(suffix), ".tmp.%ld.%016llx", static_cast<long>(::getpid()),
                static_cast<unsigned long long>(rng()));
  return "." + base + suffix;
}

// The process id of a temporary file of `base`, or 0 when `name` is not one.
long TempOwner(const std::string& name, const std::string& base) {
  // For example, ".x.ini.tmp.1234.<16 lowercase hex digits>" gives 1234. Anything else, including
  // uppercase hex, gives 0.
  const std::string prefix = "." + base + ".tmp.";
  if (name.compare(0, prefix.size(), prefix) != 0) return 0;
  const char* p = name.c_str() + prefix.size();
  char* end = nullptr;
  const long pid = std::strtol(p, &end, 10);
  if (end == p || pid <= 0 || *end != '.' || std::strlen(end + 1) != 16 ||
      std::strspn(end + 1, "0123456789abcdef") != 16)
    return 0;
  return pid;
}

// Removes the temporary files of `base` that writers killed mid-way left
// behind: those whose process is gone.
void RemoveStaleTemps(int dfd, const std::string& base) {
  // Opening "." through dfd lists the very folder already opened, not whatever the path names now.
  const int list_fd = ::openat(dfd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (list_fd < 0) return;
  DIR* d = ::fdopendir(list_fd);
  if (d == nullptr) {
    ::close(list_fd);
    return;
  }
  std::vector<std::string> stale;
  while (const dirent* e = ::readdir(d)) {
    const long pid = TempOwner(e->d_name, base);
    // Signal 0 only probes whether the process exists. Only ESRCH counts as gone, so EPERM, where
    // the process exists under another user, keeps the file. This process's own temporary files
    // are kept because another of its threads may be writing one.
    if (pid > 0 && pid != ::getpid() && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
      stale.push_back(e->d_name);
  }
  ::closedir(d);
  // Names are removed only after closedir, so the folder isn't changed while it is being read.
  for (const std::string& name : stale) ::unlinkat(dfd, name.c_str(), 0);
}

}  // namespace

bool ValidName(const std::string& name) {
  // The size counts bytes, and bytes of 0x80 and above pass, so UTF-8 names are accepted.
  if (name.empty() || name.size() > 31 || name[0] == '.') return false;
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7F || c == '/') return false;
  return true;
}

bool ReadStoreFile(const std::string& path, Bytes* out) {
  // O_NONBLOCK: a FIFO planted in the store must not hold the caller; it is
  // refused below like anything else that is not a regular file.
  Fd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat st;
  // fstat checks the descriptor actually opened, so the type and size checks can't be raced by
  // swapping the path.
  if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<unsigned long long>(st.st_size) > kMaxStoreFile)
    return false;
  out->assign(static_cast<size_t>(st.st_size), 0);
  size_t done = 0;
  while (done < out->size()) {
    const ssize_t r = ::read(fd.get(), out->data() + done, out->size() - done);
    if (r < 0 && errno == EINTR) continue;
    // The buffer is sized from fstat, so a file that shrinks reaches EOF early and fails.
    if (r <= 0) return false;  // shrank under us, or an error
    done += static_cast<size_t>(r);
  }
  return true;
}

bool ReadStoreText(const std::string& path, std::string* out) {
  Bytes b;
  if (!ReadStoreFile(path, &b)) return false;
  out->assign(b.begin(), b.end());
  return true;
}

bool WriteStoreFile(const std::string& path, const Bytes& data) {
  std::string dir, base;
  SplitPath(path, &dir, &base);
  // A leading '.' is refused so a target can't clash with temporary names.
  if (base.empty() || base[0] == '.') return false;
  // O_NOFOLLOW makes this fail when the last folder component is a link.
  Fd dfd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (dfd.get() < 0) return false;
  struct stat st;
  // A folder at the target is refused so the rename can't replace it.
  if (::fstatat(dfd.get(), base.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))
    return false;
  RemoveStaleTemps(dfd.get(), base);
  std::string tmp;
  int raw = -1;
  // Up to 8 names are tried. Only EEXIST retries, and any other open error fails at once.
  for (int attempt = 0; attempt < 8 && raw < 0; ++attempt) {
    tmp = TempName(base);
    raw = ::openat(dfd.get(), tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (raw < 0 && errno != EEXIST) return false;
  }
  if (raw < 0) return false;
  bool ok;
  {
    Fd fd(raw);
    // The data is synced before the rename, so the new name never points at unwritten data.
    ok = WriteAll(fd.get(), data.data(), data.size()) && ::fsync(fd.get()) == 0;
  }
  uint32_t ignored = 0;
  // When ShouldFail reports "store_write", the write counts as failed after the data is written,
  // so the cleanup path below runs.
  if (ok && ShouldFail(StoreFaultVariable(), "store_write", &ignored)) ok = false;
  // The rename stays within one folder and atomically replaces the target.
  if (ok) ok = ::renameat(dfd.get(), tmp.c_str(), dfd.get(), base.c_str()) == 0;
  if (!ok) {
    ::unlinkat(dfd.get(), tmp.c_str(), 0);
    return false;
  }
  ::fsync(dfd.get());
  return true;
}

bool WriteStoreText(const std::string& path, const std::string& text) {
  return WriteStoreFile(path, Bytes(text.begin(), text.end()));
}

// Errors are ignored, so a folder that can't be opened is simply not synced.
void SyncStoreDir(const std::string& dir) {
  Fd dfd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (dfd.get() >= 0) ::fsync(dfd.get());
}

bool RemoveStoreFile(const std::string& path) {
  struct stat st;
  // A folder is refused, and a link is unlinked itself, not its target.
  if (::lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  return ::unlink(path.c_str()) == 0;
}

bool IsStoreDir(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool MakeStoreDir(const std::string& path) {
  // EEXIST counts as success only for a real folder, not for a link or a file.
  if (::mkdir(path.c_str(), 0700) == 0) return true;
  return errno == EEXIST && IsStoreDir(path);
}

bool MakeStoreDirs(const std::string& path) {
  // Each prefix ending at a '/' or at the end is visited: "/a/b" checks "/a", then "/a/b".
  // Starting at 1 skips the root.
  for (size_t pos = 1; pos <= path.size(); ++pos) {
    if (pos < path.size() && path[pos] != '/') continue;
    const std::string part = path.substr(0, pos);
    struct stat st;
    if (::stat(part.c_str(), &st) == 0) {
      // Folders above the store may be links (a linked home, say); the
      // store's own folder may not.
      if (!S_ISDIR(st.st_mode) || (pos == path.size() && !IsStoreDir(part))) return false;
      continue;
    }
    // EEXIST is tolerated when another process creates the folder first, and the final IsStoreDir
    // confirms the result.
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return IsStoreDir(path);
}

std::vector<std::string> ListStore(const std::string& dir, bool dirs) {
  std::vector<std::string> names;
  DIR* d = ::opendir(dir.c_str());
  // A folder that can't be opened gives an empty list.
  if (d == nullptr) return names;
  while (const dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    // ValidName also drops ".", ".." and temporary files.
    if (!ValidName(name)) continue;
    struct stat st;
    // The stat is relative to the open folder and doesn't follow links, so a link to a folder or
    // file is never listed.
    if (::fstatat(::dirfd(d), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (dirs ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode)) names.push_back(name);
  }
  ::closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

bool RemoveStoreTree(const std::string& path) {
  struct stat st;
  // An absent path counts as removed.
  if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT;
  if (!S_ISDIR(st.st_mode)) return ::unlink(path.c_str()) == 0;
  DIR* d = ::opendir(path.c_str());
  if (d == nullptr) return false;
  bool ok = true;
  while (const dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    // Removal goes on after a failing child so as much as possible is removed. ok stays false once
    // any child fails.
    ok = RemoveStoreTree(path + "/" + name) && ok;
  }
  ::closedir(d);
  // rmdir is evaluated before ok, so it is tried even after a child failed.
  return ::rmdir(path.c_str()) == 0 && ok;
}

// Blocks until the lock is held, retrying after EINTR. Any other open or flock failure leaves fd_
// at -1, which locked() reports.
FolderLock::FolderLock(const std::string& dir) {
  fd_ = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd_ < 0) return;
  while (::flock(fd_, LOCK_EX) != 0) {
    if (errno != EINTR) {
      ::close(fd_);
      fd_ = -1;
      return;
    }
  }
}

FolderLock::~FolderLock() {
  if (fd_ >= 0) ::close(fd_);  // closing releases the lock
}

}  // namespace softkey
