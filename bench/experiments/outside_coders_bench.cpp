// The JPEG-LS and JPEG 2000 runs through our outside programs (program start, files,
// decoder, read-back, measures, report) on a 512 x 512 head CT slice, beside CharLS
// coding and decoding the same samples in memory, measured in the same run as the
// reference: the ratio shows what the separate programs and files cost.
#include <benchmark/benchmark.h>
#include <charls/charls.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/experiments/head_ct_slice.h"
#include "experiments/codec_state.h"
#include "experiments/jpeg2000_experiment.h"
#include "experiments/jpegls_experiment.h"
#include "experiments/tools/common/sample_files.h"
#include "images/current_image.h"
#include "pipeline/pipeline_buffers.h"
#include "pipeline/processing_options.h"
#include "platform/headless.h"
#include "platform/message_box.h"
#include "platform/trace.h"

namespace {

using Slice = bench_experiments::Head_Ct_Slice;

// The slice, written as the PGX the window would code, in a scratch folder that
// becomes the current folder; the programs are found on the search path.
const Slice& slice() {
  static const Slice loaded = [] {
    Slice s = bench_experiments::load_head_ct_slice();
    if (s.pixels.empty()) return s;
    bench_experiments::enter_scratch_folder("kestrova_outside_coders_bench");
    Sample_Image image{s.width, s.height, s.bits, s.pixels};
    std::string error;
    if (!save_sample_image("slice.pgx", image, error)) s.pixels.clear();
    const char* old = std::getenv("PATH");
    ::setenv("PATH", (std::string(KESTROVA_TOOLS_DIR) + (old ? std::string(":") + old : "")).c_str(), 1);
    return s;
  }();
  return loaded;
}

double reference_seconds = 0.0;

void charls_in_memory(benchmark::State& state) {
  const Slice& s = slice();
  if (s.pixels.empty()) {
    state.SkipWithError("head CT slice not found");
    return;
  }
  const charls::frame_info frame{static_cast<std::uint32_t>(s.width), static_cast<std::uint32_t>(s.height), s.bits, 1};
  std::vector<std::uint16_t> decoded;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    const auto coded = charls::jpegls_encoder::encode(s.pixels, frame);
    charls::jpegls_decoder::decode(coded, decoded);
    benchmark::DoNotOptimize(decoded.data());
  }
  reference_seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / state.iterations();
}
BENCHMARK(charls_in_memory)->Unit(benchmark::kMillisecond);

void outside_run(benchmark::State& state,
                 int (*run)(platform::Window, std::uint16_t, const std::uint8_t*, const std::uint16_t*)) {
  const Slice& s = slice();
  if (s.pixels.empty()) {
    state.SkipWithError("head CT slice not found");
    return;
  }
  reset_codec_state();
  reset_processing_options();
  std::vector<std::uint16_t> result(s.pixels.size());
  std::vector<std::uint8_t> pixels8(s.pixels.size());
  Codec_Buffers.input_path = "slice.pgx";
  Codec_Buffers.peak_bits = static_cast<std::uint8_t>(s.bits);
  Processing_Options.decomposition = 0;
  Pipeline_Buffers.width = static_cast<std::uint16_t>(s.width);
  Pipeline_Buffers.pixel_count = s.width * s.height;
  platform::headless::set_failure_handler([](const std::string&) {});
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    Pipeline_Buffers.output_image16 = result.data();
    platform::headless::install(platform::headless::Script().box(platform::box_ok, "RESULTS"));
    if (run({}, static_cast<std::uint16_t>(s.height), pixels8.data(), s.pixels.data()) != 1)
      state.SkipWithError("the run failed");
    platform::clear_trace();
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / state.iterations();
  // Wall time: the work happens in the child processes.
  state.counters["MPixel/s"] = static_cast<double>(s.pixels.size()) / 1e6 / seconds;
  state.counters["bpp"] =
      static_cast<double>(std::filesystem::file_size("comp.qrn")) * 8.0 / static_cast<double>(s.pixels.size());
  if (reference_seconds > 0) state.counters["x_charls_in_memory"] = reference_seconds / seconds;
  platform::headless::set_failure_handler({});
  Pipeline_Buffers.output_image16 = nullptr;
}

void jpegls_lossless_run(benchmark::State& state) { outside_run(state, run_jpegls_external_s); }
BENCHMARK(jpegls_lossless_run)->Unit(benchmark::kMillisecond);

void jpeg2000_half_bit_run(benchmark::State& state) { outside_run(state, run_jpeg2000_external); }
BENCHMARK(jpeg2000_half_bit_run)->Unit(benchmark::kMillisecond);

}  // namespace
