/*
 * Histogram tools and two enhancements. equalize_int_map builds a cumulative-frequency table from
 * int_histogram and remaps the image through it, and equalize_float reuses it on a 0 .. 65535
 * integer copy. hex_power_enhance reshapes the detail bands of a finished Hex_Transform in place,
 * using signed_power and max_abs_value.
 */
#include "transforms/hex_enhance.h"

#include <algorithm>
#include <cmath>

std::vector<std::int32_t> int_histogram(const std::int32_t* values, int n) {
  // Starting at -1 means an empty or all-negative input gives zero bins.
  std::int32_t maximum = -1;
  for (int k = 0; k < n; ++k) maximum = std::max(maximum, values[k]);
  std::vector<std::int32_t> bins(static_cast<std::size_t>(maximum + 1), 0);
  for (int k = 0; k < n; ++k)
    if (values[k] >= 0) ++bins[static_cast<std::size_t>(values[k])];
  return bins;
}

std::vector<std::int32_t> float_histogram(const float* values, int n, float minimum) {
  float maximum = minimum;
  for (int k = 0; k < n; ++k) maximum = std::max(maximum, values[k]);
  // Bins run from 0 to the truncated span; e.g. minimum 1.5 and values {1.5, 3.9} give (size_t)2.4
  // + 1 = 3 bins, with the values landing in bins 0 and 2.
  std::vector<std::int32_t> bins(static_cast<std::size_t>(maximum - minimum) + 1, 0);
  for (int k = 0; k < n; ++k)
    if (values[k] >= minimum) ++bins[static_cast<std::size_t>(values[k] - minimum)];
  return bins;
}

void equalize_int_map(std::int32_t* image, int n, std::vector<std::int32_t>* table) {
  if (n <= 0) return;
  const std::vector<std::int32_t> bins = int_histogram(image, n);
  if (bins.empty()) return;
  const std::int32_t maximum = static_cast<std::int32_t>(bins.size()) - 1;
  std::vector<std::int32_t> map(bins.size());
  double cumulative = 0.0, c0 = 0.0;
  for (std::size_t v = 0; v < bins.size(); ++v) {
    cumulative += static_cast<double>(bins[v]) / n;
    // Worked example: {0, 0, 1, 3} gives bins {2, 1, 0, 1} and c0 = 0.5, so values 0, 1, 2, 3 map
    // to 0, 2, 2, 3; the lowest present value maps to 0 unless it is the only value.
    if (c0 == 0.0 && cumulative > 0.0) c0 = cumulative;
    map[v] = c0 >= 1.0 ? static_cast<std::int32_t>(v)  // one value: nothing to spread
                       : static_cast<std::int32_t>(std::floor((cumulative - c0) / (1.0 - c0) * maximum + 0.5));
  }
  for (int k = 0; k < n; ++k)
    if (image[k] >= 0) image[k] = map[static_cast<std::size_t>(image[k])];
  if (table) *table = std::move(map);
}

void equalize_int(std::int32_t* image, int n) { equalize_int_map(image, n, nullptr); }

void equalize_float(float* image, int n) {
  if (n <= 0) return;
  float lo = image[0], hi = image[0];
  hex_min_max_float(image, n, lo, hi);
  if (!(hi > lo)) return;
  std::vector<std::int32_t> scaled(static_cast<std::size_t>(n));
  // hi scales to exactly 65535, so the equalised table spans the same 0 .. 65535 and scaling back
  // returns to lo .. hi.
  for (int k = 0; k < n; ++k) scaled[k] = static_cast<std::int32_t>((image[k] - lo) / (hi - lo) * 65535.0f);
  equalize_int(scaled.data(), n);
  for (int k = 0; k < n; ++k) image[k] = static_cast<float>(scaled[k]) / 65535.0f * (hi - lo) + lo;
}

float signed_power(float a, float b) {
  const float magnitude = std::pow(std::fabs(a), b);
  return a < 0.0f ? -magnitude : magnitude;
}

float max_abs_value(const float* values, std::size_t n) {
  float m = 0.0f;
  for (std::size_t k = 0; k < n; ++k) m = std::max(m, std::fabs(values[k]));
  return m;
}

void hex_power_enhance(Hex_Transform& transform, float exponent, int kind) {
  if (kind < 0 || kind > 3 || transform.level_records.empty()) return;
  auto details = [](Hex_Level& level) {
    return std::array<std::vector<float>*, 3>{&level.detail1, &level.detail2, &level.detail3};
  };
  float over_all = 0.0f;
  // The reference magnitudes are taken before the bands they cover are rewritten, so each band's t
  // does not depend on the order in which bands change.
  for (Hex_Level& level : transform.level_records)
    for (std::vector<float>* band : details(level)) over_all = std::max(over_all, max_abs_value(band->data(), band->size()));
  if (kind == 0) {
    const std::vector<float>& low = transform.level_records.back().low;
    over_all = std::max(over_all, max_abs_value(low.data(), low.size()));
  }
  for (Hex_Level& level : transform.level_records) {
    float over_level = 0.0f;
    for (std::vector<float>* band : details(level)) over_level = std::max(over_level, max_abs_value(band->data(), band->size()));
    for (std::vector<float>* band : details(level)) {
      const float t = kind <= 1 ? over_all : (kind == 2 ? over_level : max_abs_value(band->data(), band->size()));
      if (t == 0.0f || band->empty()) continue;
      double ratio_sum = 0.0;
      for (float& v : *band) {
        const float old_value = v;
        v = t * signed_power(v / t, exponent);
        // Example: exponent 0.5, t = 4, v = 1 becomes 4 * sqrt(0.25) = 2, a ratio of 2; zero
        // values stay 0 but still count in the band size used for the mean.
        if (old_value != 0.0f) ratio_sum += v / old_value;
      }
      const float ratio = static_cast<float>(ratio_sum / static_cast<double>(band->size()));
      if (ratio == 0.0f) continue;
      for (float& v : *band) v = kind == 3 ? v / ratio : v * ratio;
    }
  }
}
