// What the float and the integer subband images share: a grey image held
// column by column in a padded array, its padding, level counts, the header
// values of the low-band mean, sizing and release, reading the source pixels,
// the zero image of a decoder and the column-wise file dump.
//
// Sources and results are the process-wide buffers: Codec_Buffers.original8 /
// original16 (source pixels), Pipeline_Buffers.width (their row stride) and
// Codec_Buffers.precomputed. Every misuse ends the process through report_fatal
// with a message naming "< Image_BW >"; failed allocations through
// require_memory with the origin "< Image_SP >".
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

// Padded side: below 256 rounded up to a multiple of 8, from 256 on to a
// multiple of 16. Sides of 1..16368 only (larger ones are refused by sizing).
int subband_padded_side(int side);

// min(trailing zero bits of p, bit length of p - offset), never below 0.
// A side of 0 or less has no level count and ends the process.
int subband_side_levels(int padded_side, int offset);

template <class Sample, int LevelOffset>
class Subband_Image {
 public:
  Subband_Image() = default;
  ~Subband_Image() { release(); }
  Subband_Image(const Subband_Image&) = delete;
  Subband_Image& operator=(const Subband_Image&) = delete;

  // The level count of a padded side; stored in Processing_Options.levels
  // unless Codec_Buffers.precomputed is set. Returns Processing_Options.levels.
  static int levels_for_side(int padded_side);

  void resize(int width, int height, int bytes);
  void release();
  void read(int width, int height, const char* name, int bytes);
  void reset(int width, int height);
  void reset_with_header(int width, int height, int bytes, int mean, int mean_shift, int smoothing);
  void write(const char* name) const;

  std::pair<int, int> padded_size() const { return {padded_width, padded_height}; }
  int get_mean() const { return mean; }
  int get_mean_shift() const { return mean_shift; }
  Sample& at(int x, int y) { return samples_[static_cast<std::size_t>(x) * padded_height + y]; }
  const Sample& at(int x, int y) const { return samples_[static_cast<std::size_t>(x) * padded_height + y]; }
  Sample* column(int x) { return samples_.data() + static_cast<std::size_t>(x) * padded_height; }

  int width = 0;
  int height = 0;
  int padded_width = 0;
  int padded_height = 0;
  int levels = -1;  // -1 no storage, 0 spatial samples, above 0 a pyramid
  int bytes = 0;
  int mean = 0;
  int mean_shift = 0;
  int smoothing = 0;

 protected:
  void extend_padding();
  // Levels of the padded image: padded height asked first, padded width second.
  int level_count_rule();
  // The coarsest low band at the current level count.
  std::pair<int, int> low_band_size() const { return {padded_width >> levels, padded_height >> levels}; }
  // Mean of the coarsest low band in single precision, scaled by 1/4 until it
  // is 1000 or less (for integer samples: in magnitude): sets mean and mean_shift.
  void measure_mean();
  // Source pixel (x, y) from the buffer of the image's depth.
  int source_pixel(int x, int y) const;
  void require_source(const char* message) const;

  std::vector<Sample> samples_;

 private:
  template <class Pixel>
  void read_columns(const Pixel* source);
};
