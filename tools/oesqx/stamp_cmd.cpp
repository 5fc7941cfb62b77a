// "stamp" and "verify": stamping a document with a seal of the key in use,
// and checking a stamp with a step-by-step report.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/hex.h"
#include "oes/oes_api.h"
#include "oes/verify_report.h"
#include "tools/oesqx/commands.h"

namespace oesqx::cli {
namespace {

using Buffer = std::vector<unsigned char>;

// The SM3 digest of a document file, through the provider.
bool DocumentDigest(const std::string& path, Buffer* digest) {
  Buffer doc;
  if (!ReadWholeFile(path, &doc)) return false;
  unsigned char algo[] = "SM3";
  int len = 64;
  digest->assign(64, 0);
  if (OES_Digest(doc.data(), static_cast<int>(doc.size()), algo, 3, digest->data(), &len) != 0) {
    std::fprintf(stderr, "oesqx: %s: cannot compute the digest\n", path.c_str());
    return false;
  }
  digest->resize(static_cast<size_t>(len));
  return true;
}

std::string Json(const char* s) {
  std::string out = "\"";
  for (const char* p = s; *p != '\0'; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += *p;
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof(buf), "\\u%04x", c);
      out += buf;
    } else {
      out += *p;
    }
  }
  return out + "\"";
}

const char* OutcomeName(int outcome) {
  switch (outcome) {
    case OESQX_STEP_PASSED: return "passed";
    case OESQX_STEP_FAILED: return "FAILED";
    case OESQX_STEP_SKIPPED: return "skipped";
    default: return "noted";
  }
}

void PrintReport(const OESQX_VERIFY_REPORT& r, bool json) {
  if (json) {
    std::printf("{\"valid\":%s,\"result\":%d,\"message\":%s,\"steps\":[", r.result == 0 ? "true" : "false", r.result,
                Json(r.message).c_str());
    for (int i = 0; i < r.stepCount; ++i) {
      const OESQX_VERIFY_STEP& s = r.steps[i];
      std::printf("%s{\"step\":%s,\"outcome\":\"%s\",\"code\":%d,\"detail\":%s}", i == 0 ? "" : ",",
                  Json(s.name).c_str(), OutcomeName(s.outcome), s.code, Json(s.detail).c_str());
    }
    std::printf("]}\n");
    return;
  }
  for (int i = 0; i < r.stepCount; ++i) {
    const OESQX_VERIFY_STEP& s = r.steps[i];
    std::printf("%-15s %-8s %s\n", s.name, OutcomeName(s.outcome), s.detail);
  }
  std::printf("%-15s %-8s %s (%d)\n", "result", r.result == 0 ? "VALID" : "INVALID", r.message, r.result);
}

int StampUsage() {
  std::fprintf(stderr,
               "usage: oesqx stamp --seal ID (--document FILE | --digest HEX) [--property TEXT] "
               "[--classification JSON] [--pin P] -o STAMP\n");
  return 2;
}

int VerifyUsage() {
  std::fprintf(stderr, "usage: oesqx verify STAMP [--document FILE | --digest HEX] [--online] [--json]\n");
  return 2;
}

}  // namespace

int RunStamp(int argc, char** argv) {
  std::string seal, document, digest_hex, property, classification, out, pin;
  bool has_seal = false, has_class = false;
  for (int i = 0; i < argc; ++i) {
    const std::string a = argv[i];
    if (i + 1 >= argc) return StampUsage();
    const std::string v = argv[++i];
    if (a == "--seal") seal = v, has_seal = true;
    else if (a == "--document") document = v;
    else if (a == "--digest") digest_hex = v;
    else if (a == "--property") property = v;
    else if (a == "--classification") classification = v, has_class = true;
    else if (a == "-o") out = v;
    else if (a == "--pin") pin = v;
    else return StampUsage();
  }
  if (!has_seal || out.empty() || document.empty() == digest_hex.empty()) return StampUsage();
  Buffer digest;
  if (!digest_hex.empty() && !ParseHexText(digest_hex, &digest)) {
    std::fprintf(stderr, "oesqx: --digest: not a hexadecimal byte string\n");
    return 2;
  }
  if (!document.empty() && !DocumentDigest(document, &digest)) return 1;
  if (property.empty()) property = document.empty() ? "document" : document.substr(document.rfind('/') + 1);

  UseSoftKeyDriverWhenNoneIsSet();
  // Without --pin the key asks for its PIN in a dialog.
  if (!pin.empty()) OES_SetValue("SET_SKFKEY_PIN", pin.c_str());
  unsigned char now[32] = {};
  int now_len = sizeof(now);
  OES_GetSignDateTime(now, &now_len);
  int time_len = static_cast<int>(std::strlen(reinterpret_cast<char*>(now)));
  Buffer id(seal.begin(), seal.end()), prop(property.begin(), property.end()), bm(classification.begin(), classification.end());
  id.push_back(0);
  prop.push_back(0);
  bm.push_back(0);
  auto sign = [&](unsigned char* buf, int* len) {
    return OES_Sign_BM(id.data(), static_cast<int>(seal.size()), prop.data(), static_cast<int>(property.size()),
                       digest.data(), static_cast<int>(digest.size()), nullptr, 0, now, time_len,
                       has_class ? bm.data() : nullptr, has_class ? static_cast<int>(classification.size()) : 0,
                       nullptr, 0, nullptr, 0, buf, len);
  };
  int len = 0;
  int rc = sign(nullptr, &len);
  Buffer stamp;
  if (rc == 0) {
    stamp.assign(static_cast<size_t>(len), 0);
    rc = sign(stamp.data(), &len);
  }
  if (rc != 0) {
    // Every argument is given, so 8193 here means that no key was found.
    const std::string why = rc == OES_ERR_PARAM ? "no key found" : ErrText(rc);
    std::fprintf(stderr, "oesqx: stamp: %s (%d)\n", why.c_str(), rc);
    return 1;
  }
  if (!WriteWholeFile(out, stamp.data(), static_cast<size_t>(len))) return 1;
  std::printf("%s: stamp of %d bytes with seal %s\n", out.c_str(), len, seal.c_str());
  return 0;
}

int RunVerify(int argc, char** argv) {
  if (argc < 1) return VerifyUsage();
  std::string document, digest_hex;
  bool online = false, json = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--online") online = true;
    else if (a == "--json") json = true;
    else if ((a == "--document" || a == "--digest") && i + 1 < argc) (a == "--document" ? document : digest_hex) = argv[++i];
    else return VerifyUsage();
  }
  if (!document.empty() && !digest_hex.empty()) return VerifyUsage();
  Buffer digest;
  if (!digest_hex.empty() && !ParseHexText(digest_hex, &digest)) {
    std::fprintf(stderr, "oesqx: --digest: not a hexadecimal byte string\n");
    return 2;
  }
  if (!document.empty() && !DocumentDigest(document, &digest)) return 1;
  Buffer stamp;
  if (!ReadWholeFile(argv[0], &stamp)) return 1;
  OESQX_VERIFY_REPORT report;
  const int rc = OESQX_VerifyWithReport(stamp.data(), static_cast<int>(stamp.size()),
                                        digest.empty() ? nullptr : digest.data(), static_cast<int>(digest.size()),
                                        nullptr, 0, online ? 1 : 0, &report);
  PrintReport(report, json);
  return rc == 0 ? 0 : 1;
}

}  // namespace oesqx::cli
