/*
 * VerifyWebSealControl decodes a control without form data, then decides its verdict with Check.
 * Check hashes the form data given now and compares the hash with the stored digest. Only a
 * text-form record goes on to CheckSignature, which hands certificate, digest and signature to the
 * key layer. The control's verified flag is overwritten with the outcome on every call.
 */
#include "webseal/verify_control.h"

#include <cstring>

#include "common/debuglog.h"
#include "crypto/sig_verify.h"
#include "webseal/web_ctrl.h"
#include "webseal/web_record.h"

namespace oesqx::webseal {
namespace {

// The signature types a text-form record names, as the key layer's
// verification takes them: 1 RSA PKCS#1 v1.5 with SHA-1, 2 SM2 with the
// default identifier, 5 the XTM middleware.
bool KnownSignMode(int mode) { return mode == 1 || mode == 2 || mode == 5; }

// Checks run in a fixed order: signature first, then certificate, then mode. The certificate
// length is refused above 0x7FFFFFFF because it is passed on as an int.
WebSealCheck CheckSignature(const WEB_CTRL_INFO& c, const uint8_t digest[20]) {
  if (c.m_pSign == nullptr || c.m_nSignLen == 0) return WebSealCheck::kNoSignature;
  if (c.m_pCert == nullptr || c.m_nCertLen == 0 || c.m_nCertLen > 0x7FFFFFFF) {
    return WebSealCheck::kNoCertificate;
  }
  if (!KnownSignMode(c.m_nSignMode)) return WebSealCheck::kUnknownSignMode;
  // Only a result of exactly 1 counts as verified; every other value gives kBadSignature.
  const int r = SSLVerifySignedData(c.m_pCert, static_cast<int>(c.m_nCertLen), digest, 20, c.m_pSign,
                                    c.m_nSignLen, c.m_nSignMode);
  return r == 1 ? WebSealCheck::kVerified : WebSealCheck::kBadSignature;
}

WebSealCheck Check(const WEB_CTRL_INFO& c, const char* form_data) {
  // A record without a digest stops here, before any hashing.
  if (!c.m_blDigestApplies) return WebSealCheck::kNoDigest;
  uint8_t digest[20];
  FormDataDigest(form_data, digest);
  // The digest is compared before the record kind is looked at, so a changed form gives
  // kFormChanged for stored records too.
  if (std::memcmp(digest, c.m_bFormDigest, sizeof(digest)) != 0) return WebSealCheck::kFormChanged;
  // For a stored record a matching digest is all that is checked, and verified() accepts
  // kDigestOnly.
  if (!IsTextForm(c.m_pRawData, c.m_nRawLen)) {
    dbg::Str("WebSeal sign not checked: stored record");
    return WebSealCheck::kDigestOnly;
  }
  return CheckSignature(c, digest);
}

}  // namespace

WebSealVerdict VerifyWebSealControl(WEB_CTRL_INFO* ctrl, char* seal_pwd, const char* form_data) {
  WebSealVerdict v;
  if (ctrl == nullptr) return v;
  // The form is compared below, once: the load's own comparison would only
  // set the flag that is written here anyway.
  v.load_code = SubLoadWebSeal(ctrl, seal_pwd, nullptr);
  // Check runs only when decoding returned 1; any other code leaves kNotDecoded and keeps the code
  // in load_code.
  v.check = v.load_code == 1 ? Check(*ctrl, form_data) : WebSealCheck::kNotDecoded;
  // The flag is also written on failure, so an earlier success does not carry over.
  ctrl->m_blVerified = v.verified() ? 1 : 0;
  if (!v.verified()) dbg::LabelInt("WebSeal not verified, check=", static_cast<int>(v.check));
  return v;
}

const char* WebSealCheckText(WebSealCheck check) {
  switch (check) {
    case WebSealCheck::kVerified: return "verified";
    case WebSealCheck::kDigestOnly: return "form digest matches; a stored record's signature is not checked";
    case WebSealCheck::kNotDecoded: return "the stamp cannot be decoded";
    case WebSealCheck::kNoDigest: return "the stamp carries no form digest";
    case WebSealCheck::kFormChanged: return "the form data is not what was signed";
    case WebSealCheck::kNoSignature: return "the stamp is not signed";
    case WebSealCheck::kNoCertificate: return "the stamp carries no certificate";
    case WebSealCheck::kUnknownSignMode: return "unknown signature mode";
    case WebSealCheck::kBadSignature: return "the signature does not verify";
  }
  // Reached only for a value outside the listed enumerators.
  return "?";
}

}  // namespace oesqx::webseal
