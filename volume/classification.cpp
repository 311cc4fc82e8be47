// Intensity classes of the voxels: thresholds at the valleys of the smoothed histogram,
// and k-means clustering of the values.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

#include "volume/volume_3d.h"

void Volume_3D::classify_by_valleys() {
  Byte_Volume& out = ensure_labels();
  valley_count = 0;
  compute_histogram();
  const int n = max_value - min_value;
  const std::vector<std::int32_t>& h = histogram;
  // Smoothed entries 1 .. n - 2; the two ends stay 0 and no valley test reads them.
  smoothed_histogram.assign(static_cast<std::size_t>(std::max(n, 0)), 0);
  std::vector<std::int32_t>& s = smoothed_histogram;
  for (int i = 1; i <= n - 2; ++i) s[i] = (h[i - 1] + h[i] + h[i + 1]) / 3;
  std::vector<std::int32_t> d(static_cast<std::size_t>(std::max(n, 0)), 0);
  for (int i = 0; i <= n - 2; ++i) d[i] = s[i] - s[i + 1];
  if (n >= 2) d[n - 1] = d[n - 2];

  // Thresholds are voxel values: histogram positions counted from the lowest value.
  std::vector<std::int32_t> thresholds;
  for (int i = 2; i <= n - 5; ++i) {
    if (d[i - 1] > 0 && d[i] > 0 && d[i + 1] < 0 && d[i + 2] < 0) {
      if (thresholds.size() == 127) break;  // the count is one signed byte
      thresholds.push_back(min_value + i + 1);
    }
  }
  valley_count = static_cast<std::int8_t>(thresholds.size());

  const std::int32_t* v = voxels.data();
  std::int8_t* label = out.data();
  for (std::size_t k = 0; k < voxels.size(); ++k) {
    if (v[k] == 0) {
      label[k] = 0;
    } else if (thresholds.empty()) {
      label[k] = 1;
    } else {
      // First threshold not below the value; above the last: one class more.
      auto it = std::lower_bound(thresholds.begin(), thresholds.end(), v[k]);
      label[k] = static_cast<std::int8_t>(it - thresholds.begin() + 1);
    }
  }
}

// Nearest centre of a value; the lowest index wins a tie.
static int nearest_centre(double value, const std::array<double, 10>& centre, int k) {
  int best = 0;
  double best_distance = std::numeric_limits<double>::infinity();
  for (int i = 0; i < k; ++i) {
    const double distance = std::fabs(value - centre[i]);
    if (distance < best_distance) {
      best_distance = distance;
      best = i;
    }
  }
  return best;
}

void Volume_3D::classify_kmeans(int k) {
  if (k < 1 || k > 10) return;
  compute_histogram();
  Byte_Volume& out = ensure_labels();
  const int step = (max_value - min_value) / k;
  std::array<double, 10> centre{};
  for (int i = 0; i < k; ++i) centre[i] = min_value + step * i + step / 2;

  // Every voxel of one value joins the same class, so each iteration runs over the
  // histogram's bins: the sums and counts, and so the centres, are those of the voxels.
  const int bins = static_cast<int>(histogram.size());
  std::vector<std::int8_t> class_of_bin(static_cast<std::size_t>(bins), 0);
  for (int iteration = 0; iteration < 30; ++iteration) {
    std::array<double, 10> sum{};
    std::array<std::int64_t, 10> count{};
    for (int b = 0; b < bins; ++b) {
      const std::int32_t value = min_value + b;
      const int c = nearest_centre(value, centre, k);
      class_of_bin[b] = static_cast<std::int8_t>(c + 1);
      sum[c] += static_cast<double>(value) * histogram[b];
      count[c] += histogram[b];
    }
    // A class that attracted no voxel keeps its centre.
    for (int i = 0; i < k; ++i)
      if (count[i] > 0) centre[i] = sum[i] / static_cast<double>(count[i]);
  }
  const std::int32_t* v = voxels.data();
  std::int8_t* label = out.data();
  for (std::size_t n = 0; n < voxels.size(); ++n) label[n] = class_of_bin[static_cast<std::size_t>(v[n] - min_value)];
}
