// Signature verification: SM2 (digest with identity + verification from the
// raw key bytes) beside OpenSSL's own SM2 verification through EVP with a
// parsed key and, when installed, Botan's; SM2 verification of a ready
// digest beside OpenSSL's EVP_PKEY_verify, and beside OpenSSL's P-256
// ECDSA verification (assembly); and RSA-2048 through SSLVerifySignedData beside EVP on the same
// data and signature, from the DER certificate and from a parsed key. Our
// calls also write their debug log lines (set OESQX_PATH_ROOT to a scratch
// folder for the run).
#include <benchmark/benchmark.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <stdexcept>
#include <vector>

#if defined(OESQX_HAVE_BOTAN)
#include <botan/ec_group.h>
#include <botan/pubkey.h>
#include <botan/sm2.h>
#endif

#include "bench/sm2_peer.h"
#include "crypto/ossl_ptr.h"
#include "crypto/sig_verify.h"
#include "crypto/sm2_verify.h"

namespace {

using Bytes = std::vector<unsigned char>;

struct Sm2Fixture {
  oesqx::ossl::PkeyPtr key{EVP_PKEY_Q_keygen(nullptr, nullptr, "SM2")};
  Bytes pub = Bytes(65);
  Bytes msg = Bytes(32, 0x5A);  // a document digest, as stamps sign it
  Bytes sig;

  Sm2Fixture() {
    size_t len = 0;
    EVP_PKEY_get_octet_string_param(key.get(), OSSL_PKEY_PARAM_PUB_KEY, pub.data(), 65, &len);
    sig = oesqx::bench::OpenSslSm2Sign(key.get(), msg.data(), msg.size());
  }
};

const Sm2Fixture& Sm2() {
  static const Sm2Fixture f;
  return f;
}

void Ours_Sm2Verify(benchmark::State& state) {
  const Sm2Fixture& f = Sm2();
  const Bytes xy(f.pub.begin() + 1, f.pub.end());
  for (auto _ : state) {
    unsigned char e[32];
    SM3_WithSM2(e, f.msg.data(), static_cast<int>(f.msg.size()), nullptr, 0, xy.data(), 64);
    const int r = SM2_Verify_DATA(e, f.sig.data(), static_cast<int>(f.sig.size()), f.pub.data(), 65);
    if (r != 1) state.SkipWithError("not verified");
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(state.iterations());
}

void Peer_Sm2Verify(benchmark::State& state) {
  const Sm2Fixture& f = Sm2();
  for (auto _ : state) {
    const int r = oesqx::bench::OpenSslSm2Verify(f.key.get(), f.sig.data(), f.sig.size(), f.msg.data(),
                                                 f.msg.size());
    if (r != 1) state.SkipWithError("not verified");
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(state.iterations());
}

struct RsaFixture {
  Bytes cert, data = Bytes(1024, 0x33), sig;

  RsaFixture() {
    oesqx::ossl::PkeyPtr key(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", size_t{2048}));
    oesqx::ossl::X509Ptr x(X509_new());
    X509_set_version(x.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x.get()), 1);
    X509_NAME* name = X509_get_subject_name(x.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("bench"), -1, -1, 0);
    X509_set_issuer_name(x.get(), name);
    X509_gmtime_adj(X509_getm_notBefore(x.get()), 0);
    X509_gmtime_adj(X509_getm_notAfter(x.get()), 86400);
    X509_set_pubkey(x.get(), key.get());
    X509_sign(x.get(), key.get(), EVP_sha256());
    unsigned char* der = nullptr;
    const int len = i2d_X509(x.get(), &der);
    cert.assign(der, der + len);
    OPENSSL_free(der);
    oesqx::ossl::MdCtxPtr md(EVP_MD_CTX_new());
    EVP_DigestSignInit(md.get(), nullptr, EVP_sha256(), nullptr, key.get());
    size_t sig_len = 256;
    sig.resize(sig_len);
    EVP_DigestSign(md.get(), sig.data(), &sig_len, data.data(), data.size());
  }
};

const RsaFixture& Rsa() {
  static const RsaFixture f;
  return f;
}

void Ours_Rsa2048Sha256Verify(benchmark::State& state) {
  const RsaFixture& f = Rsa();
  for (auto _ : state) {
    const int r = SSLVerifySignedData(f.cert.data(), static_cast<int>(f.cert.size()), f.data.data(),
                                      static_cast<unsigned>(f.data.size()), f.sig.data(),
                                      static_cast<unsigned>(f.sig.size()), 4);
    if (r != 1) state.SkipWithError("not verified");
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(state.iterations());
}

// The same verification from an already parsed key (OpenSSL's own rate).
void Peer_Rsa2048Sha256VerifyParsedKey(benchmark::State& state) {
  const RsaFixture& f = Rsa();
  const unsigned char* p = f.cert.data();
  oesqx::ossl::X509Ptr x(d2i_X509(nullptr, &p, static_cast<long>(f.cert.size())));
  EVP_PKEY* key = X509_get0_pubkey(x.get());
  for (auto _ : state) {
    oesqx::ossl::MdCtxPtr md(EVP_MD_CTX_new());
    EVP_DigestVerifyInit(md.get(), nullptr, EVP_sha256(), nullptr, key);
    const int r = EVP_DigestVerify(md.get(), f.sig.data(), f.sig.size(), f.data.data(), f.data.size());
    if (r != 1) state.SkipWithError("not verified");
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(state.iterations());
}

// From the DER certificate, as SSLVerifySignedData is called.
void Peer_Rsa2048Sha256Verify(benchmark::State& state) {
  const RsaFixture& f = Rsa();
  for (auto _ : state) {
    const unsigned char* p = f.cert.data();
    oesqx::ossl::X509Ptr x(d2i_X509(nullptr, &p, static_cast<long>(f.cert.size())));
    EVP_PKEY* key = X509_get0_pubkey(x.get());
    oesqx::ossl::MdCtxPtr md(EVP_MD_CTX_new());
    EVP_DigestVerifyInit(md.get(), nullptr, EVP_sha256(), nullptr, key);
    const int r = EVP_DigestVerify(md.get(), f.sig.data(), f.sig.size(), f.data.data(), f.data.size());
    if (r != 1) state.SkipWithError("not verified");
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(state.iterations());
}

// The verification step alone, from the digest e.
void Ours_Sm2VerifyDigest(benchmark::State& state) {
  const Sm2Fixture& f = Sm2();
  unsigned char e[32];
  SM3_WithSM2(e, f.msg.data(), static_cast<int>(f.msg.size()), nullptr, 0, f.pub.data() + 1, 64);
  for (auto _ : state) {
    const int r = SM2_Verify_DATA(e, f.sig.data(), static_cast<int>(f.sig.size()), f.pub.data(), 65);
    if (r != 1) state.SkipWithError("not verified");
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(state.iterations());
}

void Peer_Sm2VerifyDigest(benchmark::State& state) {
  const Sm2Fixture& f = Sm2();
  unsigned char e[32];
  SM3_WithSM2(e, f.msg.data(), static_cast<int>(f.msg.size()), nullptr, 0, f.pub.data() + 1, 64);
  for (auto _ : state) {
    oesqx::ossl::PkeyCtxPtr ctx(EVP_PKEY_CTX_new(f.key.get(), nullptr));
    const int r = EVP_PKEY_verify_init(ctx.get()) == 1
                      ? EVP_PKEY_verify(ctx.get(), f.sig.data(), f.sig.size(), e, 32)
                      : -1;
    if (r != 1) state.SkipWithError("not verified");
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(state.iterations());
}

// OpenSSL's ECDSA verification on P-256, a curve of the same size for which
// OpenSSL carries hand-written assembly: the practical limit of this work
// on this processor. As `openssl speed ecdsap256` runs it: the context made
// once, a ready 32-byte digest.
struct P256Fixture {
  oesqx::ossl::PkeyPtr key{EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256")};
  Bytes digest = Bytes(32, 0x5A);
  Bytes sig = Bytes(80);
  oesqx::ossl::PkeyCtxPtr verify{EVP_PKEY_CTX_new(key.get(), nullptr)};

  P256Fixture() {
    oesqx::ossl::PkeyCtxPtr sign(EVP_PKEY_CTX_new(key.get(), nullptr));
    size_t len = sig.size();
    if (!sign || EVP_PKEY_sign_init(sign.get()) != 1 ||
        EVP_PKEY_sign(sign.get(), sig.data(), &len, digest.data(), digest.size()) != 1 ||
        !verify || EVP_PKEY_verify_init(verify.get()) != 1)
      throw std::runtime_error("P-256 fixture");
    sig.resize(len);
  }
};

void Peer_Sm2VerifyVsP256(benchmark::State& state) {
  static const P256Fixture f;
  for (auto _ : state) {
    const int r = EVP_PKEY_verify(f.verify.get(), f.sig.data(), f.sig.size(), f.digest.data(), 32);
    if (r != 1) state.SkipWithError("not verified");
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(Ours_Sm2Verify);
BENCHMARK(Peer_Sm2Verify);
BENCHMARK(Ours_Sm2VerifyDigest);
BENCHMARK(Peer_Sm2VerifyDigest);
// Our SM2_Verify_DATA from the digest (the case above) beside it.
BENCHMARK(Ours_Sm2VerifyDigest)->Name("Ours_Sm2VerifyVsP256");
BENCHMARK(Peer_Sm2VerifyVsP256);

#if defined(OESQX_HAVE_BOTAN)
// Botan's SM2 verification of the same message, signature (DER) and key,
// identity and digest included as in Ours_Sm2Verify.
void Peer_Sm2VerifyBotan(benchmark::State& state) {
  const Sm2Fixture& f = Sm2();
  const Botan::EC_Group group("sm2p256v1");
  const Botan::SM2_PublicKey key(group, group.OS2ECP(f.pub.data(), f.pub.size()));
  for (auto _ : state) {
    Botan::PK_Verifier verifier(key, std::string(oesqx::bench::kSm2Id) + ",SM3", Botan::DER_SEQUENCE);
    const bool ok = verifier.verify_message(f.msg.data(), f.msg.size(), f.sig.data(), f.sig.size());
    if (!ok) state.SkipWithError("not verified");
    benchmark::DoNotOptimize(ok);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(Ours_Sm2Verify)->Name("Ours_Sm2VerifyBotan");
BENCHMARK(Peer_Sm2VerifyBotan);
#endif
BENCHMARK(Ours_Rsa2048Sha256Verify);
BENCHMARK(Peer_Rsa2048Sha256Verify);
BENCHMARK(Ours_Rsa2048Sha256Verify)->Name("Ours_Rsa2048Sha256VerifyParsedKey");
BENCHMARK(Peer_Rsa2048Sha256VerifyParsedKey);

}  // namespace
