// SPIHT coders on a 512 x 512 12-bit head phantom: encode plus decode at 0.5
// and 2.0 bits per pixel with each coder, and the integer coder lossless.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <vector>

#include "coding/spiht_coders.h"
#include "coding/spiht_header.h"
#include "experiments/codec_state.h"
#include "pipeline/pipeline_buffers.h"
#include "pipeline/processing_options.h"
#include "transforms/filter_bank_selection.h"
#include "transforms/filter_bank_wavelet.h"

namespace {

constexpr int side = 512;

// The same image on every run, from fixed seed 7: an ellipse with radii about 215 and 246 pixels,
// a rim of 1900 where 0.92 <= r < 1, an inside of 1064 plus a small sine ripple and noise of
// standard deviation 4, and 0 outside, all clamped to 0..4095.
std::vector<std::uint16_t> phantom() {
  std::vector<std::uint16_t> image(side * side, 0);
  std::mt19937 random(7);
  std::normal_distribution<double> noise(0.0, 4.0);
  const double c = side / 2.0;
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      const double r = std::hypot((x - c) / (side * 0.42), (y - c) / (side * 0.48));
      double v = 0;
      if (r < 1.0) v = 1900;
      if (r < 0.92) v = 1064 + 8 * std::sin(x * 0.05) + noise(random);
      image[y * side + x] = static_cast<std::uint16_t>(std::clamp(v, 0.0, 4095.0));
    }
  return image;
}

// These values are the first benchmark argument.
enum Coder { raw = 0, arithmetic = 1, integer = 2 };

void encode_and_decode(benchmark::State& state) {
  const auto coder = static_cast<Coder>(state.range(0));
  // The second argument is tenths of a bit per pixel: 5 gives 0.5, 20 gives 2.0, 160 gives 16.0.
  const float rate = static_cast<float>(state.range(1)) / 10.0f;
  const auto folder = std::filesystem::temp_directory_path() / "kestrova_spiht_bench";
  std::filesystem::create_directories(folder);
  // spiht_file_name is measured relative to the current directory, so the coded file is looked for
  // in this temporary folder.
  std::filesystem::current_path(folder);

  std::vector<std::uint16_t> pixels = phantom();
  std::vector<std::uint8_t> pixels8(pixels.size(), 0);
  std::vector<std::uint16_t> result(pixels.size(), 0);
  Codec_Buffers.original8 = pixels8.data();
  Codec_Buffers.original16 = pixels.data();
  Codec_Buffers.compare_after_decoding = 1;
  Pipeline_Buffers.width = side;
  Pipeline_Buffers.pixel_count = side * side;
  Pipeline_Buffers.output_image16 = result.data();
  Codec_Settings.bit_rate = rate;
  // filter_type 12 is set only so that select_codec_filter_bank picks the bank; it is then changed
  // to 1 for the integer coder, so this order must be kept.
  Processing_Options.filter_type = 12;
  Filter_Bank_Wavelet* w = nullptr;
  select_codec_filter_bank(&w);
  // Owns the bank until the function returns; Codec_Buffers.wavelet is nulled before that, so the
  // global never points at a deleted bank.
  std::unique_ptr<Filter_Bank_Wavelet> owned(w);
  Codec_Buffers.wavelet = w;
  Processing_Options.filter_type = 1;  // "S+P" for the integer coder

  // The integer coder's stage message would drown the report: stdout goes to /dev/null meanwhile.
  std::fflush(stdout);
  // The real stdout descriptor is saved, and /dev/null is put in its place. The fflush before this
  // sends earlier output to the terminal, and the one after the loop sends suppressed output to
  // /dev/null before the descriptor is restored.
  const int saved = dup(1);
  const int null_fd = open("/dev/null", O_WRONLY);
  dup2(null_fd, 1);
  double bytes = 0;
  for (auto _ : state) {
    float error = 0;
    std::uint16_t max_error = 0;
    if (coder == raw) {
      spiht_encode_raw(side, 0);
      spiht_decode_raw(&error, &max_error);
    } else if (coder == arithmetic) {
      spiht_encode_ac(side, 0);
      spiht_decode_ac(&error, &max_error);
    } else {
      spiht_encode_int(side, 0);
      spiht_decode_int(&error, &max_error);
    }
    // Only the last pass's file size is kept: for example, 16384 bytes gives 16384 * 8 / 262144 =
    // 0.5 bpp.
    bytes = static_cast<double>(std::filesystem::file_size(spiht_file_name));
    benchmark::DoNotOptimize(error);
  }
  std::fflush(stdout);
  dup2(saved, 1);
  close(saved);
  close(null_fd);
  // kIsRate divides the number of pixels coded, in millions, by the elapsed time; each pass
  // encodes and decodes the image once.
  state.counters["Mpixel/s"] =
      benchmark::Counter(static_cast<double>(side) * side * state.iterations() / 1e6, benchmark::Counter::kIsRate);
  state.counters["bpp"] = bytes * 8.0 / (side * side);
  Codec_Buffers.wavelet = nullptr;
}

}  // namespace

// Arguments: coder (0 raw, 1 arithmetic, 2 integer), rate x 10 (160: lossless integer).
BENCHMARK(encode_and_decode)
    ->Args({raw, 5})->Args({raw, 20})
    ->Args({arithmetic, 5})->Args({arithmetic, 20})
    ->Args({integer, 5})->Args({integer, 20})->Args({integer, 160})
    ->Unit(benchmark::kMillisecond);
