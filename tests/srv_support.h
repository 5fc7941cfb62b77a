// Shared pieces of the server seal utility tests: a fixture that leaves
// every slot free, web seal data with small seals, and GIF text read back
// with giflib.
#ifndef OESQX_TESTS_SRV_SUPPORT_H
#define OESQX_TESTS_SRV_SUPPORT_H

#include <gif_lib.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "webseal/srv_seal_util.h"
#include "webseal/srv_slots.h"
#include "webseal_writer.h"

namespace oesqx::test::srv {

using namespace ::oesqx::test::webseal;

// Closes every slot before and after each test: the slots are process-wide.
class SrvTest : public ::testing::Test {
 protected:
  void SetUp() override { CloseAll(); }
  void TearDown() override { CloseAll(); }
  static void CloseAll() {
    for (int i = 1; i <= SRVSEAL_SLOTS; ++i) SrvSealUtil_closeWebSeal(i);
  }
  static int FreeSlots() {
    int n = 0;
    for (int i = 1; i <= SRVSEAL_SLOTS; ++i) n += ::oesqx::srv::SlotSet(i) == nullptr ? 1 : 0;
    return n;
  }
};

// A V6 seal file of a ring picture protected by `password`.
inline Bytes MakeProtectedSeal(int width, int height, const std::string& password) {
  CSealOperator op;
  if (op.LoadData(MakeV6Seal(width, height, "P", "Protected").data(),
                  static_cast<int>(MakeV6Seal(width, height, "P", "Protected").size())) == 0) {
    return {};
  }
  op.SetPassword(password.c_str());
  unsigned char* out = nullptr;
  const int len = op.SaveData(&out);
  Bytes file(out, out + (len > 0 ? len : 0));
  std::free(out);
  return file;
}

// A text-form block carrying `seal`.
inline std::string SealBlock(const std::string& name, const Bytes& seal, int x = 5, int y = 7) {
  TextBlock b;
  b.seal_name = name;
  b.seal_position = "pos_" + name;
  b.user_id = "user";
  b.x = x;
  b.y = y;
  b.seal_data = seal;
  return TextBlockString(b);
}

// Store data of binary controls, one per record.
inline std::string Store(const std::vector<std::pair<std::string, Record>>& records) {
  std::vector<Entry> entries;
  for (const auto& [name, r] : records) {
    entries.push_back({name, "pos_" + name, ControlData(RecordBytes(r), 3, 0)});
  }
  return Base64(StoreBytes(entries));
}

// A GIF as giflib reads it (top row first).
struct Gif {
  bool ok = false;
  int width = 0, height = 0, transparent = -1;
  std::vector<GifColorType> pixels;
  GifColorType At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

inline int ReadFromBytes(GifFileType* f, GifByteType* out, int n) {
  auto* src = static_cast<std::pair<const Bytes*, size_t>*>(f->UserData);
  const size_t left = src->first->size() - src->second;
  const size_t take = std::min(left, static_cast<size_t>(n));
  std::copy_n(src->first->data() + src->second, take, out);
  src->second += take;
  return static_cast<int>(take);
}

inline Gif ReadGif(const Bytes& bytes) {
  Gif g;
  std::pair<const Bytes*, size_t> src(&bytes, 0);
  int error = 0;
  GifFileType* f = DGifOpen(&src, ReadFromBytes, &error);
  if (f == nullptr) return g;
  if (DGifSlurp(f) == GIF_OK && f->ImageCount >= 1) {
    const SavedImage& im = f->SavedImages[0];
    const ColorMapObject* map = im.ImageDesc.ColorMap ? im.ImageDesc.ColorMap : f->SColorMap;
    g.width = im.ImageDesc.Width;
    g.height = im.ImageDesc.Height;
    GraphicsControlBlock gcb;
    if (DGifSavedExtensionToGCB(f, 0, &gcb) == GIF_OK) g.transparent = gcb.TransparentColor;
    for (int i = 0; map != nullptr && i < g.width * g.height; ++i) {
      g.pixels.push_back(map->Colors[im.RasterBits[i]]);
    }
    g.ok = map != nullptr;
  }
  DGifCloseFile(f, &error);
  return g;
}

inline Gif ReadGifText(const std::string& base64) {
  return ReadGif(ToBytes(Unbase64(base64)));
}

}  // namespace oesqx::test::srv

#endif
