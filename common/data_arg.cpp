#include "common/data_arg.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "common/base64.h"

namespace oesqx {

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// Opens `path` for reading when it is a regular file. The open never waits:
// a FIFO without a writer, a device or a folder is refused at once.
std::FILE* OpenRegularFile(const char* path) {
  const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st = {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  std::FILE* f = ::fdopen(fd, "rb");
  if (f == nullptr) ::close(fd);
  return f;
}

DataArgStatus ReadWholeFile(const char* path, size_t limit, std::vector<uint8_t>* out) {
  std::unique_ptr<std::FILE, FileCloser> f(OpenRegularFile(path));
  if (!f) return DataArgStatus::kUnreadable;
  struct stat st = {};
  if (::fstat(::fileno(f.get()), &st) == 0 && static_cast<uint64_t>(st.st_size) > limit) {
    return DataArgStatus::kTooLarge;
  }
  // Read in pieces rather than trusting a size from stat: a file may change
  // while it is read.
  constexpr size_t kPiece = 64 * 1024;
  size_t size = 0;
  for (;;) {
    if (out->size() < size + kPiece) out->resize(size + kPiece);
    const size_t got = std::fread(out->data() + size, 1, kPiece, f.get());
    size += got;
    if (size > limit) {
      out->clear();
      return DataArgStatus::kTooLarge;
    }
    if (got < kPiece) break;
  }
  const bool failed = std::ferror(f.get()) != 0;
  out->resize(failed ? 0 : size);
  return failed ? DataArgStatus::kUnreadable : DataArgStatus::kOk;
}

}  // namespace

bool IsInlineDataArg(const char* arg) {
  return arg != nullptr && std::strncmp(arg, kDataArgPrefix, sizeof kDataArgPrefix - 1) == 0;
}

DataArgStatus ReadDataArg(const char* arg, std::vector<uint8_t>* out) {
  out->clear();
  if (arg == nullptr) return DataArgStatus::kUnreadable;
  if (IsInlineDataArg(arg)) {
    CBase64Coder coder;
    coder.Decode(arg + sizeof kDataArgPrefix - 1);
    const unsigned char* p = coder.DecodedMessage();
    out->assign(p, p + coder.DecodedMessageSize());
    return DataArgStatus::kOk;
  }
  return ReadWholeFile(arg, kMaxDataArgFile, out);
}

DataArgStatus ReadFileArg(const char* path, size_t limit, std::vector<uint8_t>* out) {
  out->clear();
  if (path == nullptr) return DataArgStatus::kUnreadable;
  return ReadWholeFile(path, std::min(limit, kMaxDataArgFile), out);
}

}  // namespace oesqx
