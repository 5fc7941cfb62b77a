// A seal from the page saved to a file (by path or through the save
// chooser) or written to the key, and the cases where nothing may be
// written.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>
#include <thread>

#include "dialog_x11.h"
#include "oes_fixtures.h"
#include "plugin/method_table.h"
#include "plugin/origin_gate.h"
#include "plugin_page.h"

namespace oesqx::test {
namespace {

// The title of the save chooser.
constexpr char kSaveTitle[] = "印章保存";

bool IsRegularFile(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

class PluginSealExport : public PluginPage {
 protected:
  void SetUp() override {
    PluginPage::SetUp();
    if (IsSkipped()) return;
    V6SealSpec spec;
    spec.id = "OLD";
    old_seal_ = V6Seal(spec);
    spec.id = "NEW";
    new_seal_ = V6Seal(spec);
  }
  Bytes old_seal_, new_seal_;
};

TEST_F(PluginSealExport, SavesToTheGivenPath) {
  OpenPage();
  const std::string seal = Base64(new_seal_);
  const std::string file = files_.File("seal.v6");
  EXPECT_EQ(0, Number("DecodeSealToFile", {seal, file}));
  EXPECT_EQ(new_seal_, ReadFile(file));

  // A link planted at the path is replaced by the file; what it pointed to
  // stays as it was.
  const std::string victim = files_.File("victim"), link = files_.File("link.v6");
  WriteFile(victim, std::string("keep me"));
  ASSERT_EQ(0, ::symlink(victim.c_str(), link.c_str()));
  EXPECT_EQ(0, Number("DecodeSealToFile", {seal, link}));
  EXPECT_TRUE(IsRegularFile(link));
  EXPECT_EQ(new_seal_, ReadFile(link));
  EXPECT_EQ(ToBytes("keep me"), ReadFile(victim));

  struct Case {
    const char* what;
    std::vector<json> args;
    int code;
  } cases[] = {
      {"folder missing", {seal, files_.File("no/such/folder/seal.v6")}, 247},
      {"path is a folder", {seal, files_.path()}, 247},
      {"seal shorter than 64 bytes", {Base64(Bytes(63, 7)), file}, -121},
      {"one argument", {seal}, -121},
      {"path not a text", {seal, 1}, -121},
  };
  for (const Case& c : cases) EXPECT_EQ(c.code, Number("DecodeSealToFile", c.args)) << c.what;
  EXPECT_EQ(new_seal_, ReadFile(file));  // untouched by the failures
  EXPECT_FALSE(IsRegularFile(files_.File("no/such/folder/seal.v6")));
}

TEST_F(PluginSealExport, SaveChooserCancelledOrAnswered) {
  const std::string why = x11::WhyNoX();
  if (!why.empty()) GTEST_SKIP() << why;
  x11::Watchdog watchdog(90);  // the page holds the display
  OpenPage();
  const std::string seal = Base64(new_seal_);
  const std::string chosen = files_.File("chosen.v6");
  struct Case {
    const char* what;
    std::string typed;  // empty: cancel with Escape
    int code;
  } cases[] = {
      {"cancelled", "", 247},
      {"a file named", chosen, 0},
  };
  std::set<std::string> seen;
  for (const Case& c : cases) {
    bool found = false;
    std::thread user([&] {
      const std::string window = x11::WaitForNewWindow(kSaveTitle, &seen, 20);
      found = !window.empty();
      if (!found) return;
      x11::Focus(window);
      if (!c.typed.empty()) x11::Type(c.typed);
      x11::Key(c.typed.empty() ? "Escape" : "Return");
    });
    EXPECT_EQ(c.code, Number("DecodeSealToFile", {seal, ""})) << c.what;
    user.join();
    EXPECT_TRUE(found) << c.what;
    EXPECT_EQ(c.code == 0, IsRegularFile(chosen)) << c.what;
  }
  EXPECT_EQ(new_seal_, ReadFile(chosen));
}

// Without a display the chooser cannot be shown: nothing is written and
// the process goes on. Runs in a child without DISPLAY (GTK, once started
// in a process, cannot be made to lose its display).
TEST(PluginSealExportNoDisplayProbe, ChooserWithoutDisplay) {
  if (!InTestChild()) GTEST_SKIP() << "runs as a child only";
  PathRoot root;
  WritePluginIni(root, {std::string("AllowedOrigins = ") + kPageOrigin});
  plugin::ResetAllowedOriginsForTest();
  plugin::ScriptState object;
  const plugin::MethodResult r =
      plugin::CallMethod(*plugin::FindMethod("DecodeSealToFile"), object, std::string(kPageOrigin),
                         {plugin::ScriptValue::Text(Base64(V6Seal())), plugin::ScriptValue::Text("")});
  EXPECT_EQ(247, r.number);
  plugin::ResetAllowedOriginsForTest();
}

TEST(PluginSealExportNoDisplay, CancelledInsteadOfEndingTheBrowser) {
  bool passed = false;
  const std::string out = RunTestChild("-u DISPLAY -u WAYLAND_DISPLAY",
                                       "PluginSealExportNoDisplayProbe.ChooserWithoutDisplay", &passed);
  EXPECT_TRUE(passed) << out;
}

TEST_F(PluginSealExport, WritesTheSealToTheKey) {
  PutSealOnKey(old_seal_);
  OpenPage();
  EXPECT_EQ(0, Number("DecodeSealToCard", {Base64(new_seal_)}));
  EXPECT_EQ(new_seal_, SealOnKey());

  // Refused before the key is touched: the seal on it stays.
  Bytes too_long = new_seal_;
  too_long.resize(29997, 0x55);
  Bytes longest = new_seal_;
  longest.resize(29996, 0x55);
  struct Case {
    const char* what;
    std::vector<json> args;
    int code;
  } cases[] = {
      {"seal shorter than 64 bytes", {Base64(Bytes(63, 7))}, -121},
      {"longer than the key's seal object holds", {Base64(too_long)}, -121},
      {"not a text", {7}, -121},
  };
  for (const Case& c : cases) EXPECT_EQ(c.code, Number("DecodeSealToCard", c.args)) << c.what;
  EXPECT_EQ(new_seal_, SealOnKey());

  // The most the object holds still fits.
  EXPECT_EQ(0, Number("DecodeSealToCard", {Base64(longest)}));
  EXPECT_EQ(longest, SealOnKey());
  ExpectNoLeakedTexts();
}

// A write the key refuses is reported, and the key keeps the seal it had.
TEST_F(PluginSealExport, FailedWriteIsReported) {
  PutSealOnKey(old_seal_);
  FailOnDemand fail("SKF_WriteFile=1");  // the host's first write
  OpenPage();
  EXPECT_EQ(-111, Number("DecodeSealToCard", {Base64(new_seal_)}));
  EXPECT_EQ(old_seal_, SealOnKey());
}

// PIN entry cancelled: nothing written, and the page is told so.
TEST_F(PluginSealExport, CancelledPinIsReported) {
  PutSealOnKey(old_seal_);
  WriteFile(root_.File("dialog_pins.txt"), std::string("cancel\n"));  // in place of the queued PINs
  OpenPage();
  EXPECT_EQ(-111, Number("DecodeSealToCard", {Base64(new_seal_)}));
  EXPECT_EQ(old_seal_, SealOnKey());
}

// Another kind of key: the seal is not put on it, and the page is told so.
TEST_F(PluginSealExport, KeyOfAnotherKind) {
  XtmStore xtm;
  WritePluginIni(root_, {XtmStore::IniLine(), std::string("AllowedOrigins = ") + kPageOrigin});
  OpenPage();
  EXPECT_EQ(-111, Number("DecodeSealToCard", {Base64(new_seal_)}));
  EXPECT_FALSE(IsRegularFile(xtm.ItemPath("QXSeal")));
}

}  // namespace
}  // namespace oesqx::test
