/*
 * Builds and sends every request to the seal and publishing servers from one table indexed by
 * ServerRequest. The typed Post* wrappers lay the caller's values out in the row's field order and
 * pass them to PostForm. PostForm escapes outside values, joins the fields with XMLHttpClient into
 * a buffer of the row's form size, and hands the form, the URL (address plus the row's path) and
 * the row's error text to NormalHttpLink. Offline records skip the form: FormatOfflineRecord
 * builds the text and PostOffline or PostOfflineBody send it as the body. A form that cannot be
 * built clears dataBegin and dataEnd and returns null.
 */
#include "net/requests.h"

#include <cstdio>
#include <memory>
#include <string>

#include "dialogs/dialogs.h"
#include "net/http_link.h"
#include "net/limits.h"
#include "net/xml_http_client.h"

namespace oesqx::net {
namespace {

// Fixed field shared by the seal-server rows; PostForm sends its value whatever the caller put in
// that slot.
constexpr RequestField kClient{"CLIENT_SYSTEM", "4", false};

// Gives a name to the fourth RequestField initializer, so table rows read kOutside rather than a
// bare true.
constexpr bool kOutside = true;

// Indexed by ServerRequest. The key holder's identity (from the key's
// certificate, compared by the servers in its own form), tokens, codes and
// Base64 values go as they are; values from documents and pages are escaped.
const RequestInfo kRequests[] = {
    {"/GetSealList",
     {{"KEY_SN", nullptr, false}, {"KEY_DN", nullptr, false}, {"KEY_NAME", nullptr, false},
      {"KEY_ISSUER", nullptr, false}, kClient},
     kFormSize, "获取印章列表出错"},
    {"/GetCurSeal",
     {{"S_ID", nullptr, false, kOutside}, {"KEY_SN", nullptr, false}, {"KEY_DN", nullptr, false},
      {"KEY_NAME", nullptr, false}, {"KEY_ISSUER", nullptr, false}, kClient},
     kFormSize, "下载印章过程出错"},
    {nullptr,
     {{"OESSealId", nullptr, false, kOutside}, {"OESToken", nullptr, false}, {"OESCert", nullptr, false},
      {"SealCert", nullptr, true}, {"classification", nullptr, false, kOutside},
      {"classifiedTime", nullptr, false, kOutside}, {"classificationPeriod", nullptr, false, kOutside}},
     kConfirmFormSize, "上传印章验证信息过程出错"},
    {"/SealLog",
     {{"SEAL_ID", nullptr, false, kOutside}, {"KEY_SN", nullptr, false}, {"KEY_DN", nullptr, false},
      {"KEY_NAME", nullptr, false}, {"KEY_ISSUER", nullptr, false}, {"LOG_TYPE", "3", false},
      {"LOG_VALUE", "0", false}, {"DOC_ID", nullptr, false, kOutside}, kClient},
     kFormSize, "上传日志过程出错"},
    {nullptr,
     {{"OESSealId", nullptr, false, kOutside}, {"OESToken", nullptr, false},
      {"OESTime", nullptr, false, kOutside}, {"OESCode", nullptr, false}, {"OESCert", nullptr, true},
      {"SealCert", nullptr, true}, {"classification", nullptr, false, kOutside},
      {"classifiedTime", nullptr, false, kOutside}, {"classificationPeriod", nullptr, false, kOutside}},
     kConfirmFormSize, "查询印章状态过程出错"},
    {nullptr, {}, 0, nullptr},
    {nullptr, {}, 0, "上传印章离线验证信息过程出错"},
};

// The path is appended to the address, e.g. address A for kGetSealList gives A followed by
// "/GetSealList". Publishing-server rows have a null path and keep the address as given. A null
// address becomes an empty base.
std::string UrlOf(const RequestInfo& info, const char* address) {
  std::string url = address != nullptr ? address : "";
  if (info.path != nullptr) url += info.path;
  return url;
}

// Clears both out-pointers so the caller sees no data part. Shows the row's error text when the
// row has one, and returns null as the request's result.
char* Refuse(const RequestInfo& info, char*& dataBegin, char*& dataEnd) {
  dataBegin = dataEnd = nullptr;
  if (info.error_text != nullptr) MessageBox(nullptr, 2, info.error_text);
  return nullptr;
}

}  // namespace

// The table is read by the enum's value, so its rows must stay in enum order, e.g. kSealLog (3)
// reads the fourth row.
const RequestInfo& RequestInfoOf(ServerRequest request) { return kRequests[static_cast<int>(request)]; }

char* PostForm(ServerRequest request, const char* address, const char* const* values, char*& dataBegin,
               char*& dataEnd) {
  const RequestInfo& info = RequestInfoOf(request);
  XMLHttpClient client;
  // Stops at the first unnamed entry or after the ten slots. values is read by the same index, so
  // it needs a slot for every field before that point.
  for (size_t i = 0; i < std::size(info.fields) && info.fields[i].name != nullptr; ++i) {
    const RequestField& f = info.fields[i];
    // Fixed fields never read values[i], which is why the wrappers put null in their slots.
    const char* value = f.fixed != nullptr ? f.fixed : values[i];
    // Only optional fields are skipped when null. A null required value reaches AddPostArguments,
    // which refuses it, and the request fails unsent.
    if (value == nullptr && f.optional) continue;
    std::string escaped;
    // escaped must live until AddPostArguments has copied the value. The pointer into it is used
    // only within this iteration.
    if (f.outside && value != nullptr) {
      escaped = EscapeOutsideValue(value);
      value = escaped.c_str();
    }
    if (client.AddPostArguments(f.name, value, false) != 0) return Refuse(info, dataBegin, dataEnd);
  }
  // kFormSize rows get 4096 bytes and the certificate-carrying confirmations get 48000.
  // GetPostArguments fails rather than cut a form that does not fit.
  std::unique_ptr<char[]> form(new char[info.form_size]);
  if (client.GetPostArguments(form.get(), static_cast<int>(info.form_size)) < 0)
    return Refuse(info, dataBegin, dataEnd);
  // The result of NormalHttpLink is returned unchanged; the error text goes with it.
  return NormalHttpLink(UrlOf(info, address).c_str(), form.get(), dataBegin, dataEnd, info.error_text);
}

char* PostGetSealList(const char* sealServer, const KeyIdentity& id, char*& dataBegin, char*& dataEnd) {
  // The order is KEY_SN, KEY_DN, KEY_NAME, KEY_ISSUER, then null in the slot of the fixed
  // CLIENT_SYSTEM field.
  const char* values[] = {id.serial, id.dn, id.name, id.issuer, nullptr};
  return PostForm(ServerRequest::kGetSealList, sealServer, values, dataBegin, dataEnd);
}

char* PostGetCurSeal(const char* sealServer, const char* sealId, const KeyIdentity& id, char*& dataBegin,
                     char*& dataEnd) {
  const char* values[] = {sealId, id.serial, id.dn, id.name, id.issuer, nullptr};
  return PostForm(ServerRequest::kGetCurSeal, sealServer, values, dataBegin, dataEnd);
}

char* PostSealLog(const char* sealServer, const char* sealId, const KeyIdentity& id, const char* docId,
                  char*& dataBegin, char*& dataEnd) {
  // The nulls at LOG_TYPE, LOG_VALUE and CLIENT_SYSTEM fill the slots of fixed fields. DOC_ID is
  // required, so a null docId fails the request.
  const char* values[] = {sealId, id.serial, id.dn, id.name, id.issuer, nullptr, nullptr, docId, nullptr};
  return PostForm(ServerRequest::kSealLog, sealServer, values, dataBegin, dataEnd);
}

char* PostConfirmSign(const char* publishServer, const SignConfirmation& c, char*& dataBegin,
                      char*& dataEnd) {
  // The seven values match the row's seven fields. Only sealCert may be null.
  const char* values[] = {c.sealId,         c.token,          c.signerCert,          c.sealCert,
                          c.classification, c.classifiedTime, c.classificationPeriod};
  return PostForm(ServerRequest::kConfirmSign, publishServer, values, dataBegin, dataEnd);
}

char* PostConfirmVerify(const char* publishServer, const VerifyConfirmation& c, char*& dataBegin,
                        char*& dataEnd) {
  char code[16];
  // The code is sent as decimal text. 16 bytes hold any int, e.g. -2147483648 is 11 characters
  // plus the terminator.
  std::snprintf(code, sizeof(code), "%d", c.code);
  const char* values[] = {c.sealId,   c.token,          c.signTime,       code,
                          c.signerCert, c.sealCert,     c.classification, c.classifiedTime,
                          c.classificationPeriod};
  return PostForm(ServerRequest::kConfirmVerify, publishServer, values, dataBegin, dataEnd);
}

// A null value reads as an empty string. For example, "a=b;c" becomes "a%3Db%3Bc".
std::string EscapeOutsideValue(const char* value) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char* p = value != nullptr ? value : ""; *p != '\0'; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c == ';' || c == '|' || c == '&' || c == '=' || c == '\r' || c == '\n' || c == '%') {
      out += '%';
      // The high nibble comes first, then the low one, e.g. '%' (0x25) becomes "%25".
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += *p;
    }
  }
  return out;
}

std::string FormatOfflineRecord(const char* sealId, const char* signTime, int code, const std::tm& t) {
  char tail[96];
  // tm_year counts from 1900 and tm_mon from 0, hence the offsets; tm_mon 0 prints "01". The
  // trailing "||" closes the record.
  std::snprintf(tail, sizeof(tail), ";OESCode:%d;CheckTm:%04d%02d%02d%02d%02d%02d||", code, t.tm_year + 1900,
                t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  // Only the two stamp values are escaped. The code and the check time are digits the function
  // writes itself.
  return "Type:1;OESSealId:" + EscapeOutsideValue(sealId) + ";OESTime:" + EscapeOutsideValue(signTime) + tail;
}

char* PostOfflineBody(ServerRequest request, const char* publishServer, const std::string& body,
                      char*& dataBegin, char*& dataEnd) {
  // The body is sent as given. No form is built, so this path has no early failure.
  const RequestInfo& info = RequestInfoOf(request);
  return NormalHttpLink(UrlOf(info, publishServer).c_str(), body.c_str(), dataBegin, dataEnd,
                        info.error_text);
}

char* PostOffline(ServerRequest request, const char* publishServer, const std::string& records,
                  char*& dataBegin, char*& dataEnd) {
  // Adds the "OESOffline=" prefix that PostOfflineBody expects to be present already.
  return PostOfflineBody(request, publishServer, "OESOffline=" + records, dataBegin, dataEnd);
}

}  // namespace oesqx::net
