/*
 * Implements the integer subband image's forward pyramid, its inverse and the comparison of the
 * rebuilt image with the source pixels. transform either copies a finished pyramid from the 16-bit
 * work image (Codec_Buffers.precomputed) or lifts, level by level, the rows and then the columns
 * of a top-left block that halves each level. After either path it subtracts the scaled low-band
 * mean. recover adds that mean back, then mirrors the order (columns before rows, on a block that
 * doubles) or writes the pyramid, saturated, back to the work image. compare needs levels 0, which
 * recover and read leave behind. The chosen lifting pair is process-wide and shared by every
 * image.
 */
#include "subband/integer_image_bw.h"

#include <algorithm>
#include <cstddef>
#include <new>
#include <vector>

#include "experiments/codec_state.h"
#include "pipeline/pipeline_buffers.h"
#include "pipeline/processing_options.h"
#include "subband/fatal_error.h"
#include "subband/image_bw_rows.h"
#include "transforms/integer_lifting_steps.h"

namespace {

// The pair each direction chose last (process-wide: a type outside 1..24 keeps it).
Lifting_Forward_Image_Bw chosen_forward = nullptr;
Lifting_Inverse_Image_Bw chosen_inverse = nullptr;

// A valid filter_type replaces the remembered pair; any other value falls back to the last valid
// one, and to type 1 while none has been chosen yet.
Lifting_Forward_Image_Bw forward_step() {
  if (auto step = lifting_filter_forward_image_bw(Processing_Options.filter_type)) chosen_forward = step;
  return chosen_forward ? chosen_forward : lifting_filter_forward_image_bw(1);
}

Lifting_Inverse_Image_Bw inverse_step() {
  if (auto step = lifting_filter_inverse_image_bw(Processing_Options.filter_type)) chosen_inverse = step;
  return chosen_inverse ? chosen_inverse : lifting_filter_inverse_image_bw(1);
}

// The caller's padded pyramid: Codec_Buffers.work_stride wide, as many rows as the
// padded height of the caller's image (Pipeline_Buffers.pixel_count samples, rows
// Pipeline_Buffers.width apart).
void require_work_image(int padded_width, int padded_height) {
  // Rows of the caller's image come from pixel_count / width, and a width of 0 gives 0 rows, which
  // is refused. Example: pixel_count 512*300 and width 512 give 300 rows, padded to
  // (300+15)&0x3ff0 = 304.
  const int rows = Pipeline_Buffers.width ? Pipeline_Buffers.pixel_count / Pipeline_Buffers.width : 0;
  if (!Codec_Buffers.work_image16 || Codec_Buffers.work_stride < padded_width || rows < 1 ||
      subband_padded_side(rows) < padded_height)
    report_fatal("< Image_BW > has no precomputed coefficients");
}

}  // namespace

void Integer_Image_BW::transform(int new_smoothing) {
  // Only spatial samples can be transformed: a pyramid (levels above 0) or an image with no
  // storage (-1) is fatal. level_count_rule also rewrites Processing_Options.levels unless
  // precomputed is set.
  if (levels != 0) report_fatal("cannot transform < Image_BW >");
  levels = level_count_rule();
  smoothing = new_smoothing;
  if (smoothing < 0 || smoothing > 7) report_fatal("invalid < Image_BW > smoothing factor");

  if (Codec_Buffers.precomputed) {
    require_work_image(padded_width, padded_height);
    // The work image is row-major with stride work_stride, while the samples are column-major, so
    // each sample is fetched by its row offset.
    for (int x = 0; x < padded_width; ++x)
      for (int y = 0; y < padded_height; ++y)
        at(x, y) = Codec_Buffers.work_image16[x + static_cast<std::size_t>(y) * Codec_Buffers.work_stride];
  } else {
    const Lifting_Forward_Image_Bw step = forward_step();
    // Example: a 512x304 padded image gets min(4, 7) = 4 levels, and the lifted block shrinks
    // 512x304, 256x152, 128x76, 64x38, leaving a 32x19 low band.
    int cw = padded_width, ch = padded_height;
    for (int level = 0; level < levels; ++level) {
      const int half = cw / 2;
      subband_step_rows(*this, scratch_, cw, ch, [&](int* in, int* out) { step(half, in, out, out + half); });
      // The step writes the column in place, so its input is first copied to scratch; the low half
      // lands on top of the column and the high half below it.
      int* in = subband_scratch(scratch_, static_cast<std::size_t>(ch));
      for (int x = 0; x < cw; ++x) {
        int* c = column(x);
        std::copy(c, c + ch, in);
        step(ch / 2, in, c, c + ch / 2);
      }
      cw /= 2;
      ch /= 2;
    }
  }

  // The low-band mean is measured on the finished pyramid and removed as mean << 2*mean_shift, so
  // recover can add back exactly the same value from the header fields.
  measure_mean();
  const long long shifted = mean_offset();
  const auto [cw, ch] = low_band_size();
  for (int x = 0; x < cw; ++x)
    for (int y = 0; y < ch; ++y) at(x, y) = static_cast<int>(at(x, y) - shifted);
}

void Integer_Image_BW::recover() {
  if (levels < 1) report_fatal("cannot recover < Image_BW >");
  const long long shifted = mean_offset();
  {
    const auto [cw, ch] = low_band_size();
    for (int x = 0; x < cw; ++x)
      for (int y = 0; y < ch; ++y) at(x, y) = static_cast<int>(at(x, y) + shifted);
  }

  if (Codec_Buffers.precomputed) {
    require_work_image(padded_width, padded_height);
    for (int x = 0; x < padded_width; ++x)
      for (int y = 0; y < padded_height; ++y)
        Codec_Buffers.work_image16[x + static_cast<std::size_t>(y) * Codec_Buffers.work_stride] =
            static_cast<std::int16_t>(std::clamp(at(x, y), -32768, 32767));
  } else {
    const Lifting_Inverse_Image_Bw step = inverse_step();
    // Starts from the coarsest band (padded >> levels) and doubles it before each level. Columns
    // are undone before rows, the reverse of transform's order.
    int cw = padded_width >> levels, ch = padded_height >> levels;
    for (int level = 0; level < levels; ++level) {
      cw *= 2;
      ch *= 2;
      int* in = subband_scratch(scratch_, static_cast<std::size_t>(ch));
      for (int x = 0; x < cw; ++x) {
        int* c = column(x);
        std::copy(c, c + ch, in);
        step(ch / 2, in, in + ch / 2, c);
      }
      const int half = cw / 2;
      subband_step_rows(*this, scratch_, cw, ch, [&](int* in, int* out) { step(half, in, in + half, out); });
    }
  }
  // Level 0 marks spatial samples again, which compare and write require.
  levels = 0;
}

// The name is unused. Samples below 0 become 0 and, at 1 byte, samples above 255 become 255. The
// result buffers are written only when present, the largest error is capped at 65535, and the mean
// runs over the unpadded width*height.
float Integer_Image_BW::compare(const char*, std::uint16_t* max_error) {
  if (levels != 0) report_fatal("cannot compare < Image_BW >");
  require_source("< Image_BW > has no source pixels");
  double sum = 0.0;
  long long largest = 0;
  for (int x = 0; x < width; ++x)
    for (int y = 0; y < height; ++y) {
      int v = at(x, y);
      if (v < 0) v = 0;
      if (bytes == 1 && v > 255) v = 255;
      const std::size_t i = static_cast<std::size_t>(x) + static_cast<std::size_t>(y) * Pipeline_Buffers.width;
      if (bytes == 1) {
        if (Pipeline_Buffers.output_image) Pipeline_Buffers.output_image[i] = static_cast<std::uint8_t>(v);
      } else if (Pipeline_Buffers.output_image16) {
        Pipeline_Buffers.output_image16[i] = static_cast<std::uint16_t>(v);
      }
      const long long d = static_cast<long long>(source_pixel(x, y)) - v;
      sum += square_float(static_cast<float>(d));
      largest = std::max(largest, d < 0 ? -d : d);
    }
  if (max_error) *max_error = static_cast<std::uint16_t>(std::min(largest, 65535LL));
  return static_cast<float>(sum / width / height);
}
