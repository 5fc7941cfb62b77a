// OES calls from several threads at once. Document readers call the
// provider from one thread, but one that does not must not bring it down:
// the seal each verification remembers is shared by all threads. This file
// also builds alone for the ThreadSanitizer run (tools/tsan_webseal.sh).
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "common/settings.h"
#include "oes/offline_log.h"
#include "oes/oes_api.h"
#include "oes/remembered_seal.h"
#include "oes_fixtures.h"
#include "tools/softskf/certgen.h"

namespace oesqx::test {
namespace {

// A stamp of a V6 seal named `id`, signed by `key` under `cert`.
Bytes StampOfSeal(const char* id, EVP_PKEY* key, const Bytes& cert) {
  V6SealSpec seal;
  seal.id = id;
  seal.size = 24;
  StampSpec spec;
  spec.seal = V6Seal(seal);
  spec.signer = key;
  spec.signer_cert = cert;
  return Stamp(spec);
}

std::string SealIdOfRemembered() {
  unsigned char id[256] = {};
  int id_len = 0;
  const int rc = OES_GetSealInfo(nullptr, 0, id, &id_len, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 nullptr, nullptr, nullptr, nullptr, nullptr);
  return rc == 0 ? reinterpret_cast<char*>(id) : "error " + std::to_string(rc);
}

// Eight threads verify two stamps in turn and read the remembered seal's
// properties and picture in between: every verification passes and every
// reading finds one of the two seals whole.
TEST(OesThreads, VerifyingFromEightThreadsSharesTheRememberedSeal) {
  constexpr int kThreads = 8, kRounds = 40;
  PathRoot root;
  root.MakeDir("/var/quorix/log/");
  root.MakeDir("/var/quorix/seal/");
  // Offline records go to a stand-in publishing server, not to the disk.
  g_blReadSealServInf = 1;
  CopySetting(g_cSealPubServAddr, sizeof(g_cSealPubServAddr), "http://127.0.0.1:9/");
  offline::SetPosterForTest([](const std::string&, const char*) { return true; });

  ossl::PkeyPtr key = softkey::GenerateKey(softkey::KeyAlg::kSm2, 0);
  softkey::CertRequest req;
  req.common_name = "Signer";
  std::string error;
  ossl::X509Ptr cert = softkey::MakeCertificate(key.get(), req, nullptr, nullptr, &error);
  ASSERT_TRUE(cert) << error;
  const Bytes cert_der = softkey::CertDer(cert.get());
  const Bytes stamps[2] = {StampOfSeal("SEAL-A", key.get(), cert_der), StampOfSeal("SEAL-B", key.get(), cert_der)};

  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRounds; ++i) {
        Bytes stamp = stamps[(t + i) % 2];
        wrong += OES_Verify(nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, stamp.data(),
                            static_cast<int>(stamp.size()), 0) == 0 ? 0 : 1;
        const std::string id = SealIdOfRemembered();
        wrong += id == "SEAL-A" || id == "SEAL-B" ? 0 : 1;
        int gif_len = 0;
        wrong += OES_GetSealImage(nullptr, 0, 0, nullptr, &gif_len, nullptr, nullptr) == 0 && gif_len > 2000 ? 0 : 1;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  offline::SetPosterForTest(nullptr);
  g_cSealPubServAddr[0] = '\0';
  oes::ForgetSeal();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace oesqx::test
