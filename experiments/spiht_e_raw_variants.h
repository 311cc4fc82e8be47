// Codings of the SPIHT_E integer pyramid without SPIHT. The slice is transformed
// in an unpadded work image (row stride = width) and its coefficients are written
// in band order: either as a sign bit file "z.z" (coded into "z.c" by the
// shift-add bit-context compressor) and magnitude bit planes "buf.raw" (coded into
// "comp.qrn" by the hashed-context coder), or as plain 16-bit values in "buf.raw".
// Both codings are lossless.
#pragma once

#include <cstddef>
#include <cstdint>

#include "experiments/mbwt_quantisers.h"
#include "platform/window.h"

// Mask of the highest magnitude bit plane: set by write_sign_magnitude, shifted
// down to 0 by read_sign_magnitude. 0 when every coefficient is 0.
extern std::uint32_t sign_magnitude_top_mask;

// Visits the coefficients of a stride x rows pyramid with `levels` levels in band
// order: the coarsest low band column by column, then per level from the coarsest
// the band right of the low band (column by column), the band below it and the
// diagonal band (both row by row). Decomposition 5 takes each level's right band
// over the full height and has no diagonal band. Every position is visited once
// for any sides and level count (the sizes are those of the MBWT band walk). `visit` gets the element index y * stride
// + x.
template <typename Visit>
void visit_band_order(int stride, int rows, int levels, int decomposition, Visit visit) {
  const Mbwt_Band_Sizes s = mbwt_band_sizes(stride, rows, levels);
  const int count = s.levels;
  const int lw = s.low_width(count - 1), lh = s.low_height(count - 1);
  const int *low_w = s.lw, *high_w = s.hw, *low_h = s.lh, *high_h = s.hh;
  auto at = [stride](int x, int y) { return static_cast<std::size_t>(y) * static_cast<std::size_t>(stride) + x; };
  for (int x = 0; x < lw; ++x)
    for (int y = 0; y < lh; ++y) visit(at(x, y));
  for (int l = count - 1; l >= 0; --l) {
    const int right_rows = decomposition == 5 ? low_h[l] + high_h[l] : low_h[l];
    for (int x = low_w[l]; x < low_w[l] + high_w[l]; ++x)
      for (int y = 0; y < right_rows; ++y) visit(at(x, y));
    for (int y = low_h[l]; y < low_h[l] + high_h[l]; ++y)
      for (int x = 0; x < low_w[l]; ++x) visit(at(x, y));
    if (decomposition != 5)
      for (int y = low_h[l]; y < low_h[l] + high_h[l]; ++y)
        for (int x = low_w[l]; x < low_w[l] + high_w[l]; ++x) visit(at(x, y));
  }
}

// The split of the work image (Codec_Buffers.work_image16, stride
// Codec_Buffers.work_stride, Processing_Options.levels levels) into "z.z" (one bit
// per coefficient, 1 for a negative one) and "buf.raw" (the magnitudes, plane by
// plane from the top mask down, each plane in band order), then "z.z" coded into
// "z.c". The work image is left holding the magnitudes. Decomposition 5 takes its
// own band order, every other one that of decomposition 0.
void write_sign_magnitude(std::uint16_t rows);
// Its inverse into a work image of zeros, from "buf.raw" and "z.z" as written. A
// file that ends before its bits is a fatal error.
void read_sign_magnitude(std::uint16_t rows);
// "z.c" expanded back into "z.z". Its stream holds no length, so the expansion may give
// no more than the one bit a coefficient that the writer put there: a damaged stream
// ends with the shift-add coder's "output beyond its limit" instead of running on.
void expand_sign_file(std::uint16_t rows);

// The coefficients as 16-bit values, least significant byte first, in the band
// order of Processing_Options.decomposition 0, 1 or 5 (any other writes or reads
// nothing). 0 on success, -1 when "buf.raw" cannot be opened or closed. A file
// that ends before the coefficients is a fatal error.
int write_coefficients_raw(std::uint16_t rows);
int read_coefficients_raw(std::uint16_t rows);

// The run: transform, sign-magnitude split, "buf.raw" coded into "comp.qrn", and
// the way back; the "RESULTS" report counts "comp.qrn" and "z.c". Returns 1 after
// the report, 0 when a coded file cannot be opened, or (with a message) when a
// 16-bit slice has samples the signed work image cannot hold.
int run_spiht_experimental_raw(platform::Window owner, std::uint16_t rows, const std::uint8_t* pixels8,
                               const std::uint16_t* pixels16, std::uint16_t unused = 0);
