// The file dialogs of the script methods, answered and cancelled for real
// under X: choosing a seal picture (its size bounds), its preview GIF and
// the rounds that shrink it, and Base64 to and from a file the user picks.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <set>
#include <thread>
#include <vector>

#include "plugin_page.h"

namespace oesqx::test {
namespace {

namespace fs = std::filesystem;

const char kPictureTitle[] = "印章选择对话框";
const char kOpenTitle[] = "文件选择";
const char kSaveTitle[] = "文件保存";

// Answers the next file dialog titled `title` from a helper thread while the
// call that shows it runs: types `path` and accepts, or cancels when `path`
// is empty. shown() tells whether the dialog appeared. Windows in `seen`
// (the test's earlier dialogs, which may not be gone yet) are not answered.
class AnswerDialog {
 public:
  AnswerDialog(const std::string& title, const std::string& path, std::set<std::string>* seen)
      : thread_([this, title, path, seen] {
          const std::string id = x11::WaitForNewWindow(title, seen, 60);  // slow under the sanitizers
          shown_ = !id.empty();
          if (!shown_) return;
          x11::Focus(id);
          if (path.empty()) {
            x11::Key("Escape");
            return;
          }
          // A save dialog starts in its name field; an open dialog starts
          // in the list of recent files, where "/" opens the location field.
          // A click gives GTK the keyboard first (there is no window manager).
          const bool save = title == kSaveTitle;
          ClickAt(id, 450, save ? 24 : 300);
          if (!save) x11::Key("slash");
          x11::Pause(250);
          x11::Key("ctrl+a");
          x11::Type(path);
          x11::Pause(250);
          x11::Key("Return");
        }) {}
  ~AnswerDialog() { Join(); }
  bool shown() {
    Join();
    return shown_;
  }

 private:
  static void ClickAt(const std::string& window, int x, int y) {
    x11::Run("xdotool mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y) +
             " click 1");
    x11::Pause(250);
  }
  void Join() {
    if (thread_.joinable()) thread_.join();
  }
  bool shown_ = false;
  std::thread thread_;
};

struct GifSize {
  int width = 0, height = 0;
  size_t bytes = 0;
};

// The screen size of a GIF given as Base64; zeros when it is none.
GifSize GifOf(const std::string& base64) {
  const std::string gif = Base64Decoded(base64);
  GifSize s;
  if (gif.size() < 10 || gif.compare(0, 6, "GIF89a") != 0) return s;
  s.width = static_cast<uint8_t>(gif[6]) | static_cast<uint8_t>(gif[7]) << 8;
  s.height = static_cast<uint8_t>(gif[8]) | static_cast<uint8_t>(gif[9]) << 8;
  s.bytes = gif.size();
  return s;
}

class PictureMethods : public PluginPage {
 protected:
  void SetUp() override {
    const std::string why = x11::WhyNoX();
    if (!why.empty()) GTEST_SKIP() << why;
    PluginPage::SetUp();
    OpenPage();
  }

  // A picture file of width x height: a red block on white like a seal
  // (colours of the GIF palette, so a small GIF), or noise that still makes
  // a large GIF when shrunk.
  std::string Picture(const std::string& name, int width, int height, bool noisy, const char* type = "png") {
    GdkPixbuf* p = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
    guchar* px = gdk_pixbuf_get_pixels(p);
    const int stride = gdk_pixbuf_get_rowstride(p);
    uint32_t seed = 12345;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        guchar* q = px + y * stride + x * 3;
        if (noisy) {
          seed = seed * 1103515245u + 12345u;
          q[0] = static_cast<guchar>(seed >> 24);
          q[1] = static_cast<guchar>(seed >> 16);
          q[2] = static_cast<guchar>(seed >> 8);
        } else {
          const bool red = x > width / 4 && x < width * 3 / 4 && y > height / 4 && y < height * 3 / 4;
          q[0] = 255;
          q[1] = q[2] = red ? 0 : 255;
        }
      }
    }
    const std::string path = files_.File(name);
    GError* error = nullptr;
    const bool saved = std::string(type) == "jpeg"
                           ? gdk_pixbuf_save(p, path.c_str(), type, &error, "quality", "5", nullptr)
                           : gdk_pixbuf_save(p, path.c_str(), type, &error, nullptr);
    EXPECT_TRUE(saved) << (error != nullptr ? error->message : "");
    if (error != nullptr) g_error_free(error);
    g_object_unref(p);
    return path;
  }

  json SelectImage(const std::string& answer) {
    AnswerDialog dialog(kPictureTitle, answer, &windows_seen_);
    const json r = Call("SelectImage");
    EXPECT_TRUE(dialog.shown()) << "no dialog titled " << kPictureTitle;
    EXPECT_TRUE(r.contains("value")) << r.dump();
    return r.value("value", json());  // a failed call has no value
  }
  std::string ImagePath() { return host_->Send({{"cmd", "get"}, {"name", "ImagePath"}})["value"]; }

  std::set<std::string> windows_seen_;
  x11::Watchdog watchdog_{240};
};

TEST_F(PictureMethods, ChosenPictureAndItsPreviewRounds) {
  EXPECT_EQ("", Text("GetPreviewImg"));  // no picture yet
  const std::string flat = Picture("flat.png", 400, 300, false);
  ASSERT_LE(fs::file_size(flat), 56320u);
  EXPECT_EQ(0, SelectImage(flat));
  EXPECT_EQ(flat, ImagePath());

  // Kept at its size, or the first round: 25000 / (400 x 300) of each side.
  GifSize kept = GifOf(Text("GetPreviewImg", {1}));
  EXPECT_EQ(400, kept.width);
  EXPECT_EQ(300, kept.height);
  GifSize small = GifOf(Text("GetPreviewImg"));
  EXPECT_EQ(83, small.width);
  EXPECT_EQ(62, small.height);
  EXPECT_LE(small.bytes, 2999u);
  EXPECT_EQ(small.bytes, GifOf(Text("GetPreviewImg", {"1"})).bytes);  // only a number keeps the size

  // Noise needs further rounds, each 0.8 times the last, until the GIF fits.
  const std::string noisy = Picture("noisy.jpg", 400, 300, true, "jpeg");
  ASSERT_LE(fs::file_size(noisy), 56320u);
  EXPECT_EQ(0, SelectImage(noisy));
  const GifSize shrunk = GifOf(Text("GetPreviewImg", {0}));
  EXPECT_LE(shrunk.bytes, 2999u);
  EXPECT_GT(shrunk.bytes, 0u);
  float f = 25000.0f / (400.0f * 300.0f);
  std::vector<std::pair<int, int>> rounds;
  for (int i = 0; i < 12; ++i, f *= 0.8f) rounds.emplace_back(static_cast<int>(400 * f), static_cast<int>(300 * f));
  const auto at = std::find(rounds.begin(), rounds.end(), std::make_pair(shrunk.width, shrunk.height));
  EXPECT_NE(rounds.end(), at) << shrunk.width << " x " << shrunk.height;
  EXPECT_NE(rounds.begin(), at) << "the noise fitted in the first round";

  // The window's picture serves when the file no longer decodes.
  EXPECT_EQ(0, SelectImage(flat));
  WriteFile(flat, ToBytes("no longer a picture"));
  const GifSize from_window = GifOf(Text("GetPreviewImg"));
  EXPECT_EQ(83, from_window.width);
  EXPECT_EQ(62, from_window.height);
  EXPECT_NE(std::string::npos, DebugLog().find("GetPreviewImg OK2"));
}

TEST_F(PictureMethods, PictureSizeBounds) {
  // The tool's sample seal as a BMP, padded to the size a case needs (the
  // reader ignores what follows the rows).
  const std::string sample = files_.File("sample.bmp");
  ASSERT_EQ(0, RunTool("seal sample '" + sample + "' 120").exit_code);
  const Bytes bmp = ReadFile(sample);
  ASSERT_LT(bmp.size(), 56320u);
  auto padded = [&](const std::string& name, size_t size) {
    Bytes b = bmp;
    b.resize(size, 0);
    const std::string path = files_.File(name);
    WriteFile(path, b);
    return path;
  };
  const std::string fifo = files_.File("fifo.bmp");
  ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
  const std::string size_message = "图像文件大小不正确，请确保图像在55KB以下";
  struct Case {
    std::string path;
    int result;
    bool message;
    bool becomes_picture;
  } cases[] = {
      {padded("max.bmp", 56320), 0, false, true},
      {padded("over.bmp", 56321), 135, true, false},
      {padded("tiny.bmp", 15), 135, true, false},
      {files_.File("junk.bin"), 135, false, false},  // 16 bytes that are no picture
      {fifo, 247, false, false},
  };
  WriteFile(files_.File("junk.bin"), Bytes(16, 'j'));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    dialogs_.Clear();
    EXPECT_EQ(c.result, SelectImage(c.path));
    const std::vector<ShownMessage> expected =
        c.message ? std::vector<ShownMessage>{{2, size_message}} : std::vector<ShownMessage>{};
    EXPECT_EQ(expected, dialogs_.Messages());
    if (c.becomes_picture) {
      EXPECT_EQ(c.path, ImagePath());
    }
  }
  // A picture that could not be taken leaves none; cancelling keeps what
  // there is.
  EXPECT_EQ("", ImagePath());
  EXPECT_EQ(0, SelectImage(padded("again.bmp", bmp.size())));
  EXPECT_EQ(154, SelectImage(""));
  EXPECT_EQ(files_.File("again.bmp"), ImagePath());
}

TEST_F(PictureMethods, PreviewOnlyOfPicturesThePageMayRead) {
  const std::string picture = Picture("p.png", 60, 40, false);
  // Named by the page: shown in the window, never handed back.
  ASSERT_TRUE(host_->Send({{"cmd", "set"}, {"name", "ImagePath"}, {"value", picture}})["return"]);
  EXPECT_EQ(picture, ImagePath());
  EXPECT_EQ("", Text("GetPreviewImg"));
  EXPECT_EQ("", Text("GetPreviewImg", {1}));
  EXPECT_NE(std::string::npos, DebugLog().find("GetPreviewImg err:img only named by the page"));
  // Chosen by the user: the preview comes back, at its own size (small
  // pictures are never enlarged).
  EXPECT_EQ(0, SelectImage(picture));
  const GifSize chosen = GifOf(Text("GetPreviewImg"));
  EXPECT_EQ(60, chosen.width);
  EXPECT_EQ(40, chosen.height);
  // A page from elsewhere cannot open the dialog.
  SetOrigin("https://elsewhere.example");
  EXPECT_EQ(-403, Number("SelectImage"));
}

TEST_F(PictureMethods, Base64FilesThroughTheDialogs) {
  const Bytes data = ToBytes(std::string("bytes \0 with a zero", 19));
  const std::string saved = files_.File("saved.bin");
  {
    AnswerDialog dialog(kSaveTitle, saved, &windows_seen_);
    EXPECT_EQ(0, Number("DecodeBase64ToFile", {Base64(data), ""}));
    EXPECT_TRUE(dialog.shown());
  }
  EXPECT_EQ(data, ReadFile(saved));
  {
    AnswerDialog dialog(kSaveTitle, "", &windows_seen_);
    EXPECT_EQ(154, Number("DecodeBase64ToFile", {Base64(data), ""}));
    EXPECT_TRUE(dialog.shown());
  }
  {
    AnswerDialog dialog(kOpenTitle, saved, &windows_seen_);
    EXPECT_EQ(Base64(data), Text("EncodeBase64FromFile", {""}));
    EXPECT_TRUE(dialog.shown());
  }
  {
    AnswerDialog dialog(kOpenTitle, "", &windows_seen_);
    EXPECT_EQ("", Text("EncodeBase64FromFile", {""}));
    EXPECT_TRUE(dialog.shown());
  }
}

}  // namespace
}  // namespace oesqx::test
