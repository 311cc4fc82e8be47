// Region growing over a slice or a stack: regions, merging, holes, borders and
// low-density areas.
#include <gtest/gtest.h>

#include <vector>

#include "pipeline/region_growing.h"
#include "tests/pipeline/ct_phantom.h"

namespace {

using ct_phantom::water;

TEST(RegionGrowing, UniformSliceIsOneRegion) {
  struct Case {
    int hu;
    int expected;
  };
  // The low-density window is -20 .. trunc(0.5 x 50) = 25 around water.
  for (const Case c : {Case{35, 1}, Case{10, 5}}) {
    SCOPED_TRACE(c.hu);
    std::vector<std::uint16_t> slice(64 * 64, std::uint16_t(water + c.hu));
    std::vector<std::uint8_t> out(slice.size(), 99);
    region_grow_segment(slice.data(), 64, 64, 1, water, 0, -20, 50, out.data());
    for (auto v : out) ASSERT_EQ(v, c.expected);
  }
}

TEST(RegionGrowing, NoRegionLeavesTheOutputEmpty) {
  std::vector<std::uint16_t> slice(64 * 64, std::uint16_t(water + 500));
  std::vector<std::uint8_t> out(slice.size(), 99);
  region_grow_segment(slice.data(), 64, 64, 1, water, 0, -20, 50, out.data());
  for (auto v : out) ASSERT_EQ(v, 0);
}

TEST(RegionGrowing, PhantomBrainWithBorderAndLowDensityLesion) {
  const auto p = ct_phantom::make();
  std::vector<std::uint8_t> out(p.pixels.size());
  region_grow_segment(p.pixels.data(), p.width, p.height, 1, water, 0, -20, 50, out.data());
  std::size_t brain = 0, inside = 0, skull_in = 0, lesion = 0, lesion_low = 0, border = 0, low_elsewhere = 0;
  for (std::size_t i = 0; i < out.size(); ++i) {
    EXPECT_TRUE(out[i] == 0 || out[i] == 1 || out[i] == 3 || out[i] == 4 || out[i] == 5 || out[i] == 7);
    if (p.brain[i]) ++brain, inside += (out[i] & 1) != 0;
    if (p.skull[i]) skull_in += (out[i] & 1) != 0;
    if (p.lesion[i]) ++lesion, lesion_low += (out[i] & 4) != 0;
    if (p.brain[i] && !p.lesion[i]) low_elsewhere += (out[i] & 4) != 0;
    border += (out[i] & 2) != 0;
  }
  EXPECT_GT(double(inside) / double(brain), 0.99);
  EXPECT_EQ(skull_in, 0u);
  EXPECT_GT(double(lesion_low) / double(lesion), 0.9);
  EXPECT_LT(double(low_elsewhere) / double(brain), 0.01);
  EXPECT_GT(border, 1000u);
}

// Regions of two slices merge when they overlap across the slices.
TEST(RegionGrowing, RegionsMergeAcrossSlices) {
  struct Case {
    const char* what;
    int x0, x1;  // columns of the region in slice 1
    bool merged;
  };
  const int w = 128, h = 64;
  for (const Case c : {Case{"overlapping", 20, 60, true}, Case{"apart", 50, 100, false}}) {
    SCOPED_TRACE(c.what);
    std::vector<std::uint16_t> volume(2 * w * h, std::uint16_t(water + 500));
    auto fill = [&](int z, int x0, int x1) {
      for (int y = 8; y <= 55; ++y)
        for (int x = x0; x <= x1; ++x) volume[std::size_t(z) * w * h + std::size_t(y) * w + x] = water + 30;
    };
    fill(0, 4, 40);
    fill(1, c.x0, c.x1);
    std::vector<std::uint8_t> out(volume.size());
    region_grow_segment(volume.data(), w, h, 2, water, 0, -20, 50, out.data());
    const bool first = out[std::size_t(30) * w + 20] & 1;
    const bool second = out[std::size_t(w) * h + std::size_t(30) * w + (c.x0 + c.x1) / 2] & 1;
    EXPECT_TRUE(second);  // the larger region
    EXPECT_EQ(first, c.merged);
  }
}

// A stack of 768 regions in cells of 31 x 31 behind walls (columns and rows 1 mod 32), so
// that labels pass 255 from the second slice on. The largest region is the first full cell
// of slice 0 (label 18, after the strips along row 0 and column 0); the cells right above
// it touch it across the slices in every voxel but carry labels above 255, which take no
// part in the merge, so the result is that one cell: its edge marked border (3), its
// inside 1, nothing in the other slices.
TEST(RegionGrowing, ManyRegionsStayWithinTheTables) {
  const int w = 512, h = 512, slices = 3;
  std::vector<std::uint16_t> volume(std::size_t(slices) * w * h);
  for (int z = 0; z < slices; ++z)
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        volume[std::size_t(z) * w * h + std::size_t(y) * w + x] =
            (x % 32 == 1 || y % 32 == 1) ? water + 900 : water + 30;
  std::vector<std::uint8_t> out(volume.size());
  region_grow_segment(volume.data(), w, h, slices, water, 0, -20, 50, out.data());
  std::size_t wrong = 0;
  for (int z = 0; z < slices; ++z)
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const bool in_cell = z == 0 && x >= 2 && x <= 32 && y >= 2 && y <= 32;
        const bool edge = in_cell && (x == 2 || x == 32 || y == 2 || y == 32);
        const int expected = edge ? 3 : in_cell ? 1 : 0;
        if (out[std::size_t(z) * w * h + std::size_t(y) * w + x] != expected && wrong++ < 5)
          ADD_FAILURE() << "voxel " << x << "," << y << "," << z << " is "
                        << int(out[std::size_t(z) * w * h + std::size_t(y) * w + x]) << ", expected " << expected;
      }
  EXPECT_EQ(wrong, 0u);
}

TEST(RegionGrowing, HistogramWindowFindsTheSecondPeak) {
  // Most samples at 24 (air), the next most frequent above it at 1060.
  std::vector<std::uint16_t> samples(1000, 24);
  samples.insert(samples.end(), 300, 1060);
  samples.insert(samples.end(), 100, 2400);
  int low = 0, high = 0;
  histogram_window(Region_Grow_Volume{samples.data(), int(samples.size()), 1, 1, water}, 60, low, high);
  EXPECT_EQ(low, 1060 - water - 30);
  EXPECT_EQ(high, low + 60);
}

// Two slices of 6 x 4 with a wall in column 2: the seed (0, 1, 0) fills its own side of
// its slice, and with the spatial neighbours also the side of slice 1 above it.
TEST(RegionGrowing, GrowFromNeighboursInPlaneOrSpatial) {
  const int w = 6, h = 4;
  std::vector<std::uint16_t> volume(std::size_t(2) * w * h, std::uint16_t(water + 30));
  for (int z = 0; z < 2; ++z)
    for (int y = 0; y < h; ++y) volume[std::size_t(z) * w * h + std::size_t(y) * w + 2] = water + 900;
  const Region_Grow_Volume v{volume.data(), w, h, 2, water};
  struct Case {
    int in_plane_only;
    std::int64_t filled;
    int slice1_left;
  };
  for (const Case c : {Case{1, 8, 0}, Case{0, 16, 7}}) {
    SCOPED_TRACE(c.in_plane_only);
    std::vector<std::uint16_t> labels(volume.size(), 0);
    EXPECT_EQ(grow_from_neighbours(0, 1, 0, 7, v, -20, 50, labels.data(), c.in_plane_only), c.filled);
    for (int z = 0; z < 2; ++z)
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const int expected = x < 2 ? (z == 0 ? 7 : c.slice1_left) : 0;
          EXPECT_EQ(labels[std::size_t(z) * w * h + std::size_t(y) * w + x], expected) << x << "," << y << "," << z;
        }
  }
  std::vector<std::uint16_t> labels(volume.size(), 0);
  EXPECT_EQ(grow_from_neighbours(2, 1, 0, 7, v, -20, 50, labels.data(), 0), 0);  // seed on the wall
  for (auto l : labels) EXPECT_EQ(l, 0);
}

TEST(RegionGrowing, SortBytesAndCrossMedian) {
  std::uint8_t bytes[] = {5, 255, 0, 7, 5};
  sort_bytes(bytes, 5);
  EXPECT_EQ(std::vector<std::uint8_t>(bytes, bytes + 5), (std::vector<std::uint8_t>{0, 5, 5, 7, 255}));

  // Slice 0 (4 x 3): (1, 1) is 0 among crosses of 9 and becomes 9; (2, 1) then takes the
  // median of its cross as it was before the pass, 0 0 0 9 9, and becomes 0. The border
  // stays. Slice 1 is filtered on its own: a spike of 200 among 10s goes.
  std::vector<std::uint8_t> volume = {0,  9,  0,  0,  //
                                      9,  0,  9,  0,  //
                                      0,  9,  9,  0,  //
                                      10, 10, 10, 10, 10, 200, 10, 10, 10, 10, 10, 10};
  median_filter_cross(volume.data(), 4, 3, 2);
  EXPECT_EQ(volume, (std::vector<std::uint8_t>{0,  9,  0,  0,  9,  9,  0,  0,  0,  9,  9,  0,  //
                                               10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10}));
}

}  // namespace
