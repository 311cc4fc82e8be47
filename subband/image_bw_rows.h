// Row passes of the subband images, which hold their samples column by column:
// a block of rows is gathered into a scratch kept by the image (fresh memory is
// costly to touch), each row is stepped from `in` to `out`, and the block is
// scattered back, so every column is read and written a cache line at a time.
#pragma once

#include <cstddef>
#include <new>
#include <vector>

#include "subband/fatal_error.h"

// The scratch grown to at least size samples.
template <class Sample>
Sample* subband_scratch(std::vector<Sample>& buffer, std::size_t size) {
  if (buffer.size() < size) {
    try {
      buffer.resize(size);
    } catch (const std::bad_alloc&) {
      require_memory(nullptr, "< Image_SP >");
    }
  }
  return buffer.data();
}

// step(in, out) turns one row of cw samples at in into out (in may change);
// applied to every row of the top-left cw x ch area of the image.
template <class Sample, class Image, class Step>
void subband_step_rows(Image& image, std::vector<Sample>& scratch, int cw, int ch, Step step) {
  constexpr int block_rows = 16;  // one cache line of each column
  const std::size_t block = static_cast<std::size_t>(cw) * block_rows;
  Sample* in = subband_scratch(scratch, 2 * block);
  Sample* out = in + block;
  for (int y0 = 0; y0 < ch; y0 += block_rows) {
    const int rows = min_int(block_rows, ch - y0);
    for (int x = 0; x < cw; ++x) {
      const Sample* c = image.column(x) + y0;
      for (int k = 0; k < rows; ++k) in[static_cast<std::size_t>(k) * cw + x] = c[k];
    }
    for (int k = 0; k < rows; ++k) step(in + static_cast<std::size_t>(k) * cw, out + static_cast<std::size_t>(k) * cw);
    for (int x = 0; x < cw; ++x) {
      Sample* c = image.column(x) + y0;
      for (int k = 0; k < rows; ++k) c[k] = out[static_cast<std::size_t>(k) * cw + x];
    }
  }
}
