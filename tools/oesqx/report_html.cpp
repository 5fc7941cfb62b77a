// The verification report as a page a person opens in a browser: the same
// record as the text form, with the stamp's picture at its real size. The
// page is self-contained (styles inline, the picture as a data: URL) and
// its content policy loads nothing else and runs no script.
#include <cstdio>
#include <string>

#include "common/base64.h"
#include "oes/oes_api.h"
#include "tools/oesqx/commands.h"
#include "tools/oesqx/report.h"

namespace oesqx::cli::report {
namespace {

// Every page inlines this stylesheet. The classes .VALID, .INVALID and .INTACT, and .passed,
// .FAILED, .unchecked, .skipped and .noted, are the exact words that VerdictWord and OutcomeWord
// return, because StampSection and Steps use those words as class names. Changing a word therefore
// loses its colour. The page's content policy allows only inline styles, so the styles must stay
// here.
constexpr char kStyle[] = R"(
body { font-family: "Noto Sans CJK SC", "WenQuanYi Zen Hei", sans-serif; margin: 2em auto; max-width: 60em; color: #222; }
h1 { font-size: 1.5em; margin-bottom: 0.2em; }
h2 { font-size: 1.1em; margin: 1.5em 0 0.4em; }
.verdict { display: inline-block; padding: 0.3em 0.8em; border-radius: 0.3em; font-weight: bold; font-size: 1.3em; color: #fff; }
.VALID { background: #2e7d32; } .INVALID { background: #c62828; } .INTACT { background: #ef8f00; }
.top { display: flex; gap: 2em; align-items: flex-start; justify-content: space-between; }
.stamp { text-align: center; font-size: 0.85em; color: #555; }
table { border-collapse: collapse; width: 100%; }
th, td { text-align: left; padding: 0.35em 0.6em; border-bottom: 1px solid #ddd; vertical-align: top; }
th { background: #f4f4f4; }
td.outcome { font-weight: bold; white-space: nowrap; }
.passed { color: #2e7d32; } .FAILED { color: #c62828; } .unchecked { color: #b26a00; } .skipped, .noted { color: #777; }
dl { display: grid; grid-template-columns: max-content auto; gap: 0.3em 1em; }
dt { color: #555; } dd { margin: 0; word-break: break-all; }
ul.unchecked li { color: #b26a00; }
)";

// Text as HTML; bytes that are not UTF-8 (a seal's own texts) become U+FFFD.
std::string Escape(const std::string& text) {
  std::string out;
  // Walks the text one UTF-8 sequence at a time. Each character is checked as a whole before
  // anything is escaped or copied.
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // The lead byte gives the sequence length: below 0x80 gives 1, 110xxxxx gives 2, 1110xxxx
    // gives 3, 11110xxx gives 4, and anything else gives 0. For example, 0xE4 >> 4 is 14, so 0xE4
    // starts a 3-byte sequence.
    size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    // A sequence that would run past the end of the text is invalid. Each byte after the lead must
    // have the form 10xxxxxx.
    bool valid = len > 0 && i + len <= text.size();
    for (size_t k = 1; valid && k < len; ++k) valid = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
    // Only the first byte of a bad sequence is replaced, and scanning restarts at the next byte.
    // For "\xC3(", the output is U+FFFD followed by "(".
    if (!valid) {
      out += "\xEF\xBF\xBD";
      ++i;
      continue;
    }
    // Only single-byte characters can be markup. A multi-byte lead is at least 0xC0, so it reaches
    // the default case, which copies all len bytes.
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out.append(text, i, len);
    }
    i += len;
  }
  return out;
}

// An empty C string, meaning its first byte is NUL, shows `instead`. Both choices are escaped.
std::string Or(const char* text, const char* instead) { return Escape(text[0] != '\0' ? text : instead); }

// Only the term is escaped here. The html value is inserted as given, so callers pass it through
// Escape or Or first.
std::string Row(const char* term, const std::string& html) { return "<dt>" + Escape(term) + "</dt><dd>" + html + "</dd>\n"; }

std::string Steps(const OESQX_VERIFY_REPORT& r) {
  std::string html = "<table id=\"steps\">\n<tr><th>Step</th><th>Outcome</th><th>Code</th><th>Detail</th></tr>\n";
  // The loop is bounded by both stepCount and OESQX_REPORT_MAX_STEPS, so a count larger than the
  // array never reads past it.
  for (int i = 0; i < r.stepCount && i < OESQX_REPORT_MAX_STEPS; ++i) {
    const OESQX_VERIFY_STEP& s = r.steps[i];
    const std::string word = OutcomeWord(s.outcome);
    // The outcome word serves as both the cell's class and its text. A code of 0 leaves the Code
    // cell empty.
    html += "<tr class=\"step\"><td>" + Escape(s.name) + "</td><td class=\"outcome " + word + "\">" + word +
            "</td><td>" + (s.code != 0 ? std::to_string(s.code) : std::string()) + "</td><td>" + Escape(s.detail) +
            "</td></tr>\n";
  }
  return html + "</table>\n";
}

std::string Signer(const OESQX_VERIFY_REPORT& r) {
  // The certificate counts as unread only when both subject and serial are empty. The JSON writer
  // uses the same test.
  if (r.signer.subject[0] == '\0' && r.signer.serial[0] == '\0') return "<p>No signer certificate was read.</p>\n";
  return "<dl id=\"signer\">\n" + Row("Subject", Escape(r.signer.subject)) + Row("Issuer", Escape(r.signer.issuer)) +
         Row("Serial number", Escape(r.signer.serial)) + Row("Valid from", Or(r.signer.validFrom, "?")) +
         Row("Valid until", Or(r.signer.validUntil, "?")) + "</dl>\n";
}

std::string Signature(const OESQX_VERIFY_REPORT& r) {
  // An empty signing time is taken to mean the verification stopped before the signature.
  if (r.signTime[0] == '\0') return "<p>The stamp was not read that far.</p>\n";
  std::string html = "<dl id=\"signature\">\n" + Row("Signing time", Escape(r.signTime)) +
                     Row("Signature", Or(r.signatureAlgorithm, "?")) + Row("Digest", Or(r.digestAlgorithm, "?")) +
                     Row("Stamped digest", "<code>" + Or(r.stampedDigest, "?") + "</code>");
  // An empty document digest is shown as "not given" rather than "?".
  html += Row("Document digest",
              r.documentDigest[0] != '\0' ? "<code>" + Escape(r.documentDigest) + "</code>" : std::string("not given"));
  return html + "</dl>\n";
}

std::string Seal(const OESQX_VERIFY_REPORT& r) {
  // The seal counts as read when either id or form is set. This matches the tests in
  // VerifiedSealPicture and the JSON writer.
  if (r.seal.id[0] == '\0' && r.seal.form[0] == '\0') return "<p>The stamp's seal was not read.</p>\n";
  return "<dl id=\"seal\">\n" + Row("Identifier", Escape(r.seal.id)) + Row("Name", Escape(r.seal.name)) +
         Row("Kind", Escape(r.seal.kind)) + Row("Form", Escape(r.seal.form)) +
         Row("Valid from", Or(r.seal.validFrom, "no limit")) + Row("Valid until", Or(r.seal.validUntil, "no limit")) +
         "</dl>\n";
}

// with_id gives the img its id only on a single-stamp page. A size in millimetres is applied only
// when both sides are positive; otherwise the browser shows the GIF at its pixel size.
std::string Picture(const StampPicture& p, bool with_id) {
  if (p.gif.empty()) return "<div class=\"stamp\">no picture</div>\n";
  std::string size;
  if (p.width_mm > 0 && p.height_mm > 0) {
    size = " style=\"width: " + std::to_string(p.width_mm) + "mm; height: " + std::to_string(p.height_mm) + "mm\"";
  }
  // The GIF is embedded as a base64 data: URL, which is the one image source the page's content
  // policy allows.
  return "<div class=\"stamp\"><img" + std::string(with_id ? " id=\"stamp-picture\"" : "") + " alt=\"the stamp's seal\"" + size +
         " src=\"data:image/gif;base64," + Base64Text(p.gif.data(), p.gif.size()) + "\"><br>the stamp's seal" +
         (size.empty() ? std::string() : ", at its size on paper") + "</div>\n";
}

}  // namespace

// Asks the provider twice. The first call passes no buffer and learns the length and the size in
// millimetres. The second call fills a buffer of that length. A nonzero return or a non-positive
// length leaves the picture empty.
StampPicture VerifiedSealPicture(const OESQX_VERIFY_REPORT& r) {
  StampPicture p;
  // Uses the same "seal read" test as Seal, so the provider is never asked when the report stopped
  // before the seal.
  if (r.seal.id[0] == '\0' && r.seal.form[0] == '\0') return p;
  int len = 0;
  if (OES_GetSealImage(nullptr, 0, 0, nullptr, &len, &p.width_mm, &p.height_mm) != 0 || len <= 0) return p;
  p.gif.assign(static_cast<size_t>(len), 0);
  if (OES_GetSealImage(nullptr, 0, 0, p.gif.data(), &len, nullptr, nullptr) != 0) {
    p.gif.clear();
    return p;
  }
  // Keeps only the length the second call reports.
  p.gif.resize(static_cast<size_t>(len));
  return p;
}

namespace {

// The policy default-src 'none' blocks scripts and fetches. img-src data: admits only embedded
// pictures, and 'unsafe-inline' admits the style element. The title is escaped here, but the body
// is inserted as given.
std::string Page(const std::string& title, const std::string& body) {
  return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; img-src data:; style-src "
         "'unsafe-inline'\">\n<title>" +
         Escape(title) + "</title>\n<style>" + kStyle + "</style>\n</head>\n<body>\n" + body + "</body>\n</html>\n";
}

// One stamp: its verdict and picture at the top, then every part of the
// record under headings of level `h`. Only the page's one stamp carries the
// ids of the verdict, the result and the picture.
std::string StampSection(const OESQX_VERIFY_REPORT& r, const StampPicture& picture, const std::string& heading,
                         const std::string& h, bool with_ids) {
  const std::string verdict = VerdictWord(r.verdict);
  // With ids, the verdict and the result paragraph carry id="verdict" and id="result". Otherwise
  // the result gets class="result", so several sections never repeat an id.
  std::string html = "<div class=\"top\"><div>\n" + heading + "<p><span" + (with_ids ? " id=\"verdict\"" : "") +
                     " class=\"verdict " + verdict + "\">" + verdict + "</span></p>\n<p" +
                     (with_ids ? " id=\"result\"" : " class=\"result\"") + ">" + Escape(r.message) + " (" +
                     std::to_string(r.result) + ")</p>\n";
  // The "not checked" list appears only when at least one step is unchecked.
  const std::vector<const OESQX_VERIFY_STEP*> unchecked = UncheckedSteps(r);
  if (!unchecked.empty()) {
    html += "<ul class=\"unchecked\">\n";
    for (const OESQX_VERIFY_STEP* s : unchecked) html += "<li>not checked: " + Escape(s->detail) + "</li>\n";
    html += "</ul>\n";
  }
  // Closes the left column and adds the picture beside it inside the flex box.
  html += "</div>\n" + Picture(picture, with_ids) + "</div>\n";
  // h is an element name. For example, "h2" gives "<h2>" and "</h2>\n".
  const std::string open = "<" + h + ">", close = "</" + h + ">\n";
  html += open + "Steps" + close + Steps(r);
  html += open + "Signer's certificate" + close + Signer(r);
  html += open + "Signature" + close + Signature(r);
  html += open + "Seal" + close + Seal(r);
  return html;
}

}  // namespace

std::string Html(const OESQX_VERIFY_REPORT& r, const StampPicture& picture) {
  // A single stamp uses h1 for the page heading and h2 for its parts, and carries the ids.
  return Page("Stamp verification: " + std::string(VerdictWord(r.verdict)),
              StampSection(r, picture, "<h1>Stamp verification</h1>\n", "h2", true));
}

// Returns false with no message of its own when the file cannot be written.
bool WritePage(const std::string& path, const std::string& html) {
  if (!WriteWholeFile(path, html)) return false;
  // Flushes standard output first, so anything already printed appears before this note when both
  // streams go to one terminal.
  std::fflush(stdout);
  std::fprintf(stderr, "%s: the report as a page\n", path.c_str());
  return true;
}

std::string DocumentHtml(const std::string& title, int verdict, const std::string& sentence,
                         const std::vector<HtmlStamp>& stamps) {
  // The page's own verdict and sentence hold the ids. Each stamp section is built without ids,
  // under an h2 heading with h3 for its parts. Each HtmlStamp's report is dereferenced without a
  // check, so it must point to a filled report.
  const std::string word = VerdictWord(verdict);
  std::string body = "<h1>" + Escape(title) + "</h1>\n<p><span id=\"verdict\" class=\"verdict " + word + "\">" + word +
                     "</span></p>\n<p id=\"result\">" + Escape(sentence) + "</p>\n";
  for (const HtmlStamp& s : stamps) {
    body += "<section class=\"signature\">\n<hr>\n" +
            StampSection(*s.report, s.picture, "<h2>" + Escape(s.heading) + "</h2>\n", "h3", false) + "</section>\n";
  }
  return Page(title + ": " + word, body);
}

}  // namespace oesqx::cli::report
