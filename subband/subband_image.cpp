/*
 * Holds what the float and integer subband images share. It computes padded sizes and level
 * counts, sizes and frees the column-major storage (sample (x, y) sits at x*padded_height + y),
 * reads the source pixels into columns, and fills the padding with neighbour averages. It also
 * builds a decoder's zeroed image with its header values, measures the low-band mean and dumps
 * samples to a file. levels carries the state between calls: resize and read set 0 (spatial),
 * reset sets a pyramid count, release sets -1, and write accepts only 0. Explicit instantiations
 * cover float samples with level offset 4 and int samples with offset 3.
 */
#include "subband/subband_image.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <new>
#include <type_traits>

#include "experiments/codec_state.h"
#include "pipeline/pipeline_buffers.h"
#include "pipeline/processing_options.h"
#include "subband/fatal_error.h"

namespace {

// The largest side whose padded size survives the 14-bit mask: (16368+15)&0x3ff0 = 16368, but
// 16369 gives 16384&0x3ff0 = 0.
constexpr int largest_side = 16368;

// Means of the padding: in double precision for floats, truncating integer
// quotients for integers.
inline float mean_of(float a, float b) { return static_cast<float>((static_cast<double>(a) + b) / 2); }
inline float mean_of(float a, float b, float c) { return static_cast<float>((static_cast<double>(a) + b + c) / 3); }
// Integer division truncates toward zero, so the mean of -1 and 0 is 0. The sum is taken in 64
// bits so two large ints cannot overflow.
inline int mean_of(int a, int b) { return static_cast<int>((static_cast<long long>(a) + b) / 2); }
inline int mean_of(int a, int b, int c) { return static_cast<int>((static_cast<long long>(a) + b + c) / 3); }

// A sample as written to a file: floats rounded, integers as they are; below 0 becomes 0.
inline long long file_value(float v) {
  // Adding 0.499 instead of 0.5 rounds an exact half down: 2.5 gives floor(2.999) = 2. The result
  // is held in 0..2147483647.
  const double r = std::floor(static_cast<double>(v) + 0.499);
  return r < 0 ? 0 : (r > 2147483647.0 ? 2147483647 : static_cast<long long>(r));
}
inline long long file_value(int v) { return v < 0 ? 0 : v; }

}  // namespace

// Examples: 100 gives 104, 255 gives 262&0x3ff8 = 256, and 300 gives 304.
int subband_padded_side(int side) { return side < 256 ? ((side + 7) & 0x3ff8) : ((side + 15) & 0x3ff0); }

int subband_side_levels(int padded_side, int offset) {
  if (padded_side <= 0) report_fatal("< Image_BW > dimension is too small or negative");
  const auto p = static_cast<unsigned>(padded_side);
  // The count is capped by the trailing zeros, so every level halves evenly, and by bit length
  // minus offset, so the coarsest side keeps at least 2^(offset-1): 512 with offset 3 gets min(9,
  // 10-3) = 7 levels, ending at 4.
  const int trailing = std::countr_zero(p);
  const int length = std::bit_width(p);
  const int count = min_int(trailing, length - offset);
  return count < 0 ? 0 : count;
}

template <class Sample, int LevelOffset>
int Subband_Image<Sample, LevelOffset>::levels_for_side(int padded_side) {
  const int count = subband_side_levels(padded_side, LevelOffset);
  // Under precomputed, the caller's count is kept and returned; otherwise the computed count
  // overwrites the global.
  if (!Codec_Buffers.precomputed) Processing_Options.levels = static_cast<std::uint8_t>(count);
  return Processing_Options.levels;
}

template <class Sample, int LevelOffset>
int Subband_Image<Sample, LevelOffset>::level_count_rule() {
  // Height is asked first and width second, so without precomputed Processing_Options.levels is
  // left holding the width's count, while the return value is the smaller of the two.
  const int by_height = levels_for_side(padded_height);
  const int by_width = levels_for_side(padded_width);
  return min_int(by_height, by_width);
}

template <class Sample, int LevelOffset>
void Subband_Image<Sample, LevelOffset>::resize(int new_width, int new_height, int new_bytes) {
  if (new_bytes < 1 || new_bytes > 2) report_fatal("Invalid number of < Image_BW > bytes");
  // Same size with storage present returns early, keeping the samples and levels as they were;
  // read and reset reset them afterwards. bytes is only range-checked here, never stored.
  if (levels >= 0 && new_width == width && new_height == height) return;
  release();
  if (new_width < 64 || new_height < 64) report_fatal("< Image_BW > dimension is too small or negative");
  // Larger sides do not fit the 14-bit padded size.
  if (new_width > largest_side || new_height > largest_side) report_fatal("< Image_BW > dimension is too large");
  width = new_width;
  height = new_height;
  padded_width = subband_padded_side(width);
  padded_height = subband_padded_side(height);
  // A failed allocation goes to require_memory, which ends the process for failed allocations.
  try {
    samples_.assign(static_cast<std::size_t>(padded_width) * padded_height, Sample{});
  } catch (const std::bad_alloc&) {
    require_memory(nullptr, "< Image_SP >");
  }
  levels = 0;
}

template <class Sample, int LevelOffset>
void Subband_Image<Sample, LevelOffset>::release() {
  // Storage is freed only when present, but the sizes, bytes and levels = -1 are reset either way.
  if (levels >= 0) {
    samples_.clear();
    samples_.shrink_to_fit();
  }
  width = height = bytes = 0;
  levels = -1;
}

template <class Sample, int LevelOffset>
void Subband_Image<Sample, LevelOffset>::extend_padding() {
  // Padding rows are filled first, each from the row above over the real columns only (3-tap
  // average, 2-tap at the edges). Then padding columns are filled, each from the column to its
  // left over the full padded height, so the padded rows feed them too. When the side is already
  // padded, its loop runs zero times.
  const int w = width, h = height, pw = padded_width, ph = padded_height;
  for (int y = h - 1; y <= ph - 2; ++y) {
    at(0, y + 1) = mean_of(at(0, y), at(1, y));
    at(w - 1, y + 1) = mean_of(at(w - 1, y), at(w - 2, y));
    for (int x = w - 2; x >= 1; --x) at(x, y + 1) = mean_of(at(x - 1, y), at(x, y), at(x + 1, y));
  }
  for (int x = w - 1; x <= pw - 2; ++x) {
    const Sample* r = column(x);
    Sample* next = column(x + 1);
    next[0] = mean_of(r[0], r[1]);
    next[ph - 1] = mean_of(r[ph - 1], r[ph - 2]);
    for (int y = ph - 2; y >= 1; --y) next[y] = mean_of(r[y - 1], r[y], r[y + 1]);
  }
}

template <class Sample, int LevelOffset>
void Subband_Image<Sample, LevelOffset>::require_source(const char* message) const {
  // Sources at 1 byte come from original8 and all others from original16; the row stride must
  // cover the width and the row count the height.
  const bool present = bytes == 1 ? Codec_Buffers.original8 != nullptr : Codec_Buffers.original16 != nullptr;
  // The source and result buffers hold Pipeline_Buffers.pixel_count samples, rows
  // Pipeline_Buffers.width apart: the image must fit both ways.
  const long long rows = Pipeline_Buffers.width ? Pipeline_Buffers.pixel_count / Pipeline_Buffers.width : 0;
  if (!present || Pipeline_Buffers.width < width || rows < height) report_fatal(message);
}

template <class Sample, int LevelOffset>
int Subband_Image<Sample, LevelOffset>::source_pixel(int x, int y) const {
  const std::size_t i = static_cast<std::size_t>(x) + static_cast<std::size_t>(y) * Pipeline_Buffers.width;
  return bytes == 1 ? Codec_Buffers.original8[i] : Codec_Buffers.original16[i];
}

// The row-major source into the columns, a block of rows at a time so that
// each column is written a cache line at a time.
template <class Sample, int LevelOffset>
template <class Pixel>
void Subband_Image<Sample, LevelOffset>::read_columns(const Pixel* source) {
  // Sixteen rows per block means each column gets 16 consecutive entries per pass; the last block
  // may be shorter.
  constexpr int block_rows = 16;
  const std::size_t stride = Pipeline_Buffers.width;
  for (int y0 = 0; y0 < height; y0 += block_rows) {
    const int rows = min_int(block_rows, height - y0);
    const Pixel* block = source + static_cast<std::size_t>(y0) * stride;
    for (int x = 0; x < width; ++x) {
      Sample* c = column(x) + y0;
      for (int k = 0; k < rows; ++k) c[k] = static_cast<Sample>(block[x + static_cast<std::size_t>(k) * stride]);
    }
  }
}

template <class Sample, int LevelOffset>
void Subband_Image<Sample, LevelOffset>::read(int new_width, int new_height, const char*, int new_bytes) {
  // With precomputed set, no pixels are read: transform will fetch the finished pyramid instead.
  resize(new_width, new_height, new_bytes);
  levels = 0;
  mean = 0;
  bytes = new_bytes;
  if (Codec_Buffers.precomputed) return;
  require_source("< Image_BW > has no source pixels");
  if (bytes == 1)
    read_columns(Codec_Buffers.original8);
  else
    read_columns(Codec_Buffers.original16);
  extend_padding();
}

template <class Sample, int LevelOffset>
void Subband_Image<Sample, LevelOffset>::reset(int new_width, int new_height) {
  // The fill is needed because resize keeps old samples when the size is unchanged. levels becomes
  // the pyramid count, so the image is ready for recover.
  resize(new_width, new_height, 1);
  bytes = 1;
  smoothing = mean_shift = mean = 0;
  levels = level_count_rule();
  std::fill(samples_.begin(), samples_.end(), Sample{});
}

template <class Sample, int LevelOffset>
void Subband_Image<Sample, LevelOffset>::reset_with_header(int new_width, int new_height, int new_bytes, int new_mean,
                                                           int new_mean_shift, int new_smoothing) {
  // Runs after reset, which forces 1 byte and a zero header, then overrides those with the header
  // values unchecked.
  reset(new_width, new_height);
  bytes = new_bytes;
  mean = new_mean;
  mean_shift = new_mean_shift;
  smoothing = new_smoothing;
}

template <class Sample, int LevelOffset>
void Subband_Image<Sample, LevelOffset>::measure_mean() {
  // Example: a low-band mean of 5000 scales to 1250 and then 312.5, giving mean_shift 2 and mean
  // 313, which the integer image turns back into an offset of 313 << 4 = 5008.
  const auto [cw, ch] = low_band_size();
  float sum = 0.0f;
  for (int x = 0; x < cw; ++x)
    for (int y = 0; y < ch; ++y) sum += static_cast<float>(at(x, y));
  float a = sum / static_cast<float>(cw * ch);
  int s = 0;
  // The integer coders' header holds a negative mean as its magnitude: scale it
  // the same way. A negative mean of the float image is kept as it was.
  const bool scale_negative = std::is_integral_v<Sample>;
  while (a > 1000.0f || (scale_negative && a < -1000.0f)) {
    a *= 0.25f;
    ++s;
  }
  mean_shift = s;
  mean = static_cast<int>(static_cast<double>(a) + 0.5);
}

template <class Sample, int LevelOffset>
void Subband_Image<Sample, LevelOffset>::write(const char* name) const {
  // Samples go out column by column (x outer, y inner), only the unpadded width*height.
  if (levels != 0) report_fatal("cannot write < Image_BW >");
  std::FILE* file = std::fopen(name, "wb");
  if (!file) report_fatal("< Image_BW > cannot write to file");
  bool ok = true;
  for (int x = 0; x < width && ok; ++x)
    for (int y = 0; y < height && ok; ++y) {
      const long long v = file_value(at(x, y));
      // Two-byte samples are written high byte first, and only their low 16 bits; one-byte samples
      // are capped at 255.
      if (bytes == 2) {
        ok = std::fputc(static_cast<int>((v >> 8) & 255), file) != EOF &&
             std::fputc(static_cast<int>(v & 255), file) != EOF;
      } else {
        ok = std::fputc(static_cast<int>(v > 255 ? 255 : v), file) != EOF;
      }
    }
  // A failed close counts as a write failure, so buffered data that cannot be flushed is still
  // reported.
  if (std::fclose(file) != 0) ok = false;
  if (!ok) report_fatal("< Image_BW > cannot write to file");
}

// These two instantiations are the only sample types and offsets the templates are built for.
template class Subband_Image<float, 4>;
template class Subband_Image<int, 3>;
