// XMLHttpClient: named request arguments, kept in insertion order and
// joined into a form body "name=value&name=value". Nothing is
// percent-encoded: values must not contain '&' or '='.
#ifndef OESQX_NET_XML_HTTP_CLIENT_H
#define OESQX_NET_XML_HTTP_CLIENT_H

#include "seal/clist.h"

struct __XML_HTTP_ARGUMENT {
  char szName[256];
  char* szValue;  // new[] copy
  int dwType;     // 1 plain, 2 added with the binary flag (stored only)
};

class XMLHttpClient {
 public:
  // Values of GetLastError.
  static constexpr int kErrNone = 0;
  static constexpr int kErrBadArgument = -121;  // null value, or name over 255 bytes
  static constexpr int kErrTooLong = -111;      // joined form does not fit the buffer

  XMLHttpClient() = default;
  virtual ~XMLHttpClient();
  XMLHttpClient(const XMLHttpClient&) = delete;
  XMLHttpClient& operator=(const XMLHttpClient&) = delete;

  // Frees every argument.
  void InitilizePostArguments();
  // Appends an argument. Returns 0, or kErrBadArgument (nothing added) for a
  // null name or value or a name that does not fit its 256 bytes.
  int AddPostArguments(const char* name, const char* value, bool binary = false);
  // Zero-fills buffer[0, size) and joins the arguments into it. Returns the
  // text's length, or -1 (buffer left empty, last error kErrTooLong) when
  // the text and its terminator do not fit: a request is never cut.
  int GetPostArguments(char* buffer, int size);
  void FreePostArguments();
  int GetLastError() const { return m_nLastError; }

 private:
  CList<__XML_HTTP_ARGUMENT*> m_vArguments;
  int m_nLastError = kErrNone;
};

#endif
