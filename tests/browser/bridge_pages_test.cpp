// Web pages using oesqx through the bridge in real headless Chromium: one
// browser, one bridge process ("oesqx bridge") and two page servers on
// loopback for the whole run, one of them an allowed origin. The key is
// the software SKF key of "oesqx demo", the PIN comes from the scripted
// dialog library. The README's page is run and photographed.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "bridge_support.h"
#include "browser/chromium.h"
#include "dialog_script.h"
#include "test_support.h"

namespace oesqx::test {
namespace {

using nlohmann::json;

// A loopback web server whose pages the tests set.
class PageServer {
 public:
  PageServer() {
    server_.Get("/(.*)", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard<std::mutex> lock(mutex_);
      const auto it = pages_.find(req.path);
      if (it == pages_.end()) {
        res.status = 404;
        return;
      }
      res.set_content(it->second, "text/html; charset=utf-8");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::yield();
  }
  ~PageServer() {
    server_.stop();
    thread_.join();
  }
  void Put(const std::string& path, const std::string& html) {
    std::lock_guard<std::mutex> lock(mutex_);
    pages_[path] = html;
  }
  std::string Origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::string Url(const std::string& path) const { return Origin() + path; }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::map<std::string, std::string> pages_;
};

// Everything the run shares, made once.
struct World {
  PathRoot root;
  std::unique_ptr<ScopedDialogScript> dialogs;
  PageServer allowed, refused;
  std::unique_ptr<BridgeProcess> bridge;
  Chromium chromium;
  std::string failure;

  World() {
    namespace fs = std::filesystem;
    const std::string demo = root.File("demo");
    const CommandRun made = RunTool("demo '" + demo + "'");
    if (made.exit_code != 0) {
      failure = "oesqx demo failed:\n" + made.out;
      return;
    }
    // The demo's CA is the root the bridge trusts.
    fs::create_directories(root.path() + "/var/quorix/seal");
    fs::copy(demo + "/root/var/quorix/seal/rootcer", root.path() + "/var/quorix/seal/rootcer",
             fs::copy_options::recursive);
    WriteFile(root.File("tmp/plugin.ini"), "AllowedOrigins = " + allowed.Origin() + "\n");
    ::chmod(root.File("tmp/plugin.ini").c_str(), 0600);
    dialogs = std::make_unique<ScopedDialogScript>(root);
    dialogs->AnswerPins({"123456", "123456", "123456", "123456"});
    // The PIN-mode flag is an address in this process only.
    bridge = std::make_unique<BridgeProcess>(
        std::vector<std::string>{"OESQX_SOFTKEY_DIR=" + demo + "/key", "OESQX_DIALOG_PIN_FLAG="});
    if (bridge->port() == 0) {
      failure = "the bridge did not start:\n" + bridge->output();
      return;
    }
    if (!chromium.Start(&failure)) return;
  }

  std::string ScriptTag() const {
    return "<script src=\"http://127.0.0.1:" + std::to_string(bridge->port()) + "/oesqx.js\"></script>";
  }
};

World* g_world = nullptr;

class BridgePages : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { g_world = new World(); }
  static void TearDownTestSuite() {
    delete g_world;
    g_world = nullptr;
  }
  void SetUp() override { ASSERT_EQ("", g_world->failure); }

  // Opens `path` of a server holding `body` after the bridge's script tag.
  std::unique_ptr<BrowserPage> Open(PageServer& server, const std::string& path, const std::string& body) {
    server.Put(path, "<!doctype html><meta charset=\"utf-8\">" + g_world->ScriptTag() + body);
    auto page = std::make_unique<BrowserPage>(g_world->chromium);
    EXPECT_TRUE(page->Navigate(server.Url(path))) << g_world->chromium.Log();
    return page;
  }
};

TEST_F(BridgePages, RefusedPageGetsTheScriptButNoObject) {
  auto page = Open(g_world->refused, "/refused.html", "");
  EXPECT_EQ("function", page->Evaluate("typeof Oesqx.connect"));
  const json outcome = page->Evaluate("Oesqx.connect().then(() => 'connected', (e) => 'refused: ' + e.message)");
  EXPECT_EQ(0u, outcome.get<std::string>().rfind("refused: ", 0)) << outcome;
}

TEST_F(BridgePages, PageObjectsKeepTheirOwnProperties) {
  auto page = Open(g_world->allowed, "/properties.html", "");
  const json r = page->Evaluate(R"((async () => {
    const a = await Oesqx.connect(), b = await Oesqx.connect();
    const out = {
      setCode: await a.set("SealCode", "12345678901234567890"),
      setB: await b.set("SealCode", "B"),
      setType: await a.set("SealType", 300),
      setText: await a.set("SealType", "7"),
      setMode: await a.set("VerifyMode", 1),
    };
    out.codeA = await a.get("SealCode");
    out.codeB = await b.get("SealCode");
    out.type = await a.get("SealType");
    out.encBmp = await a.get("EncBmp").then(() => "read", () => "script error");
    out.methods = Object.keys(a).filter((k) => typeof a[k] === "function").length;
    await a.close();
    out.afterClose = await a.get("SealCode").then(() => "read", () => "gone");
    out.bStays = await b.get("SealCode");
    out.signInfo = await b.GetSignInfo().then(() => "ran", () => "script error");
    return out;
  })())");
  EXPECT_EQ(true, r["setCode"]) << r;
  EXPECT_EQ(true, r["setB"]);
  EXPECT_EQ(true, r["setType"]);
  EXPECT_EQ(false, r["setText"]);
  EXPECT_EQ(false, r["setMode"]);
  EXPECT_EQ("123456789012345", r["codeA"]);
  EXPECT_EQ("B", r["codeB"]);
  EXPECT_EQ(44, r["type"]);
  EXPECT_EQ("script error", r["encBmp"]);
  EXPECT_EQ(38 + 3, r["methods"]);  // the plug-in's methods, get, set, close
  EXPECT_EQ("gone", r["afterClose"]);
  EXPECT_EQ("B", r["bStays"]);
  EXPECT_EQ("script error", r["signInfo"]);
}

}  // namespace
}  // namespace oesqx::test
