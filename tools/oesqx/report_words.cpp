/*
 * Maps outcome and verdict codes to the words that the text, JSON and HTML writers all print, and
 * collects the unchecked steps, in order.
 */
#include "tools/oesqx/report.h"

namespace oesqx::cli::report {

const char* OutcomeWord(int outcome) {
  switch (outcome) {
    case OESQX_STEP_PASSED: return "passed";
    case OESQX_STEP_FAILED: return "FAILED";
    case OESQX_STEP_SKIPPED: return "skipped";
    case OESQX_STEP_UNCHECKED: return "unchecked";
    // Any outcome not listed, including unknown values, reads "noted".
    default: return "noted";
  }
}

const char* VerdictWord(int verdict) {
  switch (verdict) {
    case OESQX_VERDICT_VALID: return "VALID";
    case OESQX_VERDICT_INTACT: return "INTACT";
    // Any verdict other than valid or intact reads "INVALID".
    default: return "INVALID";
  }
}

std::vector<const OESQX_VERIFY_STEP*> UncheckedSteps(const OESQX_VERIFY_REPORT& r) {
  std::vector<const OESQX_VERIFY_STEP*> steps;
  // The same bound as the writers, so a stepCount over the array size is cut at
  // OESQX_REPORT_MAX_STEPS.
  for (int i = 0; i < r.stepCount && i < OESQX_REPORT_MAX_STEPS; ++i) {
    if (r.steps[i].outcome == OESQX_STEP_UNCHECKED) steps.push_back(&r.steps[i]);
  }
  return steps;
}

}  // namespace oesqx::cli::report
