// OES_Sign and OES_Sign_BM: stamping a document digest with a seal and the
// key holder's signing key.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/debuglog.h"
#include "common/encoding.h"
#include "common/malloc_ptr.h"
#include "common/settings.h"
#include "crypto/cert_info.h"
#include "crypto/digest.h"
#include "dialogs/dialogs.h"
#include "keys/keys.h"
#include "oes/classification.h"
#include "oes/oes_api.h"
#include "oes/oes_settings.h"
#include "oes/seal_source.h"
#include "oes/sign_steps.h"
#include "oes/signature_api.h"
#include "oes/stamp_seal.h"
#include "oes/trace.h"

namespace {

namespace dbg = oesqx::dbg;
using oesqx::oes::TraceIn;
using oesqx::oes::TraceOut;
using oesqx::oes::kSealExpired;

// Capacity of the buffer OES_GetSeal fills; seal_len passes this capacity in and gets the seal's
// actual length back.
constexpr int kSealBuffer = 65536;
// Headroom added to seal length plus certificate length in the size-only answer, for the other
// elements of the built structure.
constexpr int kLengthSlack = 600;
constexpr char kNoAccess[] = "你没有权限加盖此印章";
constexpr char kCertPast[] = "证书无效或者已过期";
constexpr char kNotIssued[] = "仅文件签发状态才可以加盖印章";

// The key's result codes as OES codes.
int MapKeyResult(int r) {
  // Only these four key codes are translated; any other value, 0 included, passes through, so
  // success stays 0.
  switch (r) {
    case -405: return OES_ERR_KEY_LOCKED;
    case -201: return OES_ERR_PIN;
    case -209: return OES_ERR_KEY_CALL;
    case -102: return OES_ERR_CANCEL;
    default: return r;
  }
}

// Clamps the global length to the certificate array: a negative length gives 0 and a length beyond
// the array gives the array's size, so reads of g_bKeyCert stay inside it.
size_t KeyCertLen() {
  return std::min<size_t>(static_cast<size_t>(g_nKeyCertLen > 0 ? g_nKeyCertLen : 0), sizeof(g_bKeyCert));
}

}  // namespace

// Stamps a digest in two calls: with puchSignValue null it only reports a size estimate, and with
// a buffer it builds the signature. Both calls fetch and parse the seal and load the key
// certificate first. Only the second call goes on to the permission, certificate, classification
// and validity checks, then builds with CertAddSeal, copies the result out and posts a stamping
// record.
extern "C" OES_API int OES_Sign_BM(unsigned char* puchSealId, int iSealIdLen, unsigned char* puchDocProperty,
                                   int iDocPropertyLen, unsigned char* puchDigestData, int iDigestDataLen,
                                   unsigned char* puchSignMethod, int iSignMethodLen,
                                   unsigned char* puchSignDateTime, int iSignDateTimeLen,
                                   unsigned char* puchBMInfo, int iBMInfoLen, unsigned char* /*puchReserved1*/,
                                   int /*iReserved1Len*/, unsigned char* /*puchReserved2*/,
                                   int /*iReserved2Len*/, unsigned char* puchSignValue, int* piSignValueLen) {
  dbg::Str("OES_Sign Start");
  TraceIn(puchSealId, iSealIdLen);
  TraceIn(puchDocProperty, iDocPropertyLen);
  TraceIn(puchDigestData, iDigestDataLen);
  TraceIn(puchSignMethod, iSignMethodLen);
  TraceIn(puchSignDateTime, iSignDateTimeLen);
  TraceIn(puchBMInfo, iBMInfoLen);
  TraceOut(puchSignValue, piSignValueLen);
  // puchSignValue may be null here (size query), and puchSignMethod and puchBMInfo are optional.
  if (puchSealId == nullptr || puchDigestData == nullptr || puchDocProperty == nullptr ||
      puchSignDateTime == nullptr || piSignValueLen == nullptr || iDigestDataLen < 0 ||
      iDocPropertyLen < 0) {
    return OES_ERR_PARAM;
  }

  std::vector<unsigned char> seal_buf(kSealBuffer);
  int seal_len = kSealBuffer;
  // Any non-zero result from OES_GetSeal reaches the caller unchanged.
  if (const int r = OES_GetSeal(puchSealId, iSealIdLen, seal_buf.data(), &seal_len); r != 0) return r;

  oesqx::oes::StampSeal seal;
  if (!seal.Load(seal_buf.data(), seal_len)) return OES_ERR_SEAL_FORMAT;

  // The certificate must be loaded before the size query, because the estimate uses g_nKeyCertLen.
  if (InitCardInforamtion() != 0 || g_nKeyCertLen <= 0) return OES_ERR_NO_CERT;
  dbg::Str("InitSKFCert Cert OK,len=");
  dbg::Int(g_nKeyCertLen);

  // Size query, for example a 3000-byte seal and a 1200-byte certificate answer 3000 + 1200 + 600
  // = 4800; nothing is checked or signed.
  if (puchSignValue == nullptr) {
    *piSignValueLen = seal_len + g_nKeyCertLen + kLengthSlack;
    return 0;
  }

  // Access control and certificate validity are checked only in this mode; each failure shows a
  // message box before returning.
  if (g_blJianCeMode) {
    if (seal.op.VerifyCtrlAccess(CSealOperator::kOperationSign, nullptr, nullptr, true, seal.record) != 0) {
      dbg::Str("No Access");
      MessageBox(nullptr, 2, kNoAccess);
      return OES_ERR_PERMISSION;
    }
    if (CertVerifyCert(g_bKeyCert, static_cast<int>(KeyCertLen()), nullptr) != 0) {
      dbg::Str("Cert Past");
      MessageBox(nullptr, 2, kCertPast);
      return OES_ERR_CERT_INVALID;
    }
  }

  // sm2 is only logged here and is not passed to CertAddSeal.
  int sm2 = 0;
  CertReadInfoFromData(g_bKeyCert, static_cast<unsigned short>(KeyCertLen()), nullptr, nullptr, nullptr,
                       nullptr, nullptr, nullptr, &sm2, nullptr, nullptr);
  if (sm2 == 2) dbg::Str("OES_Sign SM2");

  oesqx::oes::ClassificationInfo bm;
  // A negative iBMInfoLen means NUL-terminated text measured with strlen; null or zero skips
  // classification and leaves bm with empty strings.
  if (puchBMInfo != nullptr && iBMInfoLen != 0) {
    dbg::Str("BMInfo");
    const char* text = reinterpret_cast<const char*>(puchBMInfo);
    const size_t size = iBMInfoLen > 0 ? static_cast<size_t>(iBMInfoLen) : std::strlen(text);
    dbg::Str(std::string(text, strnlen(text, size)).c_str());
    bm = oesqx::oes::ReadClassification(text, size, true);
    // Refuses only when a status was actually read from the text and that status does not allow
    // stamping.
    if (bm.status_taken && !oesqx::oes::StatusAllowsStamping(bm.status)) {
      MessageBox(nullptr, 2, kNotIssued);
      return OES_ERR_PERMISSION;
    }
  }

  ReadOESServAdd();
  const std::string seal_id = oesqx::oes::GivenSealId(puchSealId, iSealIdLen);
  std::string sign_time;
  // Without a publishing server the seal's own validity period is checked locally; with one, the
  // server decides and may supply the signing time.
  if (!oesqx::oes::UsePublishServer()) {
    if (!seal.op.VerifyValidTime(seal.record)) {
      MessageBox(nullptr, 2, kSealExpired);
      return OES_ERR_CANCEL;
    }
  } else {
    const int r = oesqx::oes::ConfirmSealForSigning(seal, seal_buf.data(), seal_len, seal_id, bm,
                                                    g_bKeyCert, KeyCertLen(), &sign_time);
    if (r != 0) {
      dbg::Str("OES_Sign SealErr");
      return r;
    }
  }
  // A server time, when one came back, replaces the caller's time.
  const unsigned char* time_text = puchSignDateTime;
  int time_len = iSignDateTimeLen;
  if (!sign_time.empty()) {
    time_text = reinterpret_cast<const unsigned char*>(sign_time.c_str());
    time_len = static_cast<int>(sign_time.size());
  }

  unsigned char* built = nullptr;
  int built_len = 0;
  // The raw length is passed, so a negative length (NUL-terminated text) also counts as non-zero
  // and adds the classification texts.
  const int bm_flag = puchBMInfo != nullptr ? iBMInfoLen : 0;
  int r = CertAddSeal(seal_buf.data(), seal_len, puchDocProperty, iDocPropertyLen, puchDigestData,
                      iDigestDataLen, time_text, time_len, bm_flag, bm.classification.c_str(),
                      bm.classified_time.c_str(), bm.classification_period.c_str(), &built, &built_len);
  // Owns the malloc'd result so that every return below frees it.
  oesqx::MallocPtr owned(built);
  r = MapKeyResult(r);
  dbg::Str("CertAddSeal Ret");
  dbg::Int(r);
  if (r != 0) {
    dbg::Str("OES_Sign Ret E5");
    return r;
  }
  // When the buffer is too small, the needed length is reported with OES_ERR_SPACE and nothing is
  // copied, so the caller can retry.
  if (*piSignValueLen < built_len) {
    *piSignValueLen = built_len;
    return OES_ERR_SPACE;
  }
  std::memcpy(puchSignValue, built, static_cast<size_t>(built_len));
  *piSignValueLen = built_len;
  dbg::Str("OES_Sign OK");

  // Posted only after the value is copied out; its outcome does not affect the result.
  oesqx::oes::PostStampingRecord(seal_id, puchDocProperty, iDocPropertyLen);
  return 0;
}

// Same as OES_Sign_BM without classification information or reserved data.
extern "C" OES_API int OES_Sign(unsigned char* puchSealId, int iSealIdLen, unsigned char* puchDocProperty,
                                int iDocPropertyLen, unsigned char* puchDigestData, int iDigestDataLen,
                                unsigned char* puchSignMethod, int iSignMethodLen,
                                unsigned char* puchSignDateTime, int iSignDateTimeLen,
                                unsigned char* puchSignValue, int* piSignValueLen) {
  return OES_Sign_BM(puchSealId, iSealIdLen, puchDocProperty, iDocPropertyLen, puchDigestData,
                     iDigestDataLen, puchSignMethod, iSignMethodLen, puchSignDateTime, iSignDateTimeLen,
                     nullptr, 0, nullptr, 0, nullptr, 0, puchSignValue, piSignValueLen);
}
