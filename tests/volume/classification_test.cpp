/*
 * Tests volume classification and the octree on small synthetic volumes. It covers valley
 * thresholding of the value histogram, k-means labels checked against a direct reference
 * computation, and the two methods agreeing on a two-material histogram. It also covers octree
 * splitting, leaf labelling and smoothing. Volumes come either from explicit value counts laid out
 * in one row or from the head phantom with added noise.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <vector>

#include "tests/volume/volume_phantoms.h"
#include "volume/octree.h"
#include "volume/volume_3d.h"

namespace {

// A one-row volume holding each value of `values` `counts` times.
void fill_with_counts(Volume_3D& v, const std::vector<std::pair<int, int>>& value_counts) {
  // Values are laid out along x in the order given, so the volume's width equals the total count.
  std::vector<int> all;
  for (auto [value, count] : value_counts)
    for (int k = 0; k < count; ++k) all.push_back(value);
  v.allocate(static_cast<int>(all.size()), 1, 1);
  for (std::size_t k = 0; k < all.size(); ++k) v.voxels(static_cast<int>(k), 0, 0) = all[k];
}

// Counts 3 |v - bottom| + 1 for v in first .. last: one V-shaped valley at `bottom`.
std::vector<std::pair<int, int>> valley_counts(int first, int last, int bottom) {
  std::vector<std::pair<int, int>> counts;
  // e.g. 101 to 180 with bottom 140: 118 voxels of 101, one of 140 and 121 of 180.
  for (int value = first; value <= last; ++value) counts.push_back({value, 3 * std::abs(value - bottom) + 1});
  return counts;
}

TEST(VolumeClassification, ValleyThresholdIsAVoxelValue) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, int>> counts;
    int valleys;
    int threshold;
  };
  std::vector<std::pair<int, int>> with_zeros = valley_counts(1, 80, 40);
  // Two zero voxels added; they are expected to get label 0 while the rest split into classes 1
  // and 2.
  with_zeros.push_back({0, 2});
  const Case cases[] = {
      {"lowest value 101", valley_counts(101, 180, 140), 1, 140},
      {"lowest value -60", valley_counts(-60, 19, -20), 1, -20},
      {"zeros present", with_zeros, 1, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Volume_3D v;
    fill_with_counts(v, c.counts);
    v.classify_by_valleys();
    ASSERT_EQ(v.valley_count, c.valleys);
    for (int x = 0; x < v.width; ++x) {
      const int value = v.voxels(x, 0, 0);
      const int expected = value == 0 ? 0 : (value <= c.threshold ? 1 : 2);  // the threshold joins the lower class
      ASSERT_EQ(v.labels(x, 0, 0), expected) << value;
    }
    // One smoothed bin per step between min and max, e.g. 79 for values 101 to 180.
    EXPECT_EQ(v.smoothed_histogram.size(), static_cast<std::size_t>(v.max_value - v.min_value));
  }
}

TEST(VolumeClassification, NoValleyGivesOneClass) {
  // Histograms with no interior minimum: eight equal counts, two adjacent values, and a single
  // value; every voxel then gets label 1.
  const std::vector<std::vector<std::pair<int, int>>> cases = {
      {{10, 5}, {11, 5}, {12, 5}, {13, 5}, {14, 5}, {15, 5}, {16, 5}, {17, 5}},  // flat
      {{5, 3}, {6, 1}},                                                          // a range of one
      {{7, 4}},                                                                  // one value
  };
  for (const auto& counts : cases) {
    Volume_3D v;
    fill_with_counts(v, counts);
    v.classify_by_valleys();
    EXPECT_EQ(v.valley_count, 0);
    for (int x = 0; x < v.width; ++x) EXPECT_EQ(v.labels(x, 0, 0), 1);
  }
}

// k-means over the voxels themselves, as a reference.
std::vector<std::int8_t> direct_kmeans(const Volume_3D& v, int k) {
  int lo = v.voxels.data()[0], hi = lo;
  for (std::size_t n = 0; n < v.voxels.size(); ++n) {
    lo = std::min(lo, v.voxels.data()[n]);
    hi = std::max(hi, v.voxels.data()[n]);
  }
  // Centres start evenly spaced in integer arithmetic: lo 0, hi 100 and k 3 give step 33 and
  // centres 16, 49 and 82.
  const int step = (hi - lo) / k;
  std::vector<double> centre(k);
  for (int i = 0; i < k; ++i) centre[i] = lo + step * i + step / 2;
  std::vector<std::int8_t> labels(v.voxels.size());
  for (int iteration = 0; iteration < 30; ++iteration) {
    std::vector<double> sum(k, 0.0);
    std::vector<int> count(k, 0);
    for (std::size_t n = 0; n < v.voxels.size(); ++n) {
      const int value = v.voxels.data()[n];
      int best = 0;
      for (int i = 1; i < k; ++i)
        if (std::fabs(value - centre[i]) < std::fabs(value - centre[best])) best = i;
      // Labels are 1-based: centre i gives label i + 1.
      labels[n] = static_cast<std::int8_t>(best + 1);
      sum[best] += value;
      ++count[best];
    }
    for (int i = 0; i < k; ++i)
      if (count[i] > 0) centre[i] = sum[i] / count[i];
  }
  return labels;
}

TEST(VolumeClassification, KMeansMatchesTheDirectComputation) {
  const volume_phantoms::Head head{30, 28, 12, 18, 12, 6, 4};
  for (int k : {1, 2, 3, 5}) {
    SCOPED_TRACE(k);
    Volume_3D v;
    head.build(v);
    volume_phantoms::add_noise(v, 3);
    v.classify_kmeans(k);
    const std::vector<std::int8_t> expected = direct_kmeans(v, k);
    // The classifier's labels must match the reference exactly, voxel for voxel.
    ASSERT_EQ(std::vector<std::int8_t>(v.labels.data(), v.labels.data() + v.labels.size()), expected);
    if (k == 3) {
      // Air, lesion and brain fall into three classes.
      EXPECT_EQ(v.labels(0, 0, 0), 1);
      EXPECT_EQ(v.labels(head.lx, head.ly, head.lz), 2);
      EXPECT_EQ(v.labels(8, 14, 6), 3);
    }
  }
}

TEST(VolumeClassification, TwoClassesByBothMethods) {
  // Two materials, below and above a V-shaped valley at 40.
  Volume_3D v;
  std::vector<std::pair<int, int>> counts;
  // Counts are 3 |v - 40| + 1 for 1 to 79, the same shape as valley_counts(1, 79, 40).
  for (int value = 1; value <= 79; ++value) counts.push_back({value, 3 * std::abs(value - 40) + 1});
  fill_with_counts(v, counts);
  v.classify_by_valleys();
  ASSERT_EQ(v.valley_count, 1);
  std::vector<std::int8_t> valleys(v.labels.data(), v.labels.data() + v.labels.size());
  v.classify_kmeans(2);
  std::vector<std::int8_t> kmeans(v.labels.data(), v.labels.data() + v.labels.size());
  int differ = 0;
  for (std::size_t n = 0; n < valleys.size(); ++n) differ += valleys[n] != kmeans[n];
  EXPECT_LE(differ, 1);  // only the value at the valley's bottom may go either way
}

// Walks the tree counting leaves; each leaf must be a single voxel or have a stddev within the
// threshold, and null children are skipped.
void check_leaves(const Octree_Box& box, float threshold, int& leaves) {
  if (box.leaf) {
    ++leaves;
    const bool single = box.x1 - box.x0 == 1 && box.y1 - box.y0 == 1 && box.z1 - box.z0 == 1;
    EXPECT_TRUE(single || box.stddev <= threshold);
    return;
  }
  for (const auto& child : box.children)
    if (child) check_leaves(*child, threshold, leaves);
}

TEST(VolumeOctree, LeavesAreHomogeneous) {
  const volume_phantoms::Head head{24, 20, 10, 14, 9, 5, 3};
  Volume_3D v;
  head.build(v);
  volume_phantoms::add_noise(v, 2);
  Octree_Box root;
  // The root spans the whole 24 x 20 x 10 phantom.
  root.x1 = 24;
  root.y1 = 20;
  root.z1 = 10;
  octree_split(v.voxels, root, 2.0f);
  int leaves = 0;
  check_leaves(root, 2.0f, leaves);
  EXPECT_GT(leaves, 8);
  // Label the leaves: air, lesion, brain by their means.
  const std::pair<float, float> ranges[] = {{-10.0f, 10.0f}, {10.0f, 30.0f}, {30.0f, 50.0f}};
  Byte_Volume labels(24, 20, 10, -7);
  // Each leaf is labelled by the range its mean falls in: the air corner expects 0, the first
  // range, and a brain voxel expects 2, the third.
  octree_label_leaves(labels, root, ranges, 3);
  EXPECT_EQ(labels(0, 0, 0), 0);
  EXPECT_EQ(labels(6, 10, 5), 2);
}

TEST(VolumeOctree, SmoothingCases) {
  struct Case {
    const char* what;
    int w, h, s;
    std::function<int(int, int, int)> value;
    float threshold;
    std::function<int(int, int, int)> expected;
  };
  // The counters make the two lambdas return 19 or -19 for the first voxel filled and 10 or -10
  // for every other.
  int n1 = 0, n2 = 0;
  // One 19 with nine 10s has mean 10.9 and a standard deviation under 3, within threshold 5, so
  // the row becomes one leaf written as 10; -10.9 likewise becomes -10. No box can meet a negative
  // threshold, so every box splits down to single voxels, which keep their values. In the extent-3
  // case the pair 10, 11 averages 10.5 and is written as 10.
  const Case cases[] = {
      {"constant volume stays", 5, 4, 3, [](int, int, int) { return 17; }, 0.0f, [](int, int, int) { return 17; }},
      {"negative threshold keeps every voxel", 5, 3, 2, [](int x, int y, int z) { return x * 7 - y * 3 + z * 11; },
       -1.0f, [](int x, int y, int z) { return x * 7 - y * 3 + z * 11; }},
      {"mean 10.9 written as 10", 10, 1, 1, [&n1](int, int, int) { return n1++ == 0 ? 19 : 10; }, 5.0f,
       [](int, int, int) { return 10; }},
      {"mean -10.9 written as -10", 10, 1, 1, [&n2](int, int, int) { return n2++ == 0 ? -19 : -10; }, 5.0f,
       [](int, int, int) { return -10; }},
      // Extent 3 splits into 1 and 2: the lone first column keeps its value.
      {"extent 3 halves into 1 and 2", 3, 1, 1, [](int x, int, int) { return x == 0 ? 0 : (x == 1 ? 10 : 11); }, 1.0f,
       [](int x, int, int) { return x == 0 ? 0 : 10; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Volume_3D v;
    volume_phantoms::fill(v, c.w, c.h, c.s, c.value);
    v.octree_smooth(c.threshold);
    for (int x = 0; x < c.w; ++x)
      for (int y = 0; y < c.h; ++y)
        for (int z = 0; z < c.s; ++z) ASSERT_EQ(v.voxels(x, y, z), c.expected(x, y, z)) << x << y << z;
  }
}

// A 4 x 4 x 1 box splits only in x and y, filling slots 0 to 3 with children one voxel deep.
TEST(VolumeOctree, ThinBoxesSplitOnlyAlongTheirLongAxes) {
  Volume_3D v;
  volume_phantoms::fill(v, 4, 4, 1, [](int x, int y, int) { return x * 10 + y; });
  Octree_Box root;
  root.x1 = 4;
  root.y1 = 4;
  root.z1 = 1;
  octree_split(v.voxels, root, 0.5f);
  std::vector<int> slots;
  for (int s = 0; s < 8; ++s)
    if (root.children[s]) slots.push_back(s);
  EXPECT_EQ(slots, (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(root.children[3]->z1 - root.children[3]->z0, 1);

  Volume_3D column;
  volume_phantoms::fill(column, 1, 1, 6, [](int, int, int z) { return z * z; });
  Octree_Box c;
  c.x1 = 1;
  c.y1 = 1;
  c.z1 = 6;
  octree_split(column.voxels, c, 0.5f);
  slots.clear();
  for (int s = 0; s < 8; ++s)
    if (c.children[s]) slots.push_back(s);
  // A 1 x 1 x 6 column splits only along z, so slot 4 holds its upper half.
  EXPECT_EQ(slots, (std::vector<int>{0, 4}));
}

}  // namespace
