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

}  // namespace oesqx::cli::report

#endif
