// The seal GIF chain: a 24-bit DIB made into a picture, reduced to 8 bits
// with error diffusion onto the standard palette, white made transparent,
// encoded as GIF. Peer: ImageMagick in process (MagickWand), the same
// pixels remapped with Floyd-Steinberg onto the same palette and written
// as GIF. Inputs are seal-like pictures of 400, 1000 and 4000 pixels square.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "bench/seal_rows.h"
#include "image/qx_image.h"


namespace {

using oesqx::bench::SealRows;

void SetPixelCounter(benchmark::State& state, int size) {
  // Inverted rate of pixels: seconds per pixel (shown with an "n" prefix).
  state.counters["s_per_px"] = benchmark::Counter(double(size) * size,
                                                   benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
}

void Ours_GifChain(benchmark::State& state) {
  const int size = int(state.range(0));
  const std::vector<uint8_t>& rows = SealRows(size);
  const BITMAPINFOHEADER header = oesqx::image::MakeDib24Header(size, size);
  for (auto _ : state) {
    oesqx::QxImage pic;
    pic.CreateFromData(reinterpret_cast<const tagBITMAPINFO*>(&header), sizeof(header), rows.data(),
                       unsigned(rows.size()));
    pic.DecreaseBpp(8, true, nullptr, 0);
    pic.SetTransIndex(255);
    uint8_t* gif = nullptr;
    int length = 0;
    if (!pic.Encode(gif, length, oesqx::QXIMAGE_FORMAT_GIF)) state.SkipWithError("encode failed");
    benchmark::DoNotOptimize(gif);
    std::free(gif);
  }
  SetPixelCounter(state, size);
}
BENCHMARK(Ours_GifChain)->Arg(400)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);

#ifdef OESQX_HAVE_MAGICKWAND
void Peer_GifChain(benchmark::State& state) {
  const int size = int(state.range(0));
  MagickWand* palette = oesqx::bench::StartMagickWithPalette();
  const std::vector<uint8_t> bgr = oesqx::bench::TopDownBgr(size);
  for (auto _ : state) {
    if (oesqx::bench::MagickGif(bgr, size, 0, palette) == 0) state.SkipWithError("ImageMagick failed");
  }
  DestroyMagickWand(palette);
  SetPixelCounter(state, size);
}
BENCHMARK(Peer_GifChain)->Arg(400)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);
#endif

}  // namespace
