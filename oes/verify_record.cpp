/*
 * Fills a verification report field by field as a verification calls it. The constructor clears
 * the report, Step appends one step record, and Signer, Seal, Stamped and DocumentDigest copy
 * facts into their sections. Finish then derives the verdict and message from the steps already
 * recorded. Every writer returns at once when the report pointer is null, so callers never test
 * for it. All texts are copied through CopySetting with the destination field's own size.
 */
#include "oes/verify_record.h"

#include <cstring>

#include "common/encoding.h"
#include "common/hex.h"
#include "common/settings.h"
#include "crypto/cert_info.h"
#include "oes/errors.h"
#include "seal/day_number.h"

namespace oesqx::oes {
namespace {

// Takes the array size N from the field's type, so callers cannot pass a wrong length. How
// overlong text is cut is left to CopySetting.
template <size_t N>
void Put(char (&field)[N], const std::string& text) {
  CopySetting(field, N, text.data(), static_cast<long>(text.size()));
}

// The usual digest of that many bytes; the structure does not name it.
const char* DigestName(size_t len) {
  switch (len) {
    case 32: return "SM3";
    case 20: return "SHA-1";
    case 16: return "MD5";
    default: return "";
  }
}

}  // namespace

ByteView StampedDigest(const SignatureParts& parts) {
  const ByteView& bits = parts.digest_bits;
  // Example: a 33-byte bit string element yields a 32-byte view, which DigestName reports as SM3.
  if (bits.size == 0) return {};
  return ByteView{bits.data + 1, bits.size - 1};
}

ReportWriter::ReportWriter(OESQX_VERIFY_REPORT* report) : report_(report) {
  // Zeroing sets stepCount to 0 and every text to empty, which the report format reads as not
  // known.
  if (report_ != nullptr) std::memset(report_, 0, sizeof(*report_));
}

void ReportWriter::Step(const char* name, int outcome, int code, const std::string& detail) {
  // Steps beyond OESQX_REPORT_MAX_STEPS (16) are dropped without notice. The run in verify_run.cpp
  // appends at most eight.
  if (report_ == nullptr || report_->stepCount >= OESQX_REPORT_MAX_STEPS) return;
  OESQX_VERIFY_STEP& s = report_->steps[report_->stepCount++];
  CopySetting(s.name, sizeof(s.name), name);
  s.outcome = outcome;
  s.code = code;
  Put(s.detail, detail);
}

void ReportWriter::Signer(const ByteView& certificate) {
  cert::Description d;
  // A certificate that cert::Describe cannot read leaves the whole signer section empty.
  if (report_ == nullptr || !cert::Describe(certificate.data, certificate.size, &d)) return;
  OESQX_REPORT_SIGNER& s = report_->signer;
  Put(s.subject, d.subject);
  Put(s.issuer, d.issuer);
  Put(s.serial, d.serial);
  Put(s.validFrom, d.valid_from);
  Put(s.validUntil, d.valid_until);
}

const char* SealKindText(unsigned kind) {
  return kind == SEAL_KIND_PERSONAL ? "personal" : kind == SEAL_KIND_OFFICIAL ? "official" : "other";
}

void ReportWriter::Seal(const SEAL_DATA_V6* r, bool file_seal) {
  if (report_ == nullptr || r == nullptr) return;
  OESQX_REPORT_SEAL& s = report_->seal;
  Put(s.id, FieldToUtf8(r->cSealID));
  Put(s.name, FieldToUtf8(r->cSealName));
  Put(s.kind, SealKindText(r->wSealKind));
  Put(s.form, file_seal ? "file seal" : "standard seal");
  Put(s.validFrom, seal::DayNumberDate(r->dwValidStart));
  Put(s.validUntil, seal::DayNumberDate(r->dwValidEnd));
}

void ReportWriter::Stamped(const SignatureParts& parts, const char* signature_algorithm) {
  if (report_ == nullptr) return;
  Put(report_->signTime, parts.sign_time);
  Put(report_->signatureAlgorithm, signature_algorithm);
  const ByteView digest = StampedDigest(parts);
  Put(report_->digestAlgorithm, DigestName(digest.size));
  Put(report_->stampedDigest, HexText(digest.data, digest.size));
}

void ReportWriter::DocumentDigest(const unsigned char* digest, int len) {
  if (report_ == nullptr || digest == nullptr || len <= 0) return;
  Put(report_->documentDigest, HexText(digest, static_cast<size_t>(len)));
}

void ReportWriter::Finish(int result) {
  if (report_ == nullptr) return;
  report_->result = result;
  // failed starts true for any nonzero result, so a nonzero result is INVALID even when every
  // recorded step passed.
  bool failed = result != 0, unchecked = false;
  for (int i = 0; i < report_->stepCount; ++i) {
    // A record of the verification that could not be kept (a full disk)
    // is reported, but says nothing about the stamp.
    const bool about_stamp = std::strcmp(report_->steps[i].name, "offline") != 0;
    // An offline step marked FAILED (its record not kept) never makes the verdict INVALID.
    failed = failed || (about_stamp && report_->steps[i].outcome == OESQX_STEP_FAILED);
    unchecked = unchecked || report_->steps[i].outcome == OESQX_STEP_UNCHECKED;
  }
  // Failure outranks unchecked. One FAILED and one UNCHECKED step give INVALID (1); no failure and
  // one UNCHECKED step give INTACT (3).
  report_->verdict = failed ? OESQX_VERDICT_INVALID : unchecked ? OESQX_VERDICT_INTACT : OESQX_VERDICT_VALID;
  // An INVALID verdict with result 0 can only come from a failed step, so it gets the generic text
  // rather than ResultText.
  Put(report_->message, report_->verdict == OESQX_VERDICT_VALID    ? std::string("the stamp is valid")
                        : report_->verdict == OESQX_VERDICT_INTACT ? std::string("the signature is intact, but not every step was checked")
                        : result != 0                              ? ResultText(result)
                                                                   : std::string("a step failed"));
}

}  // namespace oesqx::oes
