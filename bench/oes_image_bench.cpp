// OES_GetSealImage of the sample seal (a V6 file of the 240-pixel sample
// picture) beside the image chain alone on the same record: 24-bit rows,
// error diffusion onto the standard palette, GIF encoding. Cold, each call
// gets the seal saved with a key factor of its own, so it is deciphered and
// inflated every time: the ratio shows what loading the seal file and
// framing the call cost on top (goal: at least 0.9x). Warm, the same bytes
// again come from the container cache. Our call also writes trace lines to
// the debug log (set OESQX_PATH_ROOT to a scratch folder for the run).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "bench/bench_fixtures.h"
#include "oes/oes_api.h"
#include "seal/seal_gif.h"
#include "seal/seal_operator.h"

namespace {

const std::vector<uint8_t>& SampleSealFile() {
  static const std::vector<uint8_t> file = oesqx::bench::SampleSealFile();
  return file;
}

void SealImageOfEach(benchmark::State& state, std::vector<std::vector<uint8_t>> files) {
  int len = 0;
  if (files.empty() || OES_GetSealImage(files[0].data(), static_cast<int>(files[0].size()), 0, nullptr, &len,
                                        nullptr, nullptr) != 0) {
    state.SkipWithError("query failed");
    return;
  }
  std::vector<uint8_t> gif(static_cast<size_t>(len));
  size_t i = 0;
  for (auto _ : state) {
    std::vector<uint8_t>& file = files[i++ % files.size()];
    int size = len, w = 0, h = 0;
    if (OES_GetSealImage(file.data(), static_cast<int>(file.size()), 0, gif.data(), &size, &w, &h) != 0)
      state.SkipWithError("OES_GetSealImage failed");
    benchmark::DoNotOptimize(gif.data());
  }
}

void Ours_SealImageCold(benchmark::State& state) {
  SealImageOfEach(state, oesqx::bench::ResavedSealFiles(SampleSealFile()));
}
BENCHMARK(Ours_SealImageCold)->Name("Ours_SealImage/cold")->Unit(benchmark::kMillisecond);

void Ours_SealImageWarm(benchmark::State& state) { SealImageOfEach(state, {SampleSealFile()}); }
BENCHMARK(Ours_SealImageWarm)->Name("Ours_SealImage/warm")->Unit(benchmark::kMillisecond);

void Peer_SealImage(benchmark::State& state) {
  const std::vector<uint8_t>& file = SampleSealFile();
  CSealOperator op;
  SEAL_DATA_V6* r = op.LoadData(file.data(), static_cast<int>(file.size())) > 0
                        ? op.GetSealData(0, nullptr)
                        : nullptr;
  if (r == nullptr) {
    state.SkipWithError("load failed");
    return;
  }
  for (auto _ : state) {
    unsigned char* rows = op.GetSealDIB24BitsFromSealData(r, 0);
    unsigned char* gif = nullptr;
    int len = 0;
    if (!oesqx::seal::Rows24ToTransparentGif(rows, r->wWidth, r->wHeight, &gif, &len))
      state.SkipWithError("chain failed");
    benchmark::DoNotOptimize(gif);
    std::free(gif);
    std::free(rows);
  }
}
BENCHMARK(Peer_SealImage)->Unit(benchmark::kMillisecond);

}  // namespace
