// "oesqx key create": the options, their errors and the keys it makes.
#include <gtest/gtest.h>

#include <algorithm>

#include "softkey_fixture.h"

namespace oesqx::test {
namespace {

// Sorts the names ListDir returns, so a comparison with a fixed vector holds whatever order the
// directory yields them in.
std::vector<std::string> SortedDir(const std::string& path) {
  std::vector<std::string> names = ListDir(path);
  std::sort(names.begin(), names.end());
  return names;
}

TEST(SoftKeyCreateCommand, UsageErrorsAndFailuresHaveTheirExitCodes) {
  TempDir dir;
  const std::string store = dir.File("store");
  // The cases share one store and run in order. The first successful SM2 run makes container
  // QXSign, so the next run without --container fails on it, and the RSA run succeeds only because
  // it names container R. Exit code 2 marks a usage error, 1 a failure and 0 success.
  const struct {
    std::string args;
    int exit_code;
    const char* message;
  } cases[] = {
      {"", 2, "DIR is required"},
      {store + " --name A", 2, "one of --sm2, --rsa, --xtm is required"},
      {store + " --sm2", 2, "--name is required"},
      {store + " --sm2 --rsa --name A", 2, "--sm2 excludes --rsa"},
      {store + " --sm2 --name A --bogus", 2, "not expected: --bogus"},
      {store + " --rsa --name A --bits 512", 2, "not in range 1024 to 4096"},
      {store + " --sm2 --name A --pin 12345", 1, "PINs must have 6 to 16 characters"},
      {store + " --sm2 --name A --ca " + dir.File("no.pem") + " " + dir.File("no.key"), 1, "cannot read"},
      {store + " --sm2 --name A", 0, "created SM2 key \"A\""},
      {store + " --sm2 --name B", 1, "container QXSign exists already"},
      {store + " --rsa --name B --bits 1024 --container R --org Org", 0, "created RSA key \"B\""},
  };
  for (const auto& c : cases) {
    const CommandRun run = RunTool("key create " + c.args);
    EXPECT_EQ(run.exit_code, c.exit_code) << c.args << "\n" << run.out;
    EXPECT_NE(run.out.find(c.message), std::string::npos) << c.args << "\n" << run.out;
  }
  // Of the eleven runs, only the two with exit code 0 wrote anything, and both went into the
  // single device directory SoftKey0.
  EXPECT_EQ(ListDir(store), std::vector<std::string>{"SoftKey0"}) << "failed runs leave nothing behind";

  // The --xtm runs use a directory of their own. The first W identity lands in the default
  // application directory and the second under Other. A third W without --app finds its identity
  // already there and exits with 1.
  const std::string xtm = dir.File("xtm");
  CommandRun run = RunTool("key create " + xtm + " --xtm --name W");
  EXPECT_EQ(run.exit_code, 0) << run.out;
  run = RunTool("key create " + xtm + " --xtm --name W --app Other");
  EXPECT_EQ(run.exit_code, 0) << run.out;
  run = RunTool("key create " + xtm + " --xtm --name W");
  EXPECT_EQ(run.exit_code, 1) << "an identity is never replaced\n" << run.out;
  EXPECT_EQ(SortedDir(xtm), (std::vector<std::string>{"Other", "RIDO_SEAL_ZIDAVIREZ"}));
  EXPECT_FALSE(ReadFile(xtm + "/RIDO_SEAL_ZIDAVIREZ/sign_cert.der").empty());
  // Each successful store run added one container to application QXSeal: QXSign by default and R
  // through --container.
  EXPECT_EQ(SortedDir(store + "/SoftKey0/QXSeal/containers"), (std::vector<std::string>{"QXSign", "R"}));
}

TEST(SoftKeyCreateCommand, IssuesFromAGivenCa) {
  SoftKeyStore key;
  // The CA is made beside the key store, and the tool receives its certificate and key paths
  // together with custom user and administrator PINs.
  const TestCa ca = key.MakeCa(softkey::KeyAlg::kSm2, "CommandCA");
  const CommandRun run = RunTool("key create " + key.dir() + " --sm2 --name Holder --ca " + ca.cert_path + " " +
                                 ca.key_path + " --pin 654321 --admin-pin 87654321");
  ASSERT_EQ(run.exit_code, 0) << run.out;
  const Bytes der = key.Cert(SoftKeyStore::Sm2());
  ossl::X509Ptr cert = ossl::ParseX509(der.data(), static_cast<long>(der.size()));
  ossl::X509Ptr issuer = ossl::ParseX509(ca.cert_der.data(), static_cast<long>(ca.cert_der.size()));
  ASSERT_TRUE(cert && issuer);
  // Issuance is checked by name only: the holder certificate's issuer must equal the CA
  // certificate's subject.
  EXPECT_EQ(X509_NAME_cmp(X509_get_issuer_name(cert.get()), X509_get_subject_name(issuer.get())), 0);
  softkey::AppState state;
  // The PINs are checked against the stored application state rather than through the driver, and
  // the default user PIN must no longer match.
  ASSERT_TRUE(softkey::LoadApp(key.dir() + "/SoftKey0/QXSeal", &state));
  EXPECT_TRUE(softkey::PinMatches(state.user, "654321"));
  EXPECT_TRUE(softkey::PinMatches(state.admin, "87654321"));
  EXPECT_FALSE(softkey::PinMatches(state.user, softkey::kDefaultUserPin));
}

}  // namespace
}  // namespace oesqx::test
