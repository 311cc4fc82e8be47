// Painting a slice: the study window blits its 512 x 512 grey DIB on every paint and
// stretches a 256 x 256 square to it in the zoom view.
#include <benchmark/benchmark.h>

#include "platform/dib.h"
#include "platform/mdi.h"
#include "platform/paint.h"
#include "platform/window.h"

namespace {

// Hands every message to the default procedure, so the benchmark window has no behaviour of its
// own.
platform::Lresult plain_proc(platform::Window w, unsigned m, platform::Wparam wp, platform::Lparam lp) {
  return platform::default_window_proc(w, m, wp, lp);
}

void paint(benchmark::State& state, bool zoom) {
  // The window registry is reset at the start and at the end, so the two benchmarks share no
  // windows.
  platform::reset_windows();
  platform::register_class({"BenchWindow", plain_proc, 0, platform::Background::white, ""});
  platform::Create_Params p;
  p.class_name = "BenchWindow";
  p.width = 600;
  p.height = 600;
  const platform::Window w = platform::create_window(p);
  auto dib = platform::create_grey_dib(512, 512);
  // The byte pattern is i * 7 truncated to 8 bits, e.g. i = 40 gives 280, stored as 24.
  for (std::size_t i = 0; i < dib->bits_size(); ++i) dib->bits()[i] = static_cast<std::uint8_t>(i * 7);
  for (auto _ : state) {
    platform::Device_Context dc = platform::get_window_dc(w);
    platform::Device_Context mem = platform::create_memory_dc();
    mem.select_dib(dib.get());
    // The zoom stretches the 256 x 256 square at (128, 128) onto 512 x 512, twice each side.
    if (zoom)
      dc.stretch_blit(0, 0, 512, 512, mem, 128, 128, 256, 256);
    else
      dc.blit(0, 0, 512, 512, mem, 0, 0);
    // Reading a pixel of the window's raster keeps the blit from being optimised away.
    benchmark::DoNotOptimize(platform::window_raster(w)->pixel(10, 10));
  }
  platform::reset_windows();
}

void BM_BlitSlice(benchmark::State& state) { paint(state, false); }
void BM_StretchBlitZoom(benchmark::State& state) { paint(state, true); }
BENCHMARK(BM_BlitSlice);
BENCHMARK(BM_StretchBlitZoom);

}  // namespace
