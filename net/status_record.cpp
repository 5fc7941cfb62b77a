/*
 * Parses a publishing server's status reply into a StatusRecord and checks it against the request.
 * ParseStatusRecord splits the data at the first "::" and bounds both parts. It then decodes an
 * optional Base64 digest, reads the status, and for status 1 only reads the server time and token.
 * StatusRecordMatches then compares the digest and token with what was sent.
 */
#include "net/status_record.h"

#include <cstring>
#include <string_view>

#include "common/base64.h"

namespace oesqx::net {
namespace {

constexpr size_t kPartMax = 1023;
constexpr size_t kDigestText = 28;
constexpr size_t kTimeMin = 10;
constexpr size_t kTimeMax = 19;

bool ParseDecimal(std::string_view text, long* value) {
  // Nine digits at most keeps v within even a 32-bit long (999999999 < 2^31). Signs are not
  // accepted.
  if (text.empty() || text.size() > 9) return false;
  long v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  *value = v;
  return true;
}

}  // namespace

bool ParseStatusRecord(const char* begin, const char* end, StatusRecord* out) {
  *out = StatusRecord{};
  if (begin == nullptr || end == nullptr || end < begin) return false;
  const std::string_view data(begin, static_cast<size_t>(end - begin));
  const size_t split = data.find("::");
  if (split == std::string_view::npos) return false;
  const std::string_view record = data.substr(0, split);
  const std::string_view tail = data.substr(split + 2);
  // The tail (Base64 from the server) is only bounded; its content is not used.
  if (record.empty() || record.size() > kPartMax || tail.empty() || tail.size() > kPartMax) return false;

  const size_t semi = record.find(';');
  // Position 0 means no digest. Any other position than 28 fails, including npos and a
  // 27-character digest.
  if (semi != 0 && semi != kDigestText) return false;
  if (semi == kDigestText) {
    CBase64Coder coder;
    coder.Decode(reinterpret_cast<const unsigned char*>(record.data()), kDigestText);
    // The decoded bytes must be exactly the 20 of a SHA-1 digest.
    if (coder.DecodedMessageSize() != sizeof(out->digest)) return false;
    std::memcpy(out->digest, coder.DecodedMessage(), sizeof(out->digest));
    out->has_digest = true;
  }

  // This works for both cases: for semi 0 the rest starts right after the leading ';'.
  const std::string_view rest = record.substr(semi + 1);
  const size_t status_end = rest.find(';');
  // With no further ';', status_end is npos and the whole rest is read as the status.
  if (!ParseDecimal(rest.substr(0, status_end), &out->status)) return false;
  // Statuses other than 1 are complete with the number alone; anything after it is not read.
  if (out->status != 1) return true;

  if (status_end == std::string_view::npos) return false;
  const std::string_view after = rest.substr(status_end + 1);
  const size_t time_end = after.find(';');
  if (time_end == std::string_view::npos || time_end < kTimeMin || time_end > kTimeMax) return false;
  out->server_time.assign(after.substr(0, time_end));
  // The token is everything after the time's ';'. It may be empty or contain more ';'.
  out->token.assign(after.substr(time_end + 1));
  return true;
}

bool StatusRecordMatches(const StatusRecord& record, const unsigned char sha1[20], const char* token,
                         bool digest_required) {
  if (!record.has_digest && digest_required) return false;
  if (record.has_digest && std::memcmp(record.digest, sha1, sizeof(record.digest)) != 0) return false;
  // The token must match exactly, as a whole string.
  if (record.status == 1 && (token == nullptr || record.token != token)) return false;
  return true;
}

}  // namespace oesqx::net
