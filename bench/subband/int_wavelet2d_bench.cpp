// Forward plus inverse two-dimensional integer lifting of a 512 x 512 image of
// 12-bit samples, 5 levels, dyadic layout.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "experiments/codec_state.h"
#include "pipeline/processing_options.h"
#include "subband/int_wavelet2d.h"

namespace {

void forward_and_inverse(benchmark::State& state) {
  const int side = 512;
  std::vector<std::int16_t> image(side * side);
  std::mt19937 random(3);
  std::uniform_int_distribution<int> sample(0, 4095);
  for (auto& v : image) v = static_cast<std::int16_t>(sample(random));
  Codec_Buffers.work_image16 = image.data();
  Codec_Buffers.work_stride = side;
  Processing_Options.filter_type = static_cast<std::uint8_t>(state.range(0));
  Processing_Options.decomposition = 0;
  Processing_Options.levels = 5;
  for (auto _ : state) {
    benchmark::DoNotOptimize(int_wavelet2d_forward(side, side));
    benchmark::DoNotOptimize(int_wavelet2d_inverse(side, side));
    benchmark::ClobberMemory();
  }
  state.counters["Mpixel/s"] =
      benchmark::Counter(static_cast<double>(side) * side * state.iterations() / 1e6, benchmark::Counter::kIsRate);
  Codec_Buffers.work_image16 = nullptr;
}

}  // namespace

// Type 4 is the 5/3 filter, type 7 the 9/7-like one, type 21 a long six-tap pair.
BENCHMARK(forward_and_inverse)->Arg(4)->Arg(7)->Arg(21)->Unit(benchmark::kMillisecond);
