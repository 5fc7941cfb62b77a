// The status record a publishing server returns for a seal confirmation:
//   [digest] ";" status [";" time ";" token] "::" Base64
// where digest is empty or the 28-character Base64 of the seal data's SHA-1
// digest, status a decimal (1 valid, 0 stopped, 2 revoked, 3 signing
// certificate invalid, other: not valid), and for status 1 the server time
// (10 to 19 characters) and the token the request sent.
#ifndef OESQX_NET_STATUS_RECORD_H
#define OESQX_NET_STATUS_RECORD_H

#include <string>

namespace oesqx::net {

struct StatusRecord {
  bool has_digest = false;
  unsigned char digest[20] = {};
  long status = -1;
  std::string server_time;  // status 1 only
  std::string token;        // status 1 only
};

// Parses the data part [begin, end). False when any length is out of range
// (record and tail 1 to 1023 characters, digest 0 or 28 characters decoding
// to 20 bytes, time 10 to 19 characters) or a field is missing or not a
// number.
bool ParseStatusRecord(const char* begin, const char* end, StatusRecord* out);

// True when a parsed record answers this request: a digest is present if
// required and equals sha1 when present, and for status 1 the token equals
// `token`.
bool StatusRecordMatches(const StatusRecord& record, const unsigned char sha1[20], const char* token,
                         bool digest_required);

}  // namespace oesqx::net

#endif
