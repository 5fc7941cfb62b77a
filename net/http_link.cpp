/*
 * Wraps one CAmHttpSocket exchange. It optionally puts the body in the encoded envelope with a
 * number drawn from rand(), sends it, and unpacks the reply. Each reply kind maps either to the
 * returned buffer or to a null result, usually after a message box.
 */
#include "net/http_link.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "common/debuglog.h"
#include "common/settings.h"
#include "dialogs/dialogs.h"
#include "net/envelope.h"
#include "net/http_socket.h"

using namespace oesqx;

namespace {

char* Fail(const char* errorText) {
  if (errorText != nullptr) MessageBox(nullptr, 2, errorText);
  return nullptr;
}

}  // namespace

char* NormalHttpLink(const char* url, const char* body, char*& dataBegin, char*& dataEnd,
                     const char* errorText) {
  dataBegin = dataEnd = nullptr;
  const bool hasBody = body != nullptr && body[0] != '\0';
  const bool encoded = hasBody && g_blEncTransParam != 0;
  unsigned number = 0;
  std::string envelope;
  const char* send = hasBody ? body : nullptr;
  // length is in/out for GetPage: bytes to send going in, body length coming back for UnpackReply.
  int length = hasBody ? static_cast<int>(std::strlen(body)) : 0;
  if (encoded) {
    number = net::EnvelopeNumber(static_cast<unsigned>(std::rand()));
    envelope = net::BuildEnvelope(body, static_cast<size_t>(length), number);
    send = envelope.c_str();
    length = static_cast<int>(envelope.size());
  }

  dbg::Str("LinkToServer Start");
  CAmHttpSocket socket;
  socket.GetPage(url, send, &length, true);
  dbg::Str("LinkToServer End");
  MallocOwned<char> reply(socket.TakeBody());
  if (socket.GetErrorFlag() != 0 || reply == nullptr) return Fail(errorText);

  net::UnpackedReply r = net::UnpackReply(std::move(reply), static_cast<size_t>(length), encoded,
                                          number, g_blUtf8Mode != 0);
  switch (r.kind) {
    case net::UnpackedReply::kData:
      dataBegin = r.data_begin;
      dataEnd = r.data_end;
      return r.buffer.release();
    case net::UnpackedReply::kServerMessage:
      // Passing null when errorText is null means a caller that asked for no box does not get the
      // server's message shown either.
      return Fail(errorText != nullptr ? r.message.c_str() : nullptr);
    case net::UnpackedReply::kEmptyDecoded:
      // An encoded reply that decodes to nothing fails without a message box.
      return nullptr;
    default:
      return Fail(errorText);
  }
}
