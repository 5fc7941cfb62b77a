// "ofd verify": every stamp of every document in an OFD package, each
// judged by the one verification of "verify" (the library's, with the
// digest of its Signature.xml) and completed, in the same record, by what
// only the package can tell: whether the files it covers are unchanged,
// and where the stamp sits.
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "oes/verify_record.h"
#include "ofd/signatures.h"
#include "tools/oesqx/commands.h"
#include "tools/oesqx/ofd_read.h"
#include "tools/oesqx/options.h"
#include "tools/oesqx/report.h"
#include "tools/oesqx/report_json.h"
#include "tools/oesqx/terminal.h"

namespace oesqx::cli {
namespace {

using ofd::ReferenceCheck;
using json = nlohmann::ordered_json;

// Any state other than the three named is shown as outside the package; the same words go into
// both the text and the JSON.
const char* StateWord(ReferenceCheck::State s) {
  switch (s) {
    case ReferenceCheck::kMatches: return "unchanged";
    case ReferenceCheck::kChanged: return "changed";
    case ReferenceCheck::kMissing: return "missing";
    default: return "outside the package";
  }
}

// The "references" step: every covered file unchanged, else which are not.
void ReferencesStep(const ofd::SignatureFacts& f, oes::ReportWriter* w) {
  // An unknown check method fails before any reference is looked at, and an empty reference list
  // fails rather than passing with nothing checked.
  if (f.method == ofd::CheckMethod::kUnknown) {
    w->Step("references", OESQX_STEP_FAILED, 0, "check method \"" + f.xml.check_method + "\" is not known");
    return;
  }
  if (f.references.empty()) {
    w->Step("references", OESQX_STEP_FAILED, 0, "the signature covers no file of the package");
    return;
  }
  // Only files that do not match are listed, as "a.xml changed, b.xml missing"; with none, the
  // detail reads "3 files, NAME digests match", with the method's name.
  std::string faults;
  for (const ReferenceCheck& r : f.references) {
    if (r.state == ReferenceCheck::kMatches) continue;
    faults += (faults.empty() ? "" : ", ") + r.file + " " + StateWord(r.state);
  }
  const std::string count = std::to_string(f.references.size()) + " files, " + ofd::CheckMethodName(f.method);
  if (faults.empty()) {
    w->Step("references", OESQX_STEP_PASSED, 0, count + " digests match");
  } else {
    w->Step("references", OESQX_STEP_FAILED, 0, faults);
  }
}

// The "placement" step: the page and box of the stamp, or why there is none.
void PlacementStep(const ofd::SignatureFacts& f, oes::ReportWriter* w) {
  // Only the first stamp annotation is described; a signature without one is noted rather than
  // failed, while f.page of 0 means its page ID was not found.
  if (f.xml.stamps.empty()) {
    w->Step("placement", OESQX_STEP_NOTED, 0, "no stamp annotation (a signature without a picture)");
  } else if (f.page == 0) {
    w->Step("placement", OESQX_STEP_FAILED, 0, "the stamp names page ID " + f.xml.stamps.front().page_ref +
                                                   ", which the document does not have");
  } else {
    w->Step("placement", OESQX_STEP_NOTED, 0, "page " + std::to_string(f.page) + ", box " +
                                                  f.xml.stamps.front().boundary + " (x y width height, mm)");
  }
}

// One stamp's record: the library's verification, then the package's steps,
// and the verdict over all of them.
void VerifyOne(const ofd::SignatureFacts& f, const std::vector<Root>& roots, bool online, OESQX_VERIFY_REPORT* r) {
  *r = {};
  // The writer works on the zeroed record: an unreadable signature gets one failed step and
  // Finish(0); otherwise the library fills the record from the signed value and the SM3 digest of
  // Signature.xml's bytes, the package steps follow its own, and Finish takes the library's
  // result.
  oes::ReportWriter w(r);
  if (!f.error.empty()) {
    w.Step("signature", OESQX_STEP_FAILED, 0, f.error);
    w.Finish(0);
    return;
  }
  VerifyStampReport(f.signed_value_bytes, ofd::FileDigest(ofd::CheckMethod::kSm3, f.xml_bytes), roots, online, r);
  ReferencesStep(f, &w);
  PlacementStep(f, &w);
  w.Finish(r->result);
}

struct Verdicts {
  int signatures = 0, invalid = 0, intact = 0;
  // No signatures or any invalid one makes the document invalid, else any intact one makes it
  // intact; 3 signatures, 0 invalid and 1 intact give INTACT and "3 signature(s) intact, 1 not
  // fully checked".
  int Document() const { return signatures == 0 || invalid > 0 ? OESQX_VERDICT_INVALID : intact > 0 ? OESQX_VERDICT_INTACT : OESQX_VERDICT_VALID; }
  std::string Sentence() const {
    if (signatures == 0) return "the document carries no signature";
    const std::string all = std::to_string(signatures) + " signature(s)";
    if (invalid > 0) return std::to_string(invalid) + " of " + all + " invalid";
    if (intact > 0) return all + " intact, " + std::to_string(intact) + " not fully checked";
    return all + ", all valid";
  }
};

// Two spaces open the text and follow each newline except a final one, so "a\nb\n" becomes "  a\n
// b\n".
std::string Indented(const std::string& text) {
  std::string out = "  ";
  for (size_t i = 0; i < text.size(); ++i) {
    out += text[i];
    if (text[i] == '\n' && i + 1 < text.size()) out += "  ";
  }
  return out;
}

}  // namespace

int RunOfdVerify(const OfdVerifyOptions& o) {
  std::vector<Root> roots;
  if (!TakeRoots(o.roots, &roots)) return 1;
  ofd::Package package;
  std::vector<ofd::DocumentSignatures> docs;
  if (!ReadOfd(o.file, &package, &docs)) return 1;

  Verdicts v;
  std::string text;
  // A deque keeps references to its elements valid across emplace_back, which a vector would not,
  // so the pointers stored in page stay good.
  std::deque<OESQX_VERIFY_REPORT> reports;  // the page's stamps point into it
  std::vector<report::HtmlStamp> page;
  json documents = json::array();
  for (size_t d = 0; d < docs.size(); ++d) {
    const ofd::DocumentSignatures& ds = docs[d];
    text += "document " + std::to_string(d + 1) + ": " + ds.document.root + ", " + std::to_string(ds.document.pages.size()) +
            " page(s), " + std::to_string(ds.signatures.size()) + " signature(s)\n";
    json signatures = json::array();
    for (const ofd::SignatureFacts& f : ds.signatures) {
      OESQX_VERIFY_REPORT& r = reports.emplace_back();
      VerifyOne(f, roots, o.online, &r);
      // The picture is taken right after this stamp's verification, not when the page is written,
      // since by then only the last seal would be held.
      if (!o.html.empty()) {
        // The provider remembers the seal of this verification only until the next.
        page.push_back({"document " + std::to_string(d + 1) + ", signature " + f.entry.id + " (" + f.entry.location + ")",
                        &r, report::VerifiedSealPicture(r)});
      }
      ++v.signatures;
      v.invalid += r.verdict == OESQX_VERDICT_INVALID;
      v.intact += r.verdict == OESQX_VERDICT_INTACT;
      text += "signature " + f.entry.id + " (" + f.entry.location + ")\n" + Indented(report::Text(r));
      json refs = json::array();
      for (const ReferenceCheck& c : f.references) refs.push_back({{"file", c.file}, {"state", StateWord(c.state)}});
      // A null page marks an unknown page ID, and a null boundary marks a signature without a
      // stamp annotation.
      signatures.push_back({{"id", f.entry.id},
                            {"type", f.entry.type},
                            {"location", f.entry.location},
                            {"page", f.page != 0 ? json(f.page) : json(nullptr)},
                            {"boundary", f.xml.stamps.empty() ? json(nullptr) : json(f.xml.stamps.front().boundary)},
                            {"checkMethod", ofd::CheckMethodName(f.method)},
                            {"references", refs},
                            {"report", report::JsonValue(r)}});
    }
    documents.push_back({{"root", ds.document.root}, {"pages", ds.document.pages.size()}, {"signatures", signatures}});
  }
  // Library messages collected during verification are flushed before the report is printed.
  term::FlushMessages();
  const int verdict = v.Document();
  char line[64];
  // Pads "document" to 15 columns and the verdict word to 10 before the sentence.
  std::snprintf(line, sizeof(line), "%-15s %-10s ", "document", report::VerdictWord(verdict));
  text += line + v.Sentence() + "\n";
  const json all = {{"file", o.file}, {"verdict", report::VerdictWord(verdict)}, {"message", v.Sentence()},
                    {"documents", documents}};
  // Either the JSON of all documents or the text through TerminalSafe goes to standard output,
  // never both.
  std::fputs(o.json ? report::JsonText(all).c_str() : TerminalSafe(text).c_str(), stdout);
  // The HTML page is written after standard output, so a failure here returns 1 though the report
  // was already printed.
  if (!o.html.empty() &&
      !report::WritePage(o.html, report::DocumentHtml("OFD verification: " + o.file, verdict, v.Sentence(), page))) {
    return 1;
  }
  // The exit code is the document verdict itself.
  return verdict;
}

}  // namespace oesqx::cli
