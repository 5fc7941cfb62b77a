// CAmHttpSocket: one plain HTTP/1.1 request per connection to a dotted IPv4
// address, returning the response body. Each request opens and closes its
// own connection; connecting and the whole exchange are time-limited
// (net/limits.h).
#ifndef OESQX_NET_HTTP_SOCKET_H
#define OESQX_NET_HTTP_SOCKET_H

#include <memory>

#include "common/malloc_ptr.h"

class CAmHttpSocket {
 public:
  CAmHttpSocket() = default;
  ~CAmHttpSocket() = default;
  CAmHttpSocket(const CAmHttpSocket&) = delete;
  CAmHttpSocket& operator=(const CAmHttpSocket&) = delete;

  // Sends one request to url and returns the response body (NUL-terminated,
  // owned by this object until the next call or its destruction), or null
  // when there is none or the exchange failed. *length holds the number of
  // bytes of postData to send on entry and the body length on return. The
  // method is POST when postData is non-empty, else GET; `post` is not
  // consulted.
  char* GetPage(const char* url, const char* postData, int* length, bool post);

  // Splits url into scheme (upper case), host (upper case, without port),
  // path (as given) and port (80 unless named). The buffers hold 32, 256 and
  // 1024 bytes; false (texts empty) when a part does not fit or a named
  // port is not a number from 1 to 65535.
  static bool ParseURL(const char* url, char* scheme, char* host, char* path, int* port);

  // Letters, digits, '-', '.' and ':'.
  static bool ValidHostChar(char c);

  // Sends strlen(text) bytes within one exchange's time limit. Returns the
  // count sent, or -1.
  int SendString(int socket, const char* text);

  // 0 after a request was attempted; -1 when GetPage had no URL.
  int GetErrorFlag() const { return m_nError; }

  // Hands the last body to the caller, who frees it with free().
  char* TakeBody() { return m_pBody.release(); }

 private:
  int m_nError = 0;
  oesqx::MallocOwned<char> m_pBody;
};

#endif
