#include "net/http_response.h"

#include <sys/socket.h>

#include <cstdlib>
#include <cstring>

#include "net/limits.h"

namespace oesqx::net {
namespace {

enum class Step { kOk, kClosed, kFailed };

// Where the head ends in buf[0, len) (just past "\r\n\r\n" or "\n\n",
// whichever ends first), searching from `from`; 0 when not yet.
size_t HeadEnd(const char* buf, size_t len, size_t from) {
  for (size_t i = from; i < len; ++i) {
    if (buf[i] != '\n') continue;
    if (i >= 1 && buf[i - 1] == '\n') return i + 1;
    if (i >= 3 && buf[i - 1] == '\r' && buf[i - 2] == '\n' && buf[i - 3] == '\r') return i + 1;
  }
  return 0;
}

// Reads into `buf` (room for `max` bytes and a NUL) up to an end that
// `end_of(buf, read, available)` finds, returning the length just past it or
// 0; `read` bytes were taken before, `available` are there now. Consumes
// exactly the bytes up to the end: what is available is peeked, and only
// that part taken, so what follows stays on the socket. `too_long` when
// `max` bytes hold no end.
template <typename EndOf>
Step ReadUntil(int fd, const Deadline& d, char* buf, size_t max, EndOf end_of, Step too_long, size_t* len) {
  *len = 0;
  while (*len < max) {
    const long n = RecvSome(fd, buf + *len, max - *len, MSG_PEEK, d);
    if (n == kRecvTimedOut) return Step::kFailed;
    if (n == kRecvClosed) return Step::kClosed;
    const size_t available = *len + static_cast<size_t>(n);
    const size_t end = end_of(buf, *len, available);
    const size_t take = (end != 0 ? end : available) - *len;
    if (RecvFull(fd, buf + *len, take, d) != static_cast<long>(take)) return Step::kFailed;
    *len += take;
    if (end != 0) {
      buf[*len] = '\0';
      return Step::kOk;
    }
  }
  return too_long;
}

// Reads the head into `head` (NUL-terminated), consuming exactly its bytes.
Step ReadHead(int fd, const Deadline& d, char (&head)[kResponseHeadMax + 1]) {
  size_t len = 0;
  // A terminator may straddle the last read: look back three bytes.
  const auto end_of = [](const char* buf, size_t read, size_t available) {
    return HeadEnd(buf, available, read >= 3 ? read - 3 : 0);
  };
  // No head end within the limit: no body.
  return ReadUntil(fd, d, head, kResponseHeadMax, end_of, Step::kClosed, &len);
}

// A malloc'd buffer that grows by doubling and stays NUL-terminated.
class BodyBuffer {
 public:
  bool Reserve(size_t size) {
    if (size + 1 <= cap_) return true;
    size_t cap = cap_ == 0 ? 4096 : cap_;
    while (cap < size + 1) cap *= 2;
    char* p = static_cast<char*>(std::realloc(data_.get(), cap));
    if (p == nullptr) return false;
    data_.release();
    data_.reset(p);
    cap_ = cap;
    return true;
  }
  char* data() { return data_.get(); }
  size_t length() const { return len_; }
  void Grow(size_t n) { len_ += n; data_.get()[len_] = '\0'; }
  MallocOwned<char> Take() { return std::move(data_); }

 private:
  MallocOwned<char> data_;
  size_t cap_ = 0;
  size_t len_ = 0;
};

// A decimal Content-Length value: false when it has no digits or exceeds
// the body cap.
bool ParseLength(const char* p, size_t* value) {
  while (*p == ' ') ++p;
  if (*p < '0' || *p > '9') return false;
  size_t v = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    v = v * 10 + static_cast<size_t>(*p - '0');
    if (v > kMaxBodyBytes) return false;
  }
  *value = v;
  return true;
}

Step ReadSizedBody(int fd, const Deadline& d, size_t want, BodyBuffer* body) {
  if (!body->Reserve(want)) return Step::kFailed;
  const long got = RecvFull(fd, body->data(), want, d);
  if (got == kRecvTimedOut) return Step::kFailed;
  body->Grow(static_cast<size_t>(got));
  return Step::kOk;
}

// One chunk-size line, consumed up to and including its LF.
Step ReadSizeLine(int fd, const Deadline& d, char (&line)[kMaxChunkLine + 1], size_t* len) {
  const auto end_of = [](const char* buf, size_t read, size_t available) -> size_t {
    const void* lf = std::memchr(buf + read, '\n', available - read);
    return lf != nullptr ? static_cast<size_t>(static_cast<const char*>(lf) - buf) + 1 : 0;
  };
  // Longer than a size line may be: failed.
  return ReadUntil(fd, d, line, kMaxChunkLine, end_of, Step::kFailed, len);
}

// Hex digits at the start of the line (anything after them, such as an
// extension, is ignored); false without a digit or above the body cap.
bool ParseChunkSize(const char* p, size_t* value) {
  size_t v = 0;
  int digits = 0;
  for (;; ++p, ++digits) {
    int x;
    if (*p >= '0' && *p <= '9') x = *p - '0';
    else if (*p >= 'a' && *p <= 'f') x = *p - 'a' + 10;
    else if (*p >= 'A' && *p <= 'F') x = *p - 'A' + 10;
    else break;
    v = v * 16 + static_cast<size_t>(x);
    if (v > kMaxBodyBytes) return false;
  }
  *value = v;
  return digits > 0;
}

Step ReadChunkedBody(int fd, const Deadline& d, BodyBuffer* body) {
  char line[kMaxChunkLine + 1];
  for (;;) {
    size_t len = 0;
    const Step s = ReadSizeLine(fd, d, line, &len);
    if (s != Step::kOk) return s;
    size_t size = 0;
    if (!ParseChunkSize(line, &size)) return Step::kFailed;
    if (size == 0) return Step::kOk;
    if (size > kMaxBodyBytes - body->length()) return Step::kFailed;
    if (!body->Reserve(body->length() + size)) return Step::kFailed;
    const long got = RecvFull(fd, body->data() + body->length(), size, d);
    if (got == kRecvTimedOut) return Step::kFailed;
    body->Grow(static_cast<size_t>(got));
    if (static_cast<size_t>(got) < size) return Step::kClosed;
    char crlf[2];  // the line break after the data
    const long n = RecvFull(fd, crlf, sizeof(crlf), d);
    if (n == kRecvTimedOut) return Step::kFailed;
    if (n != 2) return Step::kClosed;
  }
}

}  // namespace

bool ReadResponse(int fd, const Deadline& deadline, MallocOwned<char>* body, size_t* length) {
  body->reset();
  *length = 0;
  char head[kResponseHeadMax + 1];
  const Step h = ReadHead(fd, deadline, head);
  if (h == Step::kFailed) return false;
  if (h == Step::kClosed) return true;

  BodyBuffer buffer;
  Step s = Step::kOk;
  if (const char* cl = std::strstr(head, "Content-Length:")) {
    size_t want = 0;
    if (!ParseLength(cl + 15, &want)) return false;
    if (want == 0) return true;
    s = ReadSizedBody(fd, deadline, want, &buffer);
  } else if (std::strstr(head, "chunked") != nullptr) {
    s = ReadChunkedBody(fd, deadline, &buffer);
  } else {
    return true;
  }
  if (s == Step::kFailed) return false;
  if (buffer.length() == 0) return true;
  *length = buffer.length();
  *body = buffer.Take();
  return true;
}

}  // namespace oesqx::net
