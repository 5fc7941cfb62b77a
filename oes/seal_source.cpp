/*
 * Chooses where seals come from and prepares what the seal server needs. The two Use tests combine
 * a configured address with a bit of g_nOESSetFlag that OES_SetValue sets. ReadKeyHolder fills the
 * holder's texts from the key, showing a message box when it cannot, and IdentityOf passes them to
 * the server requests. ParseServerSealList turns the server's list reply into the "id\rname\r"
 * text that OES_GetSealList copies out.
 */
#include "oes/seal_source.h"

#include <cstring>

#include "common/debuglog.h"
#include "common/settings.h"
#include "dialogs/dialogs.h"
#include "keys/keys.h"
#include "oes/oes_api.h"
#include "oes/oes_settings.h"

namespace oesqx::oes {
namespace {
constexpr char kKeyUnreachable[] = "连接智能卡出错，请检查智能卡和计算机的连接";
constexpr char kCertUnreadable[] = "读取智能卡中的证书出错，请检查智能卡和计算机的连接";
constexpr char kRecordEnd[] = "V*+";
constexpr size_t kMaxRecord = 256;
}  // namespace

bool UseSealServer() {
  return g_cSealServAddr[0] != '\0' && (g_nOESSetFlag & kSealServerOff) == 0;
}

net::KeyIdentity IdentityOf(const KeyHolder& h) { return {h.serial, h.dn, h.name, h.issuer}; }

std::string GivenSealId(const unsigned char* id, int len) {
  if (id == nullptr) return {};
  const char* text = reinterpret_cast<const char*>(id);
  // A positive length bounds the copy with strnlen; a length of 0 or below relies on the
  // identifier's own NUL.
  return len > 0 ? std::string(text, strnlen(text, static_cast<size_t>(len))) : std::string(text);
}

bool UsePublishServer() {
  return g_cSealPubServAddr[0] != '\0' && (g_nOESSetFlag & kPublishServerOff) == 0;
}

bool ReadKeyHolder(KeyHolder* h) {
  if (InitCardInforamtion() != 0) {
    dbg::Str("ReadSealData No Cert");
    // The message box is shown here, so callers just return their error without a message of their
    // own.
    MessageBox(nullptr, 2, kKeyUnreachable);
    return false;
  }
  if (CertGetUser(nullptr, h->name, h->serial, h->issuer, h->dn) != 0) {
    dbg::Str("CertGetUser E");
    MessageBox(nullptr, 2, kCertUnreadable);
    return false;
  }
  return true;
}

void ParseServerSealList(const char* data, std::string* list) {
  const char* p = data;
  for (const char* end = std::strstr(p, kRecordEnd); end != nullptr; end = std::strstr(p, kRecordEnd)) {
    const std::string record(p, end);
    const size_t crlf = record.find("\r\n");
    // Parsing stops at the first bad record, and the entries already appended stay in the list.
    if (record.empty() || record.size() > kMaxRecord || crlf == std::string::npos) break;
    std::string id = record.substr(0, crlf);
    const size_t space = id.find(' ');
    // The identifier is cut at its first space. For example, the record "S1 x\r\nName" appends
    // "S1\rName\r".
    if (space != std::string::npos) id.resize(space);
    *list += id + "\r" + record.substr(crlf + 2) + "\r";
    p = end + std::strlen(kRecordEnd);
  }
}

}  // namespace oesqx::oes
