// The self-contained OES calls: provider information, method identifiers,
// the signing time and error messages.
#include <cstring>
#include <string>

#include "common/debuglog.h"
#include "common/settings.h"
#include "oes/errors.h"
#include "oes/oes_api.h"
#include "oes/signature.h"
#include "oes/trace.h"

namespace {

using oesqx::oes::TraceOut;
namespace dbg = oesqx::dbg;

// The texts OES_GetProviderInfo hands out. Each one is copied with its NUL, so the reported length
// is strlen + 1; for example, kVersion gives 4.
constexpr char kProviderName[] = "QX";
constexpr char kCompany[] = "Quorix";
constexpr char kVersion[] = "2.0";
constexpr char kExtend[] = "";
constexpr char kSignMethod[] = "1.2.156.10197.1.501";    // SM2 with SM3
constexpr char kDigestMethod[] = "1.2.156.10197.1.401";  // SM3
constexpr int kMethodLen = sizeof(kSignMethod);          // 20, with the NUL
// OES_GetSignDateTime reports this on a length query and copies exactly this many bytes, the NUL
// included.
constexpr int kDateTimeLen = 16;                         // "YYYYMMDDhhmmssZ" + NUL

// The buffer and the length pointer are used independently: a null buffer gets only the length,
// and a null length pointer gets only the copy. No capacity is checked, so the caller sizes the
// buffer from an earlier query.
void PutProviderItem(unsigned char* buffer, int* length, const char* value) {
  const int size = static_cast<int>(std::strlen(value)) + 1;
  if (buffer != nullptr) std::memcpy(buffer, value, static_cast<size_t>(size));
  if (length != nullptr) *length = size;
}

// The two-step protocol shared by both method calls. A null length pointer returns OES_ERR_PARAM,
// and a null buffer gets kMethodLen with OES_OK. A buffer below kMethodLen returns OES_ERR_SPACE;
// otherwise kMethodLen bytes are copied. `mark` only prefixes the debug lines.
int GetMethod(const char* mark, const char* method, unsigned char* buffer, int* length) {
  const std::string m(mark);
  dbg::Str((m + " S").c_str());
  TraceOut(buffer, length);
  if (length == nullptr) return OES_ERR_PARAM;
  if (buffer == nullptr) {
    *length = kMethodLen;
    dbg::Str((m + " !v").c_str());
    return OES_OK;
  }
  // On this failure *length is left as the caller gave it, so the needed size is only learned by a
  // query with a null buffer.
  if (*length < kMethodLen) return OES_ERR_SPACE;
  std::memcpy(buffer, method, kMethodLen);
  *length = kMethodLen;
  dbg::Str((m + " OK").c_str());
  return OES_OK;
}

}  // namespace

extern "C" {

// Every name, length pair is optional, and OES_OK is the only result. Because buffers are written
// without comparing them to the caller's lengths, callers first pass null buffers to learn the
// four lengths.
OES_API int OES_GetProviderInfo(unsigned char* puchName, int* piNameLen, unsigned char* puchCompany,
                                int* piCompanyLen, unsigned char* puchVersion, int* piVersionLen,
                                unsigned char* puchExtend, int* piExtendLen) {
  dbg::Str("OES_GetProviderInfo S");
  TraceOut(puchName, piNameLen);
  TraceOut(puchCompany, piCompanyLen);
  TraceOut(puchVersion, piVersionLen);
  TraceOut(puchExtend, piExtendLen);
  PutProviderItem(puchName, piNameLen, kProviderName);
  PutProviderItem(puchCompany, piCompanyLen, kCompany);
  PutProviderItem(puchVersion, piVersionLen, kVersion);
  PutProviderItem(puchExtend, piExtendLen, kExtend);
  dbg::Str("OES_GetProviderInfo OK");
  return OES_OK;
}

OES_API int OES_GetSignMethod(unsigned char* puchSignMethod, int* piSignMethodLen) {
  return GetMethod("OES_GetSignMethod", kSignMethod, puchSignMethod, piSignMethodLen);
}

OES_API int OES_GetDigestMethod(unsigned char* puchDigestMethod, int* piDigestMethodLen) {
  return GetMethod("OES_GetDigestMethod", kDigestMethod, puchDigestMethod, piDigestMethodLen);
}

// Follows the same query, space and copy steps as GetMethod, with kDateTimeLen in place of
// kMethodLen.
OES_API int OES_GetSignDateTime(unsigned char* puchSignDateTime, int* piSignDateTimeLen) {
  dbg::Str("OES_GetSignDateTime S");
  TraceOut(puchSignDateTime, piSignDateTimeLen);
  if (piSignDateTimeLen == nullptr) return OES_ERR_PARAM;
  if (puchSignDateTime == nullptr) {
    *piSignDateTimeLen = kDateTimeLen;
    dbg::Str("OES_GetSignDateTime !v");
    return OES_OK;
  }
  if (*piSignDateTimeLen < kDateTimeLen) return OES_ERR_SPACE;
  // Settings are read only on a real fetch, never on a length query.
  ReadOESServAdd();
  const std::string text = oesqx::oes::UtcTimeNow();
  std::memcpy(puchSignDateTime, text.data(), kDateTimeLen);
  *piSignDateTimeLen = kDateTimeLen;
  dbg::Str(text.c_str());
  return OES_OK;
}

// A length query reports a fixed 64, not the length of this code's text. A fetch needs text.size()
// + 1 bytes; for a 10-character message that is 11. A shorter buffer returns OES_ERR_SPACE and
// leaves *piErrMessageLen unchanged.
OES_API int OES_GetErrMessage(unsigned long errCode, unsigned char* puchErrMessage,
                              int* piErrMessageLen) {
  dbg::Str(("OES_GetErrMessage,code=" + std::to_string(static_cast<long long>(errCode))).c_str());
  TraceOut(puchErrMessage, piErrMessageLen);
  if (piErrMessageLen == nullptr) return OES_ERR_PARAM;
  if (puchErrMessage == nullptr) {
    *piErrMessageLen = 64;
    return OES_OK;
  }
  const std::string text = oesqx::oes::ErrorText(errCode);
  const int needed = static_cast<int>(text.size()) + 1;
  if (*piErrMessageLen < needed) {
    dbg::Str("OES_GetErrMessage LowMem");
    return OES_ERR_SPACE;
  }
  std::memcpy(puchErrMessage, text.c_str(), static_cast<size_t>(needed));
  *piErrMessageLen = needed;
  dbg::Str("OES_GetErrMessage OK");
  return OES_OK;
}

}  // extern "C"
