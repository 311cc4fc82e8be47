// Two-dimensional decompositions of a 512 x 512 work image: the decimated
// 9/7 transform over 6 levels forward and back, one undecimated level, and
// the integer 5/3 lifting in the dyadic layout.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "bench/peer_timing.h"
#include "experiments/codec_state.h"
#include "pipeline/pipeline_buffers.h"
#include "pipeline/processing_options.h"
#include "transforms/dwt2d.h"
#include "transforms/filter_bank_catalogue.h"
#include "transforms/filter_bank_wavelet.h"
#include "transforms/int_lifting_2d.h"
#include "transforms/transform_threads.h"

namespace {

constexpr int side = 512;

struct Work_Image {
  Work_Image() : pixels(side * side), map(side * side) {
    std::mt19937 rng(1);
    std::uniform_int_distribution<int> d(-1024, 3071);
    for (float& v : pixels) v = static_cast<float>(d(rng));
    Pipeline_Buffers.work_image = pixels.data();
    Pipeline_Buffers.level_map = map.data();
    Pipeline_Buffers.width = side;
  }
  ~Work_Image() {
    Pipeline_Buffers.work_image = nullptr;
    Pipeline_Buffers.level_map = nullptr;
    reset_processing_options();
  }
  std::vector<float> pixels;
  std::vector<std::uint8_t> map;
};

void megapixels(benchmark::State& state) {
  state.counters["MP/s"] =
      benchmark::Counter(static_cast<double>(side) * side * 1e-6 * state.iterations(), benchmark::Counter::kIsRate);
}

// Argument of the 9/7 benchmarks: the thread cap (1 one thread, 0 every core).
void BM_Dwt2d97SixLevels512(benchmark::State& state) {
  set_transform_thread_limit(static_cast<int>(state.range(0)));
  Work_Image image;
  Processing_Options.levels = 6;
  Filter_Bank_Wavelet w(*filter_bank_catalogue().codec_bank(12));
  for (auto _ : state) {
    dwt2d_forward(side, &w);
    dwt2d_inverse(side, &w);
    benchmark::DoNotOptimize(image.pixels.data());
  }
  megapixels(state);
  set_transform_thread_limit(0);
}
BENCHMARK(BM_Dwt2d97SixLevels512)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// The same 9/7 pass against PyWavelets' wavedec2/waverec2 with bior4.4 (the same
// filters, in double precision) on a 512 x 512 image, each the median of its
// passes in this run. ratio = ours / pywt; the goal is 0.7 or less. One thread,
// as pywt runs.
void BM_Dwt2d97VsPywt(benchmark::State& state) {
  set_transform_thread_limit(1);
  Work_Image image;
  Processing_Options.levels = 6;
  Filter_Bank_Wavelet w(*filter_bank_catalogue().codec_bank(12));
  constexpr int passes = 40;
  for (auto _ : state)
    bench_peer::compare(state, "pywt", "pywt_dwt.py", {}, passes, [&] {
      dwt2d_forward(side, &w);
      dwt2d_inverse(side, &w);
    });
  set_transform_thread_limit(0);
}
BENCHMARK(BM_Dwt2d97VsPywt)->Iterations(1)->Repetitions(4)->ReportAggregatesOnly(true);

void BM_Uwt2d97OneLevel512(benchmark::State& state) {
  set_transform_thread_limit(static_cast<int>(state.range(0)));
  Work_Image image;
  Processing_Options.levels = 1;
  Filter_Bank_Wavelet w(*filter_bank_catalogue().codec_bank(12));
  for (auto _ : state) {
    uwt2d_forward(side, &w);
    uwt2d_inverse(side, &w, nullptr, nullptr, nullptr, 0);
    benchmark::DoNotOptimize(image.pixels.data());
  }
  megapixels(state);
  set_transform_thread_limit(0);
}
BENCHMARK(BM_Uwt2d97OneLevel512)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_IntegerFiveThreeDyadic512(benchmark::State& state) {
  Work_Image image;
  Processing_Options.levels = 6;
  Processing_Options.filter_type = 4;
  Processing_Options.reversible = 1;
  Processing_Options.decomposition = 0;
  for (auto _ : state) {
    int_wavelet_forward_layouts(side, side, nullptr);
    int_wavelet_inverse_layouts(side, side, nullptr);
    benchmark::DoNotOptimize(image.pixels.data());
  }
  megapixels(state);
}
BENCHMARK(BM_IntegerFiveThreeDyadic512)->Unit(benchmark::kMillisecond);

}  // namespace
