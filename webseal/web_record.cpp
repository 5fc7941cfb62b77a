/*
 * Builds one block of the text form from values the caller gathers. The form data's digest and the
 * key's certificate are computed here, and each value is checked so that it reads back unchanged.
 * BlockText then joins them with fixed keys. ReadKeyCertificate reads the key layer's globals, so
 * it must run after InitCardInforamtion succeeds.
 */
#include "webseal/web_record.h"

#include <cstring>
#include <vector>

#include "common/base64.h"
#include "crypto/cert_info.h"
#include "crypto/digest.h"
#include "keys/keys.h"
#include "webseal/srv_util.h"
#include "webseal/text_fields.h"
#include "webseal/web_ctrl.h"

namespace oesqx::webseal {

void FormDataDigest(const char* form_data, uint8_t digest[20]) {
  const std::vector<unsigned char> form =
      form_data != nullptr ? DecodeBase64(form_data) : std::vector<unsigned char>();
  // An empty vector gives a zero length, so null or empty form data yields the SHA-1 of no bytes.
  GenerateSHA(digest, form.data(), static_cast<unsigned>(form.size()));
}

bool IsBlockValue(const char* value) {
  return value != nullptr && value[0] != '\0' && std::strlen(value) <= kMaxText &&
         srv::IsFieldValue(value);
}

int ReadKeyCertificate(std::string* serial, std::string* certificate) {
  const int init = InitCardInforamtion();
  if (init != 0) return init;
  // A length outside 1..sizeof(g_bKeyCert) counts as no usable certificate rather than being read.
  if (g_nKeyCertLen <= 0 || static_cast<size_t>(g_nKeyCertLen) > sizeof(g_bKeyCert)) return -111;
  char text[CERT_TEXT_SIZE] = {};
  const bool parsed = CertReadInfoFromData(g_bKeyCert, static_cast<unsigned short>(g_nKeyCertLen), nullptr,
                                           nullptr, nullptr, text, nullptr, nullptr, nullptr, nullptr,
                                           nullptr) == 0 &&
                      srv::IsFieldValue(text);
  *serial = parsed ? text : "";
  *certificate = Base64Text(g_bKeyCert, static_cast<size_t>(g_nKeyCertLen));
  return 0;
}

std::string BlockText(const NewBlock& b) {
  // Numbers are written as decimal text and seal_time as local-time digits.
  return "WebSignDataBegin::cert_id:" + b.cert_id + ";seal_x:" + std::to_string(b.x) +
         ";seal_y:" + std::to_string(b.y) + ";user_id:" + b.user_id +
         ";oriData_sha1:" + Base64Text(b.form_digest, sizeof(b.form_digest)) +
         ";signRes:" + b.signature + ";signMode:" + std::to_string(b.sign_mode) +
         ";cert_content:" + b.certificate + ";seal_data:" + b.seal_data +
         ";seal_time:" + srv::LocalTimeDigits(b.seal_time) + ";seal_name:" + b.seal_name +
         ";seal_position:" + b.seal_position + ";::WebSignDataEnd;";
}

}  // namespace oesqx::webseal
