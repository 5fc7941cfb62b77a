// OES_Verify and OES_Verify_BM: checking a stamp found in a document; the
// report exports run the same verification and describe it.
#include "common/debuglog.h"
#include "oes/oes_api.h"
#include "oes/trace.h"
#include "oes/verify_report.h"
#include "oes/verify_run.h"

namespace dbg = oesqx::dbg;

// A null request runs as an all-zero request. With no signature bytes, CheckShape fails and the
// result is OES_ERR_SIGN_FORMAT. The report is still filled when one is given.
extern "C" OESQX_API int OESQX_VerifyStamp(const OESQX_VERIFY_REQUEST* request, OESQX_VERIFY_REPORT* report) {
  if (request == nullptr) {
    const OESQX_VERIFY_REQUEST none{};
    return oesqx::oes::RunVerification(none, report);
  }
  return oesqx::oes::RunVerification(*request, report);
}

extern "C" OESQX_API int OESQX_VerifyWithReport(const unsigned char* signValue, int signValueLen,
                                                const unsigned char* digest, int digestLen,
                                                const unsigned char* bmInfo, int bmInfoLen, int online,
                                                OESQX_VERIFY_REPORT* report) {
  // The request is zero-initialised so roots stays null and rootCount stays 0. CheckChain then
  // falls back to sigv::CheckRootStore instead of given roots.
  OESQX_VERIFY_REQUEST request{};
  request.signValue = signValue;
  request.signValueLen = signValueLen;
  request.digest = digest;
  request.digestLen = digestLen;
  request.bmInfo = bmInfo;
  request.bmInfoLen = bmInfoLen;
  request.online = online;
  return oesqx::oes::RunVerification(request, report);
}

// Every argument is written to the trace log. Only the signature value, the digest, the
// classification information and the online flag reach the verification; seal data, document
// property, sign method and sign date-time are traced only. No report is filled, since the report
// pointer passed on is null.
extern "C" OES_API int OES_Verify_BM(unsigned char* puchSealData, int iSealDataLen, unsigned char* puchDocProperty,
                                     int iDocPropertyLen, unsigned char* puchDigestData, int iDigestDataLen,
                                     unsigned char* puchSignMethod, int iSignMethodLen,
                                     unsigned char* puchSignDateTime, int iSignDateTimeLen,
                                     unsigned char* puchBMInfo, int iBMInfoLen, unsigned char* /*puchReserved1*/,
                                     int /*iReserved1Len*/, unsigned char* /*puchReserved2*/,
                                     int /*iReserved2Len*/, unsigned char* puchSignValue, int iSignValueLen,
                                     int iOnline) {
  dbg::Str("OES_Verify S");
  oesqx::oes::TraceIn(puchSealData, iSealDataLen);
  oesqx::oes::TraceIn(puchDocProperty, iDocPropertyLen);
  oesqx::oes::TraceIn(puchDigestData, iDigestDataLen);
  oesqx::oes::TraceIn(puchSignMethod, iSignMethodLen);
  oesqx::oes::TraceIn(puchSignDateTime, iSignDateTimeLen);
  oesqx::oes::TraceIn(puchBMInfo, iBMInfoLen);
  oesqx::oes::TraceIn(puchSignValue, iSignValueLen);
  dbg::Int(iOnline);
  return OESQX_VerifyWithReport(puchSignValue, iSignValueLen, puchDigestData, iDigestDataLen, puchBMInfo,
                                iBMInfoLen, iOnline, nullptr);
}

// Passes on to OES_Verify_BM with no classification information and empty reserved buffers, so
// TakeClassification takes nothing from the caller.
extern "C" OES_API int OES_Verify(unsigned char* puchSealData, int iSealDataLen, unsigned char* puchDocProperty,
                                  int iDocPropertyLen, unsigned char* puchDigestData, int iDigestDataLen,
                                  unsigned char* puchSignMethod, int iSignMethodLen,
                                  unsigned char* puchSignDateTime, int iSignDateTimeLen,
                                  unsigned char* puchSignValue, int iSignValueLen, int iOnline) {
  return OES_Verify_BM(puchSealData, iSealDataLen, puchDocProperty, iDocPropertyLen, puchDigestData,
                       iDigestDataLen, puchSignMethod, iSignMethodLen, puchSignDateTime, iSignDateTimeLen,
                       nullptr, 0, nullptr, 0, nullptr, 0, puchSignValue, iSignValueLen, iOnline);
}
