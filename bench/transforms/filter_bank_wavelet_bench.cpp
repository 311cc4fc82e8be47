// Rows then columns of a 512 x 512 float image through forward_1d and
// inverse_1d with the 9/7 bank, one level at a time over 6 levels, as the
// two-dimensional drivers call it.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "transforms/filter_bank_catalogue.h"
#include "transforms/filter_bank_wavelet.h"

namespace {

constexpr int side = 512;
constexpr int levels = 6;

// Each level transforms the rows and then the columns of the top-left size by size block in place,
// then halves size: 512, 256, ..., 16 over the 6 levels, so each later level works only on the
// previous level's low band corner. line must hold side floats.
void forward_levels(Filter_Bank_Wavelet& w, std::vector<float>& image, std::vector<float>& line) {
  int size = side;
  for (int level = 0; level < levels; ++level) {
    for (int r = 0; r < size; ++r) w.forward_1d(&image[r * side], &image[r * side], size, 1);
    for (int c = 0; c < size; ++c) {
      // A column is strided by side in the image, so it is copied into line, transformed there and
      // copied back.
      Filter_Bank_Wavelet::copy_from_strided(&image[c], side, line.data(), size);
      w.forward_1d(line.data(), line.data(), size, 1);
      Filter_Bank_Wavelet::copy_to_strided(line.data(), &image[c], side, size);
    }
    size /= 2;
  }
}

void inverse_levels(Filter_Bank_Wavelet& w, std::vector<float>& image, std::vector<float>& line) {
  for (int level = levels - 1; level >= 0; --level) {
    // side >> level retraces the forward sizes from 16 back up to 512, and each level undoes
    // columns before rows, the reverse of forward_levels.
    const int size = side >> level;
    for (int c = 0; c < size; ++c) {
      Filter_Bank_Wavelet::copy_from_strided(&image[c], side, line.data(), size);
      w.inverse_1d(line.data(), line.data(), size, 1);
      Filter_Bank_Wavelet::copy_to_strided(line.data(), &image[c], side, size);
    }
    for (int r = 0; r < size; ++r) w.inverse_1d(&image[r * side], &image[r * side], size, 1);
  }
}

void BM_FilterBankWavelet97RowsColumns512(benchmark::State& state) {
  Filter_Bank_Wavelet w(*filter_bank_catalogue().codec_bank(12));
  std::vector<float> image(side * side), line(side);
  std::mt19937 rng(1);
  std::uniform_real_distribution<float> d(-1000.0f, 3000.0f);
  for (float& v : image) v = d(rng);
  // image is not refilled between iterations, so each pass starts from the previous pass's
  // reconstruction.
  for (auto _ : state) {
    forward_levels(w, image, line);
    inverse_levels(w, image, line);
    benchmark::DoNotOptimize(image.data());
  }
  state.counters["MP/s"] = benchmark::Counter(static_cast<double>(side) * side * 1e-6 * state.iterations(),
                                              benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FilterBankWavelet97RowsColumns512)->Unit(benchmark::kMillisecond);

}  // namespace
