// OES_Verify_BM's path on arbitrary input: the first two bytes give the
// length of a classification text that follows, the rest is the stamp.
// No roots, no servers; offline records go to a scratch path root.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/paths.h"
#include "common/settings.h"
#include "oes/remembered_seal.h"
#include "oes/verify_report.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (std::getenv("OESQX_PATH_ROOT") == nullptr) {
    static char root[] = "/tmp/oesqx_verify_fuzz.XXXXXX";
    if (::mkdtemp(root) != nullptr) ::setenv("OESQX_PATH_ROOT", root, 1);
  }
  g_blReadSealServInf = 1;  // no configuration file: no server, no roots
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > (1u << 16)) return 0;
  const size_t bm_len = std::min<size_t>(size - 2, (static_cast<size_t>(data[0]) << 8) | data[1]);
  const std::vector<uint8_t> bm(data + 2, data + 2 + bm_len);
  const std::vector<uint8_t> stamp(data + 2 + bm_len, data + size);
  OESQX_VERIFY_REPORT report;
  const int rc = OESQX_VerifyWithReport(stamp.empty() ? nullptr : stamp.data(), static_cast<int>(stamp.size()),
                                        nullptr, 0, bm.empty() ? nullptr : bm.data(), static_cast<int>(bm.size()),
                                        0, &report);
  if (report.result != rc || report.stepCount < 1 || report.stepCount > OESQX_REPORT_MAX_STEPS) std::abort();
  bool failed = rc != 0;
  for (int i = 0; i < report.stepCount; ++i) {
    if (std::memchr(report.steps[i].detail, 0, sizeof(report.steps[i].detail)) == nullptr) std::abort();
    failed = failed || report.steps[i].outcome == OESQX_STEP_FAILED;
  }
  // The bottom line follows the steps; every text of the record ends.
  if ((report.verdict == OESQX_VERDICT_INVALID) != failed) std::abort();
  if (rc == 0 && report.verdict == OESQX_VERDICT_VALID) std::abort();  // no root, no document here
  if (std::memchr(report.seal.name, 0, sizeof(report.seal.name)) == nullptr ||
      std::memchr(report.signer.subject, 0, sizeof(report.signer.subject)) == nullptr ||
      std::memchr(report.signTime, 0, sizeof(report.signTime)) == nullptr ||
      std::memchr(report.stampedDigest, 0, sizeof(report.stampedDigest)) == nullptr)
    std::abort();
  if (rc == 0 && stamp.size() < 4) std::abort();
  // Keep the scratch offline log small.
  static unsigned runs = 0;
  if (++runs % 256 == 0) ::unlink(oesqx::paths::Resolve(oesqx::paths::kOfflineLog).c_str());
  oesqx::oes::ForgetSeal();
  return 0;
}
