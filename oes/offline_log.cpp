#include "oes/offline_log.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "common/atomic_file.h"
#include "common/base64.h"
#include "common/config.h"
#include "common/debuglog.h"
#include "common/paths.h"
#include "crypto/digest.h"
#include "dialogs/dialogs.h"
#include "net/requests.h"
#include "oes/offline_post.h"

namespace oesqx::offline {
namespace {

constexpr char kUploadPrefix[] = "OESOffline=";
constexpr char kDigestTampered[] = "离线日志绑定文件被非法篡改";
constexpr char kLogDeleted[] = "离线日志文件被非法删除";
constexpr char kLogTampered[] = "离线日志文件被非法篡改";
constexpr char kUploadFailed[] = "上传印章离线验证信息过程出错";
constexpr size_t kDigestSize = 32;
// The log is Base64 text; anything larger than this is not ours to read.
constexpr size_t kMaxLogSize = 64u << 20;

std::mutex& PosterLock() {
  static std::mutex m;
  return m;
}
Poster& TestPoster() {
  static Poster p;
  return p;
}

bool Post(const std::string& body, const char* errorText) {
  Poster poster;
  {
    std::lock_guard<std::mutex> lock(PosterLock());
    poster = TestPoster();
  }
  return poster ? poster(body, errorText) : PostToPublishingServer(body, errorText);
}

struct Files {
  std::string log = paths::Resolve(paths::kOfflineLog);
  std::string digest = paths::Resolve(paths::kOfflineDigest);
  std::string lock = paths::Resolve(paths::kOfflineLock);
  std::string upload_lock = paths::Resolve(paths::kOfflineUploadLock);
};

std::string Sm3(const std::string& text) {
  unsigned char d[kDigestSize];
  GenerateSM3(d, reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  return std::string(reinterpret_cast<char*>(d), sizeof(d));
}

// Writes the log and its digest as one step: both new files are written and
// flushed before either replaces its old one, so a full disk or a failed
// write leaves the old pair as it was. 0, or the errno of the failure.
int WriteLog(const Files& f, const std::string& text) {
  CBase64Coder coder;
  coder.Encode(reinterpret_cast<const unsigned char*>(text.data()), static_cast<unsigned>(text.size()));
  PendingFile log(f.log, coder.EncodedMessage(), coder.EncodedMessageSize());
  if (!log.ready()) return log.error();
  const std::string digest = Sm3(text);
  PendingFile sealed(f.digest, digest.data(), digest.size());
  if (!sealed.ready()) return sealed.error();
  if (!log.Commit()) return log.error();
  dbg::Str("seallog P4");
  if (!sealed.Commit()) {
    // The new log without its digest: better no digest than a wrong one,
    // which would report the log as tampered with.
    ::unlink(f.digest.c_str());
    return sealed.error();
  }
  dbg::Str("seallog P5");
  return 0;
}

RecordOutcome NotKept(int error) {
  RecordOutcome out;
  out.kind = RecordOutcome::kNotKept;
  out.reason = WriteFailureText(error);
  dbg::Str(("seallog E: record not kept: " + out.reason).c_str());
  return out;
}

RecordOutcome AppendLocally(const std::string& record) {
  const Files f;
  FileLock lock(f.lock);
  if (!lock.locked()) return NotKept(errno);
  std::string encoded, text;
  bool exists = false;
  if (ReadRegularFile(f.log, kMaxLogSize, &encoded, &exists) && !encoded.empty()) {
    dbg::Str("seallog P2");
    text = Base64Decoded(encoded);
    dbg::Str("seallog has old");
  }
  text += record;
  if (const int error = WriteLog(f, text); error != 0) return NotKept(error);
  RecordOutcome out;
  out.kind = RecordOutcome::kKept;
  return out;
}

}  // namespace

std::string WriteFailureText(int error) {
  switch (error) {
    case ENOSPC: return "disk full";
    case EDQUOT: return "disk quota exceeded";
    case EFBIG: return "file too large";
    case ENOENT: return "log folder missing";
    case EACCES:
    case EPERM: return "permission denied";
    case EROFS: return "read-only file system";
    default: {
      std::string text = std::strerror(error);
      if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
      return text;
    }
  }
}

RecordOutcome Record(const char* sealId, const char* signTime, int code, bool tryServer) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const std::string record = net::FormatOfflineRecord(sealId, signTime, code, local);
  if (tryServer && Post(kUploadPrefix + record, nullptr)) {
    RecordOutcome out;
    out.kind = RecordOutcome::kDelivered;
    return out;
  }
  return AppendLocally(record);
}

void Upload() {
  const Files f;
  // One uploader at a time: the records it takes are sent once. A process
  // that finds another one uploading leaves the records to it.
  FileLock uploader(f.upload_lock, FileLock::kTry);
  if (!uploader.locked()) {
    dbg::Str("seallog upload: another process is uploading");
    return;
  }
  std::string uploaded;
  {
    FileLock lock(f.lock);
    std::string digest;
    bool digest_exists = false;
    ReadRegularFile(f.digest, kMaxLogSize, &digest, &digest_exists);
    if (digest_exists && digest.size() != kDigestSize) MessageBox(nullptr, 2, kDigestTampered);

    std::string encoded;
    bool log_exists = false;
    const bool log_read = ReadRegularFile(f.log, kMaxLogSize, &encoded, &log_exists);
    if (!log_exists) {
      if (digest_exists) MessageBox(nullptr, 2, kLogDeleted);
    } else if (log_read && encoded.empty()) {
      ::unlink(f.log.c_str());
    } else if (log_read) {
      dbg::Str("seallog upload");
      const std::string text = Base64Decoded(encoded);
      // A digest file too short to hold a digest cannot vouch for the log.
      const bool mismatch = digest.size() < kDigestSize || Sm3(text) != digest.substr(0, kDigestSize);
      if (digest_exists && mismatch) {
        MessageBox(nullptr, 2, kLogTampered);  // the log stays for the next upload
      } else {
        uploaded = text;
      }
    }
    ::unlink(f.digest.c_str());
  }
  if (uploaded.empty()) return;

  // The exchange runs without the lock, so other processes can go on
  // recording; only what was sent is taken out of the log afterwards.
  if (!Post(kUploadPrefix + uploaded, kUploadFailed)) {
    dbg::Str("seallog upload failed, records kept");
    return;
  }
  FileLock lock(f.lock);
  std::string encoded;
  bool exists = false;
  if (!ReadRegularFile(f.log, kMaxLogSize, &encoded, &exists)) return;
  const std::string text = Base64Decoded(encoded);
  if (text.compare(0, uploaded.size(), uploaded) != 0) return;  // replaced meanwhile: keep it
  const std::string rest = text.substr(uploaded.size());
  if (rest.empty()) {
    ::unlink(f.log.c_str());
    ::unlink(f.digest.c_str());
  } else if (WriteLog(f, rest) != 0) {
    dbg::Str("seallog E: remaining records not rewritten");
  }
}

void SetPosterForTest(Poster poster) {
  std::lock_guard<std::mutex> lock(PosterLock());
  TestPoster() = std::move(poster);
}

namespace {
// Pending records go out when a process reads its configuration with a
// publishing server set.
const bool kUploadRegistered = [] {
  config::SetPendingUploadHook(Upload);
  return true;
}();
}  // namespace

}  // namespace oesqx::offline
