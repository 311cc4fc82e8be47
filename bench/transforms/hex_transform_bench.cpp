#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "transforms/hex_transform.h"

namespace {

// Forward and inverse of a 512 x 512 slice with the "Default" set and the default 6 levels.
void BM_HexForwardInverse512(benchmark::State& state) {
  const int side = 512, levels = 6;
  std::vector<float> image(side * side);
  for (int k = 0; k < side * side; ++k) image[k] = 1000.0f + 300.0f * std::sin(0.01f * k) + static_cast<float>(k % 17);
  Hex_Filter_Set set;
  hex_default_filter_set(set);
  std::vector<float> output(image.size());
  for (auto _ : state) {
    auto t = hex_forward(side, side, image.data(), levels, set);
    t->hex_inverse(output.data());
    benchmark::DoNotOptimize(output.data());
  }
  state.SetItemsProcessed(state.iterations() * side * side);
}
BENCHMARK(BM_HexForwardInverse512)->Unit(benchmark::kMillisecond);

}  // namespace
