// Reply unpacking of the seal server link (line breaks, "ENCRET=", number
// check, "--", markers, server message) and the status record read from a
// data part. The first byte picks the request's mode and text encoding.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "net/envelope.h"
#include "net/limits.h"
#include "net/status_record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  const bool encoded = (data[0] & 1) != 0;
  const bool utf8 = (data[0] & 2) != 0;
  const size_t len = size - 1;
  oesqx::MallocOwned<char> reply(static_cast<char*>(std::malloc(len + 1)));
  std::memcpy(reply.get(), data + 1, len);
  reply.get()[len] = '\0';
  oesqx::net::UnpackedReply r = oesqx::net::UnpackReply(std::move(reply), len, encoded, 1000, utf8);
  if (r.kind == oesqx::net::UnpackedReply::kData) {
    if (r.buffer == nullptr || r.data_begin < r.buffer.get() || r.data_end < r.data_begin) std::abort();
    if (std::strncmp(r.data_end, "::DataEnd", 9) != 0) std::abort();
    oesqx::net::StatusRecord record;
    if (oesqx::net::ParseStatusRecord(r.data_begin, r.data_end, &record) && record.status == 1 &&
        (record.server_time.size() < 10 || record.server_time.size() > 19))
      std::abort();
  } else if (r.kind == oesqx::net::UnpackedReply::kServerMessage) {
    if (r.message.empty() || r.message.size() >= oesqx::net::kServerMessageSize * 3) std::abort();
  }
  return 0;
}
