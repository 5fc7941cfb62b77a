// Reads one HTTP response from a connected socket: the head, then a body
// framed by Content-Length or chunked coding. The status line is not
// examined.
#ifndef OESQX_NET_HTTP_RESPONSE_H
#define OESQX_NET_HTTP_RESPONSE_H

#include <cstddef>

#include "common/malloc_ptr.h"
#include "net/socket_io.h"

namespace oesqx::net {

// Reads the response on fd. Returns false when the exchange failed: time-out,
// a body above kMaxBodyBytes, a malformed Content-Length or chunk-size line.
// Otherwise true with *body the malloc'd body, NUL-terminated, of *length
// bytes, or null with *length 0 when there is none (no head end, neither
// framing, length 0). A peer that closes early gives the shorter body.
//
// No byte past the head is consumed before the body is read, so the
// framing sees every body byte.
bool ReadResponse(int fd, const Deadline& deadline, MallocOwned<char>* body, size_t* length);

}  // namespace oesqx::net

#endif
