// A web page in the test browser with the user's software key: plughost
// with the plug-in's script object, a software SKF key (SM2, user PIN
// 123456) whose seal object holds a seal file, a plugin.ini that loads the
// key's driver and allows the page's origin, and PIN requests answered by
// the scripted dialog library. Methods are called as page script calls
// them, through the object's class record.
#ifndef OESQX_TESTS_PLUGIN_PAGE_H
#define OESQX_TESTS_PLUGIN_PAGE_H

#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

#include "dialog_script.h"
#include "dialog_x11.h"
#include "oes_fixtures.h"
#include "plugin_host.h"
#include "softkey_fixture.h"
#include "test_support.h"

namespace oesqx::test {

// The origin of the test page; plugin.ini allows it.
inline constexpr char kPageOrigin[] = "https://seal.example";
inline constexpr char kUserPin[] = "123456";

class PluginPage : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveDisplay()) GTEST_SKIP() << "needs an X display (tools/test.sh starts Xvfb)";
    // The page's window would cover those of tests running side by side.
    display_lock_ = std::make_unique<x11::DisplayLock>();
    key_.Add(key_spec_);
    WritePluginIni(root_, {SoftKeyStore::IniLine(), std::string("AllowedOrigins = ") + kPageOrigin});
    dialogs_.AnswerPins(std::vector<std::string>(4, kUserPin));
    // The scripted library would read this address in the host, where it
    // means nothing.
    ::unsetenv("OESQX_DIALOG_PIN_FLAG");
    // GTK's file choosers keep their recent files below the home folder.
    home_ = std::make_unique<ScopedEnv>("HOME", root_.path());
  }

  // Starts the host and opens the page (from kPageOrigin). Tests change the
  // key, plugin.ini or the environment first, since the host takes them as
  // it starts.
  void OpenPage() {
    host_ = std::make_unique<PluginHost>(root_.path());
    ASSERT_TRUE(host_->ready()) << host_->greeting().dump();
    ASSERT_TRUE(host_->StartPage());
    SetOrigin(kPageOrigin);
  }
  void SetOrigin(const json& origin) { host_->Send({{"cmd", "origin"}, {"value", origin}}); }

  // Runs the oesqx tool on this page's key and root.
  CommandRun Tool(const std::string& args) const {
    return RunShell("OESQX_PATH_ROOT='" + root_.path() + "' '" + OESQX_TOOL_FILE + "' " + args);
  }
  // Writes `seal` to the key's seal object.
  void PutSealOnKey(const Bytes& seal) {
    const std::string file = files_.File("on-key.seal");
    WriteFile(file, seal);
    const CommandRun run = Tool("key put-seal '" + file + "' --pin " + kUserPin);
    ASSERT_EQ(0, run.exit_code) << run.out;
  }
  // The key's seal object as `oesqx key get-seal` reads it.
  Bytes SealOnKey() const {
    const std::string file = files_.File("from-key.seal");
    const CommandRun run = Tool("key get-seal '" + file + "'");
    EXPECT_EQ(0, run.exit_code) << run.out;
    return run.exit_code == 0 ? ReadFile(file) : Bytes();
  }

  // The answer of a method call: {"return", "type", "value"}.
  json Call(const std::string& method, const std::vector<json>& args = {}) {
    return host_->Send({{"cmd", "invoke"}, {"name", method}, {"args", args}});
  }
  // The result of a method that gives text.
  std::string Text(const std::string& method, const std::vector<json>& args = {}) {
    const json r = Call(method, args);
    EXPECT_EQ(true, r["return"]) << method << " " << r.dump();
    EXPECT_EQ("string", r["type"]) << method << " " << r.dump();
    return r["value"].is_string() ? r["value"].get<std::string>() : std::string();
  }
  // The result of a method that gives a number.
  int Number(const std::string& method, const std::vector<json>& args = {}) {
    const json r = Call(method, args);
    EXPECT_EQ(true, r["return"]) << method << " " << r.dump();
    EXPECT_EQ("int", r["type"]) << method << " " << r.dump();
    return r["value"].is_number_integer() ? r["value"].get<int>() : 0;
  }
  // The value of a method call whatever its type (null when it gave none).
  json Value(const std::string& method, const std::vector<json>& args = {}) {
    const json r = Call(method, args);
    EXPECT_EQ(true, r["return"]) << method << " " << r.dump();
    return r.contains("value") ? r["value"] : json();
  }
  // An exported variable of the library in the host, `offset` bytes in:
  // "text" (at most `size` bytes), "int", "byte", "ptr" (set or not) or
  // "hex" (`size` bytes).
  json Global(const char* name, const char* type, size_t size = 0, size_t offset = 0) {
    return host_->Send({{"cmd", "global"}, {"name", name}, {"type", type}, {"size", size}, {"offset", offset}})["value"];
  }
  // Everything the host's debug log holds.
  std::string DebugLog() const {
    std::string text;
    for (const char* dir : {"/var/quorix/log", "/tmp"}) {
      for (const std::string& f : ListDir(root_.path() + dir)) {
        if (f.rfind("oes", 0) != 0 || f.size() < 4 || f.compare(f.size() - 4, 4, ".txt") != 0) continue;
        const Bytes b = ReadFile(root_.path() + dir + "/" + f);
        text.append(b.begin(), b.end());
      }
    }
    return text;
  }

  // Every text the plug-in handed out was given back by the page.
  void ExpectNoLeakedTexts() { EXPECT_EQ(0, host_->Send({{"cmd", "counts"}})["mem_live"]); }

  PathRoot root_;
  ScopedDialogScript dialogs_{root_};
  SoftKeyStore key_;
  softkey::NewKey key_spec_ = SoftKeyStore::Sm2("Zhang San");
  TempDir files_;
  std::unique_ptr<ScopedEnv> home_;
  std::unique_ptr<x11::DisplayLock> display_lock_;  // released after the host has ended
  std::unique_ptr<PluginHost> host_;
};

// The page opened as the test starts, for tests that need nothing changed
// before the host starts.
class OpenPluginPage : public PluginPage {
 protected:
  void SetUp() override {
    PluginPage::SetUp();
    if (!IsSkipped()) OpenPage();
  }
};

// "STRDATA:" and the Base64 of `data`: a data-or-path argument that carries
// its data.
inline std::string InlineData(const Bytes& data) { return "STRDATA:" + Base64(data); }

}  // namespace oesqx::test

#endif
