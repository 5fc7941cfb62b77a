/*
 * Holds form arguments as heap entries in a CList, each owning a new[] copy of its value, and
 * joins them into a caller's buffer on request. FreePostArguments, InitilizePostArguments and the
 * destructor free the entries. GetPostArguments leaves the list as it is, so it can be called
 * again.
 */
#include "net/xml_http_client.h"

#include <cstring>

#include "common/debuglog.h"

XMLHttpClient::~XMLHttpClient() { FreePostArguments(); }

void XMLHttpClient::InitilizePostArguments() {
  oesqx::dbg::Str("InitilizePostArguments");
  FreePostArguments();
  oesqx::dbg::Str("InitilizePostArguments OK");
}

void XMLHttpClient::FreePostArguments() {
  for (POSITION pos = m_vArguments.GetHeadPosition(); pos != nullptr;) {
    __XML_HTTP_ARGUMENT* arg = m_vArguments.GetNext(pos);
    delete[] arg->szValue;
    delete arg;
  }
  m_vArguments.RemoveAll();
}

int XMLHttpClient::AddPostArguments(const char* name, const char* value, bool binary) {
  // A name must leave room for its terminator in the 256-byte array, so 255 bytes is the longest
  // accepted.
  if (name == nullptr || value == nullptr || std::strlen(name) >= sizeof(__XML_HTTP_ARGUMENT::szName)) {
    m_nLastError = kErrBadArgument;
    return kErrBadArgument;
  }
  auto* arg = new __XML_HTTP_ARGUMENT{};
  std::strcpy(arg->szName, name);
  const size_t n = std::strlen(value);
  arg->szValue = new char[n + 1];
  std::memcpy(arg->szValue, value, n + 1);
  arg->dwType = binary ? 2 : 1;
  m_vArguments.AddTail(arg);
  return 0;
}

int XMLHttpClient::GetPostArguments(char* buffer, int size) {
  if (buffer == nullptr || size <= 0) {
    m_nLastError = kErrTooLong;
    return -1;
  }
  std::memset(buffer, 0, static_cast<size_t>(size));
  size_t len = 0;
  // The memset above already supplies the terminator in this last byte.
  const size_t room = static_cast<size_t>(size) - 1;  // the terminator's byte
  for (POSITION pos = m_vArguments.GetHeadPosition(); pos != nullptr;) {
    const __XML_HTTP_ARGUMENT* arg = m_vArguments.GetNext(pos);
    const size_t nameLen = std::strlen(arg->szName);
    const size_t valueLen = std::strlen(arg->szValue);
    const size_t sep = len != 0 ? 1 : 0;
    // Written against room - len, which never underflows since len stays at most room. For
    // example, with size 10 (room 9), "a=1" leaves len 3 and "b=22" brings it to 8. A further
    // "c=3" needs 4 and fails.
    if (sep + nameLen + 1 + valueLen > room - len) {
      // Clears what was written so the buffer is left empty, never holding a partial form.
      std::memset(buffer, 0, len);
      m_nLastError = kErrTooLong;
      return -1;
    }
    if (sep != 0) buffer[len++] = '&';
    std::memcpy(buffer + len, arg->szName, nameLen);
    len += nameLen;
    buffer[len++] = '=';
    std::memcpy(buffer + len, arg->szValue, valueLen);
    len += valueLen;
  }
  return static_cast<int>(len);
}
