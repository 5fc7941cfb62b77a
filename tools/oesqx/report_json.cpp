// The verification report as data, for programs.
#include <nlohmann/json.hpp>

#include "tools/oesqx/report.h"

namespace oesqx::cli::report {
namespace {

using json = nlohmann::ordered_json;

// Empty texts (nothing known) become null.
json TextOrNull(const char* text) { return text[0] != '\0' ? json(text) : json(nullptr); }

}  // namespace

// ordered_json keeps keys in insertion order, so the output has the field order written below.
// Steps are bounded by stepCount and the array size, as in the text and HTML forms.
std::string Json(const OESQX_VERIFY_REPORT& r) {
  json steps = json::array();
  for (int i = 0; i < r.stepCount && i < OESQX_REPORT_MAX_STEPS; ++i) {
    const OESQX_VERIFY_STEP& s = r.steps[i];
    // The code is always present, including 0, whereas the HTML form leaves a 0 code blank.
    steps.push_back({{"name", s.name}, {"outcome", OutcomeWord(s.outcome)}, {"code", s.code}, {"detail", s.detail}});
  }
  json unchecked = json::array();
  for (const OESQX_VERIFY_STEP* s : UncheckedSteps(r)) unchecked.push_back({{"step", s->name}, {"reason", s->detail}});
  json signer = nullptr;
  // signer stays null unless subject or serial is set. Inside it, subject, issuer and serial are
  // written as they are, even when empty, and only the dates become null.
  if (r.signer.subject[0] != '\0' || r.signer.serial[0] != '\0') {
    signer = {{"subject", r.signer.subject},
              {"issuer", r.signer.issuer},
              {"serial", r.signer.serial},
              {"validFrom", TextOrNull(r.signer.validFrom)},
              {"validUntil", TextOrNull(r.signer.validUntil)}};
  }
  json seal = nullptr;
  // seal stays null unless id or form is set, the same test the HTML page uses.
  if (r.seal.id[0] != '\0' || r.seal.form[0] != '\0') {
    seal = {{"id", r.seal.id},
            {"name", r.seal.name},
            {"kind", r.seal.kind},
            {"form", r.seal.form},
            {"validFrom", TextOrNull(r.seal.validFrom)},
            {"validUntil", TextOrNull(r.seal.validUntil)}};
  }
  // message is always a string. The signature fields become null when empty.
  const json doc = {{"verdict", VerdictWord(r.verdict)},
                    {"result", r.result},
                    {"message", r.message},
                    {"steps", steps},
                    {"unchecked", unchecked},
                    {"signer", signer},
                    {"signTime", TextOrNull(r.signTime)},
                    {"signatureAlgorithm", TextOrNull(r.signatureAlgorithm)},
                    {"digestAlgorithm", TextOrNull(r.digestAlgorithm)},
                    {"stampedDigest", TextOrNull(r.stampedDigest)},
                    {"documentDigest", TextOrNull(r.documentDigest)},
                    {"seal", seal}};
  // Texts that are not UTF-8 (a seal's own bytes) are replaced, not refused.
  return doc.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

}  // namespace oesqx::cli::report
