// Verifying a web seal against the form data it was made for. A stamp
// verifies only when its record carries a form digest equal to the SHA-1 of
// the form data given now and, for the text form, its signature verifies
// over that digest with the public key of its certificate. What an earlier
// decoding found without form data does not count.
#ifndef OESQX_WEBSEAL_VERIFY_CONTROL_H
#define OESQX_WEBSEAL_VERIFY_CONTROL_H

#include "webseal/web_obj.h"

namespace oesqx::webseal {

enum class WebSealCheck {
  kVerified,        // digest and signature
  kDigestOnly,      // a stored (binary) record: digest; its signature is not checked
  kNotDecoded,      // the control does not decode (see load_code)
  kNoDigest,        // the record carries no usable form digest
  kFormChanged,     // the form data is not what was signed
  kNoSignature,
  kNoCertificate,
  kUnknownSignMode,
  kBadSignature,    // the signature does not verify (or the certificate is unreadable)
};

struct WebSealVerdict {
  WebSealCheck check = WebSealCheck::kNotDecoded;
  int load_code = 0;  // SubLoadWebSeal's result
  bool verified() const { return check == WebSealCheck::kVerified || check == WebSealCheck::kDigestOnly; }
};

// Decodes `ctrl` (once; with the set's password buffer `seal_pwd`, 64
// bytes, may be null) and checks it against `form_data` (Base64; null or
// empty: no bytes). The control's verified flag becomes the outcome, so its
// picture shows the grey band exactly when the last verification failed.
WebSealVerdict VerifyWebSealControl(WEB_CTRL_INFO* ctrl, char* seal_pwd, const char* form_data);

// A short English phrase for a person ("form data changed", ...).
const char* WebSealCheckText(WebSealCheck check);

}  // namespace oesqx::webseal

#endif
