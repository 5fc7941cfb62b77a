// Signing with a key: CertSignData on the software SM2 key (open and logged
// in) beside OpenSSL's own SM2 signing of the same data (EVP, identity
// "1234567812345678"); PKCSCertSignData through SoftHSM2 beside C_SignInit
// and C_Sign called directly on the same session with the same key. Set
// OESQX_PATH_ROOT to a scratch folder for the run (our calls write their
// debug log lines). The SoftHSM2 cases are skipped when its tools are
// missing.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_fixtures.h"
#include "bench/sm2_peer.h"
#include "crypto/digest.h"
#include "crypto/ossl_ptr.h"
#include "keys/key_internal.h"
#include "common/settings.h"
#include "image/qx_image.h"
#include "keys/keys.h"
#include "oes/oes_api.h"
#include "seal/seal_operator.h"
#include "tools/softskf/certgen.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

const Bytes& Data() {
  static const Bytes data(1024, 0x5A);  // a signature structure's to-be-signed part
  return data;
}

using oesqx::bench::OpenSoftKey;
using oesqx::bench::ScratchDir;

void Ours_KeySignSm2(benchmark::State& state) {
  if (!OpenSoftKey()) {
    state.SkipWithError("software key not available");
    return;
  }
  for (auto _ : state) {
    InitCardInforamtion();  // as every caller does first: inside the window
    unsigned char* sig = nullptr;
    unsigned short len = 0;
    int type = 0;
    if (CertSignData(Data().data(), static_cast<int>(Data().size()), &sig, &len, &type) != 0) {
      state.SkipWithError("CertSignData failed");
      break;
    }
    std::free(sig);
  }
}
BENCHMARK(Ours_KeySignSm2);

void Peer_KeySignSm2(benchmark::State& state) {
  oesqx::ossl::PkeyPtr key(EVP_PKEY_Q_keygen(nullptr, nullptr, "SM2"));
  for (auto _ : state) {
    const Bytes sig = oesqx::bench::OpenSslSm2Sign(key.get(), Data().data(), Data().size());
    benchmark::DoNotOptimize(sig.data());
  }
}
BENCHMARK(Peer_KeySignSm2);

// A SoftHSM2 token with an RSA-2048 key and certificate, open and logged in.
PKCS11FUNC* OpenToken() {
  static int state = 0;
  if (state != 0) return state > 0 ? &g_oPKCSFunc[0] : nullptr;
  state = -1;
  const std::string dir = ScratchDir("softhsm");
  fs::create_directories(dir + "/tokens");
  std::ofstream(dir + "/softhsm2.conf") << "directories.tokendir = " << dir
                                        << "/tokens\nobjectstore.backend = file\nlog.level = ERROR\n";
  ::setenv("SOFTHSM2_CONF", (dir + "/softhsm2.conf").c_str(), 1);
  oesqx::ossl::PkeyPtr key = softkey::GenerateKey(softkey::KeyAlg::kRsa, 2048);
  softkey::CertRequest req;
  req.common_name = "Bench";
  std::string error;
  oesqx::ossl::X509Ptr cert = softkey::MakeCertificate(key.get(), req, nullptr, nullptr, &error);
  if (!cert) return nullptr;
  const Bytes der = softkey::CertDer(cert.get()), pem = softkey::KeyPem(key.get());
  std::ofstream(dir + "/c.der", std::ios::binary).write(reinterpret_cast<const char*>(der.data()), der.size());
  std::ofstream(dir + "/k.pem", std::ios::binary).write(reinterpret_cast<const char*>(pem.data()), pem.size());
  const std::string tool = "pkcs11-tool --module /usr/lib/softhsm/libsofthsm2.so --login --pin 123456 ";
  const std::string quiet = " >/dev/null 2>&1";
  if (std::system(("softhsm2-util --init-token --free --label B --pin 123456 --so-pin 12345678" + quiet).c_str()) != 0 ||
      std::system((tool + "--write-object " + dir + "/c.der --type cert --id 01 --label b" + quiet).c_str()) != 0 ||
      std::system((tool + "--write-object " + dir + "/k.pem --type privkey --id 01 --label b" + quiet).c_str()) != 0)
    return nullptr;
  oesqx::CopySetting(g_cPKCSDll[0], sizeof(g_cPKCSDll[0]), "/usr/lib/softhsm/libsofthsm2.so");
  LoadPKCSDrv(0);
  PKCS11FUNC* f = &g_oPKCSFunc[0];
  if (f->hDll == nullptr || PKCSInitCert(f, false) != 0 || PKCSLogin(f, "123456") != 0) return nullptr;
  state = 1;
  return f;
}

void Ours_KeySignPkcs11(benchmark::State& state) {
  PKCS11FUNC* f = OpenToken();
  if (f == nullptr) {
    state.SkipWithError("SoftHSM2 token not available");
    return;
  }
  for (auto _ : state) {
    unsigned char* sig = nullptr;
    unsigned short len = 0;
    if (PKCSCertSignData(f, false, Data().data(), static_cast<int>(Data().size()), &sig, &len, nullptr) != 0) {
      state.SkipWithError("PKCSCertSignData failed");
      break;
    }
    std::free(sig);
  }
}
BENCHMARK(Ours_KeySignPkcs11);

void Peer_KeySignPkcs11(benchmark::State& state) {
  PKCS11FUNC* f = OpenToken();
  CK_OBJECT_HANDLE key = 0;
  if (f == nullptr || oesqx::keys::FindPkcsPrivateKey(f, &key, -1) != 0) {
    state.SkipWithError("SoftHSM2 token not available");
    return;
  }
  for (auto _ : state) {
    unsigned char info[35];
    oesqx::keys::Sha1DigestInfo(Data().data(), Data().size(), info);
    CK_MECHANISM mech = {CKM_RSA_PKCS, nullptr, 0};
    unsigned char sig[512];
    CK_ULONG len = sizeof(sig);
    if (f->C_SignInit(f->hSession, &mech, key) != CKR_OK ||
        f->C_Sign(f->hSession, info, sizeof(info), sig, &len) != CKR_OK) {
      state.SkipWithError("C_Sign failed");
      break;
    }
  }
}
BENCHMARK(Peer_KeySignPkcs11);

// OES_GetSealList from the software key inside the four-second window of
// the key check: reading the key's seal object and walking its records.
// No peer: the figure is the time per call.
void Ours_SealListFromKey(benchmark::State& state) {
  if (!OpenSoftKey()) {
    state.SkipWithError("software key not available");
    return;
  }
  static const bool stored = [] {
    CSealOperator op;
    oesqx::QxImage picture(1, 1, 24);
    for (const char* id : {"BENCH-1", "BENCH-2", "BENCH-3"}) {
      if (op.CreateNewSeal(SEAL_KIND_OFFICIAL, id, "Bench", "", "QX", 0, 0, 0, 24, &picture, false,
                           false, 0, 0, 0) == nullptr)
        return false;
    }
    unsigned char* file = nullptr;
    const int n = op.SaveData(&file, 0);
    const bool ok = n > 0 && SKFCertWriteData("QXSeal", 30000, file, n) == n;
    std::free(file);
    return ok;
  }();
  if (!stored) {
    state.SkipWithError("seal object not written");
    return;
  }
  g_cSealServAddr[0] = '\0';
  g_blReadSealServInf = 1;  // no configuration file: the key is the source
  std::vector<unsigned char> list(8192);
  for (auto _ : state) {
    int len = static_cast<int>(list.size());
    if (OES_GetSealList(list.data(), &len) != 0) state.SkipWithError("no list");
    benchmark::DoNotOptimize(len);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(Ours_SealListFromKey)->Unit(benchmark::kMicrosecond);

}  // namespace
