// Web pages using oesqx through the bridge in real headless Chromium: one
// browser, one bridge process ("oesqx bridge") and two page servers on
// loopback for the whole run, one of them an allowed origin. The key is
// the software SKF key of "oesqx demo", the PIN comes from the scripted
// dialog library. The README's page is run and photographed.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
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
      // The lookup holds mutex_ because the handler runs on the server's threads while tests call
      // Put from the test thread.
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
  // stop makes listen_after_bind return, so the join can end.
  ~PageServer() {
    server_.stop();
    thread_.join();
  }
  void Put(const std::string& path, const std::string& html) {
    std::lock_guard<std::mutex> lock(mutex_);
    pages_[path] = html;
  }
  // World writes exactly this string into plugin.ini as the allowed origin.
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
  // Declared first, so it is destroyed last, after the browser, bridge and servers that use files
  // under it.
  PathRoot root;
  std::unique_ptr<ScopedDialogScript> dialogs;
  // Both servers bind in their constructors, before World's body runs, so the allowed origin is
  // known when plugin.ini is written.
  PageServer allowed, refused;
  // Made only after plugin.ini, the CA and the PIN script are in place; as a later member it is
  // stopped before root is removed.
  std::unique_ptr<BridgeProcess> bridge;
  Chromium chromium;
  // Empty when setup succeeded; SetUp fails every test with this text otherwise.
  std::string failure;

  // Each step that fails sets failure and returns, leaving later steps undone. The order matters:
  // the demo key and CA must exist, plugin.ini must name the allowed origin and the PIN answers
  // must be scripted before the bridge starts.
  World() {
    namespace fs = std::filesystem;
    const std::string demo = root.File("demo");
    // The path is single-quoted for the tool's command line.
    const CommandRun made = RunTool("demo '" + demo + "'");
    if (made.exit_code != 0) {
      failure = "oesqx demo failed:\n" + made.out;
      return;
    }
    // The demo's CA is the root the bridge trusts.
    fs::create_directories(root.path() + "/var/quorix/seal");
    fs::copy(demo + "/root/var/quorix/seal/rootcer", root.path() + "/var/quorix/seal/rootcer",
             fs::copy_options::recursive);
    // Only the allowed server's origin is listed; the refused server runs on another port and so
    // is another origin.
    WriteFile(root.File("tmp/plugin.ini"), "AllowedOrigins = " + allowed.Origin() + "\n");
    ::chmod(root.File("tmp/plugin.ini").c_str(), 0600);
    dialogs = std::make_unique<ScopedDialogScript>(root);
    dialogs->AnswerPins({"123456", "123456", "123456", "123456"});
    // The PIN-mode flag is an address in this process only.
    bridge = std::make_unique<BridgeProcess>(
        std::vector<std::string>{"OESQX_PATH_ROOT=" + root.path(), "OESQX_SOFTKEY_DIR=" + demo + "/key",
                                 "OESQX_DIALOG_PIN_FLAG="});
    // Port 0 means no announcement came in the constructor's wait; the bridge's captured output
    // goes into the failure text.
    if (bridge->port() == 0) {
      failure = "the bridge did not start:\n" + bridge->output();
      return;
    }
    // Start writes its own reason into failure.
    if (!chromium.Start(&failure)) return;
  }

  // Pages load the script from the bridge's own port, an origin different from either page server.
  std::string ScriptTag() const {
    return "<script src=\"http://127.0.0.1:" + std::to_string(bridge->port()) + "/oesqx.js\"></script>";
  }
};

// Set by SetUpTestSuite and cleared by TearDownTestSuite; tests use it only in between.
World* g_world = nullptr;

// The README's bridge page, served by the bridge of this run.
std::string ReadmePage(int port) {
  // Takes the first html fence after the marker comment; 8 is the length of the opening fence
  // "```html\n", so the page starts right after it and ends before the closing fence's newline.
  // Returns empty when the marker or either fence is missing.
  std::ifstream in(OESQX_README_FILE);
  std::stringstream text;
  text << in.rdbuf();
  const std::string readme = text.str();
  const size_t marker = readme.find("<!-- bridge-example-page -->");
  const size_t start = readme.find("```html\n", marker);
  const size_t end = readme.find("\n```", start + 8);
  if (marker == std::string::npos || start == std::string::npos || end == std::string::npos) return std::string();
  std::string page = readme.substr(start + 8, end - start - 8);
  const std::string default_address = "127.0.0.1:17480";
  const size_t at = page.find(default_address);
  // Only the first occurrence of the default address is rewritten, pointing the page at this run's
  // bridge.
  if (at != std::string::npos) page.replace(at, default_address.size(), "127.0.0.1:" + std::to_string(port));
  return page;
}

class BridgePages : public ::testing::Test {
 protected:
  // One World for the whole suite, so every test shares one bridge process and its process-wide
  // state.
  static void SetUpTestSuite() { g_world = new World(); }
  static void TearDownTestSuite() {
    delete g_world;
    g_world = nullptr;
  }
  // ASSERT in SetUp skips the test body when shared setup failed and shows why.
  void SetUp() override { ASSERT_EQ("", g_world->failure); }

  // Opens `path` of a server holding `body` after the bridge's script tag.
  std::unique_ptr<BrowserPage> Open(PageServer& server, const std::string& path, const std::string& body) {
    server.Put(path, "<!doctype html><meta charset=\"utf-8\">" + g_world->ScriptTag() + body);
    auto page = std::make_unique<BrowserPage>(g_world->chromium);
    // On a failed navigation the browser log is printed, but the page is still returned and the
    // test goes on to fail at its own checks.
    EXPECT_TRUE(page->Navigate(server.Url(path))) << g_world->chromium.Log();
    return page;
  }
};

// The refused origin still loads the script and sees Oesqx.connect, but the connect promise
// rejects; only the "refused: " prefix is checked, not the message.
TEST_F(BridgePages, RefusedPageGetsTheScriptButNoObject) {
  auto page = Open(g_world->refused, "/refused.html", "");
  EXPECT_EQ("function", page->Evaluate("typeof Oesqx.connect"));
  const json outcome = page->Evaluate("Oesqx.connect().then(() => 'connected', (e) => 'refused: ' + e.message)");
  EXPECT_EQ(0u, outcome.get<std::string>().rfind("refused: ", 0)) << outcome;
}

TEST_F(BridgePages, PageObjectsKeepTheirOwnProperties) {
  auto page = Open(g_world->allowed, "/properties.html", "");
  // Two objects from two connect calls: a value set on one must not show on the other, and closing
  // a must leave b usable.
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
  // A 20-character code reads back as its first 15, so set keeps a shortened value and still
  // reports true.
  EXPECT_EQ("123456789012345", r["codeA"]);
  EXPECT_EQ("B", r["codeB"]);
  EXPECT_EQ(44, r["type"]);
  EXPECT_EQ("script error", r["encBmp"]);
  EXPECT_EQ(38 + 3, r["methods"]);  // the plug-in's methods, get, set, close
  EXPECT_EQ("gone", r["afterClose"]);
  EXPECT_EQ("B", r["bStays"]);
  EXPECT_EQ("script error", r["signInfo"]);
}

// The seal methods on the key, the stamp and its check, and a seal written
// to a file at a path the (allowed) page names.
TEST_F(BridgePages, AllowedPageReachesTheSealMethods) {
  auto page = Open(g_world->allowed, "/seals.html", "");
  const std::string file = g_world->root.File("from-page.seal");
  // file is spliced between JavaScript double quotes by ending the raw string and starting a new
  // one, so a path containing a double quote or backslash would change the script.
  const json r = page->Evaluate(R"((async () => {
    const o = await Oesqx.connect();
    const bytes = (b64) => Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
    const out = {};
    out.list = new TextDecoder().decode(bytes(await o.GetSealList()));
    const seal = await o.GetSeal(out.list.split(";")[0]);
    out.sealBytes = bytes(seal).length;
    out.gif = new TextDecoder().decode(bytes(await o.GetSealImage(seal)).slice(0, 6));
    out.info = (await o.GetSealInfo(seal)).split("||").length;
    out.subject = await o.ParseCert(await o.GetCardCert(), 0);
    const digest = btoa(String.fromCharCode(...new Uint8Array(32).fill(7)));
    const stamp = await o.AddSeal("page-1", digest, "STRDATA:" + seal, "20250101120000Z", "", "", "", "");
    out.stampBytes = stamp.length > 0 ? bytes(stamp).length : 0;
    out.verify = await o.VerifySign(stamp, digest, "page-1", 0);
    out.verifyOther = await o.VerifySign(stamp, btoa("x".repeat(32)), "page-1", 0);
    out.stampGif = new TextDecoder().decode(bytes(await o.GetSignImage(stamp)).slice(0, 6));
    out.toFile = await o.DecodeSealToFile(seal, ")" + file + R"(");
    out.argError = await o.GetSeal(5);
    await o.close();
    return out;
  })())");
  // The explicit length of 61 makes the trailing NUL of the decoded list part of the comparison.
  EXPECT_EQ(std::string("11010000000001;北京示例科技有限公司合同专用章\0", 61), r.value("list", "")) << r;
  EXPECT_GT(r.value("sealBytes", 0), 64);
  EXPECT_EQ("GIF89a", r["gif"]);
  EXPECT_EQ(10, r["info"]);
  EXPECT_EQ("Demo Holder", r["subject"]);
  EXPECT_GT(r.value("stampBytes", 0), 0);
  EXPECT_EQ(0, r["verify"]);
  EXPECT_EQ(8208, r["verifyOther"]);
  EXPECT_EQ("GIF89a", r["stampGif"]);
  EXPECT_EQ(0, r["toFile"]);
  // The file the page named must hold exactly the seal's decoded bytes, as many as sealBytes
  // counted.
  EXPECT_EQ(static_cast<size_t>(r.value("sealBytes", 0)), ReadFile(file).size());
  // GetSeal with a number instead of a string resolves to an empty string rather than rejecting.
  EXPECT_EQ("", r["argError"]);
  // The PIN was asked by the bridge's own dialog service.
  EXPECT_FALSE(g_world->dialogs->PinRequests().empty());
}

// Web seals: one made with the key, opened, walked, drawn and checked
// against its form data. The web seal list is the process's, so a second
// page object sees what the first opened.
TEST_F(BridgePages, AllowedPageReachesTheWebSealMethods) {
  auto page = Open(g_world->allowed, "/webseals.html", "");
  // FreeWebSealObj is called before OpenWebSeal, so the walk starts from an empty list and
  // GetNextWebSeal("") yields s1 and then "".
  const json r = page->Evaluate(R"((async () => {
    const a = await Oesqx.connect(), b = await Oesqx.connect();
    const form = btoa("amount=12&buyer=Li");
    const id = atob(await a.GetSealList()).split(";")[0];
    const record = await a.CreateWebSeal("s1", "sig1", form, 10, 20, "alice", await a.GetSeal(id));
    const out = { made: record.startsWith("WebSignDataBegin::") };
    await a.FreeWebSealObj();
    out.opened = await a.OpenWebSeal(record, "");
    out.first = await b.GetNextWebSeal("");
    out.next = await b.GetNextWebSeal(out.first);
    out.tag = await b.GetWebSealTagName(out.first);
    out.verified = await b.VerifyWebSeal(out.first, form);
    out.gif = atob(await b.GetWebSealImg(out.first)).slice(0, 6);
    out.info = (await b.GetWebSealInfo(out.first)).split(";").slice(1);
    out.freed = await a.FreeWebSealObj();
    out.afterFree = await b.GetNextWebSeal("");
    return out;
  })())");
  EXPECT_EQ(true, r["made"]) << r;
  EXPECT_EQ(1, r["opened"]);
  EXPECT_EQ("s1", r["first"]);
  EXPECT_EQ("", r["next"]);
  EXPECT_EQ("sig1", r["tag"]);
  EXPECT_EQ(1, r["verified"]);
  EXPECT_EQ("GIF89a", r["gif"]);
  // The fields after the first ";"-separated one: the "alice" passed to CreateWebSeal, the seal's
  // code and name from the list, and an empty last field.
  EXPECT_EQ((json{"alice", "11010000000001", "北京示例科技有限公司合同专用章", ""}), r["info"]);
  EXPECT_EQ(0, r["freed"]);
  EXPECT_EQ("", r["afterFree"]);
}

// The key, settings, data and file methods; settings are the process's,
// so a second page object sees what the first set.
TEST_F(BridgePages, AllowedPageReachesTheKeyAndDataMethods) {
  auto page = Open(g_world->allowed, "/keys.html", "");
  const std::string file = g_world->root.File("from-page.txt");
  // The SHA-1 from DigestData is fed back into VerifyDigest, so digestMatches checks the round
  // trip and digestDiffers a one-byte change of the data.
  const json r = page->Evaluate(R"((async () => {
    const o = await Oesqx.connect(), other = await Oesqx.connect();
    const data = "STRDATA:" + btoa("abc");
    const out = {};
    out.info = (await o.GetKeyInfos()).length;
    out.unknownKey = await o.SetValue("set_enc_seal", "1");
    out.serverAddress = await o.SetValue("SET_SEALSERV_ADDR", "");
    out.pinCheck = await other.SetValue("VERIFY_KEY_PIN", "123456");
    out.sha1 = await o.DigestData(data, 0);
    out.digestMatches = await o.VerifyDigest(data, out.sha1);
    out.digestDiffers = await o.VerifyDigest("STRDATA:" + btoa("abd"), out.sha1);
    const signature = await o.SignData(data);
    out.signed = signature.length > 0;
    out.dataVerifies = await other.VerifyData(data, signature, await o.GetCardCert());
    out.encoded = await o.EncodeBase64("abc");
    out.decoded = await o.DecodeBase64("YQBi");
    out.toFile = await o.DecodeBase64ToFile("YWJj", ")" + file + R"(");
    out.fromFile = await other.EncodeBase64FromFile(")" + file + R"(");
    out.wrongArgs = await o.ChangeKeyPIN("123456");
    return out;
  })())");
  EXPECT_GT(r.value("info", 0), 0) << r;
  EXPECT_EQ(-239, r["unknownKey"]);
  EXPECT_EQ(1, r["serverAddress"]);
  EXPECT_EQ(1, r["pinCheck"]);
  EXPECT_EQ("qZk+NkcGgWq6PiVxeFDCbJzQ2J0=", r["sha1"]);
  EXPECT_EQ(0, r["digestMatches"]);
  EXPECT_EQ(-210, r["digestDiffers"]);
  EXPECT_EQ(true, r["signed"]);
  EXPECT_EQ(0, r["dataVerifies"]);
  EXPECT_EQ("YWJj", r["encoded"]);
  EXPECT_EQ("a", r["decoded"]);
  EXPECT_EQ(0, r["toFile"]);
  // DecodeBase64ToFile wrote the decoded bytes, and EncodeBase64FromFile on the other object reads
  // the same file back to the same text.
  EXPECT_EQ(ToBytes("abc"), ReadFile(file));
  EXPECT_EQ("YWJj", r["fromFile"]);
  EXPECT_EQ(-121, r["wrongArgs"]);
}

// The README's page: it lists the seal with its picture, stamps the text
// when the button is pressed and shows the verified stamp. Its screenshot
// is kept beside the build.
TEST_F(BridgePages, ReadmePageListsSealsAndStamps) {
  // The page goes on the allowed server so its origin passes; its address was rewritten to this
  // run's bridge.
  const std::string html = ReadmePage(g_world->bridge->port());
  ASSERT_FALSE(html.empty()) << "README.md: the bridge page is missing";
  g_world->allowed.Put("/readme.html", html);
  // A fixed viewport size, so the screenshot has steady dimensions.
  BrowserPage page(g_world->chromium, 820, 640);
  ASSERT_TRUE(page.Navigate(g_world->allowed.Url("/readme.html")));
  // Waits until a seal picture is listed and the stamp button is enabled, which the page does once
  // its seals are loaded; on timeout the page text is printed.
  ASSERT_TRUE(page.WaitFor("document.querySelector('#seals img') && !document.getElementById('stamp').disabled"))
      << page.Evaluate("document.body.innerText");
  EXPECT_NE(std::string::npos, page.Evaluate("document.getElementById('seals').innerText").get<std::string>().find("北京示例科技有限公司合同专用章"));
  // naturalWidth above 0 means the image data actually decoded, not only that the element exists.
  EXPECT_TRUE(page.WaitFor("document.querySelector('#seals img').naturalWidth > 0"));
  page.Evaluate("document.getElementById('stamp').click()");
  ASSERT_TRUE(page.WaitFor("document.getElementById('result').textContent !== ''"));
  const std::string result = page.Evaluate("document.getElementById('result').textContent");
  // Only the leading "Stamped: a " and the phrase "it verifies." are checked; the rest of the
  // result text may vary.
  EXPECT_EQ(0u, result.rfind("Stamped: a ", 0)) << result;
  EXPECT_NE(std::string::npos, result.find("it verifies.")) << result;
  EXPECT_TRUE(page.WaitFor("document.getElementById('stamp-picture').naturalWidth > 0"));
  const Bytes png = page.Screenshot();
  // More than 1000 bytes guards against writing an empty or failed capture as the kept screenshot.
  ASSERT_GT(png.size(), 1000u);
  WriteFile(OESQX_README_PAGE_SCREENSHOT, png);
}

}  // namespace
}  // namespace oesqx::test
