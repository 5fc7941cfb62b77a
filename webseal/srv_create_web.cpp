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
#include "keys/keys.h"
#include "keys/session_lock.h"
#include "webseal/srv_seal_util.h"
#include "webseal/srv_util.h"
#include "webseal/web_ctrl.h"
#include "webseal/web_record.h"

namespace oesqx::srv {
namespace {

// Largest seal file: its Base64 text stays within 32768 characters.
constexpr size_t kMaxSealFile = 24576;
static_assert(webseal::MaxBlockLength(Base64Size(kMaxSealFile)) + 1 == SRVSEAL_WEBSEAL_TEXT_SIZE,
              "header states the largest block");
constexpr int kNotSigned = -6;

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

}  // namespace
}  // namespace oesqx::srv

extern "C" int SrvSealUtil_createWebSeal(char* out, const char* seal_name, const char* seal_position,
                                         const char* form_data, int x, int y, const char* user_id,
                                         const char* seal_file) {
  using namespace oesqx;
  dbg::Str("createWebSeal S");
  if (out == nullptr || !webseal::IsBlockValue(seal_name) || !webseal::IsBlockValue(seal_position) ||
      !webseal::IsBlockValue(user_id) || seal_file == nullptr || seal_file[0] == '\0') {
    dbg::Str("createWebSeal E1");
    return -1;
  }
  try {
    webseal::NewBlock b;

    std::vector<uint8_t> seal;
    const int rc = srv::ReadSealFile(seal_file, &seal);
    if (rc != 0) {
      dbg::LabelInt("createWebSeal E=", rc);
      return rc;
    }
    webseal::FormDataDigest(form_data, b.form_digest);

    // The certificate and the signature come from one key: no other thread
    // may reopen it or log it out in between.
    MallocOut signature;
    unsigned short sign_len = 0;
    int sign_mode = 0;
    {
      keys::SessionLock key_session;
      const bool have_key = webseal::ReadKeyCertificate(&b.cert_id, &b.certificate) == 0;
      if (CertSignData(b.form_digest, sizeof(b.form_digest), &signature.p, &sign_len, &sign_mode) != 0 ||
          signature.p == nullptr || sign_len == 0) {
        dbg::Str("CertSignData Err");
        // A key is there but did not sign: a block without its signature
        // would pass for a made web seal, so none is made.
        if (have_key) return srv::kNotSigned;
        sign_len = 0;
        sign_mode = 0;
      }
    }
    b.signature = srv::Base64Text(signature.p, sign_len);
    b.sign_mode = sign_mode;
    b.x = x;
    b.y = y;
    b.user_id = user_id;
    b.seal_data = srv::Base64Text(seal.data(), seal.size());
    b.seal_time = static_cast<uint32_t>(std::time(nullptr));
    b.seal_name = seal_name;
    b.seal_position = seal_position;
    const std::string block = webseal::BlockText(b);
    if (!srv::CopyOut(out, SRVSEAL_WEBSEAL_TEXT_SIZE, block)) return -1;
    dbg::Str("createWebSeal OK");
    return static_cast<int>(block.size());
  } catch (...) {
    return -1;
  }
}
