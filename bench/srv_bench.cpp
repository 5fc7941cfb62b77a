// The server picture call: SrvSealUtil_getWebSealImgBase64 of a stamp with
// a 20 KiB seal, beside the same work done by hand with the library's own
// seal reader, GIF chain and Base64 (the call should cost nothing on top);
// and the same call on two threads with a set each, beside one thread
// doing both shares (the ratio is the speed-up of the second thread).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_fixtures.h"
#include "common/base64.h"
#include "seal/seal_gif.h"
#include "seal/seal_reader.h"
#include "tests/webseal_writer.h"
#include "webseal/srv_seal_util.h"

namespace {

namespace w = oesqx::test::webseal;

// A V6 seal of the sample picture, grown until its file holds 20 KiB.
const w::Bytes& Seal20k() {
  static const w::Bytes seal = [] {
    for (uint32_t side = 160;; side += 16) {
      const w::Bytes file = oesqx::bench::SampleSealFile("ID", side);
      if (file.size() >= 20 * 1024 || side > 2000) return file;
    }
  }();
  return seal;
}

std::string Stamp() {
  w::TextBlock b;
  b.seal_name = "s";
  b.seal_data = Seal20k();
  return w::TextBlockString(b);
}

// One call on an open slot.
int Call(int slot, std::vector<char>* out) {
  char geometry[SRVSEAL_GEOMETRY_SIZE];
  return SrvSealUtil_getWebSealImgBase64(slot, "s", out->data(), nullptr, 0, geometry);
}

void Ours_SrvWebSealImgBase64(benchmark::State& state) {
  const int slot = SrvSealUtil_openWebSeal(Stamp().c_str(), nullptr);
  std::vector<char> out(SRVSEAL_IMAGE_TEXT_SIZE);
  if (Call(slot, &out) <= 0) state.SkipWithError("the stamp gives no picture");
  state.counters["seal_bytes"] = static_cast<double>(Seal20k().size());
  for (auto _ : state) benchmark::DoNotOptimize(Call(slot, &out));
  SrvSealUtil_closeWebSeal(slot);
}
BENCHMARK(Ours_SrvWebSealImgBase64);

void Peer_SrvWebSealImgBase64(benchmark::State& state) {
  const w::Bytes& seal = Seal20k();
  for (auto _ : state) {
    unsigned char* rows = nullptr;
    int width = 0, height = 0, dh = 0;
    unsigned int dw = 0;
    char id[64], name[64];
    G_ReadSealVer6(seal.data(), static_cast<int>(seal.size()), &rows, id, name, &width, &height,
                   &dw, &dh, nullptr);
    unsigned char* gif = nullptr;
    int gif_len = 0;
    oesqx::seal::Rows24ToTransparentGif(rows, static_cast<uint32_t>(width),
                                        static_cast<uint32_t>(height), &gif, &gif_len);
    CBase64Coder coder;
    coder.Encode(gif, static_cast<unsigned>(gif_len));
    benchmark::DoNotOptimize(coder.EncodedMessage());
    std::free(gif);
    std::free(rows);
  }
}
BENCHMARK(Peer_SrvWebSealImgBase64);

constexpr int kCallsPerShare = 8;

// Two threads, each with its own set, each making kCallsPerShare calls.
void Ours_SrvImgBase64TwoThreads(benchmark::State& state) {
  const std::string stamp = Stamp();
  const int slots[2] = {SrvSealUtil_openWebSeal(stamp.c_str(), nullptr),
                        SrvSealUtil_openWebSeal(stamp.c_str(), nullptr)};
  for (auto _ : state) {
    std::thread second([&] {
      std::vector<char> out(SRVSEAL_IMAGE_TEXT_SIZE);
      for (int i = 0; i < kCallsPerShare; ++i) Call(slots[1], &out);
    });
    std::vector<char> out(SRVSEAL_IMAGE_TEXT_SIZE);
    for (int i = 0; i < kCallsPerShare; ++i) Call(slots[0], &out);
    second.join();
  }
  for (int s : slots) SrvSealUtil_closeWebSeal(s);
}
BENCHMARK(Ours_SrvImgBase64TwoThreads)->UseRealTime();

// The same two shares on one thread.
void Peer_SrvImgBase64TwoThreads(benchmark::State& state) {
  const std::string stamp = Stamp();
  const int slots[2] = {SrvSealUtil_openWebSeal(stamp.c_str(), nullptr),
                        SrvSealUtil_openWebSeal(stamp.c_str(), nullptr)};
  std::vector<char> out(SRVSEAL_IMAGE_TEXT_SIZE);
  for (auto _ : state) {
    for (int s : slots) {
      for (int i = 0; i < kCallsPerShare; ++i) Call(s, &out);
    }
  }
  for (int s : slots) SrvSealUtil_closeWebSeal(s);
}
BENCHMARK(Peer_SrvImgBase64TwoThreads)->UseRealTime();

}  // namespace
