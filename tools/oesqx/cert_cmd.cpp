// The certificate commands: show the fields of a certificate, and check it
// against its validity period, a root, a CRL and the local stores.
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "common/base64.h"
#include "common/paths.h"
#include "crypto/cert_info.h"
#include "crypto/ossl_ptr.h"
#include "crypto/sig_verify.h"
#include "tools/oesqx/commands.h"
#include "tools/oesqx/options.h"

namespace oesqx::cli {

namespace {

constexpr char kPemBegin[] = "-----BEGIN";

// Reads a certificate (or CRL) file, DER or PEM, as DER.
bool ReadDerOrPem(const std::string& path, bool crl, std::vector<unsigned char>* der) {
  std::vector<unsigned char> data;
  if (!ReadWholeFile(path, &data)) return false;
  // If the marker appears anywhere in the file, the data is parsed as PEM. Otherwise the bytes are
  // returned unchanged and are not checked as DER here. An empty file has no marker, so it comes
  // back as an empty buffer with success.
  if (std::search(data.begin(), data.end(), kPemBegin, kPemBegin + sizeof(kPemBegin) - 1) == data.end()) {
    *der = std::move(data);
    return true;
  }
  // A null BIO makes both branches below yield -1, so it is reported by the same "holds no"
  // message.
  ossl::BioPtr bio(BIO_new_mem_buf(data.data(), static_cast<int>(data.size())));
  unsigned char* out = nullptr;
  int len = -1;
  if (crl) {
    ossl::X509CrlPtr x(bio ? PEM_read_bio_X509_CRL(bio.get(), nullptr, nullptr, nullptr) : nullptr);
    len = x ? i2d_X509_CRL(x.get(), &out) : -1;
  } else {
    ossl::X509Ptr x(bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr) : nullptr);
    len = x ? i2d_X509(x.get(), &out) : -1;
  }
  if (len <= 0) {
    std::fprintf(stderr, "oesqx: %s holds no %s\n", path.c_str(), crl ? "CRL" : "certificate");
    return false;
  }
  der->assign(out, out + len);
  OPENSSL_free(out);
  return true;
}

}  // namespace

// Certificates only: the same reader with the CRL switch off.
bool ReadCertificate(const std::string& path, std::vector<unsigned char>* der) {
  return ReadDerOrPem(path, false, der);
}

namespace {

// A root or CRL argument as the certificate functions take it: a file
// (DER or PEM) as "STRDATA:" and the Base64 of its DER bytes; a
// "STRDATA:" text as it is.
bool SourceArgument(const std::string& arg, bool crl, std::string* source) {
  // rfind at position 0 is a prefix test. Text already in "STRDATA:" form is passed through
  // without checking its Base64.
  if (arg.rfind("STRDATA:", 0) == 0) {
    *source = arg;
    return true;
  }
  std::vector<unsigned char> der;
  if (!ReadDerOrPem(arg, crl, &der)) return false;
  *source = "STRDATA:" + Base64Text(der.data(), der.size());
  return true;
}

}  // namespace

int RunCertShow(const CertShowOptions& o) {
  std::vector<unsigned char> der;
  if (!ReadCertificate(o.cert, &der)) return 1;
  cert::Description d;
  int sm2 = 0;
  // The size test comes first and short-circuits, so the cast to unsigned short on the next line
  // never wraps a length above 65535. Of CertReadInfoFromData only the sm2 output is requested,
  // and a nonzero return counts as unreadable.
  if (der.size() > 0xFFFF || !cert::Describe(der.data(), der.size(), &d) ||
      CertReadInfoFromData(der.data(), static_cast<unsigned short>(der.size()), nullptr, nullptr, nullptr, nullptr,
                           nullptr, nullptr, &sm2, nullptr, nullptr) != 0) {
    std::fprintf(stderr, "oesqx: %s is not a readable certificate\n", o.cert.c_str());
    return 1;
  }
  std::string usage;
  // Joins the usages with ", ": a list A, B gives "A, B".
  for (const std::string& u : d.key_usage) usage += (usage.empty() ? "" : ", ") + u;
  // Without the extension, the joined list is replaced by this text, even if the list is empty.
  if (!d.has_key_usage) usage = "any (no key usage extension)";
  std::printf("subject: %s\nissuer: %s\nserial: %s\ndn: %s\nvalid from: %s\nvalid until: %s\n"
              "algorithm: %s\nsignature algorithm: %s\nkey usage: %s\n",
              d.subject.c_str(), d.issuer.c_str(), d.serial.c_str(), d.dn.c_str(), d.valid_from.c_str(),
              d.valid_until.c_str(), sm2 == 2 ? "SM2" : "RSA or other", d.signature_algorithm.c_str(),
              usage.c_str());
  return 0;
}

namespace {

// "YYYY-MM-DD hh:mm:ss" or "YYYY-MM-DDThh:mm:ss" (UTC).
bool ParseTime(const std::string& text, struct tm* out) {
  // Time fields default to 0, so a date alone means midnight. The %c takes any single character,
  // so both ' ' and 'T' (or anything else) separate date and time.
  int y, mo, d, h = 0, mi = 0, s = 0;
  char sep = ' ';
  const int n = std::sscanf(text.c_str(), "%d-%d-%d%c%d:%d:%d", &y, &mo, &d, &sep, &h, &mi, &s);
  // n is the number of fields converted. A date alone gives 3 and a full text gives 7. A partial
  // time such as "YYYY-MM-DD hh:mm" gives 6 and is rejected. Text after the seconds is ignored.
  if (n != 3 && n != 7) return false;
  *out = {};
  out->tm_year = y - 1900;
  out->tm_mon = mo - 1;
  out->tm_mday = d;
  out->tm_hour = h;
  out->tm_min = mi;
  out->tm_sec = s;
  return true;
}

// The certificate functions differ in their success code. Validity and CRL checks pass on 0, but
// the root check passes on 1, so the caller passes the code that means success.
const char* Verdict(int code, int ok) { return code == ok ? "ok" : "FAILED"; }

}  // namespace

// Exit 0 when every check made passed, 1 when one failed, 3 when a store
// asked for holds nothing to check against.
int RunCertVerify(const CertVerifyOptions& o) {
  struct tm when {};
  // at stays null when no --time is given. The check functions then receive null instead of a
  // time.
  struct tm* at = nullptr;
  if (!o.time.empty()) {
    if (!ParseTime(o.time, &when)) {
      std::fprintf(stderr, "oesqx: bad time %s (\"YYYY-MM-DD hh:mm:ss\", UTC)\n", o.time.c_str());
      // A bad --time is a usage error, matching exit status 2 of the command line.
      return 2;
    }
    at = &when;
  }
  std::vector<unsigned char> der;
  if (!ReadCertificate(o.cert, &der)) return 1;
  std::string root, crl;
  // Root and CRL are turned into "STRDATA:" text before any check runs. A file that cannot be read
  // ends the command with 1 before anything is printed.
  if (!o.root.empty() && !SourceArgument(o.root, false, &root)) return 1;
  if (!o.crl.empty() && !SourceArgument(o.crl, true, &crl)) return 1;
  const int len = static_cast<int>(der.size());
  bool all_ok = true, unchecked = false;
  // Validity is the one check made on every run. The other checks only run when asked for.
  const int validity = CertVerifyCert(der.data(), len, at);
  std::printf("validity: %s (%d)\n", Verdict(validity, 0), validity);
  all_ok &= validity == 0;
  if (!root.empty()) {
    const int r = CertVerifyRoot(der.data(), len, root.c_str());
    std::printf("root: %s (%d)\n", Verdict(r, 1), r);
    all_ok &= r == 1;
  }
  if (!crl.empty()) {
    // The CRL check receives the root when one was given, and null otherwise. The code -11 is the
    // one labelled as revoked.
    const int r = CertVerifyCRL(der.data(), len, crl.c_str(), root.empty() ? nullptr : root.c_str(), at);
    std::printf("crl: %s (%d%s)\n", Verdict(r, 0), r, r == -11 ? ", revoked" : "");
    all_ok &= r == 0;
  }
  if (o.store) {
    std::string accepted;
    const int roots = sigv::CheckRootStore(der.data(), len, &accepted);
    if (roots == 0 && accepted.empty()) {
      std::printf("root store: not checked, none configured (%s)\n", paths::Resolve(paths::kRootCertDir).c_str());
      unchecked = true;
    } else {
      std::printf("root store: %s (%d%s%s)\n", Verdict(roots, 0), roots, accepted.empty() ? "" : ", issued by ",
                  accepted.c_str());
    }
    all_ok &= roots == 0;
    // The CRL store counts as configured only when it holds at least one ".crl" file. A zero or
    // negative count skips the check.
    if (sigv::CountStoreFiles(paths::kCrlDir, ".crl") <= 0) {
      std::printf("crl store: not checked, none configured (%s)\n", paths::Resolve(paths::kCrlDir).c_str());
      unchecked = true;
    } else {
      const int crls = VerifyAllCRls(der.data(), len, at);
      std::printf("crl store: %s (%d%s)\n", Verdict(crls, 0), crls, crls == -11 ? ", revoked" : "");
      all_ok &= crls == 0;
    }
  }
  // A failure wins over an unchecked store. Both together give 1, and 3 is returned only when
  // nothing failed.
  return !all_ok ? 1 : unchecked ? 3 : 0;
}

}  // namespace oesqx::cli
