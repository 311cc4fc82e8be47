/*
 * Lays the hexagonal transform's pyramid out in the shared work image and level map, and copies it
 * back, so that the extra coefficient processing can work on one image whatever the transform.
 * extra_enhance_dwt copies in, applies the method chosen by Processing_Options.coefficient_method
 * to each coefficient by its level-map level, and copies out only for a hexagonal run. Both copies
 * walk the same positions through for_each_hex_value, so a value goes back exactly where it was
 * read from.
 */
#include "pipeline/hex_enhancement.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "pipeline/coefficient_processing.h"
#include "pipeline/pipeline_buffers.h"
#include "pipeline/processing_options.h"
#include "transforms/hex_transform.h"

namespace {

// Calls f(work index, band, band index) for every copied value of the pyramid.
template <typename F>
void for_each_hex_value(int height, const Hex_Transform& hex, F f) {
  const int width = Pipeline_Buffers.width;
  // Levels beyond the recorded ones are skipped, so level_records[i - 1] stays in range.
  const int levels = std::min<int>(hex.levels, int(hex.level_records.size()));
  for (int i = 1; i <= levels; ++i) {
    const Hex_Level& level = hex.level_records[i - 1];
    // Level i's quadrant is width >> i by height >> i: for a 512 x 512 slice, level 1's band 1
    // value (0, 0) lands at index 256, band 2's at 256 x 512 and band 3's at 256 x 512 + 256.
    const int w = width >> i, h = height >> i;
    // A band larger than its quadrant is cut to it, while b keeps the band's own row stride.
    const int rows = std::min(h, level.band_height), cols = std::min(w, level.band_width);
    for (int j = 0; j < rows; ++j)
      for (int k = 0; k < cols; ++k) {
        const std::size_t b = std::size_t(j) * level.band_width + k;
        f(std::size_t(j) * width + w + k, 1, i, b);
        f(std::size_t(h + j) * width + k, 2, i, b);
        f(std::size_t(h + j) * width + w + k, 3, i, b);
        // The low band exists only at the coarsest walked level and shares the band index b.
        if (i == levels && !level.low.empty()) f(std::size_t(j) * width + k, 0, i, b);
      }
  }
}

// Band 0 and any other number select the low band.
std::vector<float>& band_of(Hex_Level& level, int band) {
  switch (band) {
    case 1: return level.detail1;
    case 2: return level.detail2;
    case 3: return level.detail3;
    default: return level.low;
  }
}

}  // namespace

void hex_pyramid_to_image(int height, const Hex_Transform& hex, float* work, std::uint8_t* level_map) {
  const std::size_t n = std::size_t(Pipeline_Buffers.width) * height;
  // Zeroing first leaves every entry no band covers at level 0.
  std::fill(level_map, level_map + n, std::uint8_t(0));
  // The low band is labelled with the configured level count plus one, not with hex.levels.
  const int low_level = Processing_Options.levels + 1;
  for_each_hex_value(height, hex, [&](std::size_t at, int band, int level, std::size_t b) {
    // The const_cast only lets band_of be shared; the band is read here, not written.
    const auto& values = band_of(const_cast<Hex_Level&>(hex.level_records[level - 1]), band);
    // A band index past the vector's end is skipped, leaving that work entry as it was.
    if (b >= values.size()) return;
    work[at] = values[b];
    level_map[at] = std::uint8_t(band == 0 ? low_level : level);
  });
}

void image_to_hex_pyramid(int height, const float* work, Hex_Transform& hex) {
  for_each_hex_value(height, hex, [&](std::size_t at, int band, int level, std::size_t b) {
    auto& values = band_of(hex.level_records[level - 1], band);
    // Entries outside a band's vector are not written back.
    if (b < values.size()) values[b] = work[at];
  });
}

void extra_enhance_dwt(int height, const std::uint16_t* source, const std::uint8_t* mask, Hex_Transform* hex) {
  auto& o = Processing_Options;
  const int width = Pipeline_Buffers.width;
  float* work = Pipeline_Buffers.work_image;
  std::uint8_t* level_map = Pipeline_Buffers.level_map;
  // Without the shared buffers or with an empty slice nothing is changed.
  if (!work || !level_map || width <= 0 || height <= 0) return;
  const std::size_t n = std::size_t(width) * height;
  // For a run that is not hexagonal the work image and level map are used as already filled.
  if (o.hexagonal && hex) hex_pyramid_to_image(height, *hex, work, level_map);

  const int low = o.contrast_level_low, high = o.contrast_level_high;
  const float nl = o.nonlinearity, ip = o.extra_interpolation;
  const int top = o.levels + (o.extra_include_ll ? 1 : 0);     // L
  const int top_high = high + (o.extra_include_ll ? 1 : 0);    // L'
  // Visits every pixel in row order, passing its index, column, row and level-map level.
  auto each = [&](auto f) {
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const std::size_t i = std::size_t(y) * width + x;
        f(i, x, y, int(level_map[i]));
      }
  };
  switch (o.coefficient_method) {
    case 0: {
      restrict_to_region(height, mask, level_map);
      Level_Ranges r = level_ranges(work, level_map, n, top, 100000.0f);
      each([&](std::size_t i, int, int, int lv) {
        if (lv >= 1 && lv < low) work[i] = t_power(work[i], r.largest[lv], nl);
      });
      // Ranges are taken again after the first pass rewrote the levels below low.
      r = level_ranges(work, level_map, n, top, 100000.0f);
      // The range update stays in the settings (the clip limit becomes half the flexibility).
      if (o.extra_flexibility > 1.0f) o.extra_flexibility = 1.0f;
      if (o.extra_flexibility < o.extra_contrast_clip) o.extra_contrast_clip = o.extra_flexibility / 2.0f;
      each([&](std::size_t i, int, int, int lv) {
        if (lv <= high || lv > top) return;
        const float lo = r.smallest[lv] + (r.largest[lv] - r.smallest[lv]) * o.extra_contrast_clip;
        const float hi = r.smallest[lv] + (r.largest[lv] - r.smallest[lv]) * o.extra_flexibility;
        const float a = std::fabs(work[i]);
        // With smallest 0, largest 10, clip 0.25 and flexibility 0.5, lo is 2.5 and hi 5; for ip 1
        // a magnitude of 4 is multiplied by 1.25 to reach 5. Below lo the gain is fixed at (hi /
        // lo)^ip, and at or above hi nothing changes.
        if (a < lo) {
          if (lo > 0.0f) work[i] *= std::pow(hi / lo, ip);
        } else if (a < hi) {
          work[i] *= std::pow(hi / a, ip);
        }
      });
      break;
    }
    case 1: {
      restrict_to_region(height, mask, level_map);
      const Level_Ranges r = level_ranges(work, level_map, n, top, 100000.0f);
      const int half = o.extra_context_size / 2;
      each([&](std::size_t i, int x, int y, int lv) {
        if (lv >= 1 && lv < low) {
          const auto [px, py] = coef_level_position(height, x, y, lv);
          // The exponent follows the source contrast at the position coef_level_position gives: nl
          // times the pixel over the integer mean of the window from p - half up to but not
          // including p + half. Pixel 120, mean 100 and nl 0.8 give 0.96; a zero mean or an empty
          // window keeps nl.
          float e = nl;
          if (source && half > 0 && px < width && py < height) {
            std::int32_t sum = 0, count = 0;
            for (int j = std::max(py - half, 0); j < std::min(py + half, height); ++j)
              for (int k = std::max(px - half, 0); k < std::min(px + half, width); ++k)
                sum += source[std::size_t(j) * width + k], ++count;
            if (count && sum / count) e = float(source[std::size_t(py) * width + px]) * nl / float(sum / count);
          }
          work[i] = signed_power(work[i], r.largest[lv], e);
        } else if (lv > high && lv <= top) {
          work[i] = signed_power(work[i], r.largest[lv], ip);
        }
      });
      break;
    }
    case 2: {
      // Here the ranges are measured before restrict_to_region runs, the reverse of cases 0 and 1.
      Level_Ranges r = level_ranges(work, level_map, n, top, 100000.0f);
      restrict_to_region(height, mask, level_map);
      each([&](std::size_t i, int, int, int lv) {
        // Each selected coefficient is replaced by the change signed_power would make, not by its
        // result.
        if (lv >= high && lv >= low && lv <= top) work[i] = signed_power(work[i], r.largest[lv], nl) - work[i];
      });
      break;
    }
    case 3: {
      const Level_Ranges r = level_ranges(work, level_map, n, top, 100000.0f);
      restrict_to_region(height, mask, level_map);
      each([&](std::size_t i, int, int, int lv) {
        if (lv >= 1 && lv < low) {
          // The exponent falls linearly from ip at level 1: low 4 and ip 0.9 give 0.9, 0.6 and 0.3
          // for levels 1 to 3. Low 1 is taken apart so nothing divides by zero.
          const float q = low == 1 ? ip : float(low - lv) * ip / float(low - 1);
          work[i] = t_power(work[i], r.largest[lv], q);
        } else if (lv > high && lv <= top) {
          work[i] = signed_power(work[i], r.largest[lv], nl);
        }
      });
      break;
    }
    case 4: {
      const Level_Ranges r = level_ranges(work, level_map, n, top_high, 100000.0f);
      restrict_to_region(height, mask, level_map);
      each([&](std::size_t i, int, int, int lv) {
        // The exponent runs linearly from 1 at level low to nl at level top_high: low 2, top_high
        // 5 and nl 0.4 give 0.8 at level 3. Levels from high up to below low extend the line past
        // 1.
        if (lv < high || lv > top_high || lv < 1) return;
        // With no span between the low level and the top the exponent is nl.
        const float e = top_high == low ? nl : (1.0f - nl) * float(top_high - lv) / float(top_high - low) + nl;
        work[i] = signed_power(work[i], r.largest[lv], e);
      });
      break;
    }
    case 5:
      // Only the region restriction runs, with its last argument true.
      restrict_to_region(height, mask, level_map, true);
      break;
    case 6:
      restrict_to_region(height, mask, level_map);
      // The CLAHE of the levels high to top_high does the rest.
      multiscale_clahe_levels(height, high, top_high);
      break;
    default:
      break;
  }

  // Writes the processed coefficients back into the pyramid for the inverse transform; other runs
  // keep them in the work image.
  if (o.hexagonal && hex) image_to_hex_pyramid(height, work, *hex);
}
