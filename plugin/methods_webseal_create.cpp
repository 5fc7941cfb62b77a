// Script method CreateWebSeal: a new web seal record for the page, signed
// with the user's key: the SHA-1 of the form data signed over, the key's
// certificate, the seal (given, or the user's first), position and time.
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "common/base64.h"
#include "common/debuglog.h"
#include "common/malloc_ptr.h"
#include "keys/keys.h"
#include "keys/session_lock.h"
#include "oes/oes_api.h"
#include "plugin/methods.h"
#include "webseal/web_record.h"

namespace oesqx::plugin::script {
namespace {

// Seal data: characters of a given Base64 text, or bytes read from the key
// or server.
constexpr size_t kMaxSealData = 32768;
// The record must fit the buffer callers of this method expect; with the
// limits above every record does.
constexpr size_t kMaxRecord = 200000;
static_assert(webseal::MaxBlockLength((kMaxSealData + 2) / 3 * 4) < kMaxRecord, "every record fits");

// Code of seal data over kMaxSealData.
constexpr int kSealDataTooLong = -400;

// A failure after the arguments were accepted: the page gets the empty
// text; the code goes to the debug log.
MethodResult Failed(int code) {
  char line[32];
  std::snprintf(line, sizeof(line), "X-Errid=%d", code);
  dbg::Str(line);
  return MethodResult::EmptyText();
}

// The user's first seal as Base64, from the key or the seal server.
int FirstSeal(std::string* out) {
  std::vector<unsigned char> seal(kMaxSealData);
  int len = static_cast<int>(seal.size());
  const int rc = OES_GetSeal(nullptr, 0, seal.data(), &len);
  if (rc != 0) return rc;
  if (len < 1) return -1;
  *out = Base64Text(seal.data(), static_cast<size_t>(len));
  return 0;
}

}  // namespace

MethodResult CreateWebSeal(const MethodCall& call) {
  const char* name = call.CText(0);
  const char* position = call.CText(1);
  const char* user = call.CText(5);
  // Each must read back from the record as given: no ";" or control
  // characters, at most 63 bytes.
  if (!webseal::IsBlockValue(name) || !webseal::IsBlockValue(position) || !webseal::IsBlockValue(user)) {
    dbg::Str("createWebSeal E1");
    return MethodResult::EmptyText();
  }
  // Base64 never holds ";", which would end the field early.
  const std::string given_seal = call.CText(6);
  if (given_seal.find(';') != std::string::npos) return ArgError(call.spec);
  if (given_seal.size() > kMaxSealData) return Failed(kSealDataTooLong);

  webseal::NewBlock b;
  webseal::FormDataDigest(call.CText(2), b.form_digest);
  MallocOut signature;
  unsigned short sign_len = 0;
  int sign_mode = 0;  // the key's algorithm decides
  {
    // The certificate and the signature come from one key.
    keys::SessionLock key_session;
    const int init = webseal::ReadKeyCertificate(&b.cert_id, &b.certificate);
    if (init != 0) return Failed(init);
    b.seal_data = given_seal;
    if (b.seal_data.empty()) {
      const int rc = FirstSeal(&b.seal_data);
      if (rc != 0) return Failed(rc);
    }
    const int rc = CertSignData(b.form_digest, sizeof(b.form_digest), &signature.p, &sign_len, &sign_mode);
    if (rc != 0 || signature.p == nullptr || sign_len == 0) {
      dbg::Str("SKFCertSignData Err");
      return Failed(rc != 0 ? rc : -111);
    }
  }
  b.signature = Base64Text(signature.p, sign_len);
  b.sign_mode = sign_mode;
  b.x = call.Number(3);
  b.y = call.Number(4);
  b.user_id = user;
  b.seal_time = static_cast<uint32_t>(std::time(nullptr));
  b.seal_name = name;
  b.seal_position = position;
  std::string record = webseal::BlockText(b);
  dbg::Str("createWebSeal OK");
  return MethodResult::Text(std::move(record));
}

}  // namespace oesqx::plugin::script
