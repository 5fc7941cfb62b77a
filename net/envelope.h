// The encoded envelope of the seal server link and the unpacking of replies.
//
// A request in the envelope is "ENCPAR=" n "||" Base64(body), with all of it
// after "ENCPAR=" passed through the transport substitution
// (transport_table.txt). An encoded reply is "ENCRET=" m ... "--"
// Base64(reply), substituted the same way, where m = n / 7 + 1129.
#ifndef OESQX_NET_ENVELOPE_H
#define OESQX_NET_ENVELOPE_H

#include <cstddef>
#include <string>

#include "common/malloc_ptr.h"

namespace oesqx::net {

// Replaces every character of the table in text[0, len); others stay.
// The table pairs characters, so a second pass restores the text.
void TransportSubstitute(char* text, size_t len);

// The envelope number for a draw of rand().
unsigned EnvelopeNumber(unsigned draw);
// The number an encoded reply must carry for the envelope number n.
inline unsigned ReplyNumber(unsigned n) { return n / 7 + 1129; }

// The POST body of `len` bytes of `body` in the envelope with number n.
std::string BuildEnvelope(const char* body, size_t len, unsigned n);

// What a reply holds.
struct UnpackedReply {
  enum Kind {
    kData,            // data part between the success markers
    kServerMessage,   // a failure with the server's own text (in `message`)
    kNoData,          // no usable markers: show the caller's text
    kRejected,        // encoded reply with a wrong number or no "--"
    kEmptyDecoded,    // encoded reply whose Base64 decodes to nothing
  };
  Kind kind = kNoData;
  // The reply (the decoded one for an encoded reply), NUL-terminated;
  // data_begin and data_end point into it for kData.
  MallocOwned<char> buffer;
  char* data_begin = nullptr;
  char* data_end = nullptr;
  std::string message;  // UTF-8, at most kServerMessageSize - 1 bytes
};

// Unpacks a reply of `length` bytes (NUL-terminated at reply[length]).
// `encoded_request` and `n` say whether the request went in the envelope
// and with which number; `utf8` whether server texts are UTF-8 (else GB2312
// to be converted).
UnpackedReply UnpackReply(MallocOwned<char> reply, size_t length, bool encoded_request, unsigned n,
                          bool utf8);

}  // namespace oesqx::net

#endif
