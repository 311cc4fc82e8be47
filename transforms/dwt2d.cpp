/*
 * Runs two-dimensional wavelet decompositions in place on the shared work image. The decimated
 * path hands a dyadic plan to the shared decomposition pass, and the forward call then labels the
 * coefficients in the level map. The undecimated path filters every row and then every column of
 * the current low band at each level, and keeps three full-size detail images per level in
 * Pipeline_Buffers. Its inverse walks those levels back in reverse order and then frees them, so
 * it needs the bands left by a uwt2d_forward call with the same width and rows.
 */
#include "transforms/dwt2d.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "pipeline/pipeline_buffers.h"
#include "pipeline/processing_options.h"
#include "transforms/decomposition_passes.h"
#include "transforms/filter_bank_wavelet.h"

namespace {

// Serves both decimated directions; only the inverse flag differs. The last argument is the longer
// side, for example 640 for a 640 by 480 image. A null wavelet or image, or a zero width or row
// count, returns with the image untouched.
void dyadic(std::uint16_t rows, Filter_Bank_Wavelet* wavelet, bool inverse) {
  float* image = Pipeline_Buffers.work_image;
  const int width = Pipeline_Buffers.width;
  if (wavelet == nullptr || image == nullptr || width == 0 || rows == 0) return;
  run_wavelet_decomposition(plan_dyadic(width, rows, Processing_Options.levels, true), image, width,
                            std::max<int>(width, rows), inverse, *wavelet);
}

// Forward and inverse both take their level count from here, so they loop over the same levels. A
// count above uwt_max_levels is clamped to it, and a count of zero or below runs no level.
int uwt_levels() { return std::min<int>(Processing_Options.levels, uwt_max_levels); }

// Nulling the slot after delete[] means a second release of it does nothing, because delete[] on
// null has no effect.
void release(float*& band) {
  delete[] band;
  band = nullptr;
}

}  // namespace

void dwt2d_forward(std::uint16_t rows, Filter_Bank_Wavelet* wavelet) {
  dyadic(rows, wavelet, false);
  // The level map is written whenever a wavelet is given, even when dyadic returned early for a
  // null image or a zero size.
  if (wavelet != nullptr) {
    fill_dyadic_level_map(Pipeline_Buffers.level_map, Pipeline_Buffers.width, rows, Processing_Options.levels, true);
  }
}

void dwt2d_inverse(std::uint16_t rows, Filter_Bank_Wavelet* wavelet, const std::uint8_t*, const std::uint8_t*,
                   const std::uint16_t*, std::uint16_t) {
  dyadic(rows, wavelet, true);
}

// Walks every one of the uwt_max_levels slots, not just the current level count, so bands from a
// run with more levels are freed too.
void uwt2d_release_bands() {
  for (int k = 0; k < uwt_max_levels; ++k) {
    release(Pipeline_Buffers.uwt_hl_levels[static_cast<std::size_t>(k)]);
    release(Pipeline_Buffers.uwt_lh_levels[static_cast<std::size_t>(k)]);
    release(Pipeline_Buffers.uwt_hh_levels[static_cast<std::size_t>(k)]);
  }
  // These pointers alias the arrays of the last level just freed, so they are cleared as well.
  Pipeline_Buffers.uwt_band_hl = nullptr;
  Pipeline_Buffers.uwt_band_lh = nullptr;
  Pipeline_Buffers.uwt_band_hh = nullptr;
}

void uwt2d_forward(std::uint16_t rows, Filter_Bank_Wavelet* wavelet) {
  float* image = Pipeline_Buffers.work_image;
  const int width = Pipeline_Buffers.width;
  const int height = rows;
  if (wavelet == nullptr || image == nullptr || width == 0 || height == 0) return;
  // Bands left by a forward transform whose inverse never ran are freed, not leaked.
  uwt2d_release_bands();
  // Bands are not decimated, so each one is full size. For 1000 by 1000 pixels and 4 levels this
  // allocates 3 × 4 × 1,000,000 floats, which is 48 MB with 4-byte floats.
  const auto pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  // Rows and columns are independent lines: blocks of them run in parallel,
  // each with its own wavelet scratch and line buffers.
  auto split_columns = [&](float* low, float* high) {
    for_line_blocks(width, height, [&](int first, int end) {
      const auto own = wavelet_twin(*wavelet);
      std::vector<float> line(static_cast<std::size_t>(height)), bands(2 * static_cast<std::size_t>(height));
      for (int x = first; x < end; ++x) {
        Filter_Bank_Wavelet::copy_from_strided(low + x, width, line.data(), height);
        own->forward_undecimated(line.data(), bands.data(), height, -1);
        Filter_Bank_Wavelet::copy_to_strided(bands.data(), low + x, width, height);
        Filter_Bank_Wavelet::copy_to_strided(bands.data() + height, high + x, width, height);
      }
    });
  };

  // Within each level the rows are split first: the low part stays in the image and the high part
  // goes to hl. The columns then split the image into its low part and lh, and hl into its low
  // part and hh. The image ends the level as the low-low band, which the next level transforms
  // again.
  for (int k = 0; k < uwt_levels(); ++k) {
    float* hl = new float[pixels];
    float* lh = new float[pixels];
    float* hh = new float[pixels];
    Pipeline_Buffers.uwt_hl_levels[static_cast<std::size_t>(k)] = hl;
    Pipeline_Buffers.uwt_lh_levels[static_cast<std::size_t>(k)] = lh;
    Pipeline_Buffers.uwt_hh_levels[static_cast<std::size_t>(k)] = hh;
    // The current-band pointers follow the newest level, so after the loop they point at the
    // deepest one.
    Pipeline_Buffers.uwt_band_hl = hl;
    Pipeline_Buffers.uwt_band_lh = lh;
    Pipeline_Buffers.uwt_band_hh = hh;
    for_line_blocks(height, width, [&](int first, int end) {
      const auto own = wavelet_twin(*wavelet);
      std::vector<float> bands(2 * static_cast<std::size_t>(width));
      for (int y = first; y < end; ++y) {
        float* row = image + static_cast<std::ptrdiff_t>(y) * width;
        own->forward_undecimated(row, bands.data(), width, -1);
        std::copy_n(bands.data(), width, row);
        std::copy_n(bands.data() + width, width, hl + static_cast<std::ptrdiff_t>(y) * width);
      }
    });
    split_columns(image, lh);
    split_columns(hl, hh);
  }
}

void uwt2d_inverse(std::uint16_t rows, Filter_Bank_Wavelet* wavelet, const std::uint8_t* mask, const std::uint8_t*,
                   const std::uint16_t* source16, std::uint16_t offset) {
  float* image = Pipeline_Buffers.work_image;
  const int width = Pipeline_Buffers.width;
  const int height = rows;
  if (wavelet == nullptr || image == nullptr || width == 0 || height == 0) return;
  // Reverses split_columns. Each column of low and the same column of high are joined into one
  // line of 2 × height, synthesised, and the result overwrites the column of low.
  auto merge_columns = [&](float* low, const float* high) {
    for_line_blocks(width, height, [&](int first, int end) {
      const auto own = wavelet_twin(*wavelet);
      std::vector<float> bands(2 * static_cast<std::size_t>(height)), line(static_cast<std::size_t>(height));
      for (int x = first; x < end; ++x) {
        Filter_Bank_Wavelet::copy_from_strided(low + x, width, bands.data(), height);
        Filter_Bank_Wavelet::copy_from_strided(high + x, width, bands.data() + height, height);
        own->inverse_undecimated(bands.data(), line.data(), height, -1);
        Filter_Bank_Wavelet::copy_to_strided(line.data(), low + x, width, height);
      }
    });
  };

  // Starts at the deepest level and, within a level, does columns before rows, which mirrors the
  // forward order. The rows can only be joined once the columns have rebuilt both image and hl.
  for (int k = uwt_levels() - 1; k >= 0; --k) {
    float* hl = Pipeline_Buffers.uwt_hl_levels[static_cast<std::size_t>(k)];
    float* lh = Pipeline_Buffers.uwt_lh_levels[static_cast<std::size_t>(k)];
    float* hh = Pipeline_Buffers.uwt_hh_levels[static_cast<std::size_t>(k)];
    if (hl == nullptr || lh == nullptr || hh == nullptr) continue;  // no forward transform left this level
    Pipeline_Buffers.uwt_band_hl = hl;
    Pipeline_Buffers.uwt_band_lh = lh;
    Pipeline_Buffers.uwt_band_hh = hh;
    merge_columns(image, lh);
    merge_columns(hl, hh);
    for_line_blocks(height, width, [&](int first, int end) {
      const auto own = wavelet_twin(*wavelet);
      std::vector<float> bands(2 * static_cast<std::size_t>(width));
      for (int y = first; y < end; ++y) {
        float* row = image + static_cast<std::ptrdiff_t>(y) * width;
        std::copy_n(row, width, bands.data());
        std::copy_n(hl + static_cast<std::ptrdiff_t>(y) * width, width, bands.data() + width);
        own->inverse_undecimated(bands.data(), row, width, -1);
      }
    });
  }
  // Bands are freed even when a level was skipped. A second inverse call therefore finds no bands
  // and only reruns the mask step.
  uwt2d_release_bands();

  if (mask == nullptr || source16 == nullptr) return;
  const auto pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  for (std::size_t i = 0; i < pixels; ++i) {
    // The subtraction is done in int, so a source value below offset gives a negative pixel: 1000
    // − 1024 gives −24. mask and source16 must each hold width × rows entries.
    if (mask[i] == 0) image[i] = static_cast<float>(static_cast<int>(source16[i]) - static_cast<int>(offset));
  }
}
