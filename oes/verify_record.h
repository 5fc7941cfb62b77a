// Filling a verification report as the verification goes: each step adds
// its outcome and the facts it found (signer, seal, digests); Finish sets
// the result and the bottom line. Without a report every call does nothing.
#ifndef OESQX_OES_VERIFY_RECORD_H
#define OESQX_OES_VERIFY_RECORD_H

#include <string>

#include "oes/signature.h"
#include "oes/verify_report.h"
#include "seal/seal_types.h"

namespace oesqx::oes {

class ReportWriter {
 public:
  explicit ReportWriter(OESQX_VERIFY_REPORT* report);
  // False when the caller asked for no report: what only a report shows
  // need not be worked out.
  bool wanted() const { return report_ != nullptr; }
  void Step(const char* name, int outcome, int code, const std::string& detail);
  void Signer(const ByteView& certificate);
  void Seal(const SEAL_DATA_V6* record, bool file_seal);
  void Stamped(const SignatureParts& parts, const char* signature_algorithm);
  void DocumentDigest(const unsigned char* digest, int len);
  // The result, its message and the verdict (from the steps: a failed step
  // or a result other than 0 is INVALID, an unchecked step INTACT).
  void Finish(int result);

 private:
  OESQX_VERIFY_REPORT* report_;
};

// "personal", "official" or "other", for a seal record's kind.
const char* SealKindText(unsigned kind);

// The stamped digest: the digest element's bytes after its unused-bits byte.
ByteView StampedDigest(const SignatureParts& parts);

}  // namespace oesqx::oes

#endif
