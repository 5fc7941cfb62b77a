// Script methods: the key's certificate, certificate fields, and checks of
// a certificate against a root and a revocation list.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "common/data_arg.h"
#include "common/debuglog.h"
#include "crypto/cert_info.h"
#include "crypto/sig_verify.h"
#include "keys/keys.h"
#include "plugin/methods.h"
#include "plugin/script_bytes.h"

namespace oesqx::plugin::script {
namespace {

// CertVerifyRoot and CertVerifyCRL when the certificate file cannot be
// read: the code the file-reading methods give for the same case.
constexpr int kFileUnreadable = -9;

// The largest certificate ParseCert takes: its length travels as 16 bits.
constexpr size_t kMaxParsedCert = 0xFFFF;

// ParseCert's items.
enum CertItem { kSubject, kIssuer, kSerial, kSubjectDn, kValidUntil, kValidFrom };

std::string TimeText(const OESQX_DATE& d) {
  if (d.wYear == 0) return std::string();
  char text[32];
  std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d", d.wYear, d.wMonth, d.wDay, d.wHour, d.wMinute,
                d.wSecond);
  return text;
}

int TwoDigits(const char* p) { return (p[0] - '0') * 10 + (p[1] - '0'); }

// The check time of CertVerifyCRL: "YYYYMMDDhhmmss" (14 or 15 characters)
// or "YYMMDDhhmmss" (12 or 13, years 2000-2099), as UTC fields. False when
// the text has another length or a field is out of range: the check then
// uses the current time.
bool ReadCheckTime(const char* text, struct tm* out) {
  const size_t len = std::strlen(text);
  if (len < 12 || len > 15) return false;
  std::memset(out, 0, sizeof *out);
  const char* p = text;
  if (len >= 14) {
    out->tm_year = TwoDigits(p) * 100 + TwoDigits(p + 2) - 1900;
    p += 4;
  } else {
    out->tm_year = TwoDigits(p) + 100;
    p += 2;
  }
  out->tm_mon = TwoDigits(p) - 1;
  out->tm_mday = TwoDigits(p + 2);
  out->tm_hour = TwoDigits(p + 4);
  out->tm_min = TwoDigits(p + 6);
  out->tm_sec = TwoDigits(p + 8);
  return out->tm_year >= 1 && out->tm_year <= 399 && out->tm_mon >= 0 && out->tm_mon <= 11 &&
         out->tm_mday >= 1 && out->tm_mday <= 31 && out->tm_hour >= 0 && out->tm_hour <= 23 &&
         out->tm_min >= 0 && out->tm_min <= 59 && out->tm_sec >= 0 && out->tm_sec <= 59;
}

// The certificate a data-or-path argument names; false when its file
// cannot be read.
bool CertificateArg(const MethodCall& call, size_t i, std::vector<uint8_t>* der) {
  return ReadDataArg(call.CText(i), der) == DataArgStatus::kOk;
}

}  // namespace

MethodResult GetCardCert(const MethodCall&) {
  if (InitCardInforamtion() != 0 || g_nKeyCertLen < 1) return MethodResult::EmptyText();
  const size_t len = std::min(static_cast<size_t>(g_nKeyCertLen), sizeof g_bKeyCert);
  dbg::LabelInt("InitSKFCert Cert OK,len=", static_cast<long long>(len));
  return Base64Result(g_bKeyCert, len);
}

MethodResult ParseCert(const MethodCall& call) {
  if (!call.IsNumber(1)) {
    const MethodResult bad = ArgError(call.spec);
    // The type the page gave instead, numbered as browsers number them.
    dbg::Int(call.Has(1) ? static_cast<int>(call.args[1].type) : static_cast<int>(ScriptValue::Type::kVoid));
    return bad;
  }
  const std::string der = DecodedArg(call, 0);
  if (der.empty() || der.size() > kMaxParsedCert) return MethodResult::EmptyText();
  OESQX_DATE until = {}, from = {};
  char subject[CERT_TEXT_SIZE] = {}, issuer[CERT_TEXT_SIZE] = {}, serial[CERT_TEXT_SIZE] = {},
       dn[CERT_TEXT_SIZE] = {};
  if (CertReadInfoFromData(AsBytes(der), static_cast<unsigned short>(der.size()), &until, subject, issuer, serial, dn,
                           &from, nullptr, nullptr, nullptr) != 0) {
    return MethodResult::EmptyText();
  }
  switch (call.Number(1)) {
    case kSubject: return MethodResult::Text(subject);
    case kIssuer: return MethodResult::Text(issuer);
    case kSerial: return MethodResult::Text(serial);
    case kSubjectDn: return MethodResult::Text(dn);
    case kValidUntil: return MethodResult::Text(TimeText(until));
    case kValidFrom: return MethodResult::Text(TimeText(from));
    default: return MethodResult::EmptyText();
  }
}

MethodResult CertVerifyRoot(const MethodCall& call) {
  std::vector<uint8_t> der;
  const int r = CertificateArg(call, 0, &der)
                    ? ::CertVerifyRoot(der.data(), static_cast<int>(der.size()), call.CText(1))
                    : kFileUnreadable;
  dbg::Str("CertVerifyRoot Ret=");
  dbg::Int(r);
  return MethodResult::Number(r);
}

MethodResult CertVerifyCRL(const MethodCall& call) {
  const char* root = call.CText(2)[0] != '\0' ? call.CText(2) : nullptr;
  struct tm when;
  const bool timed = ReadCheckTime(call.CText(3), &when);
  std::vector<uint8_t> der;
  const int r = CertificateArg(call, 0, &der) ? ::CertVerifyCRL(der.data(), static_cast<int>(der.size()),
                                                                call.CText(1), root, timed ? &when : nullptr)
                                              : kFileUnreadable;
  dbg::Str("CertVerifyCRL Ret=");
  dbg::Int(r);
  return MethodResult::Number(r);
}

}  // namespace oesqx::plugin::script
