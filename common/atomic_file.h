// Files that are never half written: the new content goes to a fresh file
// beside the target (created exclusively, never through a link), is flushed
// to disk, then renamed over the target. A reader sees the old file or the
// new one; a planted link at the target is replaced, not followed.
//
// The fresh file is "<target>.new-<pid>-<8 hex digits>". A writer that is
// killed leaves it behind; the next write of the same target removes those
// whose process is gone.
#ifndef OESQX_COMMON_ATOMIC_FILE_H
#define OESQX_COMMON_ATOMIC_FILE_H

#include <cstddef>
#include <string>

namespace oesqx {

// A replacement in two steps, so that files that belong together change
// together: the constructor writes and flushes the new content beside the
// target; Commit() renames it over the target. Dropped uncommitted, the
// fresh file is removed and the target is untouched. The file gets `mode`
// as narrowed by the process's umask.
class PendingFile {
 public:
  PendingFile(const std::string& path, const void* data, size_t size, unsigned mode = 0600);
  ~PendingFile();
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  // True when the new content is written and flushed, ready to commit.
  bool ready() const { return !tmp_.empty(); }
  // The errno of the step that failed (0 when none did).
  int error() const { return error_; }
  // Puts the new content in place; false (with error() set) when it could
  // not, the target then being untouched.
  bool Commit();

 private:
  std::string path_, tmp_;
  int error_ = 0;
};

// Replaces `path` with `size` bytes of `data` (mode `mode` narrowed by the
// umask). False, with errno set, the old file untouched and no temporary
// left behind, when any step fails.
bool ReplaceFileAtomically(const std::string& path, const void* data, size_t size,
                           unsigned mode = 0600);

// Reads a regular file whole without following a final link. False when it
// does not exist, is not a regular file, is larger than `limit` or cannot be
// read; *exists tells the first case apart.
bool ReadRegularFile(const std::string& path, size_t limit, std::string* out, bool* exists);

// An exclusive advisory lock on `path` (created 0600 if missing, never
// through a link), held for the object's life. Serialises processes that
// use the same lock file. With kTry the lock is not waited for: locked()
// is false when another holder has it.
class FileLock {
 public:
  enum Mode { kWait, kTry };
  explicit FileLock(const std::string& path, Mode mode = kWait);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  bool locked() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace oesqx

#endif
