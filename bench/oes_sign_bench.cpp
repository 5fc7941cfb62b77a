// OES_Sign with the software SM2 key (open and logged in, the sample seal on
// it, no servers) beside OpenSSL's own SM2 signing of the bytes our call
// signs: the to-be-signed element of the stamp it makes. The ratio shows
// what fetching the seal from the key, loading it, building the structure
// and the key's own signing cost on top (goal: at least 0.5x). Run with
// OESQX_PATH_ROOT set to a scratch folder: the debug log goes there.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <string>
#include <vector>

#include "bench/bench_fixtures.h"
#include "bench/sm2_peer.h"
#include "common/settings.h"
#include "crypto/ossl_ptr.h"
#include "keys/keys.h"
#include "oes/oes_api.h"
#include "oes/signature.h"

namespace {

using Bytes = std::vector<unsigned char>;
constexpr char kSealId[] = "BENCH";

// The sample seal written to the key's seal object, once.
bool PutSampleSeal() {
  static const bool stored = [] {
    const Bytes file = oesqx::bench::SampleSealFile(kSealId);
    return !file.empty() &&
           SKFCertWriteData("QXSeal", 30000, const_cast<unsigned char*>(file.data()),
                            static_cast<int>(file.size())) == static_cast<int>(file.size());
  }();
  g_cSealServAddr[0] = g_cSealPubServAddr[0] = '\0';
  g_blReadSealServInf = 1;  // no configuration file: the key is the source
  g_blJianCeMode = 0;
  return stored;
}

// One stamp of a fixed digest; empty on failure.
Bytes Stamp() {
  std::string id = kSealId, property = "contract-7", time = "20250601101010Z";
  Bytes digest(32, 0xA7), out(65536);
  int len = static_cast<int>(out.size());
  if (OES_Sign(reinterpret_cast<unsigned char*>(id.data()), static_cast<int>(id.size()),
               reinterpret_cast<unsigned char*>(property.data()), static_cast<int>(property.size()),
               digest.data(), static_cast<int>(digest.size()), nullptr, 0,
               reinterpret_cast<unsigned char*>(time.data()), static_cast<int>(time.size()),
               out.data(), &len) != 0) {
    return {};
  }
  out.resize(static_cast<size_t>(len));
  return out;
}

void Ours_StampSign(benchmark::State& state) {
  if (!oesqx::bench::OpenSoftKey() || !PutSampleSeal()) {
    state.SkipWithError("software key not available");
    return;
  }
  for (auto _ : state) {
    const Bytes stamp = Stamp();
    if (stamp.empty()) {
      state.SkipWithError("OES_Sign failed");
      break;
    }
    benchmark::DoNotOptimize(stamp.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(Ours_StampSign);

void Peer_StampSign(benchmark::State& state) {
  if (!oesqx::bench::OpenSoftKey() || !PutSampleSeal()) {
    state.SkipWithError("software key not available");
    return;
  }
  // The bytes to sign: the to-be-signed element of a stamp of ours.
  const Bytes stamp = Stamp();
  oesqx::oes::SignatureParts parts;
  if (stamp.empty() ||
      oesqx::oes::ReadSignature(stamp.data(), stamp.size(), &parts) != oesqx::oes::ReadStop::kOk) {
    state.SkipWithError("no stamp to take the signed bytes from");
    return;
  }
  const Bytes tbs = parts.signed_range.Copy();
  oesqx::ossl::PkeyPtr key(EVP_PKEY_Q_keygen(nullptr, nullptr, "SM2"));
  for (auto _ : state) {
    const Bytes sig = oesqx::bench::OpenSslSm2Sign(key.get(), tbs.data(), tbs.size());
    benchmark::DoNotOptimize(sig.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(Peer_StampSign);

}  // namespace
