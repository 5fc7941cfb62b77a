// Writers of a verification report. Each renders the one record the
// verification filled (oes/verify_report.h) and decides nothing itself.
#ifndef OESQX_TOOLS_OESQX_REPORT_H
#define OESQX_TOOLS_OESQX_REPORT_H

#include <string>
#include <vector>

#include "oes/verify_report.h"

namespace oesqx::cli::report {

// "passed", "FAILED", "skipped", "noted", "unchecked".
const char* OutcomeWord(int outcome);
// "VALID", "INVALID", "INTACT".
const char* VerdictWord(int verdict);
// The steps that ran without anything to check against, in order.
std::vector<const OESQX_VERIFY_STEP*> UncheckedSteps(const OESQX_VERIFY_REPORT& r);

// One line a step, the facts found, and the bottom line with one line per
// unchecked step.
std::string Text(const OESQX_VERIFY_REPORT& r);
// One JSON object (see the README for its fields), with a final line end.
std::string Json(const OESQX_VERIFY_REPORT& r);

// The picture of the stamp's seal, as the provider renders it; empty when
// the verification did not get as far as the seal.
struct StampPicture {
  std::vector<unsigned char> gif;
  int width_mm = 0, height_mm = 0;
};
// The seal of the stamp just verified (the provider remembers it), as the
// GIF a reader would show; none when `r` says the verification stopped
// before the seal. Call it right after the verification that filled `r`.
StampPicture VerifiedSealPicture(const OESQX_VERIFY_REPORT& r);
// A self-contained HTML page: the verdict, every step, the signer's
// certificate, the signature and the seal, with the picture embedded.
std::string Html(const OESQX_VERIFY_REPORT& r, const StampPicture& picture);
// A page for a document with several stamps: the document's verdict and
// sentence, then each stamp as Html shows one, under its heading.
struct HtmlStamp {
  std::string heading;
  const OESQX_VERIFY_REPORT* report = nullptr;
  StampPicture picture;
};
// Writes a report page to `path` and says so on standard error; a failed
// verification writes its page too, since the page says what failed.
bool WritePage(const std::string& path, const std::string& html);
std::string DocumentHtml(const std::string& title, int verdict, const std::string& sentence,
                         const std::vector<HtmlStamp>& stamps);

}  // namespace oesqx::cli::report

#endif
