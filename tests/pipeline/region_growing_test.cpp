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

// A stack of many small regions: labels beyond 255 take no part in the merge
// and are never used as table indices.
TEST(RegionGrowing, ManyRegionsStayWithinTheTables) {
  const int w = 512, h = 512, slices = 3;
  std::vector<std::uint16_t> volume(std::size_t(slices) * w * h);
  for (int z = 0; z < slices; ++z)
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        volume[std::size_t(z) * w * h + std::size_t(y) * w + x] =
            (x % 32 == 31 || y % 32 == 31) ? water + 900 : water + 30;
  std::vector<std::uint8_t> out(volume.size());
  region_grow_segment(volume.data(), w, h, slices, water, 0, -20, 50, out.data());
  std::size_t inside = 0;
  for (auto v : out) inside += v & 1;
  EXPECT_GT(inside, 0u);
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

}  // namespace
