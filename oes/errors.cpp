/*
 * Maps result codes to readable texts. Both lookups scan the kErrors table of OES codes first;
 * ResultText then tries the lower layers' negative codes in LowerCodeText and falls back to a
 * numbered text, while ErrorText falls back straight to an "Err=" text.
 */
#include "oes/errors.h"

#include <cstdio>

#include "oes/oes_api.h"

namespace oesqx::oes {
namespace {

struct ErrorEntry {
  unsigned long code;
  const char* text;
};

// Scanned in order by both lookups, so a code listed twice would only ever show its first text.
constexpr ErrorEntry kErrors[] = {
    {OES_ERR_CANCEL, "已取消"},
    {OES_ERR_MB_MISMATCH, "MB数据不匹配"},
    {OES_ERR_GENERAL, "通用错误"},
    {OES_ERR_PARAM, "错误的参数"},
    {OES_ERR_SPACE, "空间不足"},
    {OES_ERR_SIGN_FORMAT, "签章格式错误"},
    {OES_ERR_SEAL_REVOKED_ONLINE, "印章在线验证已失效"},
    {OES_ERR_SEAL_NOT_FOUND, "印章不存在"},
    {OES_ERR_ALGORITHM, "错误的算法标识"},
    {OES_ERR_NO_KEY, "未发现有效的智能卡"},
    {OES_ERR_CONNECT, "连接错误"},
    {OES_ERR_SEAL_FORMAT, "印章格式错误"},
    {OES_ERR_VERIFY, "校验未通过"},
    {OES_ERR_NO_CERT, "未发现有效的证书"},
    {OES_ERR_DATA, "数据错误"},
    {OES_ERR_PERMISSION, "权限错误"},
    {OES_ERR_PIN, "错误的PIN码"},
    {OES_ERR_KEY_CALL, "调用Key过程错误"},
    {OES_ERR_CERT_INVALID, "证书无效"},
    {OES_ERR_KEY_LOCKED, "智能卡已锁定,请联系管理员解锁"},
    {OES_ERR_CHAIN, "证书链校验无效"},
};

// The lower layers' codes that reach callers of the OES calls and the tool.
const char* LowerCodeText(int code) {
  // Any code not listed gives null, which tells ResultText to build its numbered fallback.
  switch (code) {
    case -6: return "the key's driver lacks this function";
    case -11: return "the certificate is revoked";
    case -12: return "the certificate is outside its validity period";
    case -13: return "not the key's certificate";
    case -102: return "no PIN was entered";
    case -111: return "the check could not be made";
    case -120: return "the stamp cannot be read through to its signature, or its seal does not load";
    case -121: return "malformed input";
    case -200: return "no key found";
    case -201: return "wrong PIN";
    case -202: return "the key's certificate cannot be read";
    case -203: return "no usable certificate on the PKCS#11 token";
    case -205: return "more than one PKCS#11 token present";
    case -206: return "no driver library";
    case -209: return "the key refused the operation";
    case -210: return "the signature does not verify";
    case -211: return "no seal data on the key";
    case -295: return "no trusted root issued the certificate";
    case -296: return "the CRL or the certificate cannot be read";
    case -405: return "the PIN is locked";
    default: return nullptr;
  }
}

}  // namespace

std::string ResultText(int code) {
  for (const ErrorEntry& e : kErrors) {
    // Every table code is positive, so a negative lower-layer code always goes on to
    // LowerCodeText.
    if (static_cast<long>(e.code) == code) return e.text;
  }
  const char* lower = LowerCodeText(code);
  return lower != nullptr ? lower : "failure code " + std::to_string(code);
}

std::string ErrorText(unsigned long code) {
  for (const ErrorEntry& e : kErrors) {
    if (e.code == code) return e.text;
  }
  char text[32];
  // The code is printed as an int, so a value that fits in an int keeps its sign; 32 bytes hold
  // "Err=" plus any int.
  std::snprintf(text, sizeof(text), "Err=%d", static_cast<int>(code));
  return text;
}

}  // namespace oesqx::oes
