// The plug-in as a browser sees it, through the plug-in host: start-up
// tables, the window, every property, the method frame, the temporary
// picture file, reference counts and what the window shows.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "common/compress.h"
#include "dialog_x11.h"
#include "plugin_host.h"
#include "softkey_fixture.h"
#include "test_support.h"

namespace oesqx::test {
namespace {

class PluginHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveDisplay()) GTEST_SKIP() << "needs an X display (tools/test.sh starts Xvfb)";
    // Windows of tests running side by side would cover one another.
    display_lock_ = std::make_unique<x11::DisplayLock>();
    host_ = std::make_unique<PluginHost>(root_.path());
    ASSERT_TRUE(host_->ready()) << host_->greeting().dump();
  }
  json Send(const json& c) { return host_->Send(c); }
  json Get(const std::string& name) { return Send({{"cmd", "get"}, {"name", name}}); }
  bool Set(const std::string& name, const json& value) {
    return Send({{"cmd", "set"}, {"name", name}, {"value", value}}).value("return", false);
  }
  // The temporary files in the host's temporary folder (the debug log may
  // live there too).
  std::vector<std::string> TempFiles() const {
    std::vector<std::string> out;
    for (const std::string& f : ListDir(root_.path() + "/tmp")) {
      if (f.size() > 4 && f.compare(f.size() - 4, 4, ".tmp") == 0) out.push_back(f);
    }
    return out;
  }

  PathRoot root_;
  std::unique_ptr<x11::DisplayLock> display_lock_;  // released after the host has ended
  std::unique_ptr<PluginHost> host_;
};

// The sample seal picture as a BMP file of side x side pixels.
std::string SamplePicture(const TempDir& dir, int side) {
  const std::string path = dir.File("sample.bmp");
  const CommandRun run = RunTool("seal sample '" + path + "' " + std::to_string(side));
  EXPECT_EQ(0, run.exit_code) << run.out;
  return path;
}

// Bytes as the compressed text EncBmp takes.
std::string CompressedText(const Bytes& data) {
  char* text = nullptr;
  const int n = EncodeDataToStr(data.data(), static_cast<int>(data.size()), &text);
  std::string out(text != nullptr ? text : "", n > 0 ? static_cast<size_t>(n) : 0);
  std::free(text);
  return out;
}

Bytes DecompressedText(const std::string& text) {
  unsigned char* data = nullptr;
  const int n = DecodeStrToDataChar(text.c_str(), &data);
  Bytes out(data, data + (n > 0 ? n : 0));
  std::free(data);
  return out;
}

TEST_F(PluginHostTest, RegistrationAndStartUpTables) {
  // The registration strings need no start-up.
  EXPECT_EQ("Oesqx Plug-in", Send({{"cmd", "npvalue"}, {"variable", 1}})["value"]);
  EXPECT_EQ("Oesqx Plug-inoesqx (Mozilla)", Send({{"cmd", "npvalue"}, {"variable", 2}})["value"]);
  EXPECT_EQ(9, Send({{"cmd", "npvalue"}, {"variable", 3}})["return"]);
  EXPECT_EQ("application/oesqx-plugin:oes:Oesqx plugin", Send({{"cmd", "mime"}})["value"]);

  struct Case {
    json init;
    int result;
    bool plugin_table_filled;
  } cases[] = {
      {{{"size", 600}}, 0, true},
      {{{"size", 400}}, 0, true},
      {{{"major", 1}}, 8, false},
      {{{"null_browser", true}}, 3, false},
      {{{"null_plugin", true}}, 3, false},
  };
  for (const Case& c : cases) {
    json command = c.init;
    command["cmd"] = "init";
    const json answer = Send(command);
    EXPECT_EQ(c.result, answer["return"]) << c.init.dump();
    EXPECT_EQ(c.plugin_table_filled, answer["plugin_table_changed"]) << c.init.dump();
    EXPECT_EQ(c.plugin_table_filled ? 13 : 0, answer["plugin_slots"]) << c.init.dump();
  }
  // A plug-in table too short for the later slots gets only those that fit
  // (new, destroy, setwindow).
  EXPECT_EQ(3, Send({{"cmd", "init"}, {"plugin_size", 32}})["plugin_slots"]);
}

TEST_F(PluginHostTest, ShortBrowserTableFailsTheScriptObject) {
  // 200 bytes end before the object slots: creating the object must fail,
  // not call a missing slot.
  ASSERT_EQ(0, Send({{"cmd", "init"}, {"size", 200}})["return"]);
  ASSERT_EQ(0, Send({{"cmd", "new"}})["return"]);
  const json answer = Send({{"cmd", "getvalue"}, {"variable", 15}});
  EXPECT_EQ(1, answer["return"]);
  EXPECT_FALSE(answer["object"]);
  EXPECT_EQ(0, Send({{"cmd", "counts"}})["objects_created"]);
  // The XEmbed query is answered whatever the handle.
  const json xembed = Send({{"cmd", "getvalue"}, {"instance", -1}, {"variable", 14}});
  EXPECT_EQ(0, xembed["return"]);
  EXPECT_TRUE(xembed["value"]);
}

TEST_F(PluginHostTest, WindowIsBuiltOncePerHandle) {
  ASSERT_EQ(0, Send({{"cmd", "init"}})["return"]);
  ASSERT_EQ(0, Send({{"cmd", "new"}})["return"]);
  const json first = Send({{"cmd", "window"}, {"width", 200}, {"height", 150}});
  ASSERT_EQ(0, first["return"]);
  ASSERT_NE(0, first["plug"]);
  const uint64_t doc = Send({{"cmd", "counts"}})["doc_window"];
  ASSERT_NE(0u, doc);

  // Same handle, new size; then the handle lost: the plug stays as it is.
  for (const json& w : {json{{"width", 300}, {"height", 100}}, json{{"handle", "null"}}}) {
    json command = w;
    command["cmd"] = "window";
    const json again = Send(command);
    EXPECT_EQ(0, again["return"]) << w.dump();
    EXPECT_EQ(first["plug"], again["plug"]) << w.dump();
    EXPECT_EQ(doc, Send({{"cmd", "counts"}})["doc_window"].get<uint64_t>()) << w.dump();
  }
  // A new handle gets a new plug and drawing area.
  const json moved = Send({{"cmd", "window"}, {"handle", "new"}});
  EXPECT_NE(first["handle"], moved["handle"]);
  EXPECT_NE(0, moved["plug"]);
  EXPECT_NE(first["plug"], moved["plug"]);
  EXPECT_NE(doc, Send({{"cmd", "counts"}})["doc_window"].get<uint64_t>());

  // The browser closes the view: the plug goes, the host's main loop and
  // the instance stay, and a new window gets a new plug.
  EXPECT_TRUE(Send({{"cmd", "close"}})["ok"]);
  EXPECT_EQ(0u, Send({{"cmd", "counts"}})["doc_window"].get<uint64_t>());
  const json reopened = Send({{"cmd", "window"}});
  EXPECT_EQ(0, reopened["return"]);
  EXPECT_NE(0, reopened["plug"]);

  // Destroying the instance takes its plug away and forgets its window.
  EXPECT_EQ(0, Send({{"cmd", "destroy"}})["return"]);
  EXPECT_EQ(0u, Send({{"cmd", "counts"}})["doc_window"].get<uint64_t>());
  EXPECT_EQ(0, Send({{"cmd", "window"}})["plug"]);
}

TEST_F(PluginHostTest, SealDescriptionProperties) {
  ASSERT_TRUE(host_->StartPage());
  struct Case {
    const char* name;
    json value;
    bool stored;
    json read;  // what a get gives afterwards
  } cases[] = {
      {"SealCode", "ABCDEFGHIJKLMNOPQRST", true, "ABCDEFGHIJKLMNO"},
      {"SealCode", "xy", true, "xy"},  // a shorter value erases the longer one
      {"sealcode", 5, false, "xy"},
      {"SealName", std::string(70, 'n'), true, std::string(59, 'n')},
      {"SealUnit", "\xe5\x8d\x95\xe4\xbd\x8d", true, "\xe5\x8d\x95\xe4\xbd\x8d"},
      {"CreateDate", "2024-01-01T", true, "2024-01-0"},
      {"StartDate", "", true, ""},
      {"EndDate", "2030-12-31", true, "2030-12-3"},
      {"SealType", 300, true, 44},
      {"SealType", 7.99996, true, 8},
      {"SealType", -1.99995, true, 254},
      {"SealType", "3", false, 254},
      {"SealWidth", 2.99995, true, 3},
      {"SealWidth", {{"double", "nan"}}, true, 0},
      {"SealWidth", 1e12, true, 2147483647},
      {"SealHeight", -1e12, true, -2147483647 - 1},
      {"SealHeight", {{"double", "-inf"}}, true, -2147483647 - 1},
      {"SealHeight", true, false, -2147483647 - 1},
      {"VerifyMode", 1, false, false},
      {"VerifyMode", true, true, true},
      {"VERIFYMODE", nullptr, false, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.stored, Set(c.name, c.value)) << c.name << " " << c.value.dump();
    const json got = Get(c.name);
    EXPECT_TRUE(got["return"]) << c.name;
    EXPECT_EQ(c.read, got["value"]) << c.name << " " << c.value.dump();
  }
  EXPECT_EQ("int", Get("SealType")["type"]);
  EXPECT_EQ("bool", Get("VerifyMode")["type"]);
  // Names outside the table.
  EXPECT_FALSE(Get("SealColour")["return"]);
  EXPECT_FALSE(Set("SealColour", "red"));
  const json has = Send({{"cmd", "has"}, {"name", "encbmp"}});
  EXPECT_TRUE(has["property"]);
  EXPECT_FALSE(has["method"]);
}

TEST_F(PluginHostTest, MethodFrame) {
  ASSERT_TRUE(host_->StartPage());
  const json has = Send({{"cmd", "has"}, {"name", "getsealinfo"}});
  EXPECT_TRUE(has["method"]);
  EXPECT_FALSE(has["property"]);
  EXPECT_TRUE(Send({{"cmd", "has"}, {"name", "GetSignInfo"}})["method"]);
  EXPECT_FALSE(Send({{"cmd", "has"}, {"name", "GetSignInfos"}})["method"]);

  // Reported but not invocable, and unknown names: script errors.
  for (const char* name : {"GetSignInfo", "NoSuchMethod", "SealCode"}) {
    EXPECT_FALSE(Send({{"cmd", "invoke"}, {"name", name}})["return"]) << name;
  }
  // Every other method answers: with one argument of the wrong kind, its
  // bad-argument result.
  const char* text_methods[] = {"GetCardCert",   "ParseCert",        "GetPreviewImg",     "GetSealList",
                                "GetSeal",       "GetSealImage",     "GetSignImage",      "AddSeal",
                                "GetSealInfo",   "DecodeBase64",     "EncodeBase64",      "EncodeBase64FromFile",
                                "DigestData",    "SignData",         "GetKeyInfos",       "CreateWebSeal",
                                "GetNextWebSeal", "GetWebSealTagPos", "GetWebSealInfo",   "GetWebSealTagName",
                                "GetWebSealImg", "GetWebSealCert"};
  const char* number_methods[] = {"DecodeSealToFile", "DecodeSealToCard", "CertVerifyRoot",
                                  "CertVerifyCRL",  "VerifySign",       "DecodeBase64ToFile", "VerifyDigest",
                                  "VerifyData",     "UnblockKeyPIN",    "ChangeKeyPIN",     "SetValue",
                                  "VerifyWebSeal",  "FreeWebSealObj",   "OpenWebSeal"};
  for (const char* name : text_methods) {
    const json r = Send({{"cmd", "invoke"}, {"name", name}, {"args", {1}}});
    EXPECT_TRUE(r["return"]) << name;
    EXPECT_EQ("string", r["type"]) << name;
    EXPECT_EQ("", r["value"]) << name;
  }
  for (const char* name : number_methods) {
    const json r = Send({{"cmd", "invoke"}, {"name", name}, {"args", {1}}});
    EXPECT_TRUE(r["return"]) << name;
    EXPECT_EQ(-121, r["value"]) << name;
  }
  // The browser reports no origin here: a gated method without arguments
  // to check is refused.
  EXPECT_EQ(-403, Send({{"cmd", "invoke"}, {"name", "SelectImage"}})["value"]);
  // Every text handed out was given back by the page.
  EXPECT_EQ(0, Send({{"cmd", "counts"}})["mem_live"]);
}

// The gate asks the browser for the page's origin on every gated call.
TEST_F(PluginHostTest, GateUsesTheOriginTheBrowserReports) {
  WritePluginIni(root_, {"AllowedOrigins = https://shop.example, http://127.0.0.1:8080"});
  ASSERT_TRUE(host_->StartPage());
  struct Case {
    json origin;  // null: the browser tells none
    int result;   // -121: the call got past the gate (the seal is too short)
  } cases[] = {
      {"https://shop.example", -121},
      {"http://127.0.0.1:8080", -121},
      {"https://evil.example", -403},
      {nullptr, -403},
      {"https://shop.example", -121},
  };
  for (const Case& c : cases) {
    Send({{"cmd", "origin"}, {"value", c.origin}});
    const json r = Send({{"cmd", "invoke"}, {"name", "DecodeSealToCard"}, {"args", {"AAAA"}}});
    EXPECT_EQ(c.result, r["value"]) << c.origin.dump();
  }
  // Every origin text the browser handed over was given back.
  EXPECT_EQ(0, Send({{"cmd", "counts"}})["mem_live"]);
}

TEST_F(PluginHostTest, EncBmpKeepsOnePrivateTemporaryFile) {
  ASSERT_TRUE(host_->StartPage());
  TempDir dir;
  const Bytes picture = ReadFile(SamplePicture(dir, 40));
  const std::string text = CompressedText(picture);

  EXPECT_FALSE(Get("EncBmp")["return"]);  // no picture yet
  EXPECT_EQ("", Get("ImagePath")["value"]);
  EXPECT_FALSE(Set("EncBmp", "not compressed text"));
  EXPECT_FALSE(Set("EncBmp", 12));

  ASSERT_TRUE(Set("EncBmp", text));
  ASSERT_TRUE(Set("EncBmp", text));
  const std::vector<std::string> files = TempFiles();
  ASSERT_EQ(1u, files.size());
  const std::string temp = root_.path() + "/tmp/" + files[0];
  EXPECT_EQ(temp, Get("ImagePath")["value"]);
  struct stat st;
  ASSERT_EQ(0, lstat(temp.c_str(), &st));
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(0600u, st.st_mode & 0777);
  // The page gets its own picture back.
  const json back = Get("EncBmp");
  ASSERT_TRUE(back["return"]);
  EXPECT_EQ(picture, DecompressedText(back["value"]));

  // A picture only named by path is shown but never read back; naming it
  // drops the temporary file.
  const std::string named = dir.File("sample.bmp");
  ASSERT_TRUE(Set("ImagePath", named));
  EXPECT_EQ(named, Get("ImagePath")["value"]);
  EXPECT_FALSE(Get("EncBmp")["return"]);
  EXPECT_TRUE(TempFiles().empty());

  // Bytes that are no picture: accepted, then dropped with their file.
  ASSERT_TRUE(Set("EncBmp", CompressedText(ToBytes("no picture in here"))));
  EXPECT_EQ("", Get("ImagePath")["value"]);
  EXPECT_TRUE(TempFiles().empty());
  // A path that cannot be loaded is emptied too; the set still succeeds.
  EXPECT_TRUE(Set("ImagePath", dir.File("missing.bmp")));
  EXPECT_EQ("", Get("ImagePath")["value"]);

  // The object outlives its instance while the page holds it; it removes
  // its file when the page lets go.
  ASSERT_TRUE(Set("EncBmp", text));
  ASSERT_EQ(1u, TempFiles().size());
  EXPECT_EQ(0, Send({{"cmd", "destroy"}})["return"]);
  EXPECT_EQ(1u, TempFiles().size());
  EXPECT_EQ(1, Send({{"cmd", "release"}})["released"]);
  EXPECT_TRUE(TempFiles().empty());
}

TEST_F(PluginHostTest, ReferenceCountsBalanceAtShutdown) {
  ASSERT_TRUE(host_->StartPage());
  // A second request hands out another reference to the same object.
  ASSERT_TRUE(Send({{"cmd", "getvalue"}, {"variable", 15}})["object"]);
  json counts = Send({{"cmd", "counts"}});
  EXPECT_EQ(1, counts["objects_created"]);
  EXPECT_EQ(2, counts["retains"]);
  EXPECT_EQ(0, Send({{"cmd", "destroy"}})["return"]);
  EXPECT_EQ(1, Send({{"cmd", "counts"}})["objects_live"]);  // the page still holds it
  EXPECT_EQ(2, Send({{"cmd", "release"}})["released"]);
  counts = Send({{"cmd", "shutdown"}});
  EXPECT_EQ(0, counts["return"]);
  EXPECT_EQ(0, counts["objects_live"]);
  EXPECT_EQ(3, counts["releases"]);  // the page's two and the instance's one
  EXPECT_EQ(0, counts["over_releases"]);
  EXPECT_EQ(0, counts["mem_live"]);
  EXPECT_EQ(0, counts["bad_frees"]);
}

// The pixel at (x, y) as 0xRRGGBB.
uint32_t Pixel(GdkPixbuf* p, int x, int y) {
  const guchar* px = gdk_pixbuf_get_pixels(p) + y * gdk_pixbuf_get_rowstride(p) + x * gdk_pixbuf_get_n_channels(p);
  return (px[0] << 16) | (px[1] << 8) | px[2];
}

TEST_F(PluginHostTest, WindowShowsTheSealCentredOnGrey) {
  constexpr int kW = 300, kH = 200, kSide = 120;
  ASSERT_TRUE(host_->StartPage(kW, kH));
  TempDir dir;
  const std::string sample = SamplePicture(dir, kSide);
  const std::string empty_shot = dir.File("empty.png"), seal_shot = dir.File("seal.png");

  // No picture: only the grey background.
  ASSERT_EQ(kW, Send({{"cmd", "screenshot"}, {"path", empty_shot}})["width"]);
  GdkPixbuf* empty = gdk_pixbuf_new_from_file(empty_shot.c_str(), nullptr);
  ASSERT_NE(nullptr, empty);
  for (int y = 0; y < kH; y += 7) {
    for (int x = 0; x < kW; x += 7) ASSERT_EQ(0xAAAAAAu, Pixel(empty, x, y)) << x << "," << y;
  }
  g_object_unref(empty);

  ASSERT_TRUE(Set("EncBmp", CompressedText(ReadFile(sample))));
  const json shot = Send({{"cmd", "screenshot"}, {"path", seal_shot}});
  ASSERT_EQ(kW, shot["width"]) << shot.dump();
  ASSERT_EQ(kH, shot["height"]);
  if (const char* keep = std::getenv("OESQX_KEEP_SCREENSHOT")) {
    WriteFile(keep, ReadFile(seal_shot));
  }
  GdkPixbuf* window = gdk_pixbuf_new_from_file(seal_shot.c_str(), nullptr);
  GdkPixbuf* seal = gdk_pixbuf_new_from_file(sample.c_str(), nullptr);
  ASSERT_NE(nullptr, window);
  ASSERT_NE(nullptr, seal);
  const int left = (kW - kSide) / 2, top = (kH - kSide) / 2;
  int mismatches = 0;
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) mismatches += Pixel(window, left + x, top + y) != Pixel(seal, x, y);
  }
  EXPECT_EQ(0, mismatches);
  // Grey all around the picture, and the seal's red inside it.
  for (auto [x, y] : {std::pair{0, 0}, {kW - 1, kH - 1}, {left - 1, top + kSide / 2}, {left + kSide, top + kSide / 2},
                      {left + kSide / 2, top - 1}, {left + kSide / 2, top + kSide}}) {
    EXPECT_EQ(0xAAAAAAu, Pixel(window, x, y)) << x << "," << y;
  }
  EXPECT_EQ(0xDC1E1Eu, Pixel(window, left + kSide / 2, top + kSide / 2));
  g_object_unref(window);
  g_object_unref(seal);
}

}  // namespace
}  // namespace oesqx::test
