/*
 * Sends one request per call. ParseURL splits and checks the URL; GetPage then builds the request
 * head, connects to the dotted IPv4 host, sends head and body, and hands reading to ReadResponse,
 * all under one exchange deadline. The body stays in m_pBody until TakeBody or the next GetPage.
 * SocketCloser ties the connection to the call, so every return path closes it.
 */
#include "net/http_socket.h"

#include <arpa/inet.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <string>

#include "common/debuglog.h"
#include "net/http_response.h"
#include "net/limits.h"
#include "net/socket_io.h"

using namespace oesqx;

namespace {

// Copies n bytes of src into a buffer of `size` bytes; false if they do not
// fit with the terminator.
bool CopyPart(char* dst, size_t size, const char* src, size_t n) {
  // n equal to size is refused too, since the terminator needs one more byte.
  if (n >= size) return false;
  std::memcpy(dst, src, n);
  dst[n] = '\0';
  return true;
}

// Closes a socket when it goes out of scope.
struct SocketCloser {
  int fd;
  ~SocketCloser() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

bool CAmHttpSocket::ValidHostChar(char c) {
  // ':' counts as a host character so the port stays with the host until ParseURL splits it off;
  // '/' ends the host.
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '.' || c == ':';
}

bool CAmHttpSocket::ParseURL(const char* url, char* scheme, char* host, char* path, int* port) {
  scheme[0] = host[0] = path[0] = '\0';
  *port = 80;
  if (url == nullptr) return false;
  std::string upper(url);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

  size_t rest = 0;
  const size_t colon = upper.find(':');
  bool ok = true;
  if (colon != std::string::npos) {
    ok = CopyPart(scheme, net::kSchemeSize, upper.data(), colon);
    rest = colon + 1;
  } else {
    std::strcpy(scheme, "HTTP");
  }
  if (upper.compare(rest, 2, "//") == 0) rest += 2;

  size_t end = rest;
  while (end < upper.size() && ValidHostChar(upper[end])) ++end;
  ok = ok && CopyPart(host, net::kHostSize, upper.data() + rest, end - rest) &&
       CopyPart(path, net::kPathSize, url + end, upper.size() - end);

  if (char* p = ok ? std::strchr(host, ':') : nullptr) {
    *p = '\0';
    const char* digits = p + 1;
    long value = 0;
    int count = 0;
    for (; *digits >= '0' && *digits <= '9' && count < 6; ++digits, ++count)
      value = value * 10 + (*digits - '0');
    // The six-digit cap plus the end-of-text test rejects longer digit runs and trailing
    // characters; "8080" sets port 8080.
    ok = count > 0 && *digits == '\0' && value >= 1 && value <= 65535;
    *port = static_cast<int>(value);
  }
  if (!ok) {
    scheme[0] = host[0] = path[0] = '\0';
    *port = 80;
  }
  return ok;
}

int CAmHttpSocket::SendString(int socket, const char* text) {
  const size_t n = std::strlen(text);
  const net::Deadline d(net::CurrentTimeouts().exchange_ms);
  return net::SendAll(socket, text, n, d) ? static_cast<int>(n) : -1;
}

char* CAmHttpSocket::GetPage(const char* url, const char* postData, int* length, bool /*post*/) {
  dbg::Str("GetPage S");
  // m_nError is reset here and set to -1 only for a null URL; every other failure returns null
  // with the flag still 0.
  m_nError = 0;
  m_pBody.reset();
  // Nothing to send without data, whatever the length says.
  const int sendLength = length != nullptr && postData != nullptr ? *length : 0;
  if (length != nullptr) *length = 0;
  if (url == nullptr) {
    m_nError = -1;
    return nullptr;
  }
  char scheme[net::kSchemeSize], host[net::kHostSize], path[net::kPathSize];
  int port = 80;
  if (!ParseURL(url, scheme, host, path, &port) || std::strcmp(scheme, "HTTP") != 0) return nullptr;
  if (sendLength < 0) return nullptr;
  const in_addr_t addr = ::inet_addr(host);
  if (addr == INADDR_NONE) return nullptr;  // not a dotted address

  const bool isPost = postData != nullptr && postData[0] != '\0';
  std::string head = std::string(isPost ? "POST " : "GET ") + (path[0] != '\0' ? path : "/") +
                     " HTTP/1.1\r\nAccept:*/*\r\n";
  if (sendLength != 0) head += "Content-Length: " + std::to_string(sendLength) + "\r\n";
  head += std::string("Host: ") + host + "\r\n";
  if (sendLength != 0) head += "Content-Type: application/x-www-form-urlencoded\r\n";
  head += "\r\n";
  if (head.size() >= net::kRequestHeadSize) return nullptr;

  const net::Timeouts limits = net::CurrentTimeouts();
  const net::Deadline deadline(limits.exchange_ms);
  // Connect, send and receive share the deadline started above, so the whole exchange stays within
  // exchange_ms, while connecting alone is also capped by connect_ms.
  SocketCloser sock{net::ConnectIPv4(addr, port, limits.connect_ms, deadline)};
  if (sock.fd < 0) return nullptr;
  dbg::Str("GetPage connect");
  dbg::Str(host);
  dbg::Str("GetPage connect OK");

  dbg::Str("GetPage SendHead");
  if (!net::SendAll(sock.fd, head.data(), head.size(), deadline)) return nullptr;
  dbg::Str("GetPage SendHead OK");
  if (postData != nullptr && sendLength != 0) {
    dbg::Str("GetPage SendPost");
    if (!net::SendAll(sock.fd, postData, static_cast<size_t>(sendLength), deadline)) return nullptr;
    dbg::Str("GetPage SendPost OK");
  }

  dbg::Str("GetPage Receiving");
  size_t received = 0;
  if (!net::ReadResponse(sock.fd, deadline, &m_pBody, &received)) return nullptr;
  dbg::Str("GetPage Ret");
  if (length != nullptr) *length = static_cast<int>(received);
  // The pointer stays owned by m_pBody; a caller keeps it past the next GetPage only by taking it
  // with TakeBody.
  return m_pBody.get();
}
