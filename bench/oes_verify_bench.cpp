// OES_Verify of an SM2 stamp (the sample V6 seal of about 6 KB, no roots)
// beside OpenSSL's own SM2 verification of the same signature over the same
// signed bytes. The ratio shows what reading the stamp, loading its seal,
// the checks and the offline record cost on top (goal: at least 0.8x).
// Warm, the same stamp again (seal container and signer certificate known
// from the run before); cold, each call verifies a stamp of its own signer
// and of its own seal file. Run with OESQX_PATH_ROOT set to a scratch
// folder: the offline records and the debug log go there.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_fixtures.h"
#include "bench/sm2_peer.h"
#include "crypto/ossl_ptr.h"
#include "oes/oes_api.h"
#include "oes/signature.h"
#include "oes/verify_report.h"
#include "tools/softskf/certgen.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct StampFixture {
  oesqx::ossl::PkeyPtr key = softkey::GenerateKey(softkey::KeyAlg::kSm2, 0);
  Bytes stamp, signed_range, der_sig;

  explicit StampFixture(const Bytes& seal = oesqx::bench::SampleSealFile()) {
    softkey::CertRequest req;
    req.common_name = "Bench Signer";
    std::string error;
    oesqx::ossl::X509Ptr cert = softkey::MakeCertificate(key.get(), req, nullptr, nullptr, &error);
    const Bytes cert_der = softkey::CertDer(cert.get());
    const Bytes digest(32, 0x5A);
    const std::string time = "20250601101010Z";
    oesqx::oes::SignatureInput in;
    in.seal = seal.data();
    in.seal_size = seal.size();
    in.digest = digest.data();
    in.digest_size = digest.size();
    in.sign_time = reinterpret_cast<const uint8_t*>(time.data());
    in.sign_time_size = static_cast<int>(time.size());
    in.certificate = cert_der.data();
    in.certificate_size = cert_der.size();
    oesqx::oes::BuildSignature(in, [this](const uint8_t* d, size_t n, std::vector<uint8_t>* sig) {
      der_sig = oesqx::bench::OpenSslSm2Sign(key.get(), d, n);
      *sig = oesqx::bench::DerToRaw64(der_sig);
      signed_range.assign(d, d + n);
      return 0;
    }, &stamp);
  }
};

const StampFixture& Fixture() {
  static const StampFixture f;
  return f;
}

// Stamps of distinct signers over the sample seal saved with distinct key
// factors.
std::vector<Bytes> ColdStamps() {
  std::vector<Bytes> stamps;
  for (const Bytes& seal : oesqx::bench::ResavedSealFiles(oesqx::bench::SampleSealFile()))
    stamps.push_back(StampFixture(seal).stamp);
  return stamps;
}

void VerifyEach(benchmark::State& state, std::vector<Bytes> stamps) {
  if (stamps.empty()) {
    state.SkipWithError("no stamps");
    return;
  }
  size_t i = 0;
  for (auto _ : state) {
    Bytes& stamp = stamps[i++ % stamps.size()];
    const int r = OES_Verify(nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, stamp.data(),
                             static_cast<int>(stamp.size()), 0);
    if (r != 0) state.SkipWithError("not verified");
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(state.iterations());
}

void Ours_StampVerifyCold(benchmark::State& state) { VerifyEach(state, ColdStamps()); }

void Ours_StampVerifyWarm(benchmark::State& state) { VerifyEach(state, {Fixture().stamp}); }

// The same verification filling the report record (the path of "oesqx
// verify"): the signer's certificate described, the seal and digests noted.
void Ours_StampVerifyReport(benchmark::State& state) {
  const std::vector<unsigned char> stamp = Fixture().stamp;
  OESQX_VERIFY_REPORT report;
  for (auto _ : state) {
    const int r = OESQX_VerifyWithReport(stamp.data(), static_cast<int>(stamp.size()), nullptr, 0, nullptr, 0, 0,
                                         &report);
    if (r != 0 || report.signer.subject[0] == '\0') state.SkipWithError("not verified");
    benchmark::DoNotOptimize(report);
  }
  state.SetItemsProcessed(state.iterations());
}

void Peer_StampVerify(benchmark::State& state) {
  const StampFixture& f = Fixture();
  for (auto _ : state) {
    const int r = oesqx::bench::OpenSslSm2Verify(f.key.get(), f.der_sig.data(), f.der_sig.size(),
                                                 f.signed_range.data(), f.signed_range.size());
    if (r != 1) state.SkipWithError("not verified");
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(Ours_StampVerifyCold)->Name("Ours_StampVerify/cold");
BENCHMARK(Ours_StampVerifyWarm)->Name("Ours_StampVerify/warm");
BENCHMARK(Ours_StampVerifyReport);
BENCHMARK(Peer_StampVerify);

}  // namespace
