// OES_Verify and OES_Verify_BM: checking a stamp found in a document, with
// an optional step-by-step report of the same run.
#include <cstring>
#include <string>

#include "common/debuglog.h"
#include "common/encoding.h"
#include "common/hex.h"
#include "common/settings.h"
#include "crypto/cert_info.h"
#include "crypto/digest.h"
#include "crypto/sig_verify.h"
#include "oes/classification.h"
#include "oes/offline_log.h"
#include "oes/oes_api.h"
#include "oes/oes_settings.h"
#include "oes/remembered_seal.h"
#include "oes/seal_source.h"
#include "oes/signature.h"
#include "oes/stamp_seal.h"
#include "oes/trace.h"
#include "oes/verify_report.h"
#include "oes/verify_steps.h"

namespace {

namespace dbg = oesqx::dbg;
namespace oes = oesqx::oes;
namespace sigv = oesqx::sigv;
using oes::ReadStop;

constexpr int kUnreadable = -120;
constexpr int kSignedPartTooLong = -121;
constexpr int kSigRefused = -210;
constexpr int kSigCheckFailed = -111;
constexpr int kNoTrustedRoot = -295;
constexpr size_t kMiddlewareSignature = 96;

// The signer's subject name, for the report.
std::string SignerName(const oes::ByteView& cert, std::string* issuer) {
  char subject[CERT_TEXT_SIZE] = {}, iss[CERT_TEXT_SIZE] = {};
  if (cert.size > 0xFFFF || CertReadInfoFromData(cert.data, static_cast<unsigned short>(cert.size), nullptr,
                                                 subject, iss, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                 nullptr) != 0)
    return "(unreadable certificate)";
  *issuer = iss;
  return subject;
}

// Signature check over the signed range: 0 valid, -210 refused, -111 the
// check could not be made. A version-3 stamp with a 96-byte value is a
// middleware signature and is checked by the middleware only.
int CheckSignature(const oes::SignatureParts& p, bool* middleware) {
  *middleware = p.version == 3 && p.signature.size == kMiddlewareSignature;
  if (*middleware) {
    const int r = XTMCertVerifySignedData(p.certificate.data, static_cast<int>(p.certificate.size),
                                          p.signed_range.data, static_cast<int>(p.signed_range.size),
                                          p.signature.data, static_cast<int>(p.signature.size), 0);
    return r == 1 ? 0 : r == -1 ? kSigRefused : kSigCheckFailed;
  }
  dbg::Str("GMSeal VerifySign");
  if (p.signature.size > 0xFFFF || p.signed_range.size > 0x7FFFFFFF) return kSigRefused;
  return CertVerifySignFromData(p.signed_range.data, static_cast<int>(p.signed_range.size), p.signature.data,
                                static_cast<unsigned short>(p.signature.size), p.certificate.data,
                                static_cast<int>(p.certificate.size), 3);
}

}  // namespace

extern "C" OESQX_API int OESQX_VerifyWithReport(const unsigned char* signValue, int signValueLen,
                                                const unsigned char* digest, int digestLen,
                                                const unsigned char* bmInfo, int bmInfoLen, int online,
                                                OESQX_VERIFY_REPORT* report) {
  oes::ReportWriter out(report);
  oes::ClassificationInfo bm;
  if (bmInfoLen != 0 && bmInfo != nullptr) {
    const char* text = reinterpret_cast<const char*>(bmInfo);
    bm = oes::ReadClassification(text, bmInfoLen > 0 ? static_cast<size_t>(bmInfoLen) : std::strlen(text), false);
    if (bm.AllTaken()) dbg::Str("BM Info OK");
  }
  ReadOESServAdd();

  if (signValue == nullptr || signValueLen < 2 || signValue[0] != 0x30 ||
      (signValue[1] != 0x82 && signValue[1] != 0x83)) {
    dbg::Str("OES_Verify Failed");
    out.Step("structure", OESQX_STEP_FAILED, OES_ERR_SIGN_FORMAT, "not a signature structure with a long-form length");
    out.Finish(OES_ERR_SIGN_FORMAT);
    return OES_ERR_SIGN_FORMAT;
  }
  dbg::Str("GMSign Mode");
  int result = kUnreadable;

  oes::SignatureParts p;
  const ReadStop stop = oes::ReadSignature(signValue, static_cast<size_t>(signValueLen), &p);
  if (stop == ReadStop::kOuterTag || stop == ReadStop::kOuterLength || stop == ReadStop::kToBeSigned) {
    dbg::Str("OFDV E5");
    out.Step("structure", OESQX_STEP_FAILED, kSignedPartTooLong, "the signed part does not fit in the structure");
    out.Finish(kSignedPartTooLong);
    return kSignedPartTooLong;
  }
  dbg::Str("OFDV P4");

  // The seal: loaded once it was read, remembered for the picture calls.
  const bool seal_read = stop == ReadStop::kOk || stop > ReadStop::kSeal;
  oes::StampSeal seal;
  std::string seal_id;
  bool seal_loaded = false;
  if (seal_read) {
    dbg::Str("Load GMSeal");
    seal_loaded = p.seal.size <= 0x7FFFFFFF && seal.Load(p.seal.data, static_cast<int>(p.seal.size));
    if (seal_loaded) {
      seal_id = oesqx::FieldToUtf8(seal.record->cSealID);
      oes::RememberSeal(p.seal.data, p.seal.size);
    }
  }
  const std::string structure_detail = "version " + std::to_string(p.version) + ", " +
                                       (p.seal_is_v6 ? "file seal" : "standard seal") + ", " +
                                       std::to_string(signValueLen) + " bytes, seal " +
                                       std::to_string(p.seal.size) + " bytes";
  if (stop != ReadStop::kOk || !seal_loaded) {
    out.Step("structure", stop == ReadStop::kOk ? OESQX_STEP_PASSED : OESQX_STEP_FAILED,
             stop == ReadStop::kOk ? 0 : kUnreadable, structure_detail);
    out.Step("seal", seal_loaded ? OESQX_STEP_PASSED : OESQX_STEP_FAILED, seal_loaded ? 0 : kUnreadable,
             seal_loaded ? "seal " + seal_id : "the stamp's seal does not load");
  } else {
    out.Step("structure", OESQX_STEP_PASSED, 0, structure_detail);
    const SEAL_DATA_V6* r = seal.record;
    out.Step("seal", OESQX_STEP_PASSED, 0,
             "id " + seal_id + ", name " + oesqx::FieldToUtf8(r->cSealName) + ", kind " + (r->wSealKind == 0x100 ? "personal" : "official") + ", valid days " +
                 std::to_string(r->dwValidStart) + ".." + std::to_string(r->dwValidEnd) + " (0: no limit)");
    if (p.version == 4 && p.extensions.size > 0) dbg::Str("OFDV ext");

    bool middleware = false;
    result = CheckSignature(p, &middleware);
    std::string issuer;
    const std::string signer = SignerName(p.certificate, &issuer);
    const std::string algorithm = middleware ? "middleware" : (p.algorithm.size > 0 && p.algorithm.data[0] == 0x2A &&
                                                              p.algorithm.size == 8 ? "SM2 with SM3" : "RSA");
    out.Step("signature", result == 0 ? OESQX_STEP_PASSED : OESQX_STEP_FAILED, result,
             algorithm + ", signer " + signer + (result == 0 ? ", valid" : ", not valid"));
    if (result == 0 && !middleware) {
      dbg::Str("GMSeal VerifySign OK");
      std::string root;
      if (sigv::CheckRootStore(p.certificate.data, static_cast<int>(p.certificate.size), &root) ==
          kNoTrustedRoot) {
        dbg::Str("GMSeal VerifyRoot Err");
        result = OES_ERR_CHAIN;
      }
      std::string detail = "issuer " + issuer + ": ";
      if (result != 0) {
        detail += "no configured root issued it";
      } else if (root.empty()) {
        detail += "not checked, no root is configured";
      } else {
        detail += "issued by the configured root " + root;
      }
      out.Step("chain", result == 0 ? OESQX_STEP_PASSED : OESQX_STEP_FAILED, result, detail);
    } else {
      out.Step("chain", OESQX_STEP_SKIPPED, 0, middleware ? "checked by the middleware" : "signature not valid");
    }
    if (g_blJianCeMode && result == 0) {
      std::string detail;
      result = oes::CheckingModeChecks(seal, p.certificate, p.sign_time, &detail);
      out.Step("checks", result == 0 ? OESQX_STEP_PASSED : OESQX_STEP_FAILED, result, detail);
    } else {
      out.Step("checks", OESQX_STEP_SKIPPED, 0, g_blJianCeMode ? "an earlier check failed" : "checking mode off");
    }
  }

  // The stamped digest must be the document's when the caller passes one.
  if (digest != nullptr && digestLen > 0) {
    const oes::ByteView& bits = p.digest_bits;
    const uint8_t* stamped = bits.size > 0 ? bits.data + 1 : nullptr;
    const size_t stamped_len = bits.size > 0 ? bits.size - 1 : 0;
    if (result != 0) {
      out.Step("digest", OESQX_STEP_SKIPPED, 0, "digest passed; not compared after an earlier failure");
    } else if (stamped_len == static_cast<size_t>(digestLen) && std::memcmp(stamped, digest, stamped_len) == 0) {
      out.Step("digest", OESQX_STEP_PASSED, 0, "document digest equals the stamped digest " + oesqx::HexText(stamped, stamped_len));
    } else {
      result = OES_ERR_VERIFY;
      out.Step("digest", OESQX_STEP_FAILED, result,
               "document digest " + oesqx::HexText(digest, static_cast<size_t>(digestLen)) + " differs from the stamped " +
                   oesqx::HexText(stamped, stamped_len));
    }
  } else {
    out.Step("digest", OESQX_STEP_NOTED, 0, "no document digest passed; not compared");
  }

  int classification = 0;
  if (p.version == 4 && p.extensions.size > 0 && bm.AllTaken()) {
    std::string detail;
    classification = oes::CompareClassification(p.extensions, bm, &detail);
    out.Step("classification", classification == 0 ? OESQX_STEP_PASSED : OESQX_STEP_FAILED, classification, detail);
  } else {
    out.Step("classification", OESQX_STEP_SKIPPED, 0,
             bm.AllTaken() ? "the stamp carries no classification" : "no classification passed");
  }

  dbg::Str("OES_Verify Pr1");
  const bool server = oes::UsePublishServer();
  if (online != 0 && server) {
    // Only the online query sends the seal's digest.
    unsigned char seal_sha1[20] = {};
    if (seal_read) GenerateSHA(seal_sha1, p.seal.data, static_cast<unsigned>(p.seal.size));
    oes::VerifyQuery q;
    q.seal_id = seal_id;
    q.sign_time = p.sign_time;
    q.result = result;
    q.certificate = p.certificate;
    q.maker_cert = seal.MakerCertBase64();
    q.seal_sha1 = seal_read ? seal_sha1 : nullptr;
    q.bm = &bm;
    std::string detail;
    const int before = result;
    result = oes::ConfirmSealForVerify(q, &detail);
    out.Step("online", result == before ? OESQX_STEP_PASSED : OESQX_STEP_FAILED, result == before ? 0 : result, detail);
  } else {
    oesqx::offline::Record(seal_id.c_str(), p.sign_time.c_str(), result, server);
    out.Step("offline", OESQX_STEP_NOTED, 0,
             std::string(server ? "reported to the publishing server or " : "") + "kept in the offline log with code " +
                 std::to_string(result));
  }
  if (result == 0 && classification != 0) result = classification;
  out.Finish(result);
  return result;
}

extern "C" OES_API int OES_Verify_BM(unsigned char* puchSealData, int iSealDataLen, unsigned char* puchDocProperty,
                                     int iDocPropertyLen, unsigned char* puchDigestData, int iDigestDataLen,
                                     unsigned char* puchSignMethod, int iSignMethodLen,
                                     unsigned char* puchSignDateTime, int iSignDateTimeLen,
                                     unsigned char* puchBMInfo, int iBMInfoLen, unsigned char* /*puchReserved1*/,
                                     int /*iReserved1Len*/, unsigned char* /*puchReserved2*/,
                                     int /*iReserved2Len*/, unsigned char* puchSignValue, int iSignValueLen,
                                     int iOnline) {
  dbg::Str("OES_Verify S");
  oes::TraceIn(puchSealData, iSealDataLen);
  oes::TraceIn(puchDocProperty, iDocPropertyLen);
  oes::TraceIn(puchDigestData, iDigestDataLen);
  oes::TraceIn(puchSignMethod, iSignMethodLen);
  oes::TraceIn(puchSignDateTime, iSignDateTimeLen);
  oes::TraceIn(puchBMInfo, iBMInfoLen);
  oes::TraceIn(puchSignValue, iSignValueLen);
  dbg::Int(iOnline);
  return OESQX_VerifyWithReport(puchSignValue, iSignValueLen, puchDigestData, iDigestDataLen, puchBMInfo,
                                iBMInfoLen, iOnline, nullptr);
}

extern "C" OES_API int OES_Verify(unsigned char* puchSealData, int iSealDataLen, unsigned char* puchDocProperty,
                                  int iDocPropertyLen, unsigned char* puchDigestData, int iDigestDataLen,
                                  unsigned char* puchSignMethod, int iSignMethodLen,
                                  unsigned char* puchSignDateTime, int iSignDateTimeLen,
                                  unsigned char* puchSignValue, int iSignValueLen, int iOnline) {
  return OES_Verify_BM(puchSealData, iSealDataLen, puchDocProperty, iDocPropertyLen, puchDigestData,
                       iDigestDataLen, puchSignMethod, iSignMethodLen, puchSignDateTime, iSignDateTimeLen,
                       nullptr, 0, nullptr, 0, nullptr, 0, puchSignValue, iSignValueLen, iOnline);
}
