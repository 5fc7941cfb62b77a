// For tests of the tool's stamping commands: a software SM2 key certified by
// a CA of its own, named in plugin.ini, with a seal the tool made put on it.
#ifndef OESQX_TESTS_TOOL_KEY_FIXTURE_H
#define OESQX_TESTS_TOOL_KEY_FIXTURE_H

#include <gtest/gtest.h>

#include <string>

#include "softkey_fixture.h"
#include "test_support.h"

namespace oesqx::test {

class ToolKeyFixture : public ::testing::Test {
 protected:
  static constexpr char kKeyPin[] = "123456";

  // The key of `holder` under the CA `ca_name`, with the seal `seal_id`
  // ("seal make" of a small sample picture) in s.seal and on the key.
  void SetUpKeyWithSeal(const std::string& ca_name, const std::string& holder, const std::string& seal_id,
                        const std::string& seal_name) {
    ca_ = store_.MakeCa(softkey::KeyAlg::kSm2, ca_name);
    softkey::NewKey spec = SoftKeyStore::Sm2(holder);
    spec.ca_cert_path = ca_.cert_path;
    spec.ca_key_path = ca_.key_path;
    store_.Add(spec);
    WritePluginIni(root_, {SoftKeyStore::IniLine()});
    ASSERT_EQ(Tool("seal sample " + F("p.bmp") + " 64").exit_code, 0);
    ASSERT_EQ(Tool("seal make " + F("p.bmp") + " " + F("s.seal") + " --id " + seal_id + " --name " + seal_name).exit_code, 0);
    ASSERT_EQ(Tool("key put-seal " + F("s.seal") + " --pin " + kKeyPin).exit_code, 0);
  }

  std::string F(const std::string& name) const { return dir_.File(name); }
  CommandRun Tool(const std::string& args) const { return RunTool(args); }

  PathRoot root_;
  SoftKeyStore store_;
  TestCa ca_;
  TempDir dir_;
};

}  // namespace oesqx::test

#endif
