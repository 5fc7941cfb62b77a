// oesqx stamp and oesqx verify with a software key: a stamped document
// verifies, a changed one fails at the digest step, usage errors exit 2.
#include <gtest/gtest.h>

#include <string>

#include "softkey_fixture.h"
#include "test_support.h"

namespace oesqx::test {
namespace {

TEST(OesStampCli, StampsAndVerifiesADocument) {
  PathRoot root;
  SoftKeyStore store;
  store.Add(SoftKeyStore::Sm2("Zhang San"));
  WritePluginIni(root, {SoftKeyStore::IniLine()});
  TempDir dir;
  const std::string pic = dir.File("p.bmp"), seal = dir.File("s.seal"), doc = dir.File("doc.txt"),
                    stamp = dir.File("doc.stamp");
  ASSERT_EQ(RunTool("seal sample '" + pic + "'").exit_code, 0);
  ASSERT_EQ(RunTool("seal make '" + pic + "' '" + seal + "' --id QX-1 --name Finance").exit_code, 0);
  CommandRun r = RunTool("key put-seal '" + seal + "' --pin 123456");
  ASSERT_EQ(r.exit_code, 0) << r.out;
  WriteFile(doc, std::string("hello document\n"));

  r = RunTool("stamp --seal QX-1 --document '" + doc + "' --pin 123456 -o '" + stamp + "'");
  ASSERT_EQ(r.exit_code, 0) << r.out;
  r = RunTool("verify '" + stamp + "' --document '" + doc + "'");
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_NE(r.out.find("signature       passed"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("result          VALID"), std::string::npos) << r.out;

  WriteFile(doc, std::string("hello document!\n"));
  r = RunTool("verify '" + stamp + "' --document '" + doc + "' --json");
  EXPECT_EQ(r.exit_code, 1) << r.out;
  EXPECT_NE(r.out.find("\"result\":8208"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("{\"step\":\"digest\",\"outcome\":\"FAILED\""), std::string::npos) << r.out;

  for (const char* args : {"verify", "stamp --seal QX-1 -o x", "stamp --seal QX-1 --digest zz -o x",
                           "verify x --digest 00 --document y"}) {
    EXPECT_EQ(RunTool(args).exit_code, 2) << args;
  }
}

TEST(OesStampCli, WithoutAKeyTheStampSaysSo) {
  PathRoot root;
  SoftKeyStore empty;  // the software key's driver, with no key in its store
  WritePluginIni(root, {SoftKeyStore::IniLine()});
  TempDir dir;
  const CommandRun r = RunTool("stamp --seal QX-1 --digest 00112233 --pin 123456 -o '" + dir.File("x.stamp") + "'");
  EXPECT_EQ(r.exit_code, 1) << r.out;
  EXPECT_NE(r.out.find("oesqx: stamp: no key found (8193)"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace oesqx::test
