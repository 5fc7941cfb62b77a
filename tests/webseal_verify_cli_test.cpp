// `oesqx webseal verify` and the verdict of `oesqx webseal show --form`:
// stamps signed with the software key through the server call, an unsigned
// one and a stored one, checked against the form they were made for and
// against another.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "crypto/digest.h"
#include "key_test_support.h"
#include "softkey_fixture.h"
#include "test_support.h"
#include "webseal_writer.h"

namespace oesqx::test {
namespace {

using namespace test::webseal;

// Each case runs the tool once and checks its exit code and that every listed piece of text
// appears in its output. Exit 0 means every checked stamp passed, 1 means a stamp failed, a
// control name was not found or the file could not be read, and 2 means the command was missing
// `--form`.
TEST(WebSealVerifyCli, OneLinePerStampAndAnHonestExitCode) {
  PathRoot root;
  SoftKeyStore key;
  key.Add(SoftKeyStore::Sm2("Zhang San"));
  TempDir dir;
  const std::string form = "invoice=42&total=99.50";
  WriteFile(dir.File("form.txt"), form);
  // The second form differs from the first only in its total, so a check against it must fail.
  WriteFile(dir.File("other.txt"), std::string("invoice=42&total=9.50"));
  WriteFile(dir.File("seal.v6"), MakeV6Seal(30, 30, "QX-1", "Finance"));

  const std::string form_b64 = Base64(form);
  // The first argument becomes the control's name (the `signed:` and `unsigned:` line prefixes,
  // and `--name signed`). The last argument chooses whether the stamp is signed.
  const std::string signed_record = ServerWebSeal("signed", form_b64, dir.File("seal.v6"), true);
  const std::string unsigned_record = ServerWebSeal("unsigned", form_b64, dir.File("seal.v6"), false);
  ASSERT_NE("", signed_record);
  ASSERT_NE("", unsigned_record);
  // Joined records make one file with two controls, so `verify` prints one line per stamp.
  WriteFile(dir.File("both.txt"), signed_record + unsigned_record);
  Record stored;
  stored.seal_data = MakeV6Seal(30, 30, "QX-2", "Stored");
  stored.form_digest = Bytes(20);
  // The stored record's digest is the SHA-1 of `form`, so it matches form.txt and not other.txt.
  GenerateSHA(stored.form_digest.data(), reinterpret_cast<const unsigned char*>(form.data()),
              static_cast<unsigned>(form.size()));
  // The record is enciphered with key factor 2 and outer flags 0, then wrapped as a store entry
  // named "old" at position "p" and Base64-encoded.
  WriteFile(dir.File("stored.txt"), Base64(StoreBytes({{"old", "p", ControlData(RecordBytes(stored), 2, 0)}})));

  const std::string both = dir.File("both.txt"), stored_file = dir.File("stored.txt");
  // The leading spaces let these pieces be appended directly to the command text.
  const std::string f = " --form " + dir.File("form.txt"), other = " --form " + dir.File("other.txt");
  struct Case {
    std::string args;
    int exit_code;
    std::vector<std::string> says;
  };
  // The first case exits with 1 although the signed stamp verifies, because the unsigned one in
  // the same file does not.
  const std::vector<Case> cases = {
      {"webseal verify " + both + f, 1,
       {"signed: verified: signed by Zhang San, serial ", "unsigned: NOT verified: the stamp is not signed"}},
      {"webseal verify " + both + f + " --name signed", 0, {"signed: verified"}},
      {"webseal verify " + both + other + " --name signed", 1,
       {"signed: NOT verified: the form data is not what was signed"}},
      {"webseal verify " + both + f + " --name nosuch", 1, {"no control named 'nosuch'"}},
      {"webseal verify " + stored_file + f, 0,
       {"old: verified: form digest matches; a stored record's signature is not checked"}},
      {"webseal verify " + stored_file + other, 1, {"old: NOT verified"}},
      {"webseal verify " + both, 2, {"--form"}},
      {"webseal verify " + dir.File("none.txt") + f, 1, {"cannot read"}},
      {"webseal show " + both + f, 0, {"form digest: matches"}},
      {"webseal show " + both + other, 1, {"form digest: does not match"}},
      {"webseal show " + both, 0, {"no form data given"}},
  };
  // The streamed arguments and output name the failing case, since the loop keeps going after a
  // failed expectation.
  for (const Case& c : cases) {
    const CommandRun run = RunTool(c.args);
    EXPECT_EQ(c.exit_code, run.exit_code) << c.args << "\n" << run.out;
    for (const std::string& text : c.says) {
      EXPECT_NE(std::string::npos, run.out.find(text)) << c.args << "\n" << run.out;
    }
  }
}

}  // namespace
}  // namespace oesqx::test
