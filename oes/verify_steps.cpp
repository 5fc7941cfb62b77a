/*
 * Holds the checks that the verification run calls by name: the classification comparison against
 * a stamp's extension, the checking-mode checks of signer and seal at signing time, and the online
 * confirmation with the publishing server. Each check returns 0 or an OES error code and writes a
 * one-line detail for the report step. None of them touches the report itself. The classification
 * check walks DER with der::Reader, and the online check posts to g_cSealPubServAddr and parses
 * the status record it returns.
 */
#include "oes/verify_steps.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "common/base64.h"
#include "common/debuglog.h"
#include "common/encoding.h"
#include "common/malloc_ptr.h"
#include "common/settings.h"
#include "crypto/cert_info.h"
#include "crypto/der.h"
#include "dialogs/dialogs.h"
#include "net/requests.h"
#include "net/status_record.h"
#include "oes/oes_api.h"
#include "seal/v7_seal.h"

namespace oesqx::oes {
namespace {

// An OID longer than this many content bytes makes the extension malformed.
constexpr size_t kMaxOidBytes = 63;
constexpr uint8_t kBoolean = 0x01;
constexpr char kRevokedAtSigning[] = "签章时印章已被注销";
constexpr char kStoppedAtSigning[] = "签章时印章已被停用";
constexpr char kCertInvalidAtSigning[] = "签章时签名证书无效";

}  // namespace

// Each extension's value is compared byte for byte with the caller's field whose dotted OID it
// carries. Unknown OIDs are passed over, and the first difference returns OES_ERR_MB_MISMATCH.
// Example: matching .1 and .2 entries plus one unknown OID give 0 with "2 values compared".
int CompareClassification(const ByteView& extensions, const ClassificationInfo& bm, std::string* detail) {
  static const struct {
    const char* oid;
    const char* log;
    const char* label;
    std::string ClassificationInfo::*value;
  } kFields[] = {
      {"2.1.156.1.1", "Classification Err", "classification", &ClassificationInfo::classification},
      {"2.1.156.1.2", "ClassificTime Err", "classified time", &ClassificationInfo::classified_time},
      {"2.1.156.1.3", "ClassificPer Err", "classification period", &ClassificationInfo::classification_period},
  };
  der::Reader outer(extensions.data, extensions.size);
  der::Reader element, list;
  // The extensions must be a [0] element wrapping a SEQUENCE of extensions. Anything else counts
  // as a mismatch.
  if (!outer.Read(der::kContext0, &element) || !element.Read(der::kSequence, &list)) {
    *detail = "classification extension unreadable";
    return OES_ERR_MB_MISMATCH;
  }
  int matched = 0;
  while (!list.empty()) {
    der::Reader ext, oid, flag, value;
    // Each extension must be SEQUENCE { OID, BOOLEAN, OCTET STRING } in exactly this order.
    if (!list.Read(der::kSequence, &ext) || !ext.Read(der::kOid, &oid) || oid.size() > kMaxOidBytes ||
        !ext.Read(kBoolean, &flag) || !ext.Read(der::kOctetString, &value)) {
      *detail = "classification extension malformed";
      return OES_ERR_MB_MISMATCH;
    }
    char text[40] = {};
    ConvertAlgoDataToStr(const_cast<unsigned char*>(oid.data()), static_cast<int>(oid.size()), text);
    for (const auto& f : kFields) {
      if (std::strcmp(text, f.oid) != 0) continue;
      const std::string& given = bm.*f.value;
      // Lengths are compared first so memcmp never reads past the shorter buffer. An empty stamped
      // value matches only an empty given field.
      if (given.size() != value.size() || std::memcmp(given.data(), value.data(), value.size()) != 0) {
        dbg::Str(f.log);
        *detail = std::string(f.label) + " differs: stamped \"" +
                  std::string(reinterpret_cast<const char*>(value.data()), value.size()) + "\", given \"" + given + "\"";
        return OES_ERR_MB_MISMATCH;
      }
      ++matched;
    }
  }
  *detail = "classification matches (" + std::to_string(matched) + " values compared)";
  return 0;
}

int CheckingModeChecks(StampSeal& seal, const ByteView& cert, const std::string& signTime, std::string* detail) {
  dbg::Str("GMSeal Jian");
  // A seal without a certificate list accepts any signer here.
  if (seal.HasCertList() && !seal.ListsCert(cert.data, cert.size)) {
    dbg::Str("GMSeal CertList Err");
    *detail = "signer certificate not in the seal's certificate list";
    return OES_ERR_CERT_INVALID;
  }
  const size_t n = signTime.size();
  // Only time texts of more than 12 characters that end in Z or z are checked. Others return 0
  // with a note, so the step passes.
  if (n <= 12 || (signTime[n - 1] != 'Z' && signTime[n - 1] != 'z')) {
    *detail = "signing time not checked (not a UTC time text)";
    return 0;
  }
  const std::string digits = signTime.substr(0, n - 1);
  unsigned int ticks = ServerTimeTicks(digits);
  // An all-ones tick count is treated as 0, which skips the seal validity check.
  if (ticks == 0xFFFFFFFFu) ticks = 0;
  if (ticks != 0 && !seal.op.VerifyValidTimeAccurate(seal.record, ticks)) {
    dbg::Str("GMSeal SignTm Err");
    *detail = "seal not valid at the signing time " + signTime;
    return OES_ERR_SEAL_REVOKED_ONLINE;
  }
  int year, month, day, hour, minute, second;
  ServerTimeFields(digits, &year, &month, &day, &hour, &minute, &second);
  // The certificate check runs only when a year of 1900 or later was parsed. Seconds are set to
  // 59, the last second of the signing minute, whatever second was stamped.
  if (year >= 1900) {
    std::tm when{};
    when.tm_year = year - 1900;
    when.tm_mon = month - 1;
    when.tm_mday = day;
    when.tm_hour = hour;
    when.tm_min = minute;
    when.tm_sec = 59;
    if (CertVerifyCert(cert.data, static_cast<int>(cert.size), &when) != 0) {
      dbg::Str("GMSeal SignCert Past");
      *detail = "signer certificate not valid at the signing time " + signTime;
      return OES_ERR_CERT_INVALID;
    }
  }
  *detail = "signer listed or no list; seal and certificate valid at " + signTime;
  return 0;
}

int ConfirmSealForVerify(const VerifyQuery& q, std::string* detail) {
  char token[33] = {};
  // A fresh token is sent with the query. For a valid status it must come back unchanged.
  G_GenerateGUID(token);
  const std::string signer = Base64Text(q.certificate.data, q.certificate.size);
  net::VerifyConfirmation c{q.seal_id.c_str(),
                            token,
                            q.sign_time.c_str(),
                            q.result,
                            signer.empty() ? nullptr : signer.c_str(),
                            q.maker_cert.empty() ? nullptr : q.maker_cert.c_str(),
                            q.bm->classification.c_str(),
                            q.bm->classified_time.c_str(),
                            q.bm->classification_period.c_str()};
  char *begin = nullptr, *end = nullptr;
  MallocOwned<char> reply(net::PostConfirmVerify(g_cSealPubServAddr, c, begin, end));
  // A failed exchange with no reply returns OES_ERR_CANCEL.
  if (!reply) {
    *detail = "publishing server exchange failed";
    return OES_ERR_CANCEL;
  }
  net::StatusRecord record;
  static const unsigned char kNoSeal[20] = {};
  // When the reply carries a seal digest, it must equal the SHA-1 of the stamp's seal. With no
  // seal read, kNoSeal takes its place in the comparison.
  if (!net::ParseStatusRecord(begin, end, &record) ||
      (record.has_digest && std::memcmp(record.digest, q.seal_sha1 != nullptr ? q.seal_sha1 : kNoSeal, 20) != 0)) {
    *detail = "publishing server reply malformed or for another seal";
    return OES_ERR_DATA;
  }
  const char* message = nullptr;
  int result = q.result;
  // Status 1 returns the caller's result unchanged. Statuses 0, 2 and 3 show a message box and
  // return OES_ERR_CANCEL. Any other status returns OES_ERR_SEAL_REVOKED_ONLINE without a box.
  switch (record.status) {
    case 1:
      if (record.token != token) {
        *detail = "publishing server reply carries another token";
        return OES_ERR_DATA;
      }
      *detail = "publishing server: seal valid (server time " + record.server_time + ")";
      return result;
    case 2: message = kRevokedAtSigning; break;
    case 0: message = kStoppedAtSigning; break;
    case 3: message = kCertInvalidAtSigning; break;
    default:
      *detail = "publishing server: status " + std::to_string(record.status);
      return OES_ERR_SEAL_REVOKED_ONLINE;
  }
  MessageBox(nullptr, 2, message);
  *detail = std::string("publishing server: ") + message;
  return OES_ERR_CANCEL;
}

}  // namespace oesqx::oes
