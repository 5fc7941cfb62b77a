#include "common/atomic_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <atomic>
#include <cstdio>
#include <ctime>

namespace oesqx {
namespace {

constexpr int kMaxCreateAttempts = 64;

bool WriteAll(int fd, const unsigned char* p, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

bool ReplaceFileAtomically(const std::string& path, const void* data, size_t size) {
  if (path.empty() || (data == nullptr && size != 0)) return false;
  std::string temp;
  int fd = -1;
  for (int i = 0; i < kMaxCreateAttempts && fd < 0; ++i) {
    // Leaves the process's rand() sequence alone: pid, a counter and the clock.
    static std::atomic<unsigned> counter{0};
    struct timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    char suffix[48];
    std::snprintf(suffix, sizeof(suffix), ".new%d.%u.%ld", static_cast<int>(::getpid()),
                  counter.fetch_add(1), static_cast<long>(ts.tv_nsec));
    temp = path + suffix;
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;
  bool ok = WriteAll(fd, static_cast<const unsigned char*>(data), size);
  ok = (::close(fd) == 0) && ok;
  if (ok) ok = ::rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

}  // namespace oesqx
