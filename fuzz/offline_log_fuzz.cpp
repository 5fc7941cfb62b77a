// The offline log as found on disk: any log bytes and any digest file,
// uploaded (decoded, checked, sent, cleared) and then appended to. Every
// input writes files, so the target keeps them in a small root in memory
// (/dev/shm) and the fuzz build does not flush them to disk.
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/atomic_file.h"
#include "common/paths.h"
#include "dialogs/dialogs.h"
#include "oes/offline_log.h"

namespace {

int SilentBox(int, const char*) { return 0; }

std::string& MemoryRoot() {
  static std::string root;
  return root;
}

void RemoveMemoryRoot() {
  std::error_code ignored;
  std::filesystem::remove_all(MemoryRoot(), ignored);
}

bool Setup() {
  char tmpl[] = "/dev/shm/oesqx-offline-fuzz-XXXXXX";
  if (::mkdtemp(tmpl) != nullptr) {
    MemoryRoot() = tmpl;
    std::atexit(RemoveMemoryRoot);
    oesqx::paths::SetRootForTest(MemoryRoot());
    ::mkdir((MemoryRoot() + "/tmp").c_str(), 0700);
  }
  for (const char* dir : {"/var", "/var/quorix", "/var/quorix/log", "/var/quorix/seal"}) {
    ::mkdir(oesqx::paths::Resolve(dir).c_str(), 0700);
  }
  g_blHasLoadDlg = 1;  // message boxes go to a silent callback, never to a screen
  pfnMessageBoxCB = SilentBox;
  oesqx::offline::SetPosterForTest([](const std::string& body, const char*) {
    return body.size() % 2 == 0;  // the server answers some uploads, not others
  });
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = Setup();
  (void)ready;
  // First byte: how much of the rest is the digest file (0xFF: none).
  const size_t digest_len = size > 0 && data[0] != 0xFF ? data[0] % 40 : 0;
  const uint8_t* rest = size > 0 ? data + 1 : data;
  const size_t rest_len = size > 0 ? size - 1 : 0;
  const size_t d = digest_len < rest_len ? digest_len : rest_len;
  const std::string log = oesqx::paths::Resolve(oesqx::paths::kOfflineLog);
  const std::string digest = oesqx::paths::Resolve(oesqx::paths::kOfflineDigest);
  std::remove(digest.c_str());
  if (size > 0 && data[0] != 0xFF) oesqx::ReplaceFileAtomically(digest, rest, d);
  oesqx::ReplaceFileAtomically(log, rest + d, rest_len - d);
  oesqx::offline::Upload();
  oesqx::offline::Record("FUZZ", "20260101000000Z", static_cast<int>(size), false);
  return 0;
}
