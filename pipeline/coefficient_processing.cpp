/*
 * Rewrites the wavelet coefficients in Pipeline_Buffers.work_image, where level_map gives each
 * coefficient's level. process_dwt_coefficients may first unpack a hexagonal pyramid into this
 * layout. For denoising and then for contrast, it zeroes level_map outside the mask region and
 * takes each level's largest and smallest magnitude. It then rewrites the selected levels in
 * place, packing back into the hexagonal pyramid at the end. Level_Positions maps a coefficient to
 * its source-image position, so that the mask and source windows can be read. The zeroed level_map
 * entries persist, and enhance may clamp contrast_range1/2 in Processing_Options.
 */
#include "pipeline/coefficient_processing.h"

#include <algorithm>
#include <cmath>

#include "pipeline/hex_enhancement.h"
#include "pipeline/histogram_stage.h"
#include "pipeline/pipeline_buffers.h"
#include "pipeline/processing_options.h"
#include "transforms/transform_threads.h"

namespace {

// A value of 0 counts as positive here.
float sign_of(float c) { return c < 0.0f ? -1.0f : 1.0f; }

struct Window_Mean {
  bool valid = false;
  float own = 0.0f;  // source sample at the coefficient's position
  int mean = 0;
};

// Mean of the 16-bit source over columns [x0, x1] and rows [y0, y1] clipped to the image.
Window_Mean window_mean(const std::uint16_t* source, int width, int height, int px, int py, int x0, int x1, int y0,
                        int y1) {
  Window_Mean w;
  // valid stays false outside the image or for a zero mean, so callers may divide by mean when
  // valid is set. Example: half 1 at corner (0,0) is clipped to a 2 x 2 window, count 4.
  if (!source || px < 0 || py < 0 || px >= width || py >= height) return w;
  x0 = std::max(x0, 0), y0 = std::max(y0, 0), x1 = std::min(x1, width - 1), y1 = std::min(y1, height - 1);
  std::int32_t sum = 0, count = 0;
  for (int j = y0; j <= y1; ++j)
    for (int i = x0; i <= x1; ++i) sum += source[std::size_t(j) * width + i], ++count;
  if (count == 0) return w;
  w.mean = sum / count;
  w.own = source[std::size_t(py) * width + px];
  w.valid = w.mean != 0;
  return w;
}

}  // namespace

// The result is c x (|c| / largest)^exponent, with the sign of c. Example: c -50, largest 100,
// exponent 1 gives -25. A zero c or largest returns c unchanged.
float t_power(float c, float largest, float exponent) {
  if (c == 0.0f || largest == 0.0f) return c;
  const float t = c / largest, u = std::fabs(c) / largest;
  return largest * t * std::pow(u, exponent);
}

float signed_power(float c, float largest, float exponent) {
  if (c == 0.0f || largest == 0.0f) return c;
  const float u = std::fabs(c) / largest;
  // Example: c -50, largest 100, exponent 0.5 gives -100 x 0.707 = -70.7, so small coefficients
  // grow when the exponent is below 1.
  return largest * sign_of(c) * std::pow(u, exponent);
}

Level_Positions::Band Level_Positions::band(int height, int level) {
  const int levels = Processing_Options.levels;
  // Level levels+1 stands for the low band, which has the size of the deepest level.
  if (level == levels + 1) level = levels;
  int w = Pipeline_Buffers.width, h = height;
  // Each level halves the size, rounding up: width 513 at level 2 gives 257, then 129.
  for (int i = 0; i < level; ++i) w = (w + 1) / 2, h = (h + 1) / 2;
  return {w, h, level};
}

Level_Positions::Level_Positions(int height) : height_(height) {
  bands_.resize(std::size_t(Processing_Options.levels) + 2);
  // Entries are filled for levels 1 to levels+1; index 0 keeps its default.
  for (std::size_t level = 1; level < bands_.size(); ++level) bands_[level] = band(height, int(level));
}

std::pair<int, int> coef_level_position(int height, int x, int y, int level) {
  if (level <= 0) return {x, y};
  const Level_Positions::Band b = Level_Positions::band(height, level);
  // A coordinate at or past the band's width lies in the second half, so the band width is taken
  // off before scaling by 2^level. Example: width 512 at level 1 gives a band width of 256, and x
  // 300 maps to (300 - 256) x 2 = 88.
  const int px = x >= b.width ? (x - b.width) << b.shift : x << b.shift;
  const int py = y >= b.height ? (y - b.height) << b.shift : y << b.shift;
  return {px, py};
}

Level_Ranges level_ranges(const float* work, const std::uint8_t* level_map, std::size_t n, int top,
                          float smallest_start) {
  // Fixed blocks on the transform threads, merged after: largest and smallest
  // come out the same in any order.
  constexpr std::size_t block = 16384;
  Level_Ranges start;
  // Vectors are indexed by level 0..top. A level with no coefficient keeps largest 0 and smallest
  // at smallest_start, and levels outside 1..top are skipped.
  start.largest.assign(top + 1, 0.0f);
  start.smallest.assign(top + 1, smallest_start);
  std::vector<Level_Ranges> parts((n + block - 1) / block, start);
  parallel_blocks(n, block, [&](std::size_t first, std::size_t end) {
    Level_Ranges& r = parts[first / block];
    for (std::size_t i = first; i < end; ++i) {
      const int level = level_map[i];
      if (level < 1 || level > top) continue;
      const float a = std::fabs(work[i]);
      if (a > r.largest[level]) r.largest[level] = a;
      if (a < r.smallest[level]) r.smallest[level] = a;
    }
  });
  Level_Ranges r = start;
  for (const Level_Ranges& p : parts)
    for (int level = 1; level <= top; ++level) {
      if (p.largest[level] > r.largest[level]) r.largest[level] = p.largest[level];
      if (p.smallest[level] < r.smallest[level]) r.smallest[level] = p.smallest[level];
    }
  return r;
}

void restrict_to_region(int height, const std::uint8_t* mask, std::uint8_t* level_map, bool keep_stroke) {
  const int width = Pipeline_Buffers.width;
  const Level_Positions position(height);
  // Level-0 entries stay as they are. Others are kept only where the mask at their source position
  // is 1, or 2 with keep_stroke. A null mask or a position outside the image clears them.
  auto kept = [keep_stroke](std::uint8_t m) { return m == 1 || (keep_stroke && m == 2); };
  // Each coefficient reads the mask and its own level only: blocks of rows on
  // the transform threads. A run of one level along a row maps into one row of
  // the mask, so each run is taken at once.
  parallel_blocks(std::size_t(std::max(height, 0)), 32, [&](std::size_t first, std::size_t end) {
    for (int y = int(first); y < int(end); ++y) {
      std::uint8_t* const row = level_map + std::size_t(y) * width;
      for (int x = 0; x < width;) {
        const int level = row[x];
        int run_end = x + 1;
        while (run_end < width && row[run_end] == level) ++run_end;
        if (level != 0) {
          // For one level the mask row depends on y alone, so it is found once per run.
          const int py = position(0, y, level).second;
          const std::uint8_t* const mask_row =
              mask && py >= 0 && py < height ? mask + std::size_t(py) * width : nullptr;
          for (int k = x; k < run_end; ++k) {
            const int px = position(k, y, level).first;
            const std::uint8_t m = mask_row && px >= 0 && px < width ? mask_row[px] : 0;
            if (!kept(m)) row[k] = 0;
          }
        }
        x = run_end;
      }
    }
  });
}

void multiscale_clahe_levels(int height, int first, int last) {
  const int width = Pipeline_Buffers.width;
  float* work = Pipeline_Buffers.work_image;
  const std::uint8_t* level_map = Pipeline_Buffers.level_map;
  const std::size_t n = std::size_t(width) * height;
  std::vector<std::uint16_t> buffer(n);
  for (int level = first; level <= last; ++level) {
    // Detail coefficients are signed: the level is shifted by its own smallest
    // value, so clahe_u16 sees values 0..R that it can hold.
    bool any = false;
    float low = 0.0f, high = 0.0f;
    for (std::size_t i = 0; i < n; ++i)
      if (level_map[i] == level) {
        // The first coefficient of the level seeds both bounds, so a level whose values are all
        // negative still gets the right high.
        if (!any) low = high = work[i], any = true;
        low = std::min(low, work[i]), high = std::max(high, work[i]);
      }
    if (!any) continue;
    const double range = std::trunc(double(high) - double(low) + 0.5);
    if (range > 65535.0) continue;  // cannot be held in 16 bits: the level stays
    // Example: values -30..50 give range 80 and middle 40. -30 is stored as 0 and 50 as 80, and
    // pixels of other levels sit at 40.
    const std::uint16_t middle = std::uint16_t(std::trunc(range / 2.0 + 0.5));
    for (std::size_t i = 0; i < n; ++i)
      buffer[i] = level_map[i] == level ? std::uint16_t(std::trunc(double(work[i]) - low + 0.5)) : middle;
    const unsigned r = unsigned(range);
    clahe_u16(buffer.data(), unsigned(width), unsigned(height), 0, r, unsigned(Processing_Options.extra_context_size),
              unsigned(Processing_Options.extra_context_size), r, Processing_Options.extra_contrast_clip);
    for (std::size_t i = 0; i < n; ++i)
      if (level_map[i] == level) work[i] = float(buffer[i]) + low;
  }
}

namespace {

struct Step {
  int top;        // L
  int low, high;  // level range
  bool ll;        // the low band is selected too
  // Example: levels 4 with the low band on gives top 5, and low 2 with high 3 selects levels 2, 3
  // and 5.
  bool selected(int n) const { return n >= 1 && n <= top && ((n >= low && n <= high) || (ll && n == top)); }
};

// fn(x, y, i, level) for every coefficient whose level the step selects. Each
// coefficient is rewritten from its own value, its level's range and the
// source: blocks of rows on the transform threads.
template <typename Fn>
void for_selected(int height, const Step& step, Fn fn) {
  const int width = Pipeline_Buffers.width;
  const std::uint8_t* level_map = Pipeline_Buffers.level_map;
  parallel_blocks(std::size_t(height), 32, [&](std::size_t first_row, std::size_t end_row) {
    for (int y = int(first_row); y < int(end_row); ++y)
      for (int x = 0; x < width; ++x) {
        const std::size_t i = std::size_t(y) * width + x;
        const int n = level_map[i];
        if (step.selected(n)) fn(x, y, i, n);
      }
  });
}

void denoise(int height, const std::uint16_t* source, const Step& step, const Level_Ranges& r) {
  const auto& o = Processing_Options;
  const int width = Pipeline_Buffers.width;
  float* work = Pipeline_Buffers.work_image;
  const float p = o.denoise_power, thr = o.denoise_threshold, flex = o.denoise_flexibility;
  const Level_Positions position(height);
  for_selected(height, step, [&](int x, int y, std::size_t i, int n) {
    const float big = r.largest[n], small = r.smallest[n];
    float& c = work[i];
    const float a = std::fabs(c);
    // Both factors come from this step's ranges, which process_dwt_coefficients computes after
    // restricting the map.
    const float s = c <= 0.0f ? -1.0f : 1.0f;  // a coefficient of 0 takes the sign -1
    switch (o.denoise_method) {
      case 0:
        c = t_power(c, big, p);
        break;
      case 1: {
        const auto [px, py] = position(x, y, n);
        const int half = o.denoise_context_size / 2;
        const Window_Mean w = window_mean(source, width, height, px, py, px - half, px + half, py - half, py + half);
        float e = w.valid ? w.own * p / float(w.mean) : p;
        // min and max keep the bounds ordered for a negative power, and the clamp holds e within
        // 0.1% of p. Example: p 2, own 1200, mean 1000 gives 2.4, clamped to 2.002.
        e = std::clamp(e, std::min(0.999f * p, 1.001f * p), std::max(0.999f * p, 1.001f * p));
        c = t_power(c, big, e);
        break;
      }
      case 2: {
        const float t = small + (big - small) * thr;
        // Soft threshold. Example: small 0, big 100, thr 0.1 give t 10, so -25 becomes -15 and 8
        // becomes 0.
        c = a < t ? 0.0f : s * (a - t);
        break;
      }
      case 3: {
        float t1 = small + (big - small) * thr;
        const float t2 = small + (big - small) * flex;
        if (t1 > t2) t1 = t2;
        // Between t1 and t2 magnitudes ramp linearly from 0 up to t2, and above t2 they stay
        // unchanged. Example: t1 10, t2 20, a 15 gives 10. With t1 equal to t2 the ramp is never
        // reached, so it never divides by zero.
        if (a < t1)
          c = 0.0f;
        else if (a < t2)
          c = s * t2 * (a - t1) / (t2 - t1);
        break;
      }
      case 4: {
        const float t = small + (big - small) * thr;
        if (a < t)
          c = 0.0f;
        else if (c != 0.0f)
          c = c - t * t / c;
        break;
      }
      case 5: {
        // With the low level at 1 the exponent has no span; it is then the power itself.
        const int low = o.denoise_level_low;
        // The exponent falls linearly from p at level 1 to 0 at the low level. Example: low 5, p 2
        // and level 3 give (5 - 3) x 2 / 4 = 1.
        const float q = low == 1 ? p : float(low - n) * p / float(low - 1);
        c = t_power(c, big, q);
        break;
      }
      case 6: {
        const float t = small + (big - small) * flex;
        if (a < t) c = 0.0f;
        break;
      }
      default:
        break;
    }
  });
}

void enhance(int height, const std::uint16_t* source, const Step& step, const Level_Ranges& r) {
  auto& o = Processing_Options;
  const int width = Pipeline_Buffers.width;
  float* work = Pipeline_Buffers.work_image;
  const float power = o.contrast_power;
  const int method = o.contrast_method;
  // Methods 2 and 4 leave the coefficients unchanged here.
  if (method == 2 || method == 4) return;
  if (method == 6) {
    // CLAHE covers levels from contrast_level_high up to top, whatever the step selects.
    multiscale_clahe_levels(height, o.contrast_level_high, step.top);
    return;
  }
  std::vector<float> lo(step.top + 1), hi(step.top + 1);
  if (method == 3) {
    // These clamps write back into Processing_Options, so they persist for later slices.
    if (o.contrast_range2 > 1.0f) o.contrast_range2 = 1.0f;
    if (o.contrast_range2 < o.contrast_range1) o.contrast_range1 = o.contrast_range2 / 2.0f;
    for (int n = 1; n <= step.top; ++n) {
      const bool ranged = n >= o.contrast_level_low && n <= o.contrast_level_high;
      lo[n] = ranged ? r.smallest[n] + (r.largest[n] - r.smallest[n]) * o.contrast_range1 : r.smallest[n];
      hi[n] = ranged ? r.smallest[n] + (r.largest[n] - r.smallest[n]) * o.contrast_range2 : r.largest[n];
    }
  }
  const Level_Positions position(height);
  for_selected(height, step, [&](int x, int y, std::size_t i, int n) {
    float& c = work[i];
    if (c == 0.0f) return;
    const float big = r.largest[n];
    switch (method) {
      case 0:
        c = signed_power(c, big, power);
        break;
      case 1: {
        const auto [px, py] = position(x, y, n);
        const int half = o.contrast_context_size / 2;
        // An empty window (size 0 or 1) or a mean of 0 leaves the plain power.
        const Window_Mean w =
            half > 0 ? window_mean(source, width, height, px, py, px - half, px + half - 1, py - half, py + half - 1)
                     : Window_Mean{};
        c = signed_power(c, big, w.valid ? w.own * power / float(w.mean) : power);
        break;
      }
      case 3: {
        const float a = std::fabs(c);
        if (a < lo[n]) {
          // Below lo the gain is fixed at (hi / lo)^power; between lo and hi it falls to 1 at hi,
          // and magnitudes above hi are unchanged. Example: lo 10, hi 40, power 0.5 give a gain of
          // 2 below 10 and 1.41 at 20.
          c = c * std::pow(hi[n] / lo[n], power);
        } else if (a < hi[n]) {
          c = c * std::pow(hi[n] / a, power);
        }
        break;
      }
      case 5: {
        const int low = o.contrast_level_low;
        // The exponent is power at the top level and rises linearly to 1 at contrast_level_low.
        const float e = step.top == low ? power : (1.0f - power) * float(step.top - n) / float(step.top - low) + power;
        c = signed_power(c, big, e);
        break;
      }
      default:
        break;
    }
  });
}

}  // namespace

void process_dwt_coefficients(int height, const std::uint16_t* source, const std::uint8_t* mask, Hex_Transform* hex) {
  auto& o = Processing_Options;
  const int width = Pipeline_Buffers.width;
  float* work = Pipeline_Buffers.work_image;
  std::uint8_t* level_map = Pipeline_Buffers.level_map;
  if (!work || !level_map || width <= 0 || height <= 0) return;
  const std::size_t n = std::size_t(width) * height;
  if (o.hexagonal && hex) hex_pyramid_to_image(height, *hex, work, level_map);

  if (o.denoise_method != method_skipped) {
    // Applying the restriction again before contrast changes nothing already zeroed. The ranges
    // are taken afresh, so contrast sees the denoised magnitudes.
    restrict_to_region(height, mask, level_map);
    const Step step{o.levels + (o.denoise_ll_band ? 1 : 0), o.denoise_level_low, o.denoise_level_high,
                    o.denoise_ll_band != 0};
    denoise(height, source, step, level_ranges(work, level_map, n, step.top, 100000.0f));
  }
  if (o.contrast_method != method_skipped) {
    restrict_to_region(height, mask, level_map);
    const Step step{o.levels + (o.contrast_ll_band ? 1 : 0), o.contrast_level_low, o.contrast_level_high,
                    o.contrast_ll_band != 0};
    enhance(height, source, step, level_ranges(work, level_map, n, step.top, 100000.0f));
  }

  if (o.hexagonal && hex) image_to_hex_pyramid(height, work, *hex);
}

Subband_Rect subband_rect(Subband_Rect rect, std::uint16_t a, int b, int c, std::uint8_t d) {
  const int f = 1 << d;
  rect.values[0] = b / f;
  // Example: a 512 and d 1 give f 2. c 300 exceeds 256, so it becomes 44 x 2 = 88; c 100 becomes
  // 200, and b 64 gives 32.
  rect.values[1] = c > a / f ? (c - a / f) * f : c * f;
  return rect;
}

double flexible_shrink_gain(double x, double t1, double t2, double flexibility) {
  const double a = std::fabs(x), s = x < 0 ? -1.0 : 1.0;
  if (a <= t1) return 0.0;
  // Example: t1 0.1, t2 0.3, x -0.2 gives -0.3 x 0.1 / 0.2 = -0.15. With t1 equal to t2 this line
  // is never reached.
  if (a <= t2) return s * t2 * (a - t1) / (t2 - t1);
  const double g = t2 + flexibility * (a - t2);
  // Above t2 the gain grows by flexibility per unit and its magnitude is capped at 1. Example:
  // flexibility 0.5 with x 0.7 gives 0.3 + 0.2 = 0.5.
  return g > 1.0 ? s : s * g;
}
