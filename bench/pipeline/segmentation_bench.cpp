// Segmentation methods and CLAHE on one 512 x 512 12-bit phantom slice.
#include <benchmark/benchmark.h>

#include <vector>

#include "pipeline/brain_segmentation.h"
#include "pipeline/gaussian_mixture.h"
#include "pipeline/histogram_stage.h"
#include "pipeline/pipeline_buffers.h"
#include "pipeline/processing_options.h"
#include "pipeline/region_growing.h"
#include "pipeline/services.h"
#include "pipeline/stroke_segmentation.h"
#include "tests/pipeline/ct_phantom.h"

namespace {

// Built on the first call and kept for the rest of the run, so every benchmark in this file reads
// the same phantom and none of them times its construction.
const ct_phantom::Phantom& phantom() {
  static const ct_phantom::Phantom p = ct_phantom::make();
  return p;
}

// Owns the work, output and mask buffers of one slice and points the shared Pipeline_Buffers at
// them for its lifetime; the destructor nulls those pointers again so nothing is left pointing
// into freed vectors. Only one should be alive at a time: a second one would repoint the globals,
// and the first one's destructor would then clear what the second set.
struct Slice {
  std::vector<float> work;
  std::vector<std::uint8_t> output, mask;
  Slice() {
    const auto& p = phantom();
    work.assign(p.pixels.begin(), p.pixels.end());
    output.assign(p.pixels.size(), 0);
    // The mask starts as all ones; the threshold benchmarks refill it with ones every pass, while
    // the raytrace benchmark does not.
    mask.assign(p.pixels.size(), 1);
    Pipeline_Buffers.work_image = work.data();
    Pipeline_Buffers.output_image = output.data();
    Pipeline_Buffers.width = std::uint16_t(p.width);
    Pipeline_Buffers.pixel_count = int(p.pixels.size());
    Pipeline_Buffers.reference_level = ct_phantom::water;
    Pipeline_Buffers.source_bits = 12;
  }
  ~Slice() {
    Pipeline_Buffers.work_image = nullptr;
    Pipeline_Buffers.output_image = nullptr;
  }
};

void BM_BrainThreshold(benchmark::State& state) {
  const auto& p = phantom();
  Slice s;
  for (auto _ : state) {
    // Refilled every pass so each call starts from the same all-ones mask rather than the one the
    // previous pass left.
    std::fill(s.mask.begin(), s.mask.end(), 1);
    int mean = 0, count = 0;
    brain_segment_threshold(p.pixels.data(), s.mask.data(), mean, count, p.width, p.height);
    benchmark::DoNotOptimize(mean);
  }
}
BENCHMARK(BM_BrainThreshold)->Unit(benchmark::kMillisecond);

void BM_BrainRaytrace(benchmark::State& state) {
  const auto& p = phantom();
  Slice s;
  for (auto _ : state) {
    // The mask is not refilled here, so each pass after the first starts from whatever the mask
    // holds after the previous pass.
    int mean = 0, count = 0, largest = 0, smallest = 0;
    brain_segment_raytrace(p.pixels.data(), s.mask.data(), mean, count, p.width, p.height, largest, smallest);
    benchmark::DoNotOptimize(mean);
  }
}
BENCHMARK(BM_BrainRaytrace)->Unit(benchmark::kMillisecond);

void BM_BrainThresholdFill(benchmark::State& state) {
  const auto& p = phantom();
  Slice s;
  for (auto _ : state) {
    // The in/out counters are declared inside the loop so every pass starts with the same values,
    // search at 1 and the rest at 0.
    int mean = 0, count = 0, search = 1, seeds = 0, regions = 0, largest = 0, smallest = 0;
    brain_segment_threshold_fill(p.pixels.data(), s.mask.data(), mean, count, p.width, p.height, search, 3, 30,
                                 ct_phantom::water, seeds, regions, largest, smallest);
    benchmark::DoNotOptimize(mean);
  }
}
BENCHMARK(BM_BrainThresholdFill)->Unit(benchmark::kMillisecond);

void BM_Stroke(benchmark::State& state) {
  const auto& p = phantom();
  Slice s;
  // Arguments 0, 1 and 2 pick the linear, nonlinear and adaptive stroke method. Each pass first
  // runs the threshold segmentation to get the mask and mean, so that step's time is included in
  // every figure.
  const int method = int(state.range(0));
  for (auto _ : state) {
    std::fill(s.mask.begin(), s.mask.end(), 1);
    int mean = 0, count = 0;
    brain_segment_threshold(p.pixels.data(), s.mask.data(), mean, count, p.width, p.height);
    if (method == 0) stroke_segment_linear(p.pixels.data(), s.mask.data(), mean, p.width, p.height);
    if (method == 1) stroke_segment_nonlinear(p.pixels.data(), s.mask.data(), mean, p.width, p.height, -20, 3);
    if (method == 2) stroke_segment_adaptive(p.pixels.data(), s.mask.data(), mean, p.width, p.height);
  }
}
BENCHMARK(BM_Stroke)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_RegionGrowing(benchmark::State& state) {
  const auto& p = phantom();
  std::vector<std::uint8_t> out(p.pixels.size());
  // Uses neither Slice nor Pipeline_Buffers; the result goes into its own out vector.
  for (auto _ : state) region_grow_segment(p.pixels.data(), p.width, p.height, 1, ct_phantom::water, 0, -20, 50,
                                           out.data());
}
BENCHMARK(BM_RegionGrowing)->Unit(benchmark::kMillisecond);

void BM_GaussianMixtureSlice(benchmark::State& state) {
  const auto& p = phantom();
  Slice s;
  // The slice's all-ones mask serves as the region of interest, and the console hook is a no-op so
  // messages are not printed during timing.
  Pipeline_Buffers.roi_mask = s.mask.data();
  set_pipeline_console_hook([](const std::string&) {});
  for (auto _ : state) {
    // Called every pass so each pass starts from the same reset options.
    reset_processing_options();
    benchmark::DoNotOptimize(gmm_segment({}, p.height, p.pixels.data(), true));
  }
  // The mask pointer, hook and options are put back before the Slice goes away, so later
  // benchmarks do not see them.
  Pipeline_Buffers.roi_mask = nullptr;
  set_pipeline_console_hook({});
  reset_processing_options();
}
BENCHMARK(BM_GaussianMixtureSlice)->Unit(benchmark::kMillisecond);

void BM_Clahe(benchmark::State& state) {
  const auto& p = phantom();
  std::vector<std::uint8_t> image(p.pixels.size());
  for (auto _ : state) {
    // The 12-bit samples are shifted down to 8 bits (4095 >> 4 = 255, 1024 >> 4 = 64) inside the
    // timed loop, so each CLAHE call gets the same input and the conversion counts in the figure.
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = std::uint8_t(p.pixels[i] >> 4);
    benchmark::DoNotOptimize(clahe_u8(image.data(), 512, 512, 0, 255, 4, 4, 256, 30.0f));
  }
}
BENCHMARK(BM_Clahe)->Unit(benchmark::kMillisecond);

}  // namespace
