// The SPIHT experiment's run (encode, file size, decode, measures, report) on a
// 512 x 512 head CT slice at 0.5 bits per pixel, in MPixel/s (goal: above 20,
// shown as x_goal), beside OpenJPEG's irreversible 9/7 encode plus decode of the
// same slice at the same rate, measured in the same run as the reference
// (x_openjpeg: the SPIHT run's speed over OpenJPEG's).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/experiments/head_ct_slice.h"
#include "experiments/codec_state.h"
#include "experiments/spiht_experiment.h"
#include "images/current_image.h"
#include "pipeline/pipeline_buffers.h"
#include "pipeline/processing_options.h"
#include "platform/headless.h"
#include "platform/message_box.h"
#include "platform/trace.h"

#ifdef KESTROVA_HAVE_OPENJPEG
#include <openjpeg.h>
#endif

namespace {

// The target bits per pixel, shared by the SPIHT run and the OpenJPEG reference.
constexpr float rate = 0.5f;

using bench_experiments::Head_Ct_Slice;
using bench_experiments::load_head_ct_slice;

// pixels8 is a zero-filled 8-bit image of the slice's size, passed to run_spiht beside the 16-bit
// samples.
struct Slice : Head_Ct_Slice {
  std::vector<std::uint8_t> pixels8;
};

const Slice& slice() {
  static const Slice loaded = [] {
    Slice s;
    static_cast<Head_Ct_Slice&>(s) = load_head_ct_slice();
    if (s.pixels.empty()) return s;
    s.pixels8.assign(s.pixels.size(), 0);
    return s;
  }();
  return loaded;
}

// x_goal divides the measured MPixel/s by this value, so 1.0 means exactly 20 MPixel/s.
constexpr double goal_mpixels = 20.0;
// Zero means no reference was timed, in which case x_openjpeg is left out.
double reference_seconds = 0.0;  // OpenJPEG's time per slice, when it ran

#ifdef KESTROVA_HAVE_OPENJPEG
// One encode to reference.j2k followed by one decode of that file. The file lands in the current
// folder, so callers enter the scratch folder first.
void openjpeg_round_trip(const Slice& s) {
  opj_cparameters_t parameters;
  opj_set_default_encoder_parameters(&parameters);
  parameters.tcp_numlayers = 1;
  // tcp_rates holds a compression ratio, not bits per pixel. For example, 12-bit samples at 0.5
  // bpp give a ratio of 24.
  parameters.tcp_rates[0] = static_cast<float>(s.bits) / rate;  // ratio to the raw sample bits
  // cp_disto_alloc tells OpenJPEG to allocate the layer by the ratio in tcp_rates.
  parameters.cp_disto_alloc = 1;
  // irreversible selects the 9/7 float wavelet, matching the filter the SPIHT run uses.
  parameters.irreversible = 1;
  opj_image_cmptparm_t component{};
  component.dx = component.dy = 1;
  component.w = static_cast<OPJ_UINT32>(s.width);
  component.h = static_cast<OPJ_UINT32>(s.height);
  component.prec = static_cast<OPJ_UINT32>(s.bits);
  opj_image_t* image = opj_image_create(1, &component, OPJ_CLRSPC_GRAY);
  // The image extent is set to the component size; the origin stays at zero.
  image->x1 = component.w;
  image->y1 = component.h;
  // Samples are copied one by one into the component's int32 data.
  for (std::size_t i = 0; i < s.pixels.size(); ++i) image->comps[0].data[i] = s.pixels[i];
  opj_codec_t* encoder = opj_create_compress(OPJ_CODEC_J2K);
  opj_setup_encoder(encoder, &parameters, image);
  // OPJ_FALSE opens the stream for writing; the decode below opens the same file with OPJ_TRUE for
  // reading.
  opj_stream_t* out = opj_stream_create_default_file_stream("reference.j2k", OPJ_FALSE);
  opj_start_compress(encoder, image, out);
  opj_encode(encoder, out);
  opj_end_compress(encoder, out);
  opj_stream_destroy(out);
  opj_destroy_codec(encoder);
  opj_image_destroy(image);

  opj_dparameters_t decoding;
  opj_set_default_decoder_parameters(&decoding);
  opj_codec_t* decoder = opj_create_decompress(OPJ_CODEC_J2K);
  opj_setup_decoder(decoder, &decoding);
  opj_stream_t* in = opj_stream_create_default_file_stream("reference.j2k", OPJ_TRUE);
  opj_image_t* decoded = nullptr;
  opj_read_header(in, decoder, &decoded);
  opj_decode(decoder, in, decoded);
  opj_end_decompress(decoder, in);
  // The first decoded sample is marked as used, so the decode cannot be optimised away.
  benchmark::DoNotOptimize(decoded->comps[0].data[0]);
  opj_image_destroy(decoded);
  opj_stream_destroy(in);
  opj_destroy_codec(decoder);
}

// Registered before run_spiht_experiment, so in a normal run it sets reference_seconds first.
void openjpeg_reference(benchmark::State& state) {
  const Slice& s = slice();
  if (s.pixels.empty()) {
    state.SkipWithError("shared head CT study not found");
    return;
  }
  bench_experiments::enter_scratch_folder("kestrova_spiht_experiment_bench");
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) openjpeg_round_trip(s);
  reference_seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / state.iterations();
  state.counters["MPixel/s"] =
      benchmark::Counter(static_cast<double>(s.pixels.size()) * state.iterations() / 1e6, benchmark::Counter::kIsRate);
  // bpp is the size of reference.j2k in bits over the pixel count.
  state.counters["bpp"] =
      static_cast<double>(std::filesystem::file_size("reference.j2k")) * 8.0 / static_cast<double>(s.pixels.size());
}
BENCHMARK(openjpeg_reference)->Unit(benchmark::kMillisecond);

// The reference's median of a few round trips, for a run that filtered it out.
void measure_reference_once(const Slice& s) {
  // Returns at once when openjpeg_reference has already timed the reference, so these round trips
  // happen only when that benchmark was filtered out.
  if (reference_seconds > 0) return;
  std::vector<double> times;
  for (int i = 0; i < 5; ++i) {
    const auto start = std::chrono::steady_clock::now();
    openjpeg_round_trip(s);
    times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  // nth_element puts the median of the five times at index 2. For example, 9, 7, 12, 8 and 30 ms
  // give 9 ms, so one slow trip doesn't skew the result.
  std::nth_element(times.begin(), times.begin() + 2, times.end());
  reference_seconds = times[2];
}
#else
// Without OpenJPEG, reference_seconds stays 0 and x_openjpeg is never reported.
void measure_reference_once(const Slice&) {}
#endif

void run_spiht_experiment(benchmark::State& state) {
  const Slice& s = slice();
  if (s.pixels.empty()) {
    state.SkipWithError("shared head CT study not found");
    return;
  }
  bench_experiments::enter_scratch_folder("kestrova_spiht_experiment_bench");
  // Called after entering the scratch folder, because a round trip writes reference.j2k there.
  measure_reference_once(s);
  reset_codec_state();
  reset_processing_options();
  std::vector<std::uint16_t> result(s.pixels.size());
  Codec_Settings.bit_rate = rate;
  Codec_Buffers.peak_bits = static_cast<std::uint8_t>(s.bits);
  Processing_Options.filter_type = 12;
  Processing_Options.kernel_name = "9/7 Transform";
  Pipeline_Buffers.width = static_cast<std::uint16_t>(s.width);
  Pipeline_Buffers.pixel_count = s.width * s.height;
  // Set once before the loop and cleared at the end, since result is destroyed when the function
  // returns.
  Pipeline_Buffers.output_image16 = result.data();
  // Every run ends with its report box; the headless front end answers it.
  platform::headless::set_failure_handler([](const std::string&) {});

  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    // Installed every iteration, because each run ends with one RESULTS box to answer.
    platform::headless::install(platform::headless::Script().box(platform::box_ok, "RESULTS"));
    run_spiht({}, static_cast<std::uint16_t>(s.height), s.pixels8.data(), s.pixels.data());
    platform::clear_trace();
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / state.iterations();
  state.counters["MPixel/s"] =
      benchmark::Counter(static_cast<double>(s.pixels.size()) * state.iterations() / 1e6, benchmark::Counter::kIsRate);
  state.counters["bpp"] =
      static_cast<double>(std::filesystem::file_size("comp.qrn")) * 8.0 / static_cast<double>(s.pixels.size());
  // For example, 262144 pixels in 10 ms give 26.2 MPixel/s, so x_goal is 1.31.
  state.counters["x_goal"] = static_cast<double>(s.pixels.size()) / seconds / 1e6 / goal_mpixels;
  // Reference time over SPIHT time; a value above 1 means the SPIHT run is faster than OpenJPEG's
  // round trip.
  if (reference_seconds > 0) state.counters["x_openjpeg"] = reference_seconds / seconds;
  platform::headless::set_failure_handler({});
  Pipeline_Buffers.output_image16 = nullptr;
}
BENCHMARK(run_spiht_experiment)->Unit(benchmark::kMillisecond);

}  // namespace
