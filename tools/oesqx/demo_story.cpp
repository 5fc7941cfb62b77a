// The stamping part of "oesqx demo": a demo CA and a software SM2 key it
// certifies, the sample seal on the key, a stamped and verified document,
// the stamp's picture, and a one-byte change that verification catches.
// Everything lives below the demo's output folder.
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/oesqx/cli.h"
#include "tools/oesqx/commands.h"
#include "tools/softskf/certgen.h"

namespace oesqx::cli {
namespace {

constexpr char kDemoPin[] = "123456";

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& b) {
  return WriteWholeFile(path, b.data(), b.size());
}

// A CA certificate and key (PEM) and the certificate (DER) as a trusted root.
bool MakeDemoCa(const std::string& dir, const std::string& root_store) {
  oesqx::ossl::PkeyPtr key = softkey::GenerateKey(softkey::KeyAlg::kSm2, 0);
  softkey::CertRequest req;
  req.organization = "oesqx demo";
  req.common_name = "oesqx Demo CA";
  req.is_ca = true;
  std::string error;
  oesqx::ossl::X509Ptr cert = key ? softkey::MakeCertificate(key.get(), req, nullptr, nullptr, &error) : nullptr;
  if (!cert) {
    std::fprintf(stderr, "oesqx: demo CA: %s\n", error.c_str());
    return false;
  }
  ::mkdir((root_store).c_str(), 0700);
  return WriteBytes(dir + "/demo-ca.pem", softkey::CertPem(cert.get())) &&
         WriteBytes(dir + "/demo-ca.key", softkey::KeyPem(key.get())) &&
         WriteBytes(root_store + "/demo-ca.cer", softkey::CertDer(cert.get()));
}

}  // namespace

int RunWords(const std::vector<std::string>& words) {
  std::fflush(stdout);
  const int rc = RunCommandLine(words);
  std::fflush(stdout);
  return rc;
}

bool Outcome(const char* what, bool ok) {
  std::printf("[%s] %s\n", ok ? " ok " : "FAIL", what);
  return ok;
}

bool RunStampStory(const std::string& dir, const std::string& seal_file, const std::string& seal_id) {
  bool ok = true;
  std::printf("== a software SM2 key certified by a demo CA\n");
  const std::string roots = dir + "/root/var/quorix/seal/rootcer";
  // A run before left its own key here: start again with a fresh one.
  std::error_code ignored;
  std::filesystem::remove_all(dir + "/key", ignored);
  ok &= Outcome("make the demo CA (trusted as the only root)", MakeDemoCa(dir, roots));
  ok &= Outcome("make the key", RunWords({"key", "create", dir + "/key", "--sm2", "--name", "Demo Holder", "--ca",
                                                dir + "/demo-ca.pem", dir + "/demo-ca.key"}) == 0);
  ok &= Outcome("put the sample seal on the key", RunWords({"key", "put-seal", seal_file, "--pin", kDemoPin}) == 0);
  std::printf("== the key's seals\n");
  ok &= Outcome("list them", RunWords({"seal", "list"}) == 0);

  std::printf("== stamp a document and verify it\n");
  const std::string doc = dir + "/contract.txt", stamp = dir + "/contract.stamp";
  const std::string text = "oesqx demo contract: the seller delivers 12 boxes on 2027-01-15.\n";
  ok &= Outcome("write the document",
             WriteWholeFile(doc, reinterpret_cast<const unsigned char*>(text.data()), text.size()));
  ok &= Outcome("stamp it", RunWords({"stamp", "--seal", seal_id, "--document", doc, "--pin", kDemoPin, "-o", stamp}) == 0);
  ok &= Outcome("verify it (report above)", RunWords({"verify", stamp, "--document", doc}) == 0);
  ok &= Outcome("render the stamp's picture", RunWords({"stamp-image", stamp, dir + "/contract-stamp.gif"}) == 0);

  std::printf("== change one byte of the document\n");
  std::string changed = text;
  changed[changed.find("12")] = '9';
  const std::string tampered = dir + "/contract-changed.txt";
  ok &= WriteWholeFile(tampered, reinterpret_cast<const unsigned char*>(changed.data()), changed.size());
  ok &= Outcome("verification fails at the digest step", RunWords({"verify", stamp, "--document", tampered}) == 1);
  return ok;
}

}  // namespace oesqx::cli
