#include "subband/image_bw.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <new>
#include <vector>

#include "experiments/codec_state.h"
#include "pipeline/pipeline_buffers.h"
#include "subband/fatal_error.h"
#include "subband/image_bw_rows.h"
#include "transforms/filter_bank_wavelet.h"

namespace {

// Rows per block of the comparison: one cache line of each column.
constexpr int block_rows = 16;

void require_work_plane(int padded_width) {
  if (!Pipeline_Buffers.work_image || Pipeline_Buffers.width < padded_width)
    report_fatal("< Image_BW > has no precomputed coefficients");
}

Filter_Bank_Wavelet& wavelet() {
  if (!Codec_Buffers.wavelet) report_fatal("< Image_BW > has no wavelet filter bank");
  return *Codec_Buffers.wavelet;
}

}  // namespace

float Image_BW::mean_offset() const {
  return static_cast<float>(static_cast<double>(mean) * std::ldexp(1.0, 2 * mean_shift));
}

void Image_BW::transform(int new_smoothing) {
  if (levels != 0) report_fatal("cannot transform < Image_BW >");
  levels = level_count_rule();
  smoothing = new_smoothing;
  if (smoothing < 0 || smoothing > 7) report_fatal("invalid < Image_BW > smoothing factor");

  if (Codec_Buffers.precomputed) {
    require_work_plane(padded_width);
    for (int x = 0; x < padded_width; ++x)
      for (int y = 0; y < padded_height; ++y)
        at(x, y) = Pipeline_Buffers.work_image[x + static_cast<std::size_t>(y) * Pipeline_Buffers.width];
  } else {
    Filter_Bank_Wavelet& w = wavelet();
    int cw = padded_width, ch = padded_height;
    for (int level = 0; level < levels; ++level) {
      subband_step_rows(*this, rows_, cw, ch, [&](float* in, float* out) { w.forward_1d(in, out, cw, 1, -1); });
      for (int x = 0; x < cw; ++x) w.forward_1d(column(x), column(x), ch, 1, -1);
      cw /= 2;
      ch /= 2;
    }
  }

  measure_mean();
  const float offset = mean_offset();
  const auto [cw, ch] = low_band_size();
  for (int x = 0; x < cw; ++x)
    for (int y = 0; y < ch; ++y) at(x, y) -= offset;
}

void Image_BW::recover() {
  if (levels < 1) report_fatal("cannot recover < Image_BW >");
  const float offset = mean_offset();
  {
    const auto [cw, ch] = low_band_size();
    for (int x = 0; x < cw; ++x)
      for (int y = 0; y < ch; ++y) at(x, y) += offset;
  }

  if (Codec_Buffers.precomputed) {
    require_work_plane(padded_width);
    for (int x = 0; x < padded_width; ++x)
      for (int y = 0; y < padded_height; ++y)
        Pipeline_Buffers.work_image[x + static_cast<std::size_t>(y) * Pipeline_Buffers.width] = at(x, y);
  } else {
    Filter_Bank_Wavelet& w = wavelet();
    int cw = padded_width >> levels, ch = padded_height >> levels;
    for (int level = 0; level < levels; ++level) {
      cw *= 2;
      ch *= 2;
      for (int x = 0; x < cw; ++x) w.inverse_1d(column(x), column(x), ch, 1, -1);
      subband_step_rows(*this, rows_, cw, ch, [&](float* in, float* out) { w.inverse_1d(in, out, cw, 1, -1); });
    }
  }
  levels = 0;
}

namespace {

// floor(sample + 0.499), below 0 held at 0 and beyond the int range (a wild
// decode) at its end: truncation is the floor of what is left.
inline long long rounded(float sample) {
  const double t = static_cast<double>(sample) + 0.499;
  return t < 0 ? 0 : (t >= 2147483648.0 ? 2147483647LL : static_cast<long long>(t));
}

// One row: rounds, stores (when out is set) and sums the squared errors into
// sum and carries. The plain loop has no branches and no carry test so that it
// vectorises; a row whose errors could wrap its 64-bit sum is summed again
// with the carry count.
template <class Pixel>
void compare_row(const float* row, const Pixel* source, Pixel* out, int width, long long ceiling,
                 unsigned long long& sum, unsigned long long& carries, long long& worst) {
  // Every rounded value and error fits 32 bits: v in [0, 2^31), sources below 2^16.
  const int top = static_cast<int>(ceiling);
  unsigned long long row_sum = 0;
  unsigned row_worst = 0;
  for (int x = 0; x < width; ++x) {
    const double t = std::min(std::max(static_cast<double>(row[x]) + 0.499, 0.0), 2147483647.0);
    const int v = std::min(static_cast<int>(t), top);
    if (out) out[x] = static_cast<Pixel>(v);
    const int d = static_cast<int>(source[x]) - v;
    const unsigned m = static_cast<unsigned>(d < 0 ? -d : d);
    row_sum += static_cast<unsigned long long>(m) * m;
    row_worst = std::max(row_worst, m);
  }
  worst = std::max(worst, static_cast<long long>(row_worst));
  const auto bound = static_cast<unsigned __int128>(row_worst) * static_cast<unsigned long long>(row_worst) *
                     static_cast<unsigned>(width);
  if (bound >> 64 == 0) {
    sum += row_sum;
    carries += sum < row_sum;
    return;
  }
  for (int x = 0; x < width; ++x) {
    const long long v = std::min(rounded(row[x]), ceiling);
    const long long d = static_cast<long long>(source[x]) - v;
    const auto m = static_cast<unsigned long long>(d < 0 ? -d : d);
    const unsigned long long square = m * m;  // below 2^62
    sum += square;
    carries += sum < square;
  }
}

// Rounds the reconstruction, stores it (when out is set) and measures it
// against the source, both row-major with the given stride. A block of rows at
// a time is gathered from the columns (a cache line of each) into rows, which
// are then walked along with the source and result. Squares of integer errors
// are summed exactly (a wild decode's errors reach 2^31: 64 bits and a carry
// count), so the order of the sum does not matter.
template <class Pixel>
double compare_blocks(const Image_BW& image, std::vector<float>& scratch, const Pixel* source, Pixel* out,
                      std::size_t stride, long long ceiling, long long& largest) {
  unsigned long long sum = 0, carries = 0;
  long long worst = 0;
  const int width = image.width, height = image.height;
  float* rows = subband_scratch(scratch, static_cast<std::size_t>(width) * block_rows);
  for (int y0 = 0; y0 < height; y0 += block_rows) {
    const int count = min_int(block_rows, height - y0);
    for (int x = 0; x < width; ++x) {
      const float* c = &image.at(x, y0);
      for (int k = 0; k < count; ++k) rows[static_cast<std::size_t>(k) * width + x] = c[k];
    }
    for (int k = 0; k < count; ++k) {
      const std::size_t first = static_cast<std::size_t>(y0 + k) * stride;
      compare_row(rows + static_cast<std::size_t>(k) * width, source + first, out ? out + first : nullptr, width,
                  ceiling, sum, carries, worst);
    }
  }
  largest = worst;
  return static_cast<double>((static_cast<unsigned __int128>(carries) << 64) | sum);
}

}  // namespace

float Image_BW::compare(const char*, std::uint16_t* max_error) {
  if (levels != 0) report_fatal("cannot compare < Image_BW >");
  require_source("< Image_BW > has no source pixels");
  const std::size_t stride = Pipeline_Buffers.width;
  long long largest = 0;
  // 16-bit results keep the low 16 bits of the rounded value.
  const double sum = bytes == 1 ? compare_blocks(*this, rows_, Codec_Buffers.original8, Pipeline_Buffers.output_image,
                                                 stride, 255, largest)
                                : compare_blocks(*this, rows_, Codec_Buffers.original16,
                                                 Pipeline_Buffers.output_image16, stride, 2147483647LL, largest);
  if (max_error) *max_error = static_cast<std::uint16_t>(std::min(largest, 65535LL));
  return static_cast<float>(sum);
}
