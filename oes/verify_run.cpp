// One verification of a stamp, step by step: the structure, its seal, the
// signature, the chain, the checking-mode checks, the document digest, the
// classification, and the online status or the offline record. Each step
// adds its outcome to the report; the result is OES_Verify_BM's.
#include "oes/verify_run.h"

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
#include "oes/stamp_seal.h"
#include "oes/verify_record.h"
#include "oes/verify_steps.h"
#include "seal/day_number.h"

namespace oesqx::oes {
namespace {

// kUnreadable is also result_'s starting value. A seal that never loads leaves the run's result at
// -120, because the signature, chain and checking-mode steps do not run.
constexpr int kUnreadable = -120;
constexpr int kSignedPartTooLong = -121;
constexpr int kSigRefused = -210;
constexpr int kSigCheckFailed = -111;
constexpr int kNoTrustedRoot = -295;
// A version-3 stamp whose signature value is exactly this many bytes is treated as a middleware
// signature.
constexpr size_t kMiddlewareSignature = 96;
constexpr uint8_t kSm2WithSm3Oid[] = {0x2A, 0x81, 0x1C, 0xCF, 0x55, 0x01, 0x83, 0x75};

constexpr char kNoRootConfigured[] = "no trusted root configured: any key would pass this step";
constexpr char kNoDocument[] = "no document given";

// Holds one verification's state. Run calls the steps in a fixed order, and each later step reads
// what earlier ones left in p_, seal_, result_ and the signer names, so steps cannot be reordered
// freely. req_ refers to the caller's request, which must outlive Run.
class Verification {
 public:
  Verification(const OESQX_VERIFY_REQUEST& request, OESQX_VERIFY_REPORT* report)
      : req_(request), out_(report) {}
  int Run();

 private:
  void TakeClassification();
  bool CheckShape();
  bool ReadStructure();
  void LoadSeal();
  void CheckSignature();
  void CheckChain();
  void CheckingMode();
  void CompareDigest();
  void CompareClassificationStep();
  void ReportStatus();
  int Finish(int result);
  int CheckGivenRoots(std::string* accepted) const;
  void ReadSignerNames();

  const OESQX_VERIFY_REQUEST& req_;
  ReportWriter out_;
  ClassificationInfo bm_;
  SignatureParts p_;
  ReadStop stop_ = ReadStop::kOk;
  StampSeal seal_;
  std::string seal_id_;
  std::string algorithm_;
  // The signer certificate's subject and issuer, for the report's steps.
  std::string subject_, issuer_;
  bool seal_read_ = false;
  bool seal_loaded_ = false;
  bool middleware_ = false;
  // Becomes the signature check's code. CheckChain, CheckingMode and CompareDigest overwrite it
  // only while it is 0; ReportStatus may replace it unconditionally.
  int result_ = kUnreadable;
  // Kept apart from result_ so that a classification code becomes the returned result only when
  // everything else passed.
  int classification_ = 0;
};

int Verification::Run() {
  TakeClassification();
  ReadOESServAdd();
  // Early returns also go through Finish so the report still gets a result and a verdict.
  if (!CheckShape()) return Finish(OES_ERR_SIGN_FORMAT);
  dbg::Str("GMSign Mode");
  if (!ReadStructure()) return Finish(kSignedPartTooLong);
  LoadSeal();
  // The signature, chain and checking-mode checks need the whole structure and a loaded seal.
  // Otherwise result_ stays kUnreadable.
  if (stop_ == ReadStop::kOk && seal_loaded_) {
    CheckSignature();
    CheckChain();
    CheckingMode();
  }
  // These steps run even after a failure. They record their step, and ReportStatus still logs or
  // reports the failing result.
  CompareDigest();
  CompareClassificationStep();
  dbg::Str("OES_Verify Pr1");
  ReportStatus();
  // Example: result_ 0 with classification_ OES_ERR_MB_MISMATCH returns the mismatch. result_ -210
  // returns -210 whatever the classification was.
  return Finish(result_ == 0 && classification_ != 0 ? classification_ : result_);
}

int Verification::Finish(int result) {
  out_.Finish(result);
  return result;
}

void Verification::TakeClassification() {
  if (req_.bmInfoLen == 0 || req_.bmInfo == nullptr) return;
  const char* text = reinterpret_cast<const char*>(req_.bmInfo);
  // A negative length means the text is NUL-terminated, so strlen gives its length. A zero length
  // was already rejected above.
  bm_ = ReadClassification(text, req_.bmInfoLen > 0 ? static_cast<size_t>(req_.bmInfoLen) : std::strlen(text),
                           false);
  if (bm_.AllTaken()) dbg::Str("BM Info OK");
}

// A SEQUENCE with a two- or three-byte length, as every stamp is written.
bool Verification::CheckShape() {
  const unsigned char* s = req_.signValue;
  // Both 0x82 and 0x83 are long-form lengths. A structure whose length byte is 0x81 or short-form
  // is refused here.
  if (s != nullptr && req_.signValueLen >= 2 && s[0] == 0x30 && (s[1] == 0x82 || s[1] == 0x83)) return true;
  dbg::Str("OES_Verify Failed");
  out_.Step("structure", OESQX_STEP_FAILED, OES_ERR_SIGN_FORMAT, "not a signature structure with a long-form length");
  return false;
}

// False when the signed part does not fit: nothing else is done then.
bool Verification::ReadStructure() {
  stop_ = ReadSignature(req_.signValue, static_cast<size_t>(req_.signValueLen), &p_);
  // Only stops at the outer tag, the outer length or the to-be-signed part end the run. Later
  // stops fall through so the parts read so far can still be reported.
  if (stop_ == ReadStop::kOuterTag || stop_ == ReadStop::kOuterLength || stop_ == ReadStop::kToBeSigned) {
    dbg::Str("OFDV E5");
    out_.Step("structure", OESQX_STEP_FAILED, kSignedPartTooLong, "the signed part does not fit in the structure");
    return false;
  }
  dbg::Str("OFDV P4");
  // Middleware takes precedence over the OID comparison when algorithm_ is chosen.
  middleware_ = p_.version == 3 && p_.signature.size == kMiddlewareSignature;
  const bool sm2 = p_.algorithm.size == sizeof(kSm2WithSm3Oid) &&
                   std::memcmp(p_.algorithm.data, kSm2WithSm3Oid, sizeof(kSm2WithSm3Oid)) == 0;
  algorithm_ = middleware_ ? "middleware" : sm2 ? "SM2 with SM3" : "RSA";
  out_.Stamped(p_, algorithm_.c_str());
  out_.Signer(p_.certificate);
  // The signer names appear only in report step texts, so they are parsed only when a report is
  // wanted. Otherwise subject_ and issuer_ stay empty.
  if (out_.wanted()) ReadSignerNames();
  if (p_.version == 4 && p_.extensions.size > 0) dbg::Str("OFDV ext");
  return true;
}

// The seal is loaded once it was read, and remembered for the picture calls.
void Verification::LoadSeal() {
  // The seal counts as read when the whole structure was read or the reader stopped after the
  // seal. This relies on ReadStop values being ordered as the structure is read.
  seal_read_ = stop_ == ReadStop::kOk || stop_ > ReadStop::kSeal;
  if (seal_read_) {
    dbg::Str("Load GMSeal");
    // The size test keeps the cast to int in range. A larger seal counts as not loaded.
    seal_loaded_ = p_.seal.size <= 0x7FFFFFFF && seal_.Load(p_.seal.data, static_cast<int>(p_.seal.size));
    if (seal_loaded_) {
      seal_id_ = FieldToUtf8(seal_.record->cSealID);
      RememberSeal(p_.seal.data, p_.seal.size);
      out_.Seal(seal_.record, p_.seal_is_v6);
    }
  }
  const bool whole = stop_ == ReadStop::kOk;
  // The structure step is FAILED with -120 when the reader stopped early, even if the seal loaded.
  // Its detail gives the version, seal form and sizes as read so far.
  out_.Step("structure", whole ? OESQX_STEP_PASSED : OESQX_STEP_FAILED, whole ? 0 : kUnreadable,
            "version " + std::to_string(p_.version) + ", " + (p_.seal_is_v6 ? "file seal" : "standard seal") + ", " +
                std::to_string(req_.signValueLen) + " bytes, seal " + std::to_string(p_.seal.size) + " bytes");
  if (!seal_loaded_) {
    out_.Step("seal", OESQX_STEP_FAILED, kUnreadable, "the stamp's seal does not load");
    return;
  }
  const SEAL_DATA_V6* r = seal_.record;
  const std::string from = seal::DayNumberDate(r->dwValidStart), until = seal::DayNumberDate(r->dwValidEnd);
  // DayNumberDate returns empty for no limit on that side, so an unlimited seal reads "valid any
  // time to no limit".
  const std::string validity = "valid " + (from.empty() ? std::string("any time") : from) + " to " +
                               (until.empty() ? std::string("no limit") : until);
  out_.Step("seal", OESQX_STEP_PASSED, 0,
            "id " + seal_id_ + ", name " + FieldToUtf8(r->cSealName) + ", " +
                SealKindText(r->wSealKind) + ", " + validity);
}

void Verification::ReadSignerNames() {
  char subject[CERT_TEXT_SIZE] = {}, issuer[CERT_TEXT_SIZE] = {};
  const ByteView& cert = p_.certificate;
  // CertReadInfoFromData takes an unsigned short length. Certificates above 0xFFFF bytes are
  // therefore not passed to it and get the same placeholder as unreadable ones.
  if (cert.size > 0xFFFF || CertReadInfoFromData(cert.data, static_cast<unsigned short>(cert.size), nullptr, subject,
                                                 issuer, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr) != 0) {
    subject_ = issuer_ = "(unreadable certificate)";
    return;
  }
  subject_ = subject;
  issuer_ = issuer;
}

// Signature over the signed range: 0 valid, -210 refused, -111 the check
// could not be made. A version-3 stamp with a 96-byte value is a middleware
// signature and is checked by the middleware only.
void Verification::CheckSignature() {
  const ByteView& cert = p_.certificate;
  if (middleware_) {
    const int r = XTMCertVerifySignedData(cert.data, static_cast<int>(cert.size), p_.signed_range.data,
                                          static_cast<int>(p_.signed_range.size), p_.signature.data,
                                          static_cast<int>(p_.signature.size), 0);
    // Maps the middleware's return value: 1 becomes 0, -1 becomes -210, and anything else becomes
    // -111.
    result_ = r == 1 ? 0 : r == -1 ? kSigRefused : kSigCheckFailed;
  } else {
    dbg::Str("GMSeal VerifySign");
    // Sizes that would not fit the unsigned short and int parameters are refused as -210 rather
    // than truncated.
    if (p_.signature.size > 0xFFFF || p_.signed_range.size > 0x7FFFFFFF) {
      result_ = kSigRefused;
    } else {
      result_ = CertVerifySignFromData(p_.signed_range.data, static_cast<int>(p_.signed_range.size),
                                       p_.signature.data, static_cast<unsigned short>(p_.signature.size),
                                       cert.data, static_cast<int>(cert.size), 3);
    }
  }
  out_.Step("signature", result_ == 0 ? OESQX_STEP_PASSED : OESQX_STEP_FAILED, result_,
            algorithm_ + ", signer " + subject_ + (result_ == 0 ? ", valid" : ", not valid"));
}

// The given roots in order: 0 when one issued the certificate (its name in
// *accepted), -295 otherwise.
int Verification::CheckGivenRoots(std::string* accepted) const {
  for (int i = 0; i < req_.rootCount; ++i) {
    const OESQX_TRUSTED_ROOT& root = req_.roots[i];
    // Roots without a source are passed over. A root accepted without a name is reported as
    // "(unnamed)".
    if (root.source == nullptr) continue;
    if (CertVerifyRoot(p_.certificate.data, static_cast<int>(p_.certificate.size), root.source) == 1) {
      *accepted = root.name != nullptr ? root.name : "";
      if (accepted->empty()) *accepted = "(unnamed)";
      return 0;
    }
  }
  return kNoTrustedRoot;
}

void Verification::CheckChain() {
  // The chain is checked only after a valid signature. Otherwise the step is SKIPPED and result_
  // keeps the signature's code.
  if (result_ != 0) {
    out_.Step("chain", OESQX_STEP_SKIPPED, 0, "signature not valid");
    return;
  }
  if (middleware_) {
    // A middleware signature makes the chain step UNCHECKED, so the verdict can be at best INTACT.
    out_.Step("chain", OESQX_STEP_UNCHECKED, 0, "the key middleware checked the signature; no root was checked");
    return;
  }
  dbg::Str("GMSeal VerifySign OK");
  const bool given = req_.rootCount > 0 && req_.roots != nullptr;
  std::string root;
  // Given roots replace the root store entirely. The root store is used only when rootCount is 0
  // or roots is null.
  const int r = given ? CheckGivenRoots(&root)
                      : sigv::CheckRootStore(p_.certificate.data, static_cast<int>(p_.certificate.size), &root);
  const std::string issuer = "issuer " + issuer_ + ": ";
  // Only -295 fails and becomes OES_ERR_CHAIN. Any other return is judged by the root name that
  // came back: none gives UNCHECKED, one gives PASSED, and result_ stays 0 in both cases.
  if (r == kNoTrustedRoot) {
    dbg::Str("GMSeal VerifyRoot Err");
    result_ = OES_ERR_CHAIN;
    out_.Step("chain", OESQX_STEP_FAILED, result_,
              issuer + (given ? "no given root issued it" : "no configured root issued it"));
  } else if (root.empty()) {
    out_.Step("chain", OESQX_STEP_UNCHECKED, 0, kNoRootConfigured);
  } else {
    out_.Step("chain", OESQX_STEP_PASSED, 0,
              issuer + (given ? "issued by the given root " : "issued by the configured root ") + root);
  }
}

void Verification::CheckingMode() {
  // Runs only with g_blJianCeMode set and nothing failed so far. Its code replaces result_.
  if (!g_blJianCeMode || result_ != 0) {
    out_.Step("checks", OESQX_STEP_SKIPPED, 0, g_blJianCeMode ? "an earlier check failed" : "checking mode off");
    return;
  }
  std::string detail;
  result_ = CheckingModeChecks(seal_, p_.certificate, p_.sign_time, &detail);
  out_.Step("checks", result_ == 0 ? OESQX_STEP_PASSED : OESQX_STEP_FAILED, result_, detail);
}

// The stamped digest must be the document's when the caller passes one.
void Verification::CompareDigest() {
  // Without a document digest the step is UNCHECKED, so the verdict cannot be VALID.
  if (req_.digest == nullptr || req_.digestLen <= 0) {
    out_.Step("digest", OESQX_STEP_UNCHECKED, 0, kNoDocument);
    return;
  }
  // The given digest goes into the report even when the comparison is skipped.
  out_.DocumentDigest(req_.digest, req_.digestLen);
  const ByteView stamped = StampedDigest(p_);
  if (result_ != 0) {
    out_.Step("digest", OESQX_STEP_SKIPPED, 0, "digest passed; not compared after an earlier failure");
  } else if (stamped.size == static_cast<size_t>(req_.digestLen) &&
             std::memcmp(stamped.data, req_.digest, stamped.size) == 0) {
    out_.Step("digest", OESQX_STEP_PASSED, 0,
              "document digest equals the stamped digest " + HexText(stamped.data, stamped.size));
  } else {
    result_ = OES_ERR_VERIFY;
    out_.Step("digest", OESQX_STEP_FAILED, result_,
              "document digest " + HexText(req_.digest, static_cast<size_t>(req_.digestLen)) +
                  " differs from the stamped " + HexText(stamped.data, stamped.size));
  }
}

void Verification::CompareClassificationStep() {
  // Compared only for a version-4 stamp that carries extensions, and only when every
  // classification field was taken from the caller.
  if (p_.version == 4 && p_.extensions.size > 0 && bm_.AllTaken()) {
    std::string detail;
    classification_ = CompareClassification(p_.extensions, bm_, &detail);
    out_.Step("classification", classification_ == 0 ? OESQX_STEP_PASSED : OESQX_STEP_FAILED, classification_,
              detail);
  } else {
    out_.Step("classification", OESQX_STEP_SKIPPED, 0,
              bm_.AllTaken() ? "the stamp carries no classification" : "no classification passed");
  }
}

// The publishing server's status of the seal, or a record in the offline log.
void Verification::ReportStatus() {
  const bool server = UsePublishServer();
  // Takes the offline path when the caller did not ask to go online or UsePublishServer is false.
  // The record carries the seal id, the signing time, the current result and the server flag.
  if (req_.online == 0 || !server) {
    const offline::RecordOutcome kept = offline::Record(seal_id_.c_str(), p_.sign_time.c_str(), result_, server);
    if (kept.kind == offline::RecordOutcome::kNotKept) {
      // A record that could not be kept is FAILED with code 0. Finish ignores offline steps when
      // it forms the verdict.
      out_.Step("offline", OESQX_STEP_FAILED, 0, "not kept: " + kept.reason);
    } else {
      out_.Step("offline", OESQX_STEP_NOTED, 0,
                std::string(kept.kind == offline::RecordOutcome::kDelivered ? "reported to the publishing server"
                                                                            : "kept in the offline log") +
                    " with code " + std::to_string(result_));
    }
    return;
  }
  // Only the online query sends the seal's digest.
  unsigned char seal_sha1[20] = {};
  // The seal's SHA-1 is computed only when seal bytes were read. Otherwise the query carries a
  // null digest.
  if (seal_read_) GenerateSHA(seal_sha1, p_.seal.data, static_cast<unsigned>(p_.seal.size));
  VerifyQuery q;
  q.seal_id = seal_id_;
  q.sign_time = p_.sign_time;
  q.result = result_;
  q.certificate = p_.certificate;
  q.maker_cert = seal_.MakerCertBase64();
  q.seal_sha1 = seal_read_ ? seal_sha1 : nullptr;
  q.bm = &bm_;
  std::string detail;
  // The online step passes when the server leaves the result unchanged. Any change, such as 0 to
  // OES_ERR_CANCEL, marks it FAILED with the new code.
  const int before = result_;
  result_ = ConfirmSealForVerify(q, &detail);
  out_.Step("online", result_ == before ? OESQX_STEP_PASSED : OESQX_STEP_FAILED, result_ == before ? 0 : result_,
            detail);
}

}  // namespace

// The Verification object holds a reference to request and lives only for this call.
int RunVerification(const OESQX_VERIFY_REQUEST& request, OESQX_VERIFY_REPORT* report) {
  return Verification(request, report).Run();
}

}  // namespace oesqx::oes
