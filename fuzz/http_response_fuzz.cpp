// The HTTP response reader (head, Content-Length, chunked coding) fed with
// the input through a socket pair, as a peer would send it and then close.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <thread>

#include "net/http_response.h"
#include "net/socket_io.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (256u << 10)) return 0;
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return 0;
  std::thread writer([&] {
    size_t off = 0;
    while (off < size) {
      const ssize_t n = ::send(fds[1], data + off, size - off, MSG_NOSIGNAL);
      if (n <= 0) break;
      off += static_cast<size_t>(n);
    }
    ::shutdown(fds[1], SHUT_WR);
  });
  oesqx::MallocOwned<char> body;
  size_t length = 0;
  const bool ok = oesqx::net::ReadResponse(fds[0], oesqx::net::Deadline(10'000), &body, &length);
  // Unblock a writer that still has bytes the reader did not want.
  ::shutdown(fds[0], SHUT_RDWR);
  writer.join();
  ::close(fds[0]);
  ::close(fds[1]);
  if (!ok && body != nullptr) std::abort();
  if ((body == nullptr) != (length == 0)) std::abort();
  if (body != nullptr && (length > size || body.get()[length] != '\0')) std::abort();
  return 0;
}
