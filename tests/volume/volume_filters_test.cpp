#include "volume/volume_filters.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "tests/volume/volume_phantoms.h"

namespace {

// A slice of 3 x 3 values given row by row (y), each row along x.
void fill_3x3(Volume_3D& v, const std::vector<int>& rows, int slices = 1) {
  volume_phantoms::fill(v, 3, 3, slices, [&](int x, int y, int) { return rows[y * 3 + x]; });
}

TEST(VolumeFilters, MediansOfHandCheckedWindows) {
  struct Case {
    const char* what;
    std::vector<int> window;  // 3 x 3
    int centre;
  };
  const Case cases[] = {
      {"four ones, five nines", {1, 9, 1, 9, 9, 9, 1, 9, 1}, 9},
      {"five ones, four nines", {9, 1, 9, 1, 1, 1, 9, 1, 9}, 1},
      {"ascending", {1, 2, 3, 4, 5, 6, 7, 8, 9}, 5},
      {"negatives", {-5, -4, -3, -2, -1, 0, 1, 2, 3}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Volume_3D v;
    fill_3x3(v, c.window);
    median_filter_slices(v);
    EXPECT_EQ(v.voxels(1, 1, 0), c.centre);
    EXPECT_EQ(v.voxels(0, 0, 0), c.window[0]);  // border kept

    Volume_3D one_slice;
    fill_3x3(one_slice, c.window);
    median_filter_3d(one_slice);  // one slice: its own 3 x 3 median
    EXPECT_EQ(one_slice.voxels(1, 1, 0), c.centre);

    Volume_3D masked;
    fill_3x3(masked, c.window);
    Int_Slice array(3, 3);
    for (int x = 0; x < 3; ++x)
      for (int y = 0; y < 3; ++y) array(x, y) = c.window[y * 3 + x];
    Byte_Slice mask(3, 3, 0);
    masked.median_3x3_masked(array, mask);
    EXPECT_EQ(array(1, 1), c.centre);
  }
}

TEST(VolumeFilters, MaskedFiltersLeaveMinusOnePoints) {
  Volume_3D v;
  fill_3x3(v, {1, 9, 1, 9, 0, 9, 1, 9, 1});
  Int_Slice array(3, 3);
  for (int x = 0; x < 3; ++x)
    for (int y = 0; y < 3; ++y) array(x, y) = v.voxels(x, y, 0);
  Byte_Slice mask(3, 3, 0);
  mask(1, 1) = -1;
  v.median_3x3_masked(array, mask);
  EXPECT_EQ(array(1, 1), 0);
}

TEST(VolumeFilters, SevenPointMedianAlongAColumn) {
  Volume_3D v;
  v.allocate(3, 7, 1);
  Int_Slice array(3, 7);
  const int column[7] = {0, 5, 0, 5, 5, 0, 5};  // sorted: 0 0 0 5 5 5 5
  for (int y = 0; y < 7; ++y) array(1, y) = column[y];
  Byte_Slice mask(3, 7, 0);
  v.median_row7_masked(array, mask);
  EXPECT_EQ(array(1, 3), 5);
  EXPECT_EQ(array(1, 2), 0);  // outside 3 .. height - 4: kept
  EXPECT_EQ(array(0, 3), 0);  // border column kept
}

TEST(VolumeFilters, SixNeighbourMedian) {
  Volume_3D v;
  volume_phantoms::fill(v, 3, 3, 3, [](int x, int y, int z) { return (x == 1 && y == 1) ? 100 * z + 50 : 0; });
  v.voxels(1, 1, 1) = 1000;
  v.voxels(0, 1, 1) = 10;
  v.voxels(2, 1, 1) = 20;
  v.voxels(1, 0, 1) = 30;
  v.voxels(1, 2, 1) = 40;
  // Centre window: 1000, the in-plane 10, 20, 30, 40 and the 50 and 250 of the slices
  // below and above: median 40.
  v.median_6_neighbours();
  EXPECT_EQ(v.voxels(1, 1, 1), 40);
  Volume_3D thin;
  volume_phantoms::fill(thin, 3, 3, 2, [](int x, int, int) { return x * 10; });
  thin.voxels(1, 1, 0) = 77;
  thin.median_6_neighbours();  // thinner than 3 slices: unchanged
  EXPECT_EQ(thin.voxels(1, 1, 0), 77);
}

TEST(VolumeFilters, RoundHalfUp) {
  EXPECT_EQ(round_half_up(2.5), 3);
  EXPECT_EQ(round_half_up(-2.5), -2);
  EXPECT_EQ(round_half_up(2.4999), 2);
  EXPECT_EQ(round_half_up(-0.6), -1);
}

TEST(VolumeFilters, FiveByFiveKernels) {
  // Value x^2 + 3y in every slice.
  auto value = [](int x, int y, int) { return x * x + 3 * y; };
  Volume_3D v;
  volume_phantoms::fill(v, 7, 6, 2, value);
  Kernel_Filter_5x5 line;
  line.set_kernel(kernel_line_x5);  // sum 5: mean of x - 2 .. x + 2 at the same y
  line.apply_to_volume(v);
  // The mean of x^2 over five columns is x^2 + 2, exactly.
  EXPECT_EQ(v.voxels(3, 2, 1), 9 + 2 + 6);
  EXPECT_EQ(v.voxels(2, 3, 0), 4 + 2 + 9);
  EXPECT_EQ(v.voxels(1, 2, 0), value(1, 2, 0));  // two outermost rows and columns kept
  EXPECT_EQ(v.voxels(3, 4, 0), value(3, 4, 0));

  Volume_3D d;
  volume_phantoms::fill(d, 6, 6, 1, value);
  Kernel_Filter_5x5 diff;
  diff.set_kernel(kernel_diff_x);  // sum 0: not scaled
  diff.apply_to_volume(d);
  EXPECT_EQ(d.voxels(3, 2, 0), 9 - 4);  // value at x minus value at x - 1
  diff.set_kernel(kernel_laplacian_8);
  Volume_3D l;
  volume_phantoms::fill(l, 5, 5, 1, [](int x, int y, int) { return x == 2 && y == 2 ? 10 : 1; });
  diff.apply_to_volume(l);
  EXPECT_EQ(l.voxels(2, 2, 0), 80 - 8);

  Volume_3D narrow;
  volume_phantoms::fill(narrow, 4, 9, 1, value);
  line.apply_to_volume(narrow);  // below 5 wide: unchanged
  for (int x = 0; x < 4; ++x)
    for (int y = 0; y < 9; ++y) EXPECT_EQ(narrow.voxels(x, y, 0), value(x, y, 0));

  // The masked form leaves points of -1.
  Int_Slice array(5, 5, 0);
  for (int x = 0; x < 5; ++x)
    for (int y = 0; y < 5; ++y) array(x, y) = value(x, y, 0);
  Byte_Slice mask(5, 5, 0);
  mask(2, 2) = -1;
  Int_Slice kept = array;
  line.apply_masked(5, 5, array, mask);
  EXPECT_EQ(array(2, 2), kept(2, 2));
  mask(2, 2) = 0;
  line.apply_masked(5, 5, array, mask);
  EXPECT_EQ(array(2, 2), (0 + 1 + 4 + 9 + 16) / 5 + 6);
}

TEST(VolumeFilters, CubicKernelOfOddAndEvenSizes) {
  Volume_3D v;
  volume_phantoms::fill(v, 5, 5, 5, [](int x, int y, int z) { return x + 10 * y + 100 * z; });
  Kernel_Filter_Cubic box;
  box.set_size(3);
  box.weights.fill(1);
  box.apply(v);
  EXPECT_EQ(v.voxels(2, 2, 2), 27 * 222);  // unnormalised sum of 27 values averaging 222
  EXPECT_EQ(v.voxels(0, 2, 2), 220);       // outside the interior: kept

  // An even size reaches one further on the high side and never past the volume.
  Volume_3D e;
  volume_phantoms::fill(e, 3, 3, 3, [](int x, int y, int z) { return x + 10 * y + 100 * z; });
  Kernel_Filter_Cubic pair;
  pair.set_size(2);
  pair.weights.fill(1);
  pair.apply(e);
  EXPECT_EQ(e.voxels(0, 0, 0), 4 * (1 + 10 + 100));  // x + 10y + 100z summed over 0..1 cubed
  EXPECT_EQ(e.voxels(1, 1, 1), 8 * 111 + 4 * (1 + 10 + 100));
  EXPECT_EQ(e.voxels(2, 2, 2), 222);  // its neighbourhood would leave the volume: kept

  Volume_3D small;
  volume_phantoms::fill(small, 2, 5, 5, [](int, int, int) { return 1; });
  box.apply(small);  // thinner than 3 along x: unchanged
  EXPECT_EQ(small.voxels(1, 2, 2), 1);
  box.release();
  box.apply(v);  // no weights: nothing happens
}

TEST(VolumeFilters, MedianFilter3dUsesTwentySevenValues) {
  Volume_3D v;
  // 14 of the 27 values of the centre window are 8, the rest 1.
  int n = 0;
  volume_phantoms::fill(v, 3, 3, 3, [&n](int, int, int) { return n++ < 13 ? 1 : 8; });
  median_filter_3d(v);
  EXPECT_EQ(v.voxels(1, 1, 1), 8);
  EXPECT_EQ(compare_voxel_values(&n, &n), 0);
}

struct Vote_Case {
  const char* what;
  int slices;
  std::vector<std::pair<std::array<int, 3>, std::int8_t>> set;  // voxels set before the vote
  std::array<int, 3> probe;
  std::int8_t expected3d;
  std::int8_t expected_slices;
};

TEST(VolumeFilters, MajorityVotes) {
  // Masks of 5 x 5 x slices, empty but for the listed voxels.
  std::vector<std::pair<std::array<int, 3>, std::int8_t>> block;
  for (int x = 1; x <= 3; ++x)
    for (int y = 1; y <= 3; ++y)
      for (int z = 0; z < 3; ++z)
        if (!(x == 2 && y == 2 && z == 1)) block.push_back({{x, y, z}, 1});
  std::vector<std::pair<std::array<int, 3>, std::int8_t>> minus_ring;
  for (int x = 1; x <= 3; ++x)
    for (int y = 1; y <= 3; ++y)
      if (!(x == 2 && y == 2)) minus_ring.push_back({{x, y, 0}, -1});
  const Vote_Case cases[] = {
      {"isolated voxel is cleared", 3, {{{2, 2, 1}, 1}}, {2, 2, 1}, 0, 0},
      {"hole in a block is filled", 3, block, {2, 2, 1}, 1, 1},
      {"minus one is never changed", 3, {{{2, 2, 1}, -1}}, {2, 2, 1}, -1, -1},
      {"minus one neighbours count as set", 1, minus_ring, {2, 2, 0}, 1, 1},
      {"one slice votes 5 of 9", 1, {{{1, 1, 0}, 1}, {{2, 1, 0}, 1}, {{3, 1, 0}, 1}, {{1, 2, 0}, 1}, {{2, 3, 0}, 1}},
       {2, 2, 0}, 1, 1},
      {"one slice, 4 of 9 is not enough", 1, {{{1, 1, 0}, 1}, {{2, 1, 0}, 1}, {{3, 1, 0}, 1}, {{1, 2, 0}, 1}},
       {2, 2, 0}, 0, 0},
      {"border is kept", 3, {{{0, 2, 1}, 1}}, {0, 2, 1}, 1, 1},
  };
  for (const Vote_Case& c : cases) {
    SCOPED_TRACE(c.what);
    Volume_3D v;
    v.allocate(5, 5, c.slices);
    Byte_Volume a(5, 5, c.slices, 0);
    for (const auto& [p, value] : c.set) a(p[0], p[1], p[2]) = value;
    Byte_Volume b = a;
    majority_filter_3d(v, a);
    majority_filter_slices(v, b);
    EXPECT_EQ(a(c.probe[0], c.probe[1], c.probe[2]), c.expected3d);
    EXPECT_EQ(b(c.probe[0], c.probe[1], c.probe[2]), c.expected_slices);
  }
}

TEST(VolumeFilters, MajorityVoteAtTheLastSlice) {
  // The last slice counts itself for the missing plane above: planes 1, 2 and 2.
  Volume_3D v;
  v.allocate(3, 3, 3);
  Byte_Volume mask(3, 3, 3, 0);
  for (int x = 0; x < 3; ++x)
    for (int y = 0; y < 3; ++y) mask(x, y, 2) = 1;  // 9 set in the last plane: 18 of 27
  majority_filter_3d(v, mask);
  EXPECT_EQ(mask(1, 1, 2), 1);
  EXPECT_EQ(mask(1, 1, 1), 0);  // 9 of 27 below
  Byte_Volume first(3, 3, 3, 0);
  for (int x = 0; x < 3; ++x)
    for (int y = 0; y < 3; ++y) first(x, y, 0) = 1;  // planes 0, 0 and 1: 18 of 27
  majority_filter_3d(v, first);
  EXPECT_EQ(first(1, 1, 0), 1);
}

}  // namespace
