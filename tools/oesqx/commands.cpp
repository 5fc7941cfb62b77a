#include "tools/oesqx/commands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "common/atomic_file.h"
#include "common/base64.h"
#include "common/data_arg.h"
#include "common/paths.h"
#include "seal/day_number.h"
#include "tools/oesqx/terminal.h"

namespace oesqx::cli {
namespace {

constexpr char kStdio[] = "-";

// Opens `path` for reading when it is a regular file ("-": standard input,
// whatever it is). Folders, FIFOs and devices are refused before anything
// could wait on them or read without end. -1 (reported) otherwise.
int OpenInput(const std::string& path, off_t* size) {
  if (path == kStdio) {
    if (!term::ClaimStdin("an input file")) return -1;
    *size = 0;
    return ::dup(STDIN_FILENO);
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    std::fprintf(stderr, "oesqx: cannot read %s: %s\n", path.c_str(), std::strerror(errno));
    return -1;
  }
  struct stat st = {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    std::fprintf(stderr, "oesqx: %s is not a regular file\n", path.c_str());
    ::close(fd);
    return -1;
  }
  *size = st.st_size;
  return fd;
}

// Reads `fd` to its end in pieces of `piece` bytes; `take` returns false to
// stop early. False (reported) on a read error.
bool ReadPieces(int fd, const std::string& path, size_t piece,
                const std::function<bool(const unsigned char*, size_t)>& take) {
  std::vector<unsigned char> buffer(piece);
  ssize_t n;
  while ((n = ::read(fd, buffer.data(), buffer.size())) != 0) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    if (!take(buffer.data(), static_cast<size_t>(n))) return true;
  }
  if (n == 0) return true;
  std::fprintf(stderr, "oesqx: cannot read %s: %s\n", path == kStdio ? "standard input" : path.c_str(),
               std::strerror(errno));
  return false;
}

}  // namespace

bool ReadFileChunks(const std::string& path, const std::function<void(const unsigned char*, size_t)>& take) {
  off_t size = 0;
  const int fd = OpenInput(path, &size);
  if (fd < 0) return false;
  const bool ok = ReadPieces(fd, path, size_t{1} << 20, [&](const unsigned char* p, size_t n) {
    take(p, n);
    return true;
  });
  ::close(fd);
  return ok;
}

bool ReadWholeFile(const std::string& path, std::vector<unsigned char>* out) {
  off_t size = 0;
  const int fd = OpenInput(path, &size);
  if (fd < 0) return false;
  out->clear();
  bool ok = static_cast<uint64_t>(size) <= kMaxDataArgFile;
  if (ok) {
    out->reserve(static_cast<size_t>(size));
    // The bound holds even when the file grows while it is read.
    const bool read = ReadPieces(fd, path, 65536, [&](const unsigned char* p, size_t n) {
      ok = out->size() + n <= kMaxDataArgFile;
      if (ok) out->insert(out->end(), p, p + n);
      return ok;
    });
    if (!read) {
      ::close(fd);
      return false;
    }
  }
  ::close(fd);
  if (!ok) {
    out->clear();
    std::fprintf(stderr, "oesqx: %s is larger than %zu MiB\n", path == kStdio ? "standard input" : path.c_str(),
                 kMaxDataArgFile >> 20);
  }
  return ok;
}

bool FileBase64(const std::string& path, std::string* out) {
  out->clear();
  if (path.empty()) return true;
  std::vector<unsigned char> data;
  if (!ReadWholeFile(path, &data)) return false;
  *out = Base64Text(data.data(), data.size());
  return true;
}

bool WriteWholeFile(const std::string& path, const unsigned char* data, size_t size, unsigned mode) {
  if (path == kStdio) {
    std::fflush(stdout);
    term::DataWentToStdout();
    if (size > 0 && std::fwrite(data, 1, size, stdout) != size) {
      std::fprintf(stderr, "oesqx: cannot write standard output\n");
      return false;
    }
    return std::fflush(stdout) == 0;
  }
  // A new file renamed into place: a failed write leaves the old one whole,
  // and a link at the path is replaced, not followed.
  errno = 0;
  if (!ReplaceFileAtomically(path, data, size, mode)) {
    std::fprintf(stderr, "oesqx: cannot write %s%s%s\n", path.c_str(), errno != 0 ? ": " : "",
                 errno != 0 ? std::strerror(errno) : "");
    return false;
  }
  return true;
}

bool ParseDay(const std::string& text, unsigned int* day) {
  if (text.empty() || text == "0" || text == "none") {
    *day = 0;
    return true;
  }
  int y, m, d;
  char tail;
  if (std::sscanf(text.c_str(), "%d-%d-%d%c", &y, &m, &d, &tail) != 3 || y < 2000 || y > 9999 ||
      m < 1 || m > 12 || d < 1 || d > 31) {
    std::fprintf(stderr, "oesqx: bad date %s (YYYY-MM-DD)\n", text.c_str());
    return false;
  }
  *day = static_cast<unsigned int>(oesqx::seal::DayNumber(y, m, d));
  return true;
}

}  // namespace oesqx::cli
