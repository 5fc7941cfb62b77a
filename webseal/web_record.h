// Making one block of the web seal text form, shared by the two makers (the
// server call and the page method): the SHA-1 of the form data, the key
// certificate's serial, the values a block can carry unchanged, and the
// block itself in the writers' field order.
#ifndef OESQX_WEBSEAL_WEB_RECORD_H
#define OESQX_WEBSEAL_WEB_RECORD_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "crypto/cert_info.h"

namespace oesqx::webseal {

// The SHA-1 of Base64 form data as bytes; null or empty (or text that
// decodes to nothing): the SHA-1 of no bytes. The digest a new block signs
// and a verification compares.
void FormDataDigest(const char* form_data, uint8_t digest[20]);

// True when `value` reads back from a block as given: 1 to 63 bytes, no
// ";" and no control characters. Readers find fields by key anywhere in
// the block and drop longer names and positions.
bool IsBlockValue(const char* value);

// Readies the key (InitCardInforamtion) and gives its signing
// certificate's serial number text (empty when it does not parse) and the
// certificate as Base64. 0 when a key with a certificate is in use; else
// the initialisation's code, or -111 when it left no usable certificate.
// Callers that then sign hold keys::SessionLock across both, so the
// certificate and the signature come from the same key.
int ReadKeyCertificate(std::string* serial, std::string* certificate);

// The fields of a new block; binary values as Base64 text.
struct NewBlock {
  std::string cert_id;
  int x = 0, y = 0;
  std::string user_id;
  uint8_t form_digest[20] = {};
  std::string signature;  // Base64
  int sign_mode = 0;
  std::string certificate;  // Base64
  std::string seal_data;    // Base64
  uint32_t seal_time = 0;   // seconds since 1970, written as local time
  std::string seal_name, seal_position;
};

// "WebSignDataBegin::cert_id:...;::WebSignDataEnd;".
std::string BlockText(const NewBlock& b);

// The longest block with `seal_chars` characters of seal data, every other
// field at its largest: names of 63 bytes, a signature of 65535 bytes and
// a key certificate of 16384 bytes (the key layer's limits).
constexpr size_t MaxBlockLength(size_t seal_chars) {
  auto len = [](const char* s) { return std::char_traits<char>::length(s); };
  auto b64 = [](size_t n) { return (n + 2) / 3 * 4; };
  const size_t value = 63, number = 11;
  return len("WebSignDataBegin::cert_id:") + (CERT_TEXT_SIZE - 1) + len(";seal_x:") + number +
         len(";seal_y:") + number + len(";user_id:") + value + len(";oriData_sha1:") + 28 +
         len(";signRes:") + b64(0xFFFF) + len(";signMode:") + number + len(";cert_content:") +
         b64(16384) + len(";seal_data:") + seal_chars + len(";seal_time:") + 14 +
         len(";seal_name:") + value + len(";seal_position:") + value + len(";::WebSignDataEnd;");
}

}  // namespace oesqx::webseal

#endif
