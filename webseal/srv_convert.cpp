// Converting a decoded stamp (usually an old binary one) into one block of
// the web seal text form.
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "common/debuglog.h"
#include "common/encoding.h"
#include "common/malloc_ptr.h"
#include "crypto/cert_info.h"
#include "crypto/sig_verify.h"
#include "webseal/srv_seal_util.h"
#include "webseal/srv_slots.h"
#include "webseal/srv_util.h"
#include "webseal/web_ctrl.h"

namespace oesqx::srv {
namespace {

// The serial number text of a DER certificate ("" when it does not parse).
std::string SerialOf(const unsigned char* der, size_t len) {
  // CertReadInfoFromData takes an unsigned short length, so a 70000-byte certificate gives ""
  // instead of a truncated read.
  char serial[CERT_TEXT_SIZE] = {};
  if (der == nullptr || len == 0 || len > 0xFFFF ||
      CertReadInfoFromData(der, static_cast<unsigned short>(len), nullptr, nullptr, nullptr, serial,
                           nullptr, nullptr, nullptr, nullptr, nullptr) != 0) {
    return {};
  }
  return serial;
}

std::string Num(long long v) { return std::to_string(v); }

// The block, or "" when a text would break the block's fields.
std::string Block(const WEB_CTRL_INFO& c) {
  // strnlen keeps the read inside the field even when it has no terminator.
  const std::string user(c.m_cUserId, strnlen(c.m_cUserId, sizeof(c.m_cUserId)));
  const std::string name = webseal::FieldUtf8(c.m_cName), position = webseal::FieldUtf8(c.m_cPosition);
  // A text that would break the fields empties the whole block, and the caller then returns 0.
  if (!IsFieldValue(user.c_str()) || !IsFieldValue(name.c_str()) || !IsFieldValue(position.c_str())) {
    return {};
  }
  std::string cert_id = SerialOf(c.m_pCert, c.m_nCertLen);
  bool cert_from_signature = false;
  // Only a control without its own certificate looks inside the signature; the length cap keeps it
  // within int.
  if (c.m_pCert == nullptr && c.m_pSign != nullptr && c.m_nSignLen <= 0x7FFFFFFF) {
    MallocOut cert;
    int cert_len = 0;
    if (GetSignCertAndData(c.m_pSign, static_cast<int>(c.m_nSignLen), nullptr, nullptr, 0, &cert.p,
                           &cert_len, nullptr, nullptr, nullptr, nullptr, nullptr) == 0 &&
        cert.p != nullptr && cert_len > 0) {
      cert_id = SerialOf(cert.p, static_cast<size_t>(cert_len));
      cert_from_signature = true;
    }
  }
  // A serial unfit for a field value is written as an empty cert_id.
  if (!IsFieldValue(cert_id.c_str())) cert_id.clear();

  std::string s = "WebSignDataBegin::cert_id:" + cert_id + ";seal_x:" + Num(c.m_nX) +
                  ";seal_y:" + Num(c.m_nY) + ";user_id:" + user +
                  ";oriData_sha1:" + Base64Text(c.m_bFormDigest, sizeof(c.m_bFormDigest)) +
                  ";signRes:" + Base64Text(c.m_pSign, c.m_nSignLen) +
                  ";signMode:" + Num(c.m_nSignMode) + ";";
  // A certificate recovered from the signature is left out, since the signature already carries
  // it.
  if (c.m_pCert != nullptr && !cert_from_signature) {
    s += "cert_content:" + Base64Text(c.m_pCert, c.m_nCertLen) + ";";
  }
  s += "seal_time:" + LocalTimeDigits(c.m_nSealTime) + ";";
  // seal_data is written only when m_blPresent[4] is clear.
  if (!c.m_blPresent[4]) s += "seal_data:" + Base64Text(c.m_pSealData, c.m_nSealLen) + ";";
  s += "seal_name:" + name + ";seal_position:" + position + ";::WebSignDataEnd;";
  return s;
}

}  // namespace
}  // namespace oesqx::srv

// Returns the block's length, or 0 when the control, the output buffer, the seal data or any later
// step is missing or fails.
extern "C" int SrvSealUtil_convertWebsignData(int slot, const char* name, char* out) {
  using namespace oesqx;
  dbg::Str("convertWebsignData S");
  WEB_CTRL_INFO* c = srv::LoadControl(slot, name, nullptr, nullptr);
  if (c == nullptr || out == nullptr) return 0;
  if (c->m_pSealData == nullptr) {
    dbg::Str("getWebSealImg E8");
    return 0;
  }
  try {
    const std::string block = srv::Block(*c);
    // CopyOut fails when the block does not fit SRVSEAL_WEBSIGN_TEXT_SIZE, and that also returns
    // 0.
    if (block.empty() || !srv::CopyOut(out, SRVSEAL_WEBSIGN_TEXT_SIZE, block)) {
      dbg::Str("convertWebsignData E2");
      return 0;
    }
    dbg::Str("convertWebsignData InBody OK");
    return static_cast<int>(block.size());
  } catch (...) {
    return 0;
  }
}
