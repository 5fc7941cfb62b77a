// A page with the plug-in, for tests of the script methods through the
// plug-in host: the software SKF key with one SM2 container, scripted
// dialogs, plugin.ini allowing the page's origin, and helpers to call
// methods and read the library's exported globals in the host.
#ifndef OESQX_TESTS_SCRIPT_METHOD_FIXTURE_H
#define OESQX_TESTS_SCRIPT_METHOD_FIXTURE_H

#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

#include "dialog_script.h"
#include "dialog_x11.h"
#include "plugin_host.h"
#include "softkey_fixture.h"
#include "test_support.h"

namespace oesqx::test {

class ScriptMethodTest : public ::testing::Test {
 protected:
  static constexpr const char* kOrigin = "https://seal.example";

  void SetUp() override {
    if (!HaveDisplay()) GTEST_SKIP() << "needs an X display (tools/test.sh starts Xvfb)";
    // Host windows must not take the keyboard from another test's dialog.
    display_lock_ = std::make_unique<x11::DisplayLock>();
    key_.Add(KeySpec());
    std::vector<std::string> ini = {SoftKeyStore::IniLine(), std::string("AllowedOrigins = ") + kOrigin};
    for (const std::string& line : ExtraIni()) ini.push_back(line);
    WritePluginIni(root_, ini);
    root_.MakeDir("/var/quorix/log/");
    // The scripted library reads this address in its own process; in the
    // host it would point nowhere.
    ::unsetenv("OESQX_DIALOG_PIN_FLAG");
    // GTK keeps its recent files below the home folder.
    home_ = std::make_unique<ScopedEnv>("HOME", root_.path());
    host_ = std::make_unique<PluginHost>(root_.path());
    ASSERT_TRUE(host_->ready()) << host_->greeting().dump();
    ASSERT_TRUE(host_->StartPage());
    SetOrigin(kOrigin);
  }

  // The one container on the key.
  virtual softkey::NewKey KeySpec() const { return SoftKeyStore::Sm2(); }
  virtual std::vector<std::string> ExtraIni() const { return {}; }

  json Send(const json& c) { return host_->Send(c); }
  void SetOrigin(const json& origin) { Send({{"cmd", "origin"}, {"value", origin}}); }

  // The whole answer: {"return", "type", "value"}.
  json Invoke(const std::string& method, const json& args = json::array()) {
    return Send({{"cmd", "invoke"}, {"name", method}, {"args", args}});
  }
  // The value of a call that must succeed at the browser level.
  json Call(const std::string& method, const json& args = json::array()) {
    const json r = Invoke(method, args);
    EXPECT_TRUE(r.value("return", false)) << method << " " << args.dump() << ": " << r.dump();
    return r.contains("value") ? r["value"] : json();
  }
  std::string CallText(const std::string& method, const json& args = json::array()) {
    const json v = Call(method, args);
    return v.is_string() ? v.get<std::string>() : "(not a text: " + v.dump() + ")";
  }

  // An exported global of the library in the host.
  json GlobalText(const char* name, size_t size, size_t offset = 0) {
    return Send({{"cmd", "global"}, {"name", name}, {"type", "text"}, {"size", size}, {"offset", offset}})["value"];
  }
  json GlobalOf(const char* name, const char* type, size_t offset = 0, size_t size = 0) {
    return Send({{"cmd", "global"}, {"name", name}, {"type", type}, {"offset", offset}, {"size", size}})["value"];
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

  PathRoot root_;
  std::unique_ptr<x11::DisplayLock> display_lock_;
  SoftKeyStore key_;
  ScopedDialogScript dialogs_{root_};
  std::unique_ptr<ScopedEnv> home_;
  std::unique_ptr<PluginHost> host_;  // ends before the folders go
};

}  // namespace oesqx::test

#endif
