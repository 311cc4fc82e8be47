// The five Run-chain variants on one 512 x 512 12-bit slice (the phantom, and a
// slice of the real head CT study when it is present): in Run-chain order
// (mask made by the first variant and kept, slice cache filled and read) and
// each alone (fresh mask, own pre-decomposition). Milliseconds per slice.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <string>
#include <vector>

#include "pipeline/pipeline_buffers.h"
#include "pipeline/processing_chain.h"
#include "pipeline/processing_options.h"
#include "pipeline/services.h"
#include "tests/pipeline/ct_phantom.h"
#include "tests/pipeline/ct_study.h"
#include "tests/pipeline/run_presets.h"
#include "transforms/transform_threads.h"

namespace {

struct Input {
  int width = 512, height = 512, reference = ct_phantom::water;
  std::vector<std::uint16_t> pixels;
};

const Input& phantom() {
  static const Input input = [] {
    ct_phantom::Options o;
    o.lesion_hu = 31.0;
    const auto p = ct_phantom::make(o);
    return Input{p.width, p.height, ct_phantom::water, p.pixels};
  }();
  return input;
}

const Input* real_slice() {
  static const Input input = [] {
    Input in;
    const auto files = ct_study::files(std::filesystem::path(KESTROVA_DATA_DIR));
    ct_study::Slice s;
    if (files.size() > 14 && ct_study::read(files[14], s)) in = Input{s.width, s.height, s.reference, s.pixels};
    return in;
  }();
  return input.pixels.empty() ? nullptr : &input;
}

class Run {
 public:
  explicit Run(const Input& in) : in_(in), work_(in.pixels.size()), output_(in.pixels.size()), view_(in.pixels.size()) {
    for (std::size_t i = 0; i < view_.size(); ++i) view_[i] = std::uint8_t(in.pixels[i] >> 4);
    auto& b = Pipeline_Buffers;
    b.work_image = work_.data();
    b.output_image = output_.data();
    b.width = std::uint16_t(in.width);
    b.pixel_count = int(in.pixels.size());
    b.source_bits = 12;
    b.reference_level = in.reference;
    b.slice_index = 0;
    set_pipeline_console_hook([](const std::string&) {});
  }
  ~Run() {
    drop_mask();
    if (!keep_cache_) Pipeline_Buffers.slice_cache.release_all();
    Pipeline_Buffers.work_image = nullptr;
    Pipeline_Buffers.output_image = nullptr;
    set_pipeline_console_hook({});
    reset_processing_options();
  }
  void keep_cache() { keep_cache_ = true; }
  void drop_mask() {
    delete[] Pipeline_Buffers.roi_mask;
    Pipeline_Buffers.roi_mask = nullptr;
  }
  int once(int step, bool chain_order) {
    run_presets::apply(step, chain_order);
    std::copy(in_.pixels.begin(), in_.pixels.end(), work_.begin());
    return process_image({}, std::uint16_t(in_.height), view_.data(), in_.pixels.data(), 0, 1);
  }

 private:
  const Input& in_;
  std::vector<float> work_;
  std::vector<std::uint8_t> output_, view_;
  bool keep_cache_ = false;
};

void chain_order(benchmark::State& state, const Input* in) {
  if (!in) {
    state.SkipWithError("head CT study not found");
    return;
  }
  Run run(*in);
  for (auto _ : state) {
    run.drop_mask();
    for (int step = 0; step < 5; ++step) benchmark::DoNotOptimize(run.once(step, true));
  }
}

void alone(benchmark::State& state, const Input* in) {
  if (!in) {
    state.SkipWithError("head CT study not found");
    return;
  }
  Run run(*in);
  const int step = int(state.range(0));
  state.SetLabel(run_presets::names[step]);
  for (auto _ : state) {
    run.drop_mask();
    benchmark::DoNotOptimize(run.once(step, false));
  }
}

// The whole real study in Run-chain order: each variant over every slice, masks
// kept per slice between variants as the study window keeps them. Argument: the
// thread cap of the transforms (1 one thread, for the one-core figure under
// taskset; 0 every core). One slice goes through the chain first, as the first
// slice of a session would, so that what is timed is the per-slice work;
// s_per_40_slices scales the study's time to 40 slices (the goal is under 4 s on one core).
void BM_RealStudyChainOrder(benchmark::State& state) {
  std::vector<Input> slices;
  for (const auto& file : ct_study::files(std::filesystem::path(KESTROVA_DATA_DIR))) {
    ct_study::Slice s;
    if (ct_study::read(file, s)) slices.push_back(Input{s.width, s.height, s.reference, s.pixels});
  }
  if (slices.empty()) {
    state.SkipWithError("head CT study not found");
    return;
  }
  set_transform_thread_limit(static_cast<int>(state.range(0)));
  {
    Run warm(slices[slices.size() / 2]);
    for (int step = 0; step < 5; ++step) warm.once(step, true);
  }
  Pipeline_Buffers.slice_cache.release_all();
  double seconds = 0, cpu_seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const std::clock_t cpu_start = std::clock();
    std::vector<std::uint8_t*> masks(slices.size(), nullptr);
    for (int step = 0; step < 5; ++step)
      for (std::size_t k = 0; k < slices.size(); ++k) {
        Run run(slices[k]);
        Pipeline_Buffers.slice_index = int(k);
        Pipeline_Buffers.roi_mask = masks[k];
        benchmark::DoNotOptimize(run.once(step, true));
        masks[k] = Pipeline_Buffers.roi_mask;
        Pipeline_Buffers.roi_mask = nullptr;
        run.keep_cache();
      }
    for (auto* m : masks) delete[] m;
    Pipeline_Buffers.slice_cache.release_all();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cpu_seconds += double(std::clock() - cpu_start) / CLOCKS_PER_SEC;
  }
  set_transform_thread_limit(0);
  state.counters["slices"] = double(slices.size());
  // Wall time, and the process's processor time (all threads), which a loaded
  // machine disturbs less.
  state.counters["s_per_40_slices"] = seconds / double(state.iterations()) * 40.0 / double(slices.size());
  state.counters["cpu_s_per_40_slices"] = cpu_seconds / double(state.iterations()) * 40.0 / double(slices.size());
  // The one-thread run comes first: every-core runs print how many times
  // faster they are than it (the goal is 3 or more), results being the same bit for bit.
  static double one_thread_seconds = 0;
  const double per_iteration = seconds / double(state.iterations());
  if (state.range(0) == 1)
    one_thread_seconds = per_iteration;
  else if (one_thread_seconds > 0)
    state.counters["speedup_vs_one_thread"] = one_thread_seconds / per_iteration;
}
BENCHMARK(BM_RealStudyChainOrder)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(2);

// Each variant in Run-chain order on the real slice (the variants before it run
// untimed, so its mask and slice cache are in place), on one thread and on
// every core in the same run: speedup = one / all. MU-DE and MU-PP are the
// curvelet variants (the goal is 3 or more with every core).
void BM_RealSliceSpeedup(benchmark::State& state) {
  const Input* in = real_slice();
  if (!in) {
    state.SkipWithError("head CT study not found");
    return;
  }
  const int step = int(state.range(0));
  state.SetLabel(run_presets::names[step]);
  Run run(*in);
  const auto up_to_step = [&] {
    run.drop_mask();
    for (int s = 0; s < step; ++s) run.once(s, true);
  };
  up_to_step();
  run.once(step, true);  // first touch of this variant's working memory
  constexpr int passes = 7;
  for (auto _ : state) {
    double times[2];
    for (int threads : {1, 0}) {
      set_transform_thread_limit(threads);
      std::vector<double> seconds;
      for (int pass = 0; pass < passes; ++pass) {
        up_to_step();
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(run.once(step, true));
        seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
      }
      std::nth_element(seconds.begin(), seconds.begin() + passes / 2, seconds.end());
      times[threads == 0] = seconds[passes / 2];
    }
    state.counters["one_ms"] = times[0] * 1e3;
    state.counters["all_ms"] = times[1] * 1e3;
    state.counters["threads"] = transform_thread_limit();
    state.counters["speedup"] = times[0] / times[1];
  }
  set_transform_thread_limit(0);
}
BENCHMARK(BM_RealSliceSpeedup)->DenseRange(0, 4)->Iterations(1);

void BM_PhantomChainOrder(benchmark::State& state) { chain_order(state, &phantom()); }
void BM_PhantomAlone(benchmark::State& state) { alone(state, &phantom()); }
void BM_RealSliceChainOrder(benchmark::State& state) { chain_order(state, real_slice()); }
void BM_RealSliceAlone(benchmark::State& state) { alone(state, real_slice()); }

BENCHMARK(BM_PhantomChainOrder)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PhantomAlone)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RealSliceChainOrder)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RealSliceAlone)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

}  // namespace
