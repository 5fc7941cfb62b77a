// "stamp" and "verify": stamping a document with a seal of the key in use,
// and checking a stamp with a report of every step and a verdict.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/base64.h"
#include "common/hex.h"
#include "common/settings.h"
#include "crypto/cert_info.h"
#include "oes/oes_api.h"
#include "oes/verify_report.h"
#include "tools/oesqx/commands.h"
#include "tools/oesqx/key_access.h"
#include "tools/oesqx/messages.h"
#include "tools/oesqx/options.h"
#include "tools/oesqx/report.h"
#include "tools/oesqx/terminal.h"

namespace oesqx::cli {
namespace {

using Buffer = std::vector<unsigned char>;

// The SM3 digest of a document file, through the provider.
bool DocumentDigest(const std::string& path, Buffer* digest) {
  // OES_Digest gets a 64-byte buffer with len as its size and returns the real length in len. The
  // resize therefore keeps only the digest bytes, which is 32 for SM3.
  Buffer doc;
  if (!ReadWholeFile(path, &doc)) return false;
  unsigned char algo[] = "SM3";
  int len = 64;
  digest->assign(64, 0);
  if (OES_Digest(doc.data(), static_cast<int>(doc.size()), algo, 3, digest->data(), &len) != 0) {
    std::fprintf(stderr, "oesqx: %s: cannot compute the digest (is it empty?)\n", path.c_str());
    return false;
  }
  digest->resize(static_cast<size_t>(len));
  return true;
}

// The document's digest, or the one given in hex. 0, or the exit code.
int TakeDigest(const std::string& document, const std::string& hex, Buffer* digest) {
  // A hex digest is parsed first, and a document's digest then overwrites it, so when both are
  // given the document wins. When neither is given, the digest stays empty and 0 is returned.
  if (!hex.empty() && !ParseHexText(hex, digest)) {
    std::fprintf(stderr, "oesqx: --digest: not a hexadecimal byte string\n");
    return 2;
  }
  if (!document.empty() && !DocumentDigest(document, digest)) return 1;
  return 0;
}

// The extension is compared without regard to case, so "ROOT.CER" counts.
bool LooksLikeCertificateFile(const std::filesystem::path& p) {
  std::string ext = p.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext == ".cer" || ext == ".crt" || ext == ".pem" || ext == ".der";
}

}  // namespace

// A folder contributes each regular file with a certificate extension, sorted so the roots come in
// a stable order; a folder with none is an error. Any other argument is read as a single
// certificate file. Each root is named by its file name, and its source is "STRDATA:" plus its DER
// in Base64. The first failure returns false, leaving the roots already added in place.
bool TakeRoots(const std::vector<std::string>& args, std::vector<Root>* roots) {
  for (const std::string& arg : args) {
    std::vector<std::string> files;
    std::error_code ec;
    if (std::filesystem::is_directory(arg, ec)) {
      for (const auto& e : std::filesystem::directory_iterator(arg, ec)) {
        if (e.is_regular_file(ec) && LooksLikeCertificateFile(e.path())) files.push_back(e.path().string());
      }
      std::sort(files.begin(), files.end());
      if (files.empty()) {
        std::fprintf(stderr, "oesqx: --root %s: no .cer, .crt, .pem or .der file in the folder\n", arg.c_str());
        return false;
      }
    } else {
      files.push_back(arg);
    }
    for (const std::string& file : files) {
      Buffer der;
      if (!ReadCertificate(file, &der)) return false;
      cert::Description unused;
      if (!cert::Describe(der.data(), der.size(), &unused)) {
        std::fprintf(stderr, "oesqx: --root %s is not a certificate (DER or PEM)\n", file.c_str());
        return false;
      }
      roots->push_back({std::filesystem::path(file).filename().string(), "STRDATA:" + Base64Text(der.data(), der.size())});
    }
  }
  return true;
}

int SignDigest(const std::string& seal_id, const std::string& property, const Buffer& digest,
               const std::string* classification, Buffer* stamp) {
  // The zeroed buffer lets strlen find the length of the time text.
  unsigned char now[32] = {};
  int now_len = sizeof(now);
  OES_GetSignDateTime(now, &now_len);
  const int time_len = static_cast<int>(std::strlen(reinterpret_cast<char*>(now)));
  // Each text gets a terminating NUL, but the lengths passed leave it out. Without a
  // classification, a null pointer and length 0 are passed.
  Buffer id(seal_id.begin(), seal_id.end()), prop(property.begin(), property.end()), bm;
  if (classification != nullptr) bm.assign(classification->begin(), classification->end());
  id.push_back(0);
  prop.push_back(0);
  bm.push_back(0);
  Buffer in(digest);
  auto sign = [&](unsigned char* buf, int* len) {
    return OES_Sign_BM(id.data(), static_cast<int>(seal_id.size()), prop.data(), static_cast<int>(property.size()),
                       in.data(), static_cast<int>(in.size()), nullptr, 0, now, time_len,
                       classification != nullptr ? bm.data() : nullptr,
                       classification != nullptr ? static_cast<int>(classification->size()) : 0,
                       nullptr, 0, nullptr, 0, buf, len);
  };
  int len = 0;
  // The first call, with a null buffer, only reports the size needed. The second call fills the
  // stamp and may shorten len.
  int rc = sign(nullptr, &len);
  if (rc != 0) return rc;
  stamp->assign(static_cast<size_t>(len), 0);
  rc = sign(stamp->data(), &len);
  if (rc == 0) stamp->resize(static_cast<size_t>(len));
  return rc;
}

void VerifyStampReport(const Buffer& stamp, const Buffer& digest, const std::vector<Root>& roots, bool online,
                       OESQX_VERIFY_REPORT* report) {
  std::vector<OESQX_TRUSTED_ROOT> trusted;
  // The trusted entries point into the roots' strings, so the roots must outlive the verification
  // call.
  for (const Root& r : roots) trusted.push_back({r.name.c_str(), r.source.c_str()});
  OESQX_VERIFY_REQUEST request{};
  request.signValue = stamp.data();
  request.signValueLen = static_cast<int>(stamp.size());
  // An empty digest is passed as a null pointer.
  request.digest = digest.empty() ? nullptr : digest.data();
  request.digestLen = static_cast<int>(digest.size());
  request.online = online ? 1 : 0;
  request.roots = trusted.data();
  request.rootCount = static_cast<int>(trusted.size());
  OESQX_VerifyStamp(&request, report);
}

int RunStamp(const StampOptions& o) {
  Buffer digest;
  if (const int rc = TakeDigest(o.document, o.digest, &digest)) return rc;
  std::string property = o.property;
  // The default property is the part of the path after its last '/', so "/tmp/a.pdf" gives
  // "a.pdf". With no '/', npos + 1 wraps to 0 and the whole name is kept. With no document, or
  // with "-", the property is "document".
  if (property.empty()) property = o.document.empty() || o.document == "-" ? "document" : o.document.substr(o.document.rfind('/') + 1);

  UseSoftKeyDriverWhenNoneIsSet();
  if (const int rc = LogInToKey("stamp", o.pin, false)) return rc;
  Buffer stamp;
  const int rc = SignDigest(o.seal, property, digest, o.has_classification ? &o.classification : nullptr, &stamp);
  // Every argument is given, so 8193 here means that no key was found.
  if (rc != 0) return Fail("stamp", rc, rc == OES_ERR_PARAM ? "no key found" : nullptr);
  // Messages gathered while signing are flushed before the file is written and the status line is
  // printed.
  term::FlushMessages();
  if (!WriteWholeFile(o.out, stamp.data(), stamp.size())) return 1;
  std::fprintf(term::StatusStream(), "%s: stamp of %zu bytes with seal %s\n", o.out.c_str(), stamp.size(), o.seal.c_str());
  return 0;
}

int RunVerify(const VerifyOptions& o) {
  Buffer digest;
  if (const int rc = TakeDigest(o.document, o.digest, &digest)) return rc;
  std::vector<Root> roots;
  if (!TakeRoots(o.roots, &roots)) return 1;
  Buffer stamp;
  if (!ReadWholeFile(o.stamp, &stamp)) return 1;
  // --checks sets the global mode before verification, and this code never clears it.
  if (o.checks) g_blJianCeMode = 1;
  OESQX_VERIFY_REPORT report;
  VerifyStampReport(stamp, digest, roots, o.online, &report);
  term::FlushMessages();
  const std::string text = o.json ? report::Json(report) : report::Text(report);
  std::fputs(text.c_str(), stdout);
  if (!o.html.empty() && !report::WritePage(o.html, report::Html(report, report::VerifiedSealPicture(report)))) {
    return 1;
  }
  // The exit code is the report's verdict, returned after the text or JSON report and any HTML
  // page. A page that cannot be written gives 1 instead.
  return report.verdict;
}

}  // namespace oesqx::cli
