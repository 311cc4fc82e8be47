// Curvelet denoising pass of one 512 x 512 slice with the pipeline's default
// curvelet settings: forward with shrinkage, then the inverse.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>

#include "pipeline/processing_options.h"
#include "transforms/curvelet_transform.h"

namespace {

constexpr int side = 512;

// A head-like phantom: bright skull ring, soft tissue, noise.
Real_Matrix phantom() {
  Real_Matrix image(side, side);
  std::uint32_t state = 2024u;
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      state = state * 1664525u + 1013904223u;
      const double noise = static_cast<double>(state >> 8) / (1u << 24) - 0.5;
      const double r = std::hypot(x - side / 2.0, (y - side / 2.0) * 1.2);
      const double value = r < 200 ? 1040.0 : (r < 215 ? 1800.0 : 0.0);
      image.at(x, y) = value + 20.0 * noise;
    }
  return image;
}

struct Settings {
  int scales, angles, allcurvelets;
  float threshold;
};

Settings defaults(int allcurvelets) {
  const Processing_Options_Record options;
  return {options.levels, options.curvelet_angles, allcurvelets, options.curvelet_threshold};
}

void forward_and_inverse(benchmark::State& state) {
  const Settings s = defaults(static_cast<int>(state.range(0)));
  const Real_Matrix image = phantom();
  for (auto _ : state) {
    Curvelet_Coefficients c;
    curvelet_forward(side, side, s.scales, s.angles, s.allcurvelets, image, c, &s.threshold);
    Real_Matrix back;
    curvelet_inverse(side, side, s.scales, s.angles, s.allcurvelets, c, back);
    benchmark::DoNotOptimize(back.data());
  }
}

void forward_only(benchmark::State& state) {
  const Settings s = defaults(0);
  const Real_Matrix image = phantom();
  for (auto _ : state) {
    Curvelet_Coefficients c;
    curvelet_forward(side, side, s.scales, s.angles, s.allcurvelets, image, c, &s.threshold);
    benchmark::DoNotOptimize(c.data());
  }
}

void inverse_only(benchmark::State& state) {
  const Settings s = defaults(0);
  Curvelet_Coefficients c;
  curvelet_forward(side, side, s.scales, s.angles, s.allcurvelets, phantom(), c, &s.threshold);
  for (auto _ : state) {
    Real_Matrix back;
    curvelet_inverse(side, side, s.scales, s.angles, s.allcurvelets, c, back);
    benchmark::DoNotOptimize(back.data());
  }
}

}  // namespace

// Argument: 0 the default (finest scale unsplit), 1 curvelets at every scale.
BENCHMARK(forward_and_inverse)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(forward_only)->Unit(benchmark::kMillisecond);
BENCHMARK(inverse_only)->Unit(benchmark::kMillisecond);
