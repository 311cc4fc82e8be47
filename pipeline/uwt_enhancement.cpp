/*
 * Enhances the bands of the undecimated wavelet transform in Pipeline_Buffers, and optionally its
 * final low band held in the work image, by one of seven methods chosen by
 * Processing_Options.coefficient_method. The helpers gather the largest and smallest coefficient
 * magnitudes over a level's three bands, limited by a mask predicate. Coefficients are then
 * remapped with power laws (t_power, signed_power, middle_range), with an exponent taken from each
 * pixel's neighbourhood, or with CLAHE through clahe_u16 on a shifted 16-bit copy. The three band
 * operators change the top-left block of the work image in place, indexing rows by the full width.
 * Every routine reads the shared options and buffers, and bands the transform did not make are
 * skipped.
 */
#include "pipeline/uwt_enhancement.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "pipeline/coefficient_processing.h"
#include "pipeline/histogram_stage.h"
#include "pipeline/pipeline_buffers.h"
#include "pipeline/processing_options.h"

namespace {

// A float image view whose size() widens to size_t before multiplying, so a large width times
// height cannot overflow int.
struct Image_Ref {
  float* values;
  int width, height;
  std::size_t size() const { return std::size_t(width) * height; }
};

// A null mask selects no pixel, so any pass filtered by these predicates changes nothing without a
// mask. in_region accepts only the value 1, while not_outside accepts any non-zero value, 2
// included.
bool in_region(const std::uint8_t* mask, std::size_t i) { return mask && mask[i] == 1; }
bool not_outside(const std::uint8_t* mask, std::size_t i) { return mask && mask[i] != 0; }

// The three bands of a level, or null ones when the transform made none.
std::array<float*, 3> bands_of(int level) {
  // Levels are numbered from 1, and level L sits at index L - 1 of each level array.
  if (level < 1 || level > uwt_max_levels) return {nullptr, nullptr, nullptr};
  const auto& b = Pipeline_Buffers;
  return {b.uwt_hl_levels[level - 1], b.uwt_lh_levels[level - 1], b.uwt_hh_levels[level - 1]};
}

// Accumulates into the caller's largest and smallest instead of resetting them, so calls over
// several bands build one combined range. Callers start smallest at 1000, so when no coefficient
// is taken, the pair stays (0, 1000).
template <typename Pred>
void range_of(const float* v, std::size_t n, Pred take, float& largest, float& smallest) {
  for (std::size_t i = 0; i < n; ++i)
    if (take(i)) {
      const float a = std::fabs(v[i]);
      largest = std::max(largest, a);
      smallest = std::min(smallest, a);
    }
}

// a < lo: c (hi / lo)^e; lo <= a < hi: c (hi / a)^e; else unchanged.
float middle_range(float c, float lo, float hi, float e) {
  const float a = std::fabs(c);
  // The guards keep zero limits from dividing. With lo 2, hi 8 and e 0.5, a coefficient of
  // magnitude 1 is doubled, magnitude 4 gains sqrt(2), and magnitude 8 is kept, so the gain is
  // continuous at lo and at hi.
  if (a < lo) return lo > 0.0f ? c * std::pow(hi / lo, e) : c;
  if (a < hi) return a > 0.0f ? c * std::pow(hi / a, e) : c;
  return c;
}

// clahe_u16 over an image of values that may be negative: shifted by the smallest
// value (never above 0) into 0..R and back.
void clahe_pass(float* v, int width, int height, std::vector<std::uint16_t>& buffer) {
  const std::size_t n = std::size_t(width) * height;
  // Both limits start at 0, so vmin is never above 0 and vmax never below it. For values
  // -3.2..5.1, the range is trunc(8.3 + 0.5) = 8, -3.2 maps to 0 and 5.1 to 8.
  float vmax = 0.0f, vmin = 0.0f;
  for (std::size_t i = 0; i < n; ++i) vmax = std::max(vmax, v[i]), vmin = std::min(vmin, v[i]);
  const double range = std::trunc(double(vmax) - double(vmin) + 0.5);
  if (range > 65535.0) return;  // beyond what 16 bits hold: the image stays
  for (std::size_t i = 0; i < n; ++i) buffer[i] = std::uint16_t(std::trunc(double(v[i]) - vmin + 0.5));
  const auto& o = Processing_Options;
  clahe_u16(buffer.data(), unsigned(width), unsigned(height), 0, unsigned(range), unsigned(o.extra_context_size),
            unsigned(o.extra_context_size), unsigned(range), o.extra_contrast_clip);
  // The shift is undone, and the results stay whole numbers offset by vmin.
  for (std::size_t i = 0; i < n; ++i) v[i] = float(buffer[i]) + vmin;
}

// Method 1: in place, columns left to right, each top to bottom; the window of
// 2h x 2h pixels ending just past (x, y) reads the values changed so far.
void context_power_law(float* v, int width, int height, const std::uint8_t* mask, float largest, bool use_value) {
  const float nl = Processing_Options.nonlinearity;
  // The window spans rows y - h .. y + h - 1 and the same columns, clipped to the image.
  const int h = Processing_Options.extra_context_size / 2;
  for (int x = 0; x < width; ++x)
    for (int y = 0; y < height; ++y) {
      const std::size_t i = std::size_t(y) * width + x;
      if (!in_region(mask, i)) continue;
      float sum = 0.0f;
      int count = 0;
      for (int j = std::max(y - h, 0); j < std::min(y + h, height); ++j)
        for (int k = std::max(x - h, 0); k < std::min(x + h, width); ++k)
          sum += std::fabs(v[std::size_t(j) * width + k]), ++count;
      // An empty window or one of zeros leaves the value as it is.
      if (sum == 0.0f || count == 0) continue;
      // The exponent is nl times the value over the window's mean magnitude, so coefficients above
      // their local mean get a larger exponent. With use_value, the exponent keeps the
      // coefficient's sign.
      const float e = (use_value ? v[i] : std::fabs(v[i])) * nl * float(count) / sum;
      v[i] = signed_power(v[i], largest, e);
    }
}

}  // namespace

void extra_enhance_uwt(int height, const std::uint8_t* mask) {
  const auto& o = Processing_Options;
  const int width = Pipeline_Buffers.width;
  float* low_band = Pipeline_Buffers.work_image;
  // The final low band of the transform is the work image itself.
  if (!low_band || width <= 0 || height <= 0) return;
  const std::size_t n = std::size_t(width) * height;
  const int low = o.contrast_level_low, high = o.contrast_level_high;
  const float nl = o.nonlinearity;
  auto all = [](std::size_t) { return true; };
  auto region = [&](std::size_t i) { return in_region(mask, i); };
  // Returns (largest, smallest) magnitude over every band the level has.
  auto level_max = [&](int level, auto take) {
    float big = 0.0f, small = 1000.0f;
    for (float* band : bands_of(level))
      if (band) range_of(band, n, take, big, small);
    return std::pair{big, small};
  };
  auto map_bands = [&](int level, auto take, auto f) {
    for (float* band : bands_of(level)) {
      if (!band) continue;
      for (std::size_t i = 0; i < n; ++i)
        if (take(i)) band[i] = f(band[i]);
    }
  };

  switch (o.coefficient_method) {
    case 0: {
      // Levels below contrast_level_low each get t_power scaled by their own largest magnitude.
      for (int level = 1; level < low; ++level) {
        const float m = level_max(level, region).first;
        map_bands(level, region, [&](float c) { return t_power(c, m, nl); });
      }
      {
        const auto [m, s] = level_max(high, region);
        // Limits at 10% and 70% of the level's magnitude span: with s 1 and m 11, lo is 2 and hi
        // is 8.
        const float lo = s + 0.1f * (m - s), hi = s + 0.7f * (m - s);
        map_bands(high, region, [&](float c) { return middle_range(c, lo, hi, nl); });
      }
      if (o.extra_include_ll) {
        float m = 0.0f, s = 1000.0f;
        range_of(low_band, n, region, m, s);
        const float lo = s + 0.1f * (m - s), hi = s + 0.85f * (m - s);
        for (std::size_t i = 0; i < n; ++i)
          if (region(i)) low_band[i] = middle_range(low_band[i], lo, hi, nl);
      }
      break;
    }
    case 1: {
      // Indexed by level number, so it needs high + 1 slots. The maxima come from all pixels,
      // while context_power_law itself applies the mask.
      std::vector<float> largest(std::max(high, 0) + 1, 0.0f);
      for (int level = low; level <= high; ++level) largest[level] = level_max(level, all).first;
      for (int level = low; level <= high; ++level)
        for (float* band : bands_of(level))
          if (band) context_power_law(band, width, height, mask, largest[level], false);
      if (o.extra_include_ll) {
        float m = 0.0f, s = 1000.0f;
        range_of(low_band, n, all, m, s);
        context_power_law(low_band, width, height, mask, m, true);
      }
      break;
    }
    case 2: {
      float m = 0.0f;
      // One maximum is shared by every level from low to high, so the levels keep their sizes
      // relative to one another.
      for (int level = low; level <= high; ++level) m = std::max(m, level_max(level, region).first);
      for (int level = low; level <= high; ++level)
        map_bands(level, region, [&](float c) { return signed_power(c, m, nl); });
      if (o.extra_include_ll) {
        float lm = 0.0f, s = 1000.0f;
        range_of(low_band, n, region, lm, s);
        for (std::size_t i = 0; i < n; ++i)
          if (region(i)) low_band[i] = signed_power(low_band[i], lm, nl);
      }
      break;
    }
    case 3:
    case 4: {
      // Method 3 maps pixels of value 1 only, with exponent 2 - nl (1.3 for nl 0.7). Method 4 maps
      // every non-zero mask pixel with nl. Both take the maximum from all pixels.
      const bool var = o.coefficient_method == 4;
      auto take = [&](std::size_t i) { return var ? not_outside(mask, i) : in_region(mask, i); };
      for (int level = low; level <= high; ++level) {
        const float m = level_max(level, all).first;
        map_bands(level, take, [&](float c) { return signed_power(c, m, var ? nl : 2.0f - nl); });
      }
      if (o.extra_include_ll) {
        float m = 0.0f, s = 1000.0f;
        range_of(low_band, n, all, m, s);
        for (std::size_t i = 0; i < n; ++i)
          if (not_outside(mask, i)) low_band[i] = signed_power(low_band[i], m, nl);
      }
      break;
    }
    case 5:
      // The undecimated low band is full size: the whole band is enhanced, not
      // just the corner a decimated low band would occupy.
      adaptive_power_law_band(height, 0);
      break;
    case 6: {
      // All bands are full size, so one buffer of n samples serves each pass. The low band is
      // processed first.
      std::vector<std::uint16_t> buffer(n);
      if (o.extra_include_ll) clahe_pass(low_band, width, height, buffer);
      for (int level = low; level <= high; ++level)
        for (float* band : bands_of(level))
          if (band) clahe_pass(band, width, height, buffer);
      break;
    }
    default:
      break;
  }
}

void adaptive_power_law_band(int height, int shift) {
  const int width = Pipeline_Buffers.width;
  float* work = Pipeline_Buffers.work_image;
  // Limiting shift to 0..30 keeps the right shifts below int's width.
  if (!work || shift < 0 || shift > 30) return;
  const int bw = width >> shift, bh = height >> shift;
  if (bw <= 0 || bh <= 0) return;
  const float nl = Processing_Options.nonlinearity, clip = Processing_Options.extra_contrast_clip;
  const int r = Processing_Options.extra_context_size;
  auto at = [&](int x, int y) { return std::size_t(y) * width + x; };
  float m = 0.0f;
  for (int y = 0; y < bh; ++y)
    for (int x = 0; x < bw; ++x) m = std::max(m, std::fabs(work[at(x, y)]));
  // Results go to a separate image, so every window reads the original values, unlike
  // context_power_law.
  std::vector<float> out(std::size_t(bw) * bh);
  for (int y = 0; y < bh; ++y)
    for (int x = 0; x < bw; ++x) {
      // The window is 2r x 2r, from x - r to x + r - 1, clipped to the block. The ±4000 starts are
      // replaced by the first sample.
      float sum = 0.0f, wmax = -4000.0f, wmin = 4000.0f;
      int count = 0;
      for (int j = std::max(0, y - r); j < std::min(bh, y + r); ++j)
        for (int i = std::max(0, x - r); i < std::min(bw, x + r); ++i) {
          const float v = work[at(i, j)];
          sum += v, ++count;
          wmax = std::max(wmax, v), wmin = std::min(wmin, v);
        }
      const float value = work[at(x, y)];
      float result = value;
      if (count > 0 && m != 0.0f && value != 0.0f) {
        const float mean = sum / float(count);
        // d is the window's spread over its squared mean, taken as a magnitude, so flat or bright
        // windows give small values.
        const float d = mean != 0.0f ? std::fabs((wmax - wmin) / mean / mean) : 0.0f;
        const float e = std::min(nl, (1.0f + clip * d) * nl);
        const double t = double(value) / m, u = std::fabs(t);
        // Equal to sign(t) x m x |t|^e. With m 100, a value of 25 and e 0.5, t is 0.25 and the
        // result is 100 x 0.25 x 2 = 50.
        result = float(m * t * std::pow(u, double(e) - 1.0));
      }
      out[std::size_t(y) * bw + x] = result;
    }
  for (int y = 0; y < bh; ++y)
    for (int x = 0; x < bw; ++x) work[at(x, y)] = out[std::size_t(y) * bw + x];
}

void equalize_band(int height, int shift) {
  const int width = Pipeline_Buffers.width;
  float* work = Pipeline_Buffers.work_image;
  if (!work || shift < 0 || shift > 30) return;
  const int bw = width >> shift, bh = height >> shift;
  if (bw <= 0 || bh <= 0) return;
  // Grey levels follow the source bit depth, clamped to 1..16 bits, so at most 65536 table entries
  // are used.
  const int bits = std::clamp<int>(Pipeline_Buffers.source_bits, 1, 16);
  const std::size_t levels = std::size_t(1) << bits;
  auto at = [&](int x, int y) { return std::size_t(y) * width + x; };
  // vmin starts at 0, so non-negative blocks are not shifted down.
  float vmin = 0.0f;
  for (int y = 0; y < bh; ++y)
    for (int x = 0; x < bw; ++x) vmin = std::min(vmin, work[at(x, y)]);
  // Values beyond the grey levels take the last one.
  std::vector<std::uint32_t> copy(std::size_t(bw) * bh), histogram(levels, 0);
  for (int y = 0; y < bh; ++y)
    for (int x = 0; x < bw; ++x) {
      const double v = std::trunc(double(work[at(x, y)]) - vmin + 0.5);
      copy[std::size_t(y) * bw + x] = std::uint32_t(std::min(v, double(levels - 1)));
    }
  for (auto v : copy) ++histogram[v];
  std::vector<std::uint32_t> table(levels);
  std::uint64_t cumulative = 0;
  const double count = double(copy.size());
  for (std::size_t g = 0; g < levels; ++g) {
    cumulative += histogram[g];
    // Rounded cumulative share of pixels: with 4096 levels and half the pixels at or below g,
    // table[g] is round(4095 x 0.5) = 2048.
    table[g] = std::uint32_t(std::trunc(double(levels - 1) * double(cumulative) / count + 0.5));
  }
  for (int y = 0; y < bh; ++y)
    for (int x = 0; x < bw; ++x) work[at(x, y)] = float(table[copy[std::size_t(y) * bw + x]]) + vmin;
}

void clahe_band(int height, int shift) {
  const int width = Pipeline_Buffers.width;
  float* work = Pipeline_Buffers.work_image;
  if (!work || shift < 0 || shift > 30) return;
  const int bw = width >> shift, bh = height >> shift;
  if (bw <= 0 || bh <= 0) return;
  auto at = [&](int x, int y) { return std::size_t(y) * width + x; };
  // Unlike clahe_pass, vmin starts high and can be positive, so the copy starts at 0 for any
  // block.
  float vmax = 0.0f, vmin = 111111.0f;
  for (int y = 0; y < bh; ++y)
    for (int x = 0; x < bw; ++x) vmax = std::max(vmax, work[at(x, y)]), vmin = std::min(vmin, work[at(x, y)]);
  const double range = std::trunc(double(vmax) - double(vmin) + 0.5);
  if (range < 0.0 || range > 65535.0) return;
  std::vector<std::uint16_t> copy(std::size_t(bw) * bh);
  for (int y = 0; y < bh; ++y)
    for (int x = 0; x < bw; ++x)
      copy[std::size_t(y) * bw + x] = std::uint16_t(std::trunc(double(work[at(x, y)]) - vmin + 0.5));
  const auto& o = Processing_Options;
  clahe_u16(copy.data(), unsigned(bw), unsigned(bh), 0, unsigned(range), unsigned(o.extra_context_size),
            unsigned(o.extra_context_size), unsigned(range) / 4, o.extra_contrast_clip);
  for (int y = 0; y < bh; ++y)
    for (int x = 0; x < bw; ++x) work[at(x, y)] = float(copy[std::size_t(y) * bw + x]) + vmin;
}
