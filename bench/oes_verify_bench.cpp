// OES_Verify of an SM2 stamp (the sample V6 seal of about 6 KB, no roots)
// beside OpenSSL's own SM2 verification of the same signature over the same
// signed bytes. The ratio shows what reading the stamp, loading its seal,
// the checks and the offline record cost on top (goal: at least 0.8x). Run
// with OESQX_PATH_ROOT set to a scratch folder: the offline records and the
// debug log go there.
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
#include "tools/softskf/certgen.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr char kId[] = "1234567812345678";

// SM2 signature of `data` with the identity, DER-encoded.
Bytes Sm2Sign(EVP_PKEY* key, const uint8_t* data, size_t len) {
  oesqx::ossl::MdCtxPtr md(EVP_MD_CTX_new());
  EVP_PKEY_CTX* pctx = EVP_PKEY_CTX_new(key, nullptr);
  EVP_PKEY_CTX_set1_id(pctx, kId, 16);
  EVP_MD_CTX_set_pkey_ctx(md.get(), pctx);
  EVP_DigestSignInit(md.get(), nullptr, EVP_sm3(), nullptr, key);
  size_t sig_len = 80;
  Bytes sig(sig_len);
  EVP_DigestSign(md.get(), sig.data(), &sig_len, data, len);
  sig.resize(sig_len);
  EVP_PKEY_CTX_free(pctx);
  return sig;
}

// r || s of a DER SM2 signature.
Bytes RawOf(const Bytes& der) {
  const unsigned char* p = der.data();
  ECDSA_SIG* s = d2i_ECDSA_SIG(nullptr, &p, static_cast<long>(der.size()));
  Bytes raw(64, 0);
  if (s != nullptr) {
    BN_bn2binpad(ECDSA_SIG_get0_r(s), raw.data(), 32);
    BN_bn2binpad(ECDSA_SIG_get0_s(s), raw.data() + 32, 32);
    ECDSA_SIG_free(s);
  }
  return raw;
}

struct StampFixture {
  oesqx::ossl::PkeyPtr key = softkey::GenerateKey(softkey::KeyAlg::kSm2, 0);
  Bytes stamp, signed_range, der_sig;

  StampFixture() {
    softkey::CertRequest req;
    req.common_name = "Bench Signer";
    std::string error;
    oesqx::ossl::X509Ptr cert = softkey::MakeCertificate(key.get(), req, nullptr, nullptr, &error);
    const Bytes cert_der = softkey::CertDer(cert.get());
    const Bytes seal = oesqx::bench::SampleSealFile();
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
      der_sig = Sm2Sign(key.get(), d, n);
      *sig = RawOf(der_sig);
      signed_range.assign(d, d + n);
      return 0;
    }, &stamp);
  }
};

const StampFixture& Fixture() {
  static const StampFixture f;
  return f;
}

void Ours_StampVerify(benchmark::State& state) {
  std::vector<unsigned char> stamp = Fixture().stamp;
  for (auto _ : state) {
    const int r = OES_Verify(nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, stamp.data(),
                             static_cast<int>(stamp.size()), 0);
    if (r != 0) state.SkipWithError("not verified");
    benchmark::DoNotOptimize(r);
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

BENCHMARK(Ours_StampVerify);
BENCHMARK(Peer_StampVerify);

}  // namespace
