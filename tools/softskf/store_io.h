// File access for the software key stores: bounded reads, atomic
// replacement, folder listing, all without following links.
#ifndef OESQX_TOOLS_SOFTSKF_STORE_IO_H
#define OESQX_TOOLS_SOFTSKF_STORE_IO_H

#include <cstdint>
#include <string>
#include <vector>

namespace softkey {

using Bytes = std::vector<uint8_t>;

// No store file is larger than this; bigger files are refused unread.
inline constexpr size_t kMaxStoreFile = 16u << 20;

// Names of devices, applications, containers, files and data items: 1 to
// 31 bytes (they must fit a 32-byte field with its terminator), no '/', no
// control characters, not starting with '.' (which also rules out "." and
// "..", and keeps them apart from the store's temporary files).
bool ValidName(const std::string& name);

// Reads a regular file whole (not through a link, at most kMaxStoreFile
// bytes). False at once when it is missing, not a regular file (a FIFO or
// device included), too large or unreadable.
bool ReadStoreFile(const std::string& path, Bytes* out);
bool ReadStoreText(const std::string& path, std::string* out);

// Replaces `path` with `data` atomically: a new file (mode 0600, created
// exclusively in the same folder) is written, synced and renamed over the
// old one, and the folder is synced. A reader sees the old content or the
// new, never a mix. On failure the old file is untouched and the new one
// removed. Fails when the path's folder is a link or `path` is a folder.
// Temporary files of the same path left by writers that were killed (their
// process is gone) are removed first.
bool WriteStoreFile(const std::string& path, const Bytes& data);
bool WriteStoreText(const std::string& path, const std::string& text);

// Flushes a folder's entries (after a rename into it) to the disk.
void SyncStoreDir(const std::string& dir);

// Removes a regular file (a link is removed as a link, never followed).
bool RemoveStoreFile(const std::string& path);

// True when `path` is a real folder (not a link to one).
bool IsStoreDir(const std::string& path);
// Creates a folder with mode 0700 unless it exists as a real folder.
bool MakeStoreDir(const std::string& path);
// Creates every missing folder of `path` (mode 0700).
bool MakeStoreDirs(const std::string& path);

// Names of the entries of a folder that are valid names and real folders
// (dirs true) or regular files (dirs false), sorted bytewise.
std::vector<std::string> ListStore(const std::string& dir, bool dirs);

// Removes a folder and everything in it (links are removed, not followed).
bool RemoveStoreTree(const std::string& path);

// An exclusive advisory lock on a store folder (on the folder itself, so no
// lock file is needed), held for the object's life. Processes that read a
// record of the folder, change it and write it back hold it from the read
// to the write, so that none of them works on a stale copy.
class FolderLock {
 public:
  explicit FolderLock(const std::string& dir);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  bool locked() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace softkey

#endif
