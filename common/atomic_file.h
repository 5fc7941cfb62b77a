// Files that are never half written: the new content goes to a fresh file
// beside the target (created exclusively, never through a link), is flushed
// to disk, then renamed over the target. A reader sees the old file or the
// new one; a planted link at the target is replaced, not followed.
#ifndef OESQX_COMMON_ATOMIC_FILE_H
#define OESQX_COMMON_ATOMIC_FILE_H

#include <cstddef>
#include <string>

namespace oesqx {

// Replaces `path` with `size` bytes of `data` (with `mode`, 0600 unless
// the content is for everyone). False, with the old file untouched and no
// temporary left behind, when any step fails.
bool ReplaceFileAtomically(const std::string& path, const void* data, size_t size,
                           unsigned mode = 0600);

// Reads a regular file whole without following a final link. False when it
// does not exist, is not a regular file, is larger than `limit` or cannot be
// read; *exists tells the first case apart.
bool ReadRegularFile(const std::string& path, size_t limit, std::string* out, bool* exists);

// An exclusive advisory lock on `path` (created 0600 if missing, never
// through a link), held for the object's life. Serialises processes that
// use the same lock file.
class FileLock {
 public:
  explicit FileLock(const std::string& path);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  bool locked() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace oesqx

#endif
