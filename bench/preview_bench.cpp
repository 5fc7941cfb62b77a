// The preview GIF of a chosen seal picture (GetPreviewImg): the picture
// scaled to about 25000 pixels by nearest pixel, reduced to 8 bits with
// error diffusion onto the standard palette and encoded as GIF; seal-like
// pictures fit in the first round. Peer: ImageMagick in process
// (MagickWand), the same pixels sampled to the same size, remapped with
// Floyd-Steinberg onto the same palette and written as GIF. Inputs are
// seal-like pictures of 400 and 1000 pixels square.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/seal_rows.h"
#include "image/qx_image.h"
#include "plugin/preview_image.h"


namespace {

oesqx::QxImage SealPicture(int size) {
  const std::vector<uint8_t>& rows = oesqx::bench::SealRows(size);
  const BITMAPINFOHEADER header = oesqx::image::MakeDib24Header(size, size);
  oesqx::QxImage pic;
  pic.CreateFromData(reinterpret_cast<const tagBITMAPINFO*>(&header), sizeof(header), rows.data(),
                     unsigned(rows.size()));
  return pic;
}

void Ours_PreviewGif(benchmark::State& state) {
  const oesqx::QxImage pic = SealPicture(int(state.range(0)));
  std::vector<uint8_t> gif;
  for (auto _ : state) {
    if (!oesqx::plugin::MakePreviewGif(pic, false, &gif)) state.SkipWithError("preview failed");
    benchmark::DoNotOptimize(gif.data());
  }
  state.counters["gif_bytes"] = double(gif.size());
}
BENCHMARK(Ours_PreviewGif)->Arg(400)->Arg(1000)->Unit(benchmark::kMicrosecond);

#ifdef OESQX_HAVE_MAGICKWAND
void Peer_PreviewGif(benchmark::State& state) {
  const int size = int(state.range(0));
  MagickWand* palette = oesqx::bench::StartMagickWithPalette();
  const std::vector<uint8_t> bgr = oesqx::bench::TopDownBgr(size);
  // The first round's size, as ours computes it.
  const float f = 25000.0f / (float(size) * float(size));
  const size_t side = size_t(float(size) * f);
  size_t length = 0;
  for (auto _ : state) {
    length = oesqx::bench::MagickGif(bgr, size, side, palette);
    if (length == 0) state.SkipWithError("ImageMagick failed");
  }
  DestroyMagickWand(palette);
  state.counters["gif_bytes"] = double(length);
}
BENCHMARK(Peer_PreviewGif)->Arg(400)->Arg(1000)->Unit(benchmark::kMicrosecond);
#endif

}  // namespace
