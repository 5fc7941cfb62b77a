// The oesqx commands over the OES calls: seal info, stamp-image and set.
#include <gtest/gtest.h>

#include "image_peer.h"
#include "oes_fixtures.h"

namespace oesqx::test {
namespace {

TEST(OesCli, SealInfoStampImageAndSet) {
  TempDir dir;
  V6SealSpec spec;
  // The raw valid_start is stored in the record, and the tool prints it as the valid-from time
  // checked below. A valid_end of 0 prints as "no limit".
  spec.valid_start = 8804;
  spec.id = "CLI-1";
  const Bytes seal = V6Seal(spec);
  WriteFile(dir.File("v6.seal"), seal);
  StandardSealSpec std_spec;
  std_spec.maker = pki::PkiFile("rsa_leaf.der");
  WriteFile(dir.File("std.seal"), StandardSeal(std_spec));
  WriteFile(dir.File("junk"), std::string("junk"));

  CommandRun r = RunTool("seal info '" + dir.File("v6.seal") + "'");
  EXPECT_EQ(0, r.exit_code) << r.out;
  for (const char* line : {"seal id: CLI-1\n", "type: 公章\n", "valid from: 20230901000000Z\n",
                           "valid until: no limit\n", "signer: QX\n", "certificate: none\n"})
    EXPECT_NE(std::string::npos, r.out.find(line)) << line << r.out;
  r = RunTool("seal info '" + dir.File("std.seal") + "'");
  EXPECT_EQ(0, r.exit_code) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("signer: Zhang San\nsign method: RSA\n")) << r.out;
  // A file that is not a seal makes seal info exit with 1 and print code 8201.
  r = RunTool("seal info '" + dir.File("junk") + "'");
  EXPECT_EQ(1, r.exit_code);
  EXPECT_NE(std::string::npos, r.out.find("8201")) << r.out;

  FixedSigner signer;
  oes::SignatureInput in;
  in.seal = seal.data();
  in.seal_size = seal.size();
  Bytes stamp;
  // The stamp is signed with 0x5A filler bytes; stamp-image draws it without checking the
  // signature.
  ASSERT_EQ(0, oes::BuildSignature(in, signer.Fn(), &stamp));
  WriteFile(dir.File("stamp.der"), stamp);
  r = RunTool("stamp-image '" + dir.File("stamp.der") + "' '" + dir.File("out.gif") + "'");
  EXPECT_EQ(0, r.exit_code) << r.out;
  const PeerGif gif = DecodeWithGiflib(ReadFile(dir.File("out.gif")));
  EXPECT_TRUE(gif.ok);
  // The default V6 picture is 48 pixels square, and the GIF keeps that width.
  EXPECT_EQ(48, gif.width);
  // A seal file given where a stamp is expected exits with 1 and prints code 8195.
  r = RunTool("stamp-image '" + dir.File("v6.seal") + "' '" + dir.File("x.gif") + "'");
  EXPECT_EQ(1, r.exit_code);
  EXPECT_NE(std::string::npos, r.out.find("8195")) << r.out;

  const struct {
    const char* args;
    int exit_code;
  } sets[] = {{"set SET_ENABLE_SEALSERV 0", 0}, {"set SET_NOTHING 1", 1},
              {"set SET_SKFDRIVER_PATH:40 /x.so", 1}, {"set", 2}, {"stamp-image one", 2}, {"seal info", 2}};
  for (const auto& s : sets) EXPECT_EQ(s.exit_code, RunTool(s.args).exit_code) << s.args;
}

}  // namespace
}  // namespace oesqx::test
