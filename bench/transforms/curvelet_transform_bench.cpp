// Curvelet denoising pass of one 512 x 512 slice with the pipeline's default
// curvelet settings: forward with shrinkage, then the inverse; against the FFTs
// it runs, and on one thread against every core.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "bench/peer_timing.h"
#include "pipeline/processing_options.h"
#include "transforms/curvelet_transform.h"
#include "transforms/transform_threads.h"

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

// Plans and wedge maps are made on the first call of a configuration and kept:
// one call before timing, so that what is timed is the work of every slice.
void warm_up(const Settings& s, const Real_Matrix& image) {
  Curvelet_Coefficients c;
  Real_Matrix back;
  curvelet_forward(side, side, s.scales, s.angles, s.allcurvelets, image, c, &s.threshold);
  curvelet_inverse(side, side, s.scales, s.angles, s.allcurvelets, c, back);
}

// Sets the thread cap for one benchmark and puts the default back after it.
struct Thread_Cap {
  explicit Thread_Cap(int threads) { set_transform_thread_limit(threads); }
  ~Thread_Cap() { set_transform_thread_limit(0); }
};

// Arguments: allcurvelets (0 the default, finest scale unsplit; 1 curvelets at
// every scale), the thread cap (0 every core) and whether the forward pass shrinks.
void forward_and_inverse(benchmark::State& state) {
  const Settings s = defaults(static_cast<int>(state.range(0)));
  const Thread_Cap cap(static_cast<int>(state.range(1)));
  const float* threshold = state.range(2) ? &s.threshold : nullptr;
  const Real_Matrix image = phantom();
  warm_up(s, image);
  Curvelet_Coefficients c;
  Real_Matrix back;
  for (auto _ : state) {
    curvelet_forward(side, side, s.scales, s.angles, s.allcurvelets, image, c, threshold);
    curvelet_inverse(side, side, s.scales, s.angles, s.allcurvelets, c, back);
    benchmark::DoNotOptimize(back.data());
  }
}

void forward_only(benchmark::State& state) {
  const Settings s = defaults(0);
  const Thread_Cap cap(1);
  const Real_Matrix image = phantom();
  warm_up(s, image);
  Curvelet_Coefficients c;
  for (auto _ : state) {
    curvelet_forward(side, side, s.scales, s.angles, s.allcurvelets, image, c, &s.threshold);
    benchmark::DoNotOptimize(c.data());
  }
}

void inverse_only(benchmark::State& state) {
  const Settings s = defaults(0);
  const Thread_Cap cap(1);
  Curvelet_Coefficients c;
  curvelet_forward(side, side, s.scales, s.angles, s.allcurvelets, phantom(), c, &s.threshold);
  Real_Matrix back;
  curvelet_inverse(side, side, s.scales, s.angles, s.allcurvelets, c, back);
  for (auto _ : state) {
    curvelet_inverse(side, side, s.scales, s.angles, s.allcurvelets, c, back);
    benchmark::DoNotOptimize(back.data());
  }
}

// The floor: the FFTs of one forward and inverse pass as the transform is
// described (two per coefficient matrix, the image's real FFT and its
// inverse), each planned once with FFTW_ESTIMATE in place, timed beside our
// whole pass on one thread. Our forward pass makes the second half of each
// wedge scale from the first (a real image's spectrum is conjugate symmetric),
// so it runs fewer. ratio = ours / FFTs; the goal is 1.0 or less.
struct Fft_Floor {
  explicit Fft_Floor(const Settings& s) {
    std::vector<std::vector<double>> step_1, step_2, centre_1, centre_2;
    std::vector<std::vector<std::int32_t>> size_1, size_2;
    curvelet_parameters(side, side, s.scales, s.angles, s.allcurvelets, step_1, step_2, centre_1, centre_2, size_1,
                        size_2);
    for (std::size_t scale = 0; scale < size_1.size(); ++scale)
      for (std::size_t k = 0; k < size_1[scale].size(); ++k) {
        const int e1 = size_1[scale][k], e2 = size_2[scale][k];
        Complex_Matrix m(e1, e2);
        for (int direction : {FFTW_BACKWARD, FFTW_FORWARD}) {
          fftw_complex* data = reinterpret_cast<fftw_complex*>(m.data());
          plans.push_back(fftw_plan_dft_2d(e2, e1, data, data, direction, FFTW_ESTIMATE));
          targets.push_back(m.data());
        }
        matrices.push_back(std::move(m));
      }
    image = phantom();
    half = Complex_Matrix(side / 2 + 1, side);
    fftw_complex* h = reinterpret_cast<fftw_complex*>(half.data());
    r2c = fftw_plan_dft_r2c_2d(side, side, image.data(), h, FFTW_ESTIMATE);
    c2r = fftw_plan_dft_c2r_2d(side, side, h, image.data(), FFTW_ESTIMATE);
  }
  ~Fft_Floor() {
    for (fftw_plan p : plans) fftw_destroy_plan(p);
    fftw_destroy_plan(r2c);
    fftw_destroy_plan(c2r);
  }
  Fft_Floor(const Fft_Floor&) = delete;
  Fft_Floor& operator=(const Fft_Floor&) = delete;

  void run() {
    fftw_execute(r2c);
    for (std::size_t k = 0; k < plans.size(); ++k) {
      fftw_complex* data = reinterpret_cast<fftw_complex*>(targets[k]);
      fftw_execute_dft(plans[k], data, data);
    }
    fftw_execute(c2r);
  }
  std::size_t count() const { return plans.size() + 2; }

  std::vector<Complex_Matrix> matrices;
  std::vector<fftw_plan> plans;
  std::vector<Matrix_Complex*> targets;
  Real_Matrix image;
  Complex_Matrix half;
  fftw_plan r2c = nullptr, c2r = nullptr;
};

// Made before anything of ours plans: the transform loads its measured plans
// into FFTW's wisdom, which later estimated plans of the same shapes would use.
Fft_Floor floors[2] = {Fft_Floor(defaults(0)), Fft_Floor(defaults(1))};

// Arguments: allcurvelets, and whether the forward pass shrinks (1, the
// denoising pass of the chain) or only scales its coefficients (0, the bare transform).
void against_fft_floor(benchmark::State& state) {
  const Settings s = defaults(static_cast<int>(state.range(0)));
  const float* threshold = state.range(1) ? &s.threshold : nullptr;
  const Thread_Cap cap(1);
  const Real_Matrix image = phantom();
  warm_up(s, image);
  Fft_Floor& floor = floors[s.allcurvelets];
  floor.run();
  Curvelet_Coefficients c;
  Real_Matrix back;
  constexpr int passes = 21;
  for (auto _ : state) {
    const auto [ffts, ours] = bench_peer::alternating_medians(
        passes, [&] { floor.run(); },
        [&] {
          curvelet_forward(side, side, s.scales, s.angles, s.allcurvelets, image, c, threshold);
          curvelet_inverse(side, side, s.scales, s.angles, s.allcurvelets, c, back);
        });
    state.counters["ours_ms"] = ours * 1e3;
    state.counters["ffts_ms"] = ffts * 1e3;
    state.counters["ffts"] = static_cast<double>(floor.count());
    state.counters["ratio"] = ours / ffts;
  }
}

// One thread against every core in the same run. speedup = one / all; the goal is 3 or more.
void threads_speedup(benchmark::State& state) {
  const Settings s = defaults(static_cast<int>(state.range(0)));
  const Real_Matrix image = phantom();
  warm_up(s, image);
  Curvelet_Coefficients c;
  Real_Matrix back;
  const auto pass = [&] {
    curvelet_forward(side, side, s.scales, s.angles, s.allcurvelets, image, c, &s.threshold);
    curvelet_inverse(side, side, s.scales, s.angles, s.allcurvelets, c, back);
  };
  constexpr int passes = 15;
  for (auto _ : state) {
    set_transform_thread_limit(1);
    const double one = bench_peer::median_seconds(passes, pass);
    set_transform_thread_limit(0);
    const double all = bench_peer::median_seconds(passes, pass);
    state.counters["one_ms"] = one * 1e3;
    state.counters["all_ms"] = all * 1e3;
    state.counters["threads"] = transform_thread_limit();
    state.counters["speedup"] = one / all;
  }
}

}  // namespace

BENCHMARK(forward_and_inverse)->ArgsProduct({{0, 1}, {1, 0}, {1, 0}})->Unit(benchmark::kMillisecond);
BENCHMARK(forward_only)->Unit(benchmark::kMillisecond);
BENCHMARK(inverse_only)->Unit(benchmark::kMillisecond);
BENCHMARK(against_fft_floor)->ArgsProduct({{0, 1}, {0, 1}})->Iterations(1)->Repetitions(4)->ReportAggregatesOnly(true);
BENCHMARK(threads_speedup)->Arg(0)->Arg(1)->Iterations(1)->Repetitions(4)->ReportAggregatesOnly(true);
