// Shared pieces of the server seal utility tests: a fixture that leaves
// every slot free, web seal data with small seals, and GIF text read back
// with giflib.
#ifndef OESQX_TESTS_SRV_SUPPORT_H
#define OESQX_TESTS_SRV_SUPPORT_H

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "image_peer.h"
#include "webseal/srv_seal_util.h"
#include "webseal/srv_slots.h"
#include "webseal_writer.h"

namespace oesqx::test::srv {

using namespace ::oesqx::test::webseal;
// The web seal record, not the seal record maker of seal_fixtures.h.
using ::oesqx::test::webseal::Record;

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
  // One seal: two makings differ in their random identifier, and may in
  // length too.
  const Bytes plain = MakeV6Seal(width, height, "P", "Protected");
  CSealOperator op;
  if (op.LoadData(plain.data(), static_cast<int>(plain.size())) == 0) return {};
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

// A GIF as giflib reads it (top row first), as colours.
struct Gif {
  bool ok = false;
  int width = 0, height = 0, transparent = -1;
  std::vector<GifColorType> pixels;
  GifColorType At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

inline Gif ReadGif(const Bytes& bytes) {
  const PeerGif peer = DecodeWithGiflib(bytes);
  Gif g;
  g.width = peer.width;
  g.height = peer.height;
  g.transparent = peer.transparent;
  g.ok = peer.ok && !peer.colors.empty();
  for (const uint8_t index : peer.indices) {
    if (index >= peer.colors.size()) return Gif{};
    g.pixels.push_back(peer.colors[index]);
  }
  return g;
}

inline Gif ReadGifText(const std::string& base64) {
  return ReadGif(ToBytes(Unbase64(base64)));
}

}  // namespace oesqx::test::srv

#endif
