/*
 * Stateless helpers for the seal utility calls. None keeps data between calls, so they can be
 * called in any order. Each copy into a caller's buffer either fits whole with its terminating
 * zero or writes nothing.
 */
#include "webseal/srv_util.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "common/atomic_file.h"
#include "common/base64.h"

namespace oesqx::srv {

bool CopyOut(char* out, size_t size, const std::string& text) {
  // The text needs its size plus one byte for the zero. With size 4, "abc" fits, but "abcd" fails
  // and `out` is left untouched.
  if (out == nullptr || text.size() >= size) return false;
  std::memcpy(out, text.c_str(), text.size() + 1);
  return true;
}

bool IsFieldValue(const char* value) {
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(value); *p != 0; ++p) {
    if (*p == ';' || *p < 0x20 || *p == 0x7F) return false;
  }
  return true;
}

// Adding 50 before dividing rounds halves upward for non-negative values: scale 150 and size 33
// give (4950 + 50) / 100 = 50.
long long Scaled(long long scale, long long size) { return (scale * size + 50) / 100; }

void MarkUnverified(uint8_t* rows, size_t stride, int height) {
  if (rows == nullptr || height <= 16) return;
  // The band starts 4 rows above the middle and covers 8 rows. Height 20 gives first 6, so rows 6
  // to 13 are filled.
  const int first = height / 2 - 4;
  std::memset(rows + static_cast<size_t>(first) * stride, 64, stride * 8);
}

bool ReplaceFile(const char* path, const uint8_t* data, size_t len) {
  if (path == nullptr || path[0] == '\0') return false;
  return ReplaceFileAtomically(path, data, len, 0644);  // a picture is not secret
}

std::string LocalTimeDigits(uint32_t seconds) {
  const std::time_t t = seconds;
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[32];
  // tm_year counts from 1900 and tm_mon from 0, hence the two additions.
  std::snprintf(buf, sizeof(buf), "%04d%02d%02d%02d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

}  // namespace oesqx::srv
