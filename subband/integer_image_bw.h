// The integer subband image of the reversible SPIHT coders: 32-bit samples,
// turned in place into a pyramid by one of the 24 integer lifting filter pairs
// (even-length set), chosen from Processing_Options.filter_type at every
// transform and recover (a value outside 1..24 keeps the previous choice; with
// no choice made yet the "S+P" pair, type 1, is used).
//
// With Codec_Buffers.precomputed set, transform takes a finished pyramid of
// Processing_Options.levels levels from Codec_Buffers.work_image16 and recover
// writes the decoded one back there (saturated to the 16-bit range) instead of
// transforming.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "subband/subband_image.h"

class Integer_Image_BW final : public Subband_Image<int, 3> {
 public:
  void transform(int smoothing);
  void recover();
  // Mean squared error against the source pixels (sum / width / height);
  // writes the clamped reconstruction into the result buffer of the image's depth.
  float compare(const char* name, std::uint16_t* max_error);

 private:
  std::vector<int> scratch_;  // lines and row blocks of the passes, kept between runs
  // m shifted left by 2s, in 64 bits (a header's values may be anything).
  long long mean_offset() const {
    return static_cast<long long>(static_cast<unsigned long long>(static_cast<long long>(mean))
                                  << (2 * (mean_shift & 15)));
  }
};
