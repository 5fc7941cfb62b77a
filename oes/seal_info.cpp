// OES_GetSealInfo and OES_GetSealInfoEx: the textual properties of the first
// seal of some seal data, or of the remembered seal.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/debuglog.h"
#include "common/encoding.h"
#include "crypto/cert_info.h"
#include "oes/oes_api.h"
#include "oes/remembered_seal.h"
#include "oes/trace.h"
#include "seal/day_number.h"
#include "seal/seal_operator.h"
#include "seal/v7_seal.h"

namespace {

namespace dbg = oesqx::dbg;

// A DayText date is 8 + 6 + 1 = 15 characters, or 16 with its NUL, so it fits this length. Only
// the three date outputs use it; every other text reports its real size.
constexpr int kDateQueryLen = 18;  // reported for a date asked without a buffer
// The value CertReadInfoFromData stores in its sm2 output that selects "SM2". Any other value,
// including the 0 left when the maker certificate is not read, gives "RSA".
constexpr int kSm2Flag = 2;

// Gathered once per call by Gather and then written out by PutText. `cert` holds raw certificate
// bytes and is empty when the seal carries none.
struct SealProperties {
  std::string id, type, name, valid_start, valid_end, signed_date, signer, method;
  std::vector<uint8_t> cert;
};

// The day number is turned into year, month and day, and the fixed clock text and a Z are
// appended. For example, the clock "000000" gives "YYYYMMDD000000Z". snprintf truncates at 48
// bytes rather than writing past the buffer.
std::string DayText(unsigned int n, const char* clock) {
  unsigned int y, m, d;
  oesqx::seal::DayNumberToDate(n, &y, &m, &d);
  char text[48];
  std::snprintf(text, sizeof(text), "%04u%02u%02u%sZ", y, m, d, clock);
  return text;
}

// For fixed fields that may lack a NUL: strnlen stops at `size`, so a full field yields exactly
// `size` characters.
std::string Field(const char* text, size_t size) { return std::string(text, strnlen(text, size)); }

// Takes one of two paths. Without standard mode or a V7 seal, the dates come from the V6 record's
// day numbers, the signed date copies the valid start, and the signer and method are fixed texts.
// Otherwise the dates, certificate and signer come from the head V7 seal, and the method from its
// maker certificate.
SealProperties Gather(CSealOperator* op, const SEAL_DATA_V6* r) {
  SealProperties p;
  p.id = oesqx::FieldToUtf8(r->cSealID);
  p.name = oesqx::FieldToUtf8(r->cSealName);
  // Only bit 0x200 of wSealKind picks between the two type texts; its other bits are ignored here.
  p.type = (r->wSealKind & 0x200) != 0 ? "公章" : "私章";
  SES_SEAL_S* std_seal =
      op->IsStandardMode() && !op->m_oV7SealList.IsEmpty() ? op->m_oV7SealList.GetHead() : nullptr;
  if (std_seal == nullptr) {
    p.valid_start = DayText(r->dwValidStart, "000000");
    // An end day number of 0 yields no date text, while a start of 0 is still converted.
    p.valid_end = r->dwValidEnd == 0 ? "" : DayText(r->dwValidEnd, "235959");
    p.signed_date = p.valid_start;
    p.signer = "QX";
    p.method = "SM2";
    return p;
  }
  if (!std_seal->oCertList.IsEmpty()) {
    const SES_CERT_S* c = std_seal->oCertList.GetHead();
    // The first certificate is copied only when it has 1 to kV7MaxCert bytes. Otherwise `cert`
    // stays empty, and the caller gets one 0 byte with length 0.
    if (c != nullptr && c->nLen > 0 && c->nLen <= kV7MaxCert) p.cert.assign(c->bData, c->bData + c->nLen);
  }
  p.valid_start = Field(std_seal->cValidStart, sizeof(std_seal->cValidStart));
  p.valid_end = Field(std_seal->cValidEnd, sizeof(std_seal->cValidEnd));
  p.signed_date = Field(std_seal->cCreateDate, sizeof(std_seal->cCreateDate));
  char subject[CERT_TEXT_SIZE] = {};
  int sm2 = 0;
  const int maker_len = std_seal->nMakerCertLen;
  // Outside this range the maker certificate is not read: the subject stays zero-filled, so the
  // signer has no text, and sm2 stays 0, so the method is "RSA".
  if (maker_len > 0 && maker_len <= kV7MaxCert) {
    CertReadInfoFromData(std_seal->bMakerCert, static_cast<unsigned short>(maker_len), nullptr,
                         subject, nullptr, nullptr, nullptr, nullptr, &sm2, nullptr, nullptr);
  }
  // Field bounds the subject by its array in case it was filled to the end without a NUL.
  p.signer = Field(subject, sizeof(subject));
  p.method = sm2 == kSm2Flag ? "SM2" : "RSA";
  return p;
}

// One text output: the value with its NUL when there is a buffer, its
// length (with the NUL) when there is a length pointer.
void PutText(const char* mark, const std::string& value, unsigned char* buffer, int* length,
             int query_length = 0) {
  // The size counts the NUL. For example, a 6-byte UTF-8 name writes 7 bytes and reports 7.
  // query_length replaces it only when there is no buffer and query_length is positive, so a
  // queried date reports 18.
  const int size = static_cast<int>(value.size()) + 1;
  if (buffer != nullptr) {
    std::memcpy(buffer, value.c_str(), static_cast<size_t>(size));
    if (mark != nullptr) dbg::Str(mark);
  }
  if (length != nullptr) *length = buffer == nullptr && query_length > 0 ? query_length : size;
}

}  // namespace

extern "C" {

// Takes the caller's seal or the remembered one, loads it, and uses only the first record.
// Properties are gathered once, and each requested output pair is written independently. Version
// and vendor are fixed texts, and the two reserved pointers are ignored. OES_ERR_PARAM means there
// is no seal at all; OES_ERR_SEAL_FORMAT means nothing loads.
OES_API int OES_GetSealInfoEx(
    unsigned char* puchSealData, int iSealDataLen, unsigned char* puchSealId, int* piSealIdLen,
    unsigned char* puchVersion, int* piVersionLen, unsigned char* puchVenderId,
    int* piVenderIdLen, unsigned char* puchSealType, int* piSealTypeLen,
    unsigned char* puchSealName, int* piSealNameLen, unsigned char* puchCertInfo,
    int* piCertInfoLen, unsigned char* puchValidStart, int* piValidStartLen,
    unsigned char* puchValidEnd, int* piValidEndLen, unsigned char* puchSignedDate,
    int* piSignedDateLen, unsigned char* puchSignerName, int* piSignerNameLen,
    unsigned char* puchSignMethod, int* piSignMethodLen, void* /*reserved1*/,
    void* /*reserved2*/) {
  dbg::Str("OES_GetSealInfo S");
  oesqx::oes::TraceIn(puchSealData, iSealDataLen);
  const unsigned char* data = puchSealData;
  int len = iSealDataLen;
  std::vector<uint8_t> remembered;
  oesqx::oes::SealOrRemembered(&data, &len, &remembered);
  if (data == nullptr || len < 1) {
    dbg::Str("OES_GetSealInfo E1");
    return OES_ERR_PARAM;
  }
  CSealOperator op;
  // GetSealData is asked for the first record only after LoadData reports a positive count; the &&
  // keeps it from running after a failed load.
  SEAL_DATA_V6* record = op.LoadData(data, len) > 0 ? op.GetSealData(0, nullptr) : nullptr;
  if (record == nullptr) {
    dbg::Str("OES_GetSealInfo E1");
    return OES_ERR_SEAL_FORMAT;
  }
  const SealProperties p = Gather(&op, record);
  PutText("puchSealId", p.id, puchSealId, piSealIdLen);
  PutText("puchVersion", "2.0", puchVersion, piVersionLen);
  PutText("puchVenderId", "QX", puchVenderId, piVenderIdLen);
  PutText("puchSealType", p.type, puchSealType, piSealTypeLen);
  PutText("puchSealName", p.name, puchSealName, piSealNameLen);
  // The certificate goes without a terminator; an empty one is a single 0.
  if (puchCertInfo != nullptr) {
    if (p.cert.empty()) {
      puchCertInfo[0] = 0;
    } else {
      std::memcpy(puchCertInfo, p.cert.data(), p.cert.size());
    }
    dbg::Str("puchCertInfo");
  }
  // The reported length counts only certificate bytes, so it is 0 when none was found even though
  // one byte was written.
  if (piCertInfoLen != nullptr) *piCertInfoLen = static_cast<int>(p.cert.size());
  PutText("puchValidStart", p.valid_start, puchValidStart, piValidStartLen, kDateQueryLen);
  PutText("puchValidEnd", p.valid_end, puchValidEnd, piValidEndLen, kDateQueryLen);
  PutText("puchSignedDate", p.signed_date, puchSignedDate, piSignedDateLen, kDateQueryLen);
  // The signer and the method get no debug mark, unlike the outputs above.
  PutText(nullptr, p.signer, puchSignerName, piSignerNameLen);
  PutText(nullptr, p.method, puchSignMethod, piSignMethodLen);
  dbg::Str("OES_GetSealInfo OK");
  return OES_OK;
}

// Identical to OES_GetSealInfoEx, with both reserved pointers null.
OES_API int OES_GetSealInfo(
    unsigned char* puchSealData, int iSealDataLen, unsigned char* puchSealId, int* piSealIdLen,
    unsigned char* puchVersion, int* piVersionLen, unsigned char* puchVenderId,
    int* piVenderIdLen, unsigned char* puchSealType, int* piSealTypeLen,
    unsigned char* puchSealName, int* piSealNameLen, unsigned char* puchCertInfo,
    int* piCertInfoLen, unsigned char* puchValidStart, int* piValidStartLen,
    unsigned char* puchValidEnd, int* piValidEndLen, unsigned char* puchSignedDate,
    int* piSignedDateLen, unsigned char* puchSignerName, int* piSignerNameLen,
    unsigned char* puchSignMethod, int* piSignMethodLen) {
  return OES_GetSealInfoEx(puchSealData, iSealDataLen, puchSealId, piSealIdLen, puchVersion,
                           piVersionLen, puchVenderId, piVenderIdLen, puchSealType, piSealTypeLen,
                           puchSealName, piSealNameLen, puchCertInfo, piCertInfoLen,
                           puchValidStart, piValidStartLen, puchValidEnd, piValidEndLen,
                           puchSignedDate, piSignedDateLen, puchSignerName, piSignerNameLen,
                           puchSignMethod, piSignMethodLen, nullptr, nullptr);
}

}  // extern "C"
