// Script methods: the user's seals, their pictures and their properties,
// through the OES calls a document reader uses.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "common/debuglog.h"
#include "oes/oes_api.h"
#include "plugin/methods.h"
#include "plugin/script_bytes.h"

namespace oesqx::plugin::script {
namespace {

// First buffer sizes of the OES calls.
constexpr int kSealListCapacity = 8192;
constexpr int kSealCapacity = 16384;
constexpr int kPictureCapacity = 1 << 20;
// The most a second attempt asks for when the provider needs more room.
constexpr int kLargestResult = 64 << 20;

// Runs `fill(buffer, &length)`, an OES call that fills a buffer of
// `capacity` bytes. When the provider answers that the buffer is too small
// and names the size it needs, runs it once more with that size, so a seal
// of more than 16 KiB (an SKF seal object takes 29,996 bytes) or a larger
// picture still comes back. The OES code; on 0, *out holds the result.
template <typename Fill>
int FillBuffer(int capacity, std::vector<unsigned char>* out, Fill fill) {
  out->assign(static_cast<size_t>(capacity), 0);
  int len = capacity;
  int r = fill(out->data(), &len);
  if (r == OES_ERR_SPACE && len > capacity && len <= kLargestResult) {
    capacity = len;
    out->assign(static_cast<size_t>(capacity), 0);
    r = fill(out->data(), &len);
  }
  if (r == OES_OK && (len < 0 || len > capacity)) r = OES_ERR_GENERAL;
  out->resize(r == OES_OK ? static_cast<size_t>(len) : 0);
  return r;
}

using PictureCall = int (*)(unsigned char*, int, int, unsigned char*, int*, int*, int*);

// GetSealImage and GetSignImage: the GIF of the seal in the Base64 argument.
MethodResult Picture(const MethodCall& call, PictureCall render) {
  std::string data = DecodedArg(call, 0);
  std::vector<unsigned char> gif;
  const int r = FillBuffer(kPictureCapacity, &gif, [&](unsigned char* buffer, int* len) {
    int width = 0, height = 0;
    return render(MutableBytes(data), static_cast<int>(data.size()), 0, buffer, len, &width, &height);
  });
  if (r != OES_OK || gif.empty()) return MethodResult::EmptyText();
  return Base64Result(gif.data(), gif.size());
}

}  // namespace

MethodResult GetSealList(const MethodCall&) {
  std::vector<unsigned char> list(kSealListCapacity);
  int len = kSealListCapacity;
  if (OES_GetSealList(list.data(), &len) != OES_OK || len <= 0 || len > kSealListCapacity) {
    return MethodResult::EmptyText();
  }
  // "id\0name\0id\0name\0" reaches the page as "id;name;id;name\0".
  std::replace(list.begin(), list.begin() + (len - 1), static_cast<unsigned char>(0),
               static_cast<unsigned char>(';'));
  return Base64Result(list.data(), static_cast<size_t>(len));
}

MethodResult GetSeal(const MethodCall& call) {
  std::string id = call.CText(0);
  std::vector<unsigned char> seal;
  const int r = FillBuffer(kSealCapacity, &seal, [&](unsigned char* buffer, int* len) {
    return OES_GetSeal(MutableBytes(id), static_cast<int>(id.size()), buffer, len);
  });
  dbg::LabelInt("OES_GetSeal ret=", r);
  dbg::LabelInt("OES_GetSeal len=", static_cast<long long>(seal.size()));
  if (r != OES_OK || seal.empty()) return MethodResult::EmptyText();
  return Base64Result(seal.data(), seal.size());
}

MethodResult GetSealImage(const MethodCall& call) { return Picture(call, OES_GetSealImage); }

MethodResult GetSignImage(const MethodCall& call) { return Picture(call, OES_GetSignImage); }

MethodResult GetSealInfo(const MethodCall& call) {
  std::string seal = DecodedArg(call, 0);
  // The nine outputs in the order of the call, with the buffer each gets at
  // least; a longer value (a seal's certificate often is) gets its length.
  constexpr size_t kOutputs = 9;
  constexpr int kCapacity[kOutputs] = {128, 256, 256, 16, 256, 512, 256, 512, 512};
  std::vector<unsigned char> buffers[kOutputs];
  int lens[kOutputs];
  std::vector<unsigned char> reserved(16384);
  int reserved_len = static_cast<int>(reserved.size());
  auto ask = [&](bool with_buffers) {
    unsigned char* b[kOutputs] = {};
    for (size_t i = 0; i < kOutputs; ++i) b[i] = with_buffers ? buffers[i].data() : nullptr;
    return OES_GetSealInfoEx(MutableBytes(seal), static_cast<int>(seal.size()), b[0], &lens[0], b[1], &lens[1], b[2],
                             &lens[2], b[3], &lens[3], b[4], &lens[4], b[5], &lens[5], b[6], &lens[6], b[7],
                             &lens[7], b[8], &lens[8], nullptr, nullptr, nullptr, nullptr, reserved.data(),
                             &reserved_len);
  };
  // The provider checks no capacity: learn the lengths first.
  for (size_t i = 0; i < kOutputs; ++i) lens[i] = kCapacity[i];
  if (ask(false) != OES_OK) return MethodResult::EmptyText();
  for (size_t i = 0; i < kOutputs; ++i) buffers[i].assign(static_cast<size_t>(std::max(kCapacity[i], lens[i] + 1)), 0);
  if (ask(true) != OES_OK) return MethodResult::EmptyText();

  std::string text;
  for (size_t i = 0; i < kOutputs; ++i) {
    // Each value up to its terminator; the certificate, which has none, up
    // to its length or its first zero byte.
    const size_t n = std::min(buffers[i].size(), static_cast<size_t>(std::max(lens[i], 0)));
    const auto* begin = reinterpret_cast<const char*>(buffers[i].data());
    text.append(begin, strnlen(begin, n));
    text += "||";
  }
  // The tenth field, what the provider returns in the reserved slots, is
  // always empty.
  return MethodResult::Text(text);
}

}  // namespace oesqx::plugin::script
