// The tool against the reference seal server and publishing server: the
// servers' answers reach the terminal, and key holders are matched by their
// certificate serial as `oesqx key user` prints it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "net_peer.h"
#include "softkey_fixture.h"
#include "test_support.h"

namespace oesqx::test {
namespace {

TEST(ServerCommands, AnswersReachTheTerminal) {
  PathRoot root;
  SoftKeyStore store;
  store.Add(SoftKeyStore::Sm2("Zhang San"));
  TempDir dir;
  ReferenceServers servers(dir.path());
  ASSERT_TRUE(servers.running());
  // The plugin configuration points the tool at the software key and at both reference servers.
  WritePluginIni(root, {SoftKeyStore::IniLine(), "ServAddr=" + servers.SealUrl(), "PublishAddr=" + servers.PublishUrl()});

  CommandRun r = RunTool("key user");
  ASSERT_EQ(r.exit_code, 0) << r.out;
  // Takes the serial from the "serial: " line of `key user`, up to the end of that line.
  const size_t at = r.out.find("serial: ") + 8;
  std::string serial = r.out.substr(at, r.out.find('\n', at) - at);
  ASSERT_NE(serial.find(' '), std::string::npos) << "printed in groups: " << serial;
  // Registered as a person might type it: lower case, with the spaces.
  std::transform(serial.begin(), serial.end(), serial.begin(), [](unsigned char c) { return std::tolower(c); });

  ASSERT_EQ(RunTool("seal sample " + dir.File("p.bmp") + " 64").exit_code, 0);
  ASSERT_EQ(RunTool("seal make " + dir.File("p.bmp") + " " + dir.File("s.seal") + " --id S1 --name Finance").exit_code,
            0);
  ASSERT_TRUE(servers.AddSeal("S1", "Finance", dir.File("s.seal"), serial));
  // S9 is registered to a different serial, so this holder must neither list nor fetch it.
  ASSERT_TRUE(servers.AddSeal("S9", "Other", dir.File("s.seal"), "FFFF"));

  r = RunTool("seal list");
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_NE(r.out.find("S1 "), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("S9"), std::string::npos) << r.out;

  // Stamping command shared by three of the cases below: seal S1, a 64-character digest and the
  // PIN; each case appends its own output file.
  const std::string stamp = "stamp --seal S1 --digest " + std::string(64, 'a') + " --pin 123456 -o ";
  const struct {
    const char* status;
    std::string args;
    int exit_code;
    const char* says;
  } cases[] = {
      {"valid", "seal get S9 " + dir.File("other.seal"), 1, "oesqx: seal get: 未找到该印章 (16)"},
      {"valid", stamp + dir.File("ok.stamp"), 0, "stamp of"},
      {"revoked", stamp + dir.File("revoked.stamp"), 1, "oesqx: stamp: 印章已被注销 (16)"},
      {"stopped", stamp + dir.File("stopped.stamp"), 1, "oesqx: stamp: 印章已被停用 (16)"},
  };
  // Each case first sets S1's status on the server. Fetching S9 still fails as not found (16)
  // because S9 belongs to another holder.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    bool ok = false;
    servers.Admin(std::string("set-status --id S1 --status ") + c.status, &ok);
    ASSERT_TRUE(ok);
    r = RunTool(c.args);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
  }
}

}  // namespace
}  // namespace oesqx::test
