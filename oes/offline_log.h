// The offline verification log: verifications that were not checked online
// are reported to the publishing server, at once when it answers, otherwise
// kept in a local log (Base64 of the concatenated records) guarded by an
// SM3 digest file, and uploaded when a later process reads its
// configuration with a publishing server set.
//
// Records are never lost by the log itself: appends and uploads of all
// processes are serialised by an advisory lock, the log and its digest are
// both written before either replaces its old file, and uploaded records
// are removed only after the server took them. One process uploads at a
// time, so each record is sent once.
#ifndef OESQX_OES_OFFLINE_LOG_H
#define OESQX_OES_OFFLINE_LOG_H

#include <ctime>
#include <functional>
#include <string>

namespace oesqx::offline {

// Posts a raw body to the publishing server; true when a reply came back.
// `errorText` (may be null) is shown when the exchange fails.
using Poster = std::function<bool(const std::string& body, const char* errorText)>;

// What became of one verification's record.
struct RecordOutcome {
  enum Kind { kDelivered, kKept, kNotKept };
  Kind kind = kNotKept;
  std::string reason;  // kNotKept: why, e.g. "disk full"
};

// Reports one verification. With `tryServer` (a publishing server is set
// and online checks are enabled) the record is posted first, without a
// message box; when that gives no reply, or without `tryServer`, it is
// appended to the local log. Nothing is left half written when it cannot be.
RecordOutcome Record(const char* sealId, const char* signTime, int code, bool tryServer);

// A short text for a failed write's errno ("disk full", ...).
std::string WriteFailureText(int error);

// Uploads the pending records to the publishing server, showing the tamper
// messages when the log and its digest disagree. While another process is
// uploading, returns at once and leaves the records to it.
void Upload();

// Replaces the exchange with the publishing server (null: the real one).
void SetPosterForTest(Poster poster);

}  // namespace oesqx::offline

#endif
