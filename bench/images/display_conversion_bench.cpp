// The renderers run over a whole 512 x 512 slice on every mouse move.
#include <benchmark/benchmark.h>

#include <vector>

#include "images/display_conversion.h"

namespace {

// Values are deterministic and taken modulo 4096, so they stay within 12 bits and spread over that
// range instead of forming a smooth ramp.
std::vector<std::uint16_t> ct_like_slice() {
  std::vector<std::uint16_t> pixels(512 * 512);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = std::uint16_t((i * 2654435761u >> 7) % 4096);
  return pixels;
}

void BM_ApplyWindowLevel512(benchmark::State& state) {
  auto pixels = ct_like_slice();
  std::vector<std::uint8_t> dib(512 * 512);
  Dib_Geometry g = dib_geometry_for(512, 512);
  int level = 0;
  for (auto _ : state) {
    // The fifth argument cycles through 90..105 via level++ & 15, so consecutive calls never
    // repeat the same setting.
    apply_window_level(&g, dib.data(), pixels.data(), 1024, 90 + (level++ & 15), 158.0f);
    benchmark::DoNotOptimize(dib.data());
  }
  // kIsRate divides the iteration count by elapsed time, giving slices per second.
  state.counters["slices/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ApplyWindowLevel512);

void BM_BitsToDib16_512(benchmark::State& state) {
  auto pixels = ct_like_slice();
  std::vector<std::uint8_t> dib(512 * 512);
  Dib_Geometry g = dib_geometry_for(512, 512);
  for (auto _ : state) {
    bits_to_dib_16(&g, dib.data(), pixels.data(), 4, 12);
    benchmark::DoNotOptimize(dib.data());
  }
  state.counters["slices/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BitsToDib16_512);

}  // namespace
