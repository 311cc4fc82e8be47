// The float subband image of the SPIHT coders: a padded float image turned in
// place into a multilevel pyramid through the filter-bank wavelet object that
// Codec_Buffers.wavelet points to (never owned here), with the coarsest
// low-band mean removed into two header values; recovered and compared with
// the source pixels while the rounded reconstruction goes to the result buffer.
//
// With Codec_Buffers.precomputed set, transform takes a finished pyramid from
// Pipeline_Buffers.work_image (row stride Pipeline_Buffers.width, the whole
// padded area) and recover writes it back there.
#pragma once

#include <cstdint>
#include <vector>

#include "subband/subband_image.h"

class Image_BW final : public Subband_Image<float, 4> {
 public:
  void transform(int smoothing);
  void recover();
  // Sum of squared errors against the source pixels (not divided by the pixel
  // count); the largest absolute error goes to *max_error.
  float compare(const char* name, std::uint16_t* max_error);

 private:
  float mean_offset() const;
  std::vector<float> rows_;  // scratch of the row passes, kept between runs
};
