// The verification report as a person reads it in a terminal.
#include <cstdio>
#include <string>

#include "tools/oesqx/report.h"

namespace oesqx::cli::report {
namespace {

// Pads the label to 15 columns and the word to 10, so the text starts at column 27 and lines
// align. Longer labels or words push the text right.
std::string Line(const char* label, const char* word, const std::string& text) {
  char head[64];
  std::snprintf(head, sizeof(head), "%-15s %-10s ", label, word);
  return head + text + "\n";
}

std::string Span(const char* from, const char* until, const char* open_end) {
  return std::string(from[0] != '\0' ? from : open_end) + " to " + (until[0] != '\0' ? until : open_end);
}

}  // namespace

std::string Text(const OESQX_VERIFY_REPORT& r) {
  std::string out;
  for (int i = 0; i < r.stepCount && i < OESQX_REPORT_MAX_STEPS; ++i) {
    const OESQX_VERIFY_STEP& s = r.steps[i];
    out += Line(s.name, OutcomeWord(s.outcome), s.detail);
  }
  // The signer line depends only on the subject. Missing dates show as "?", for example "? to
  // 2030-01-01".
  if (r.signer.subject[0] != '\0') {
    out += Line("signer", "", std::string(r.signer.subject) + ", issued by " + r.signer.issuer + ", serial " +
                                  r.signer.serial + ", valid " + Span(r.signer.validFrom, r.signer.validUntil, "?"));
  }
  if (r.signTime[0] != '\0') {
    // The signature algorithm is printed even when it is empty. The digest clause appears only
    // when a digest algorithm is known.
    std::string how = std::string(r.signTime) + ", " + r.signatureAlgorithm;
    if (r.digestAlgorithm[0] != '\0') how += std::string(" over an ") + r.digestAlgorithm + " digest";
    out += Line("signed", "", how);
  }
  char code[48];
  // Appends the numeric result after the message. For example, a result of -5 gives " (-5)".
  std::snprintf(code, sizeof(code), " (%d)", r.result);
  out += Line("result", VerdictWord(r.verdict), r.message + std::string(code));
  // Empty label and word keep these notes aligned under the text column.
  for (const OESQX_VERIFY_STEP* s : UncheckedSteps(r)) out += Line("", "", std::string("not checked: ") + s->detail);
  return out;
}

}  // namespace oesqx::cli::report
