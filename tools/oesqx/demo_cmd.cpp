// oesqx demo: a walk-through of what the component does, on built-in data
// and a software key made for it (no server). Every file it writes, the
// key and the component's own files included, stays below one output
// folder: the path root is set to it.
#include <sys/stat.h>

#include <cerrno>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/compress.h"
#include "crypto/digest.h"
#include "oes/oes_api.h"
#include "tools/oesqx/commands.h"
#include "tools/oesqx/options.h"

namespace oesqx::cli {
namespace {

// The text fed to both digest paths and to the compression round trip; its length comes from
// strlen, so the trailing NUL is neither hashed nor compressed.
constexpr char kSampleText[] =
    "oesqx demo document: the digest of this text is what a reader would stamp.\n";

}  // namespace

// Builds the output folder, resolves it to an absolute path, and creates the fixed folders under
// dir/root. It then points OESQX_PATH_ROOT and OESQX_SOFTKEY_DIR there, so every file the
// component and the software key write stays inside. Only after that does it run the steps.
int RunDemo(const DemoOptions& o) {
  const std::string& out_dir = o.dir;
  // EEXIST is accepted so a second run can reuse the folder; the 0700 mode is narrowed by the
  // umask.
  if (::mkdir(out_dir.c_str(), 0700) != 0 && errno != EEXIST) {
    std::fprintf(stderr, "oesqx: cannot create %s\n", out_dir.c_str());
    return 1;
  }
  // The absolute path makes the environment variables and the stamp story independent of the
  // working directory.
  char absolute[4096];
  if (::realpath(out_dir.c_str(), absolute) == nullptr) {
    std::fprintf(stderr, "oesqx: cannot resolve %s\n", out_dir.c_str());
    return 1;
  }
  const std::string dir = absolute;
  ::mkdir((dir + "/root").c_str(), 0700);
  ::mkdir((dir + "/root/tmp").c_str(), 0700);
  // Each mkdir makes one level, so parents come first; failures are ignored because folders left
  // by an earlier run already exist.
  for (const char* sub : {"/root/var", "/root/var/quorix", "/root/var/quorix/seal", "/root/var/quorix/log"})
    ::mkdir((dir + sub).c_str(), 0700);
  ::setenv("OESQX_PATH_ROOT", (dir + "/root").c_str(), 1);
  ::setenv("OESQX_SOFTKEY_DIR", (dir + "/key").c_str(), 1);
  // &= lets every step run after a failure, so the whole walk-through is shown; one failed step
  // makes the result 1.
  bool ok = true;
  std::printf("== provider\n");
  ok &= RunInfo(InfoOptions()) == 0;

  std::printf("== digests of the sample document\n");
  const auto* text = reinterpret_cast<const unsigned char*>(kSampleText);
  const int len = static_cast<int>(std::strlen(kSampleText));
  unsigned char digest[32];
  // In-out: the capacity goes in and the bytes written come out; SM3 always gives 32.
  int digest_len = sizeof(digest);
  ok &= Outcome("OES_Digest SM3",
             OES_Digest(const_cast<unsigned char*>(text), len, nullptr, 0, digest, &digest_len) == 0 &&
                 digest_len == 32);
  unsigned char direct[32];
  GenerateSM3(direct, text, len);
  ok &= Outcome("OES_Digest equals GenerateSM3", std::memcmp(digest, direct, 32) == 0);

  std::printf("== compressed text round trip\n");
  char* ctext = nullptr;
  const int ctext_len = EncodeDataToStr(text, len, &ctext);
  ok &= Outcome("EncodeDataToStr", ctext_len > 0);
  unsigned char* back = nullptr;
  // Decoding runs only when encoding produced text. Otherwise back_len is 0 and back stays null,
  // and the comparison below stops at back_len == len before memcmp.
  const int back_len = ctext_len > 0 ? DecodeStrToDataChar(ctext, &back) : 0;
  ok &= Outcome("DecodeStrToDataChar gives the document back",
             back_len == len && std::memcmp(back, text, static_cast<size_t>(len)) == 0);
  if (ctext_len > 0) {
    const std::string path = out_dir + "/sample.ctext";
    ok &= WriteWholeFile(path, reinterpret_cast<unsigned char*>(ctext), static_cast<size_t>(ctext_len));
    std::printf("     wrote %s\n", path.c_str());
  }
  // std::free also takes the null left when a step produced nothing.
  std::free(ctext);
  std::free(back);

  std::printf("== the sample seal: picture, V6 seal file, properties, transparent GIF\n");
  const std::string picture = out_dir + "/sample.bmp";
  const std::string seal = out_dir + "/sample.seal";
  const std::string gif = out_dir + "/sample.gif";
  // The seal steps run as ordinary command lines through RunWords.
  ok &= Outcome("draw the sample picture", RunWords({"seal", "sample", picture}) == 0);
  ok &= Outcome("make a V6 seal of it",
                 RunWords({"seal", "make", picture, seal, "--id", "11010000000001", "--name",
                                    "示例印章", "--maker", "oesqx demo", "--valid-until",
                                    "2030-12-31"}) == 0);
  ok &= Outcome("show the seal's records", RunWords({"seal", "show", seal}) == 0);
  ok &= Outcome("render it as a transparent GIF", RunWords({"seal", "render", seal, gif}) == 0);
  std::printf("     wrote %s, %s and %s\n", picture.c_str(), seal.c_str(), gif.c_str());

  // This identifier must equal the --id given to "seal make" above, so the stamp story finds the
  // seal on the key.
  ok &= RunStampStory(dir, seal, "11010000000001");
  std::printf("%s (files in %s)\n", ok ? "demo finished" : "demo FAILED", dir.c_str());
  return ok ? 0 : 1;
}

}  // namespace oesqx::cli
