// The MBWT run (transform, CTSUQ, coding, decoding, dequantiser, inverse, measures,
// report) on a 512 x 512 head CT slice with each coding, in MPixel/s, beside the
// float wavelet transform and its inverse alone on the same slice (the reference,
// measured in the same run): "x_transform" is the share of the run's speed the
// quantiser and the coding leave.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/experiments/head_ct_slice.h"
#include "experiments/codec_state.h"
#include "experiments/mbwt_experiment.h"
#include "images/current_image.h"
#include "pipeline/pipeline_buffers.h"
#include "pipeline/processing_options.h"
#include "platform/headless.h"
#include "platform/message_box.h"
#include "platform/trace.h"
#include "transforms/codec_decomposition.h"
#include "transforms/filter_bank_catalogue.h"
#include "transforms/filter_bank_selection.h"
#include "transforms/filter_bank_wavelet.h"

namespace {

using bench_experiments::Head_Ct_Slice;
using bench_experiments::load_head_ct_slice;

// Extends the loaded slice with three fields: a zero-filled 8-bit buffer of the same length, the
// centred float samples the transform works on, and their rounded mean.
struct Slice : Head_Ct_Slice {
  std::vector<std::uint8_t> pixels8;
  std::vector<float> centred;  // samples minus their rounded mean
  std::uint16_t mean = 0;
};

// Loaded once on first use. A missing study leaves pixels empty, and every benchmark checks for
// that before touching the other fields.
const Slice& slice() {
  static const Slice loaded = [] {
    Slice s;
    static_cast<Head_Ct_Slice&>(s) = load_head_ct_slice();
    if (s.pixels.empty()) return s;
    s.pixels8.assign(s.pixels.size(), 0);
    double sum = 0;
    for (auto v : s.pixels) sum += v;
    // Adding 0.5 before trunc rounds a non-negative mean half up: 1023.5 becomes 1024, and 1023.4
    // becomes 1023.
    s.mean = static_cast<std::uint16_t>(std::trunc(sum / static_cast<double>(s.pixels.size()) + 0.5));
    // The rounded mean is subtracted, so the centred samples differ from the originals by exactly
    // the integer that run_mbwt receives as s.mean.
    for (auto v : s.pixels) s.centred.push_back(static_cast<float>(v) - s.mean);
    return s;
  }();
  return loaded;
}

// Resets the codec and option globals, then fills them. work_image points into work, so each later
// refill of work must keep the same length, as the loops' copies of s.centred do.
void set_up(const Slice& s, std::vector<float>& work) {
  reset_codec_state();
  reset_processing_options();
  work = s.centred;
  Pipeline_Buffers.work_image = work.data();
  Pipeline_Buffers.width = static_cast<std::uint16_t>(s.width);
  Pipeline_Buffers.pixel_count = s.width * s.height;
  Codec_Buffers.peak_bits = static_cast<std::uint8_t>(s.bits);
  // The largest value that fits in s.bits bits; for example, 12 bits give 4095.
  Codec_Buffers.max_sample = static_cast<float>((1 << s.bits) - 1);
  Processing_Options.levels = 5;
  Processing_Options.decomposition = 0;
  // filter_type gets the 1-based catalogue index of the matching name. If no name matches, it
  // keeps its reset value.
  for (int k = 0; k < Filter_Bank_Catalogue.codec_name_count; ++k)  // dialog 109's filter
    if (std::string(Filter_Bank_Catalogue.codec_names[static_cast<std::size_t>(k)]) == "Coif22_14")
      Processing_Options.filter_type = static_cast<std::uint8_t>(k + 1);
  Processing_Options.kernel_name = "Coif22_14";
  Processing_Options.coefficient_method = 0;
  Codec_Settings.quality_factor = 4.0f;
  Codec_Settings.coder_order = 2;
}

// Written by transform_reference and read by run_mbwt_coding. x_transform appears only when the
// reference has run earlier in the same process.
double reference_seconds = 0.0;

void transform_reference(benchmark::State& state) {
  const Slice& s = slice();
  if (s.pixels.empty()) {
    state.SkipWithError("shared head CT study not found");
    return;
  }
  std::vector<float> work;
  set_up(s, work);
  Filter_Bank_Wavelet* wavelet = nullptr;
  // The wavelet comes back through the out pointer and is deleted by this function once the loop
  // ends.
  select_codec_filter_bank(&wavelet);
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    // The samples are restored every iteration so each forward transform starts from the original
    // slice, not from the previous inverse's output.
    work = s.centred;
    mbwt_dwt2d_forward(static_cast<std::uint16_t>(s.height), wavelet);
    mbwt_dwt2d_inverse(static_cast<std::uint16_t>(s.height), wavelet);
    benchmark::DoNotOptimize(work[0]);
  }
  // Time per iteration includes the restoring copy. For example, 0.5 s over 100 iterations gives 5
  // ms.
  reference_seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / state.iterations();
  // kIsRate divides by elapsed time, turning pixels × iterations / 1e6 into MPixel/s.
  state.counters["MPixel/s"] =
      benchmark::Counter(static_cast<double>(s.pixels.size()) * state.iterations() / 1e6, benchmark::Counter::kIsRate);
  delete wavelet;
  Pipeline_Buffers.work_image = nullptr;
}
BENCHMARK(transform_reference)->Unit(benchmark::kMillisecond);

void run_mbwt_coding(benchmark::State& state) {
  const Slice& s = slice();
  if (s.pixels.empty()) {
    state.SkipWithError("shared head CT study not found");
    return;
  }
  // The runs write fixed-name files into this folder, and one of them is read back after the loop.
  bench_experiments::enter_scratch_folder("kestrova_mbwt_experiment_bench");
  std::vector<float> work;
  set_up(s, work);
  const int coding = static_cast<int>(state.range(0));
  std::vector<std::uint16_t> result(s.pixels.size());
  // Every run ends with its report box; the headless front end answers it.
  platform::headless::set_failure_handler([](const std::string&) {});
  long coded = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    work = s.centred;
    Codec_Settings.mbwt_coding = static_cast<std::uint8_t>(coding);
    Pipeline_Buffers.output_image16 = result.data();
    // One OK answer for the RESULTS box is installed before each run, because every run shows that
    // box once.
    platform::headless::install(platform::headless::Script().box(platform::box_ok, "RESULTS"));
    run_mbwt({}, static_cast<std::uint16_t>(s.height), s.pixels8.data(), s.pixels.data(), s.mean);
    platform::clear_trace();
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / state.iterations();
  // Codings 1 to 3 are measured by comp1.zzz, while 0 and 4 are measured by comp.qrn. Both come
  // from the last iteration; for example, 32768 bytes over 262144 pixels gives 1.0 bpp.
  coded = static_cast<long>(std::filesystem::file_size(coding >= 1 && coding <= 3 ? "comp1.zzz" : "comp.qrn"));
  state.counters["MPixel/s"] =
      benchmark::Counter(static_cast<double>(s.pixels.size()) * state.iterations() / 1e6, benchmark::Counter::kIsRate);
  state.counters["bpp"] = static_cast<double>(coded) * 8.0 / static_cast<double>(s.pixels.size());
  // The reference time over this run's time: 5 ms against 50 ms gives 0.1.
  if (reference_seconds > 0) state.counters["x_transform"] = reference_seconds / seconds;
  platform::headless::set_failure_handler({});
  Pipeline_Buffers.output_image16 = nullptr;
  Pipeline_Buffers.work_image = nullptr;
}
// 0 COPEZ, 1 normal, 2 Peano normal, 3 Zerotree normal, 4 spiht.
BENCHMARK(run_mbwt_coding)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

}  // namespace
