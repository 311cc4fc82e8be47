// CLAHE of the histogram stage on a 512 x 512 8-bit slice, 4 x 4 regions, 256
// bins, against OpenCV's CLAHE (4 x 4 tiles, one thread) on the same pattern, each
// the median of its passes in this run. ratio = ours / OpenCV; the goal is 1.0 or less.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "bench/peer_timing.h"
#include "pipeline/histogram_stage.h"
#include "pipeline/processing_options.h"

namespace {

constexpr int side = 512;

std::vector<std::uint8_t> pattern() {
  std::vector<std::uint8_t> image(std::size_t(side) * side);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x)
      image[std::size_t(y) * side + x] = std::uint8_t((x * 7 + y * 13 + (x * y) % 31) % 256);
  return image;
}

void BM_ClaheVsOpenCv(benchmark::State& state) {
  const Processing_Options_Record options;
  const std::vector<std::uint8_t> source = pattern();
  std::vector<std::uint8_t> image(source.size());
  constexpr int passes = 60;
  for (auto _ : state)
    bench_peer::compare(state, "opencv", "opencv_clahe.py", {}, passes, [&] {
      std::copy(source.begin(), source.end(), image.begin());
      clahe_u8(image.data(), side, side, 0, 255, 4, 4, unsigned(options.clahe_bins), options.clahe_clip);
    });
}
BENCHMARK(BM_ClaheVsOpenCv)->Iterations(1)->Repetitions(4)->ReportAggregatesOnly(true);

}  // namespace
