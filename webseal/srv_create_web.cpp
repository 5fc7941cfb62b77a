// Making a new web seal: one text-form block carrying a seal file, the
// SHA-1 of the form data signed with the key, the key's certificate, the
// position and the current time.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "common/debuglog.h"
#include "common/malloc_ptr.h"
#include "crypto/cert_info.h"
#include "crypto/digest.h"
#include "keys/keys.h"
#include "keys/session_lock.h"
#include "webseal/srv_seal_util.h"
#include "webseal/srv_util.h"
#include "webseal/text_fields.h"

namespace oesqx::srv {
namespace {

// Largest seal file: its Base64 text stays within 32768 characters.
constexpr size_t kMaxSealFile = 24576;
constexpr size_t kMaxValue = 63;  // readers ignore longer names, positions, users
constexpr size_t kMaxSignature = 0xFFFF;
constexpr size_t kMaxKeyCert = sizeof(g_bKeyCert);
constexpr int kNotSigned = -6;

constexpr size_t Len(const char* s) { return std::char_traits<char>::length(s); }

// The longest block: every field at its largest.
constexpr size_t kMaxBlock =
    Len("WebSignDataBegin::cert_id:") + (CERT_TEXT_SIZE - 1) + Len(";seal_x:") + 11 +
    Len(";seal_y:") + 11 + Len(";user_id:") + kMaxValue + Len(";oriData_sha1:") + 28 +
    Len(";signRes:") + Base64Size(kMaxSignature) + Len(";signMode:") + 11 +
    Len(";cert_content:") + Base64Size(kMaxKeyCert) + Len(";seal_data:") +
    Base64Size(kMaxSealFile) + Len(";seal_time:") + 14 + Len(";seal_name:") + kMaxValue +
    Len(";seal_position:") + kMaxValue + Len(";::WebSignDataEnd;");
static_assert(kMaxBlock + 1 == SRVSEAL_WEBSEAL_TEXT_SIZE, "header states the largest block");

bool GoodValue(const char* v) {
  return v != nullptr && v[0] != '\0' && std::strlen(v) <= kMaxValue && IsFieldValue(v);
}

// Reads the seal file, at most kMaxSealFile bytes: 0, or -3 / -4 / -5.
int ReadSealFile(const char* path, std::vector<uint8_t>* out) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -3;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) > kMaxSealFile) {
    ::close(fd);
    return -5;
  }
  // One byte more than allowed tells a longer pipe or device apart.
  out->resize(kMaxSealFile + 1);
  size_t got = 0;
  while (got < out->size()) {
    const ssize_t n = ::read(fd, out->data() + got, out->size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  out->resize(got);
  if (got == 0) return -4;
  if (got > kMaxSealFile) return -5;
  return 0;
}

// The key's certificate identifier and content, both empty without a key.
// True when a key with a signing certificate is in use.
bool KeyCertificate(std::string* id, std::string* content) {
  if (InitCardInforamtion() != 0 || g_nKeyCertLen <= 0 ||
      static_cast<size_t>(g_nKeyCertLen) > kMaxKeyCert) {
    return false;
  }
  char serial[CERT_TEXT_SIZE] = {};
  if (CertReadInfoFromData(g_bKeyCert, static_cast<unsigned short>(g_nKeyCertLen), nullptr, nullptr,
                           nullptr, serial, nullptr, nullptr, nullptr, nullptr, nullptr) == 0 &&
      IsFieldValue(serial)) {
    *id = serial;
  }
  *content = Base64Text(g_bKeyCert, static_cast<size_t>(g_nKeyCertLen));
  return true;
}

}  // namespace
}  // namespace oesqx::srv

extern "C" int SrvSealUtil_createWebSeal(char* out, const char* seal_name, const char* seal_position,
                                         const char* form_data, int x, int y, const char* user_id,
                                         const char* seal_file) {
  using namespace oesqx;
  dbg::Str("createWebSeal S");
  if (out == nullptr || !srv::GoodValue(seal_name) || !srv::GoodValue(seal_position) ||
      !srv::GoodValue(user_id) || seal_file == nullptr || seal_file[0] == '\0') {
    dbg::Str("createWebSeal E1");
    return -1;
  }
  try {
    std::vector<uint8_t> seal;
    const int rc = srv::ReadSealFile(seal_file, &seal);
    if (rc != 0) {
      dbg::LabelInt("createWebSeal E=", rc);
      return rc;
    }
    const std::vector<unsigned char> form =
        form_data != nullptr ? webseal::DecodeBase64(form_data) : std::vector<unsigned char>();
    uint8_t digest[20];
    GenerateSHA(digest, form.data(), static_cast<unsigned>(form.size()));

    // The certificate and the signature come from one key: no other thread
    // may reopen it or log it out in between.
    std::string cert_id, cert_content;
    MallocOut signature;
    unsigned short sign_len = 0;
    int sign_mode = 0;
    {
      keys::SessionLock key_session;
      const bool have_key = srv::KeyCertificate(&cert_id, &cert_content);
      if (CertSignData(digest, sizeof(digest), &signature.p, &sign_len, &sign_mode) != 0 ||
          signature.p == nullptr || sign_len == 0) {
        dbg::Str("CertSignData Err");
        // A key is there but did not sign: a block without its signature
        // would pass for a made web seal, so none is made.
        if (have_key) return srv::kNotSigned;
        sign_len = 0;
        sign_mode = 0;
      }
    }

    const std::string block =
        "WebSignDataBegin::cert_id:" + cert_id + ";seal_x:" + std::to_string(x) +
        ";seal_y:" + std::to_string(y) + ";user_id:" + user_id +
        ";oriData_sha1:" + srv::Base64Text(digest, sizeof(digest)) +
        ";signRes:" + srv::Base64Text(signature.p, sign_len) +
        ";signMode:" + std::to_string(sign_mode) + ";cert_content:" + cert_content +
        ";seal_data:" + srv::Base64Text(seal.data(), seal.size()) + ";seal_time:" + srv::LocalTimeDigits(static_cast<uint32_t>(std::time(nullptr))) +
        ";seal_name:" + seal_name + ";seal_position:" + seal_position + ";::WebSignDataEnd;";
    if (!srv::CopyOut(out, SRVSEAL_WEBSEAL_TEXT_SIZE, block)) return -1;
    dbg::Str("createWebSeal OK");
    return static_cast<int>(block.size());
  } catch (...) {
    return -1;
  }
}
