#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "tests/volume/volume_phantoms.h"
#include "volume/volume_3d.h"

namespace {

int count_edge_label(const Volume_3D& v, std::int8_t label) {
  int n = 0;
  for (std::size_t k = 0; k < v.edge_labels.size(); ++k) n += v.edge_labels.data()[k] == label;
  return n;
}

TEST(VolumeEdgeMaps, UniformVolumesHaveNoInteriorEdges) {
  for (int value : {0, 10, 30}) {
    SCOPED_TRACE(value);
    Volume_3D v;
    volume_phantoms::fill(v, 12, 11, 3, [value](int, int, int) { return value; });
    v.edge_contours();
    // The two outer rows and columns keep their entry value through each directional
    // pass: from 14 on they sum to an edge there. The interior has none.
    for (int x = 4; x < 8; ++x)
      for (int y = 4; y < 7; ++y)
        for (int z = 0; z < 3; ++z) {
          EXPECT_EQ(v.edge_labels(x, y, z), 0);
          EXPECT_EQ(v.voxels(x, y, z), 0);
        }
    if (value == 0) {
      EXPECT_EQ(count_edge_label(v, 1), 0);
    }
    if (value == 30) {
      EXPECT_GT(count_edge_label(v, 1), 0);
    }

    Volume_3D l;
    volume_phantoms::fill(l, 12, 11, 3, [value](int, int, int) { return value; });
    l.laplacian_bands();
    for (int x = 2; x < 10; ++x)
      for (int y = 2; y < 9; ++y) EXPECT_EQ(l.edge_labels(x, y, 1), 0);
  }
}

TEST(VolumeEdgeMaps, ContoursFollowABlock) {
  Volume_3D v;
  volume_phantoms::fill(v, 24, 24, 2, [](int x, int y, int) { return (x >= 8 && x < 16 && y >= 8 && y < 16) ? 100 : 0; });
  v.edge_contours();
  EXPECT_EQ(v.edge_labels(12, 12, 0), 0);  // inside the block
  EXPECT_EQ(v.edge_labels(3, 3, 1), 0);    // far outside
  int near_border = 0;
  for (int y = 6; y < 18; ++y) near_border += v.edge_labels(8, y, 0) + v.edge_labels(7, y, 0);
  EXPECT_GT(near_border, 0);
}

TEST(VolumeEdgeMaps, LaplacianBands) {
  struct Case {
    int value;
    std::vector<std::pair<std::array<int, 2>, int>> bands;  // (dx, dy) from the bright voxel, band
  };
  const Case cases[] = {
      // The kernel's weights around its 16: -2 beside it, -1 diagonally and two away.
      {25, {{{0, 0}, 6}, {{1, 0}, 2}, {{0, -1}, 2}, {{1, 1}, 1}, {{2, 0}, 1}, {{3, 0}, 0}}},
      {75, {{{1, 0}, 6}, {{2, 0}, 3}, {{-1, -1}, 3}}},
      {1, {{{0, 0}, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    Volume_3D v;
    volume_phantoms::fill(v, 11, 11, 1, [&c](int x, int y, int) { return x == 5 && y == 5 ? c.value : 0; });
    v.laplacian_bands();
    for (const auto& [d, band] : c.bands) EXPECT_EQ(v.edge_labels(5 + d[0], 5 + d[1], 0), band) << d[0] << "," << d[1];
    EXPECT_EQ(v.voxels(5, 5, 0), 16 * c.value);  // the voxels become the magnitude
  }
}

// A head in a skull, split by a falx along x = 64, in slices 0 .. s - 1.
void build_head(Volume_3D& v, int slices) {
  volume_phantoms::fill(v, 128, 128, slices, [](int x, int y, int) {
    const double dx = (x - 64) / 48.0, dy = (y - 64) / 56.0;
    const double r = dx * dx + dy * dy;
    if (r > 1.0) return 0;
    if (r > 0.85) return 1000;  // skull
    return x == 63 || x == 64 ? 10 : 40;
  });
}

TEST(VolumeEdgeMaps, MidlineTracing) {
  Volume_3D v;
  build_head(v, 14);
  const Int_Volume entry = v.voxels;
  v.trace_midline();
  EXPECT_EQ(v.voxels.size(), entry.size());
  EXPECT_TRUE(std::equal(entry.data(), entry.data() + entry.size(), v.voxels.data()));  // voxels unchanged
  int midline = 0;
  for (int x = 0; x < 128; ++x)
    for (int y = 0; y < 128; ++y)
      for (int z = 0; z < 14; ++z) {
        const std::int8_t e = v.edge_labels(x, y, z);
        const bool window = z >= 8 && z <= 12 && y >= 30 && y < 98 && x >= 30 && x < 98;
        if (window) {
          ASSERT_NE(e, 2);  // walk marks inside the window are collapsed and cleared
        }
        if (e != 3) continue;
        ++midline;
        EXPECT_TRUE(z >= 8 && z <= 12) << z;
        EXPECT_TRUE(y >= 30 && y < 98 && x >= 30 && x < 98);
        EXPECT_LE(std::abs(x - 63.5), 3.0) << x << " " << y << " " << z;
      }
  EXPECT_GT(midline, 5 * 40);  // most rows of the five traced slices
  EXPECT_GT(count_edge_label(v, 1), 0);  // the skull's strong edges

  Volume_3D thin;
  build_head(thin, 9);
  thin.trace_midline();
  EXPECT_EQ(count_edge_label(thin, 3), 0);  // fewer than 10 slices: no midline
}

TEST(VolumeEdgeMaps, TracingEndsOnAnyVolume) {
  // Noise with strong edges everywhere: the traces and walks still end, the voxels stay,
  // and the labels keep to their places: with 10 slices only slice 8 is traced, its
  // midline points lie 30 or more inside the slice's sides, front and back, and no walk
  // mark stays there; the other slices hold strong edges (1) and nothing else.
  const int w = 96, h = 96, s = 10;
  Volume_3D v;
  volume_phantoms::fill(v, w, h, s, [](int x, int y, int z) { return ((x * 7 + y * 13 + z * 3) % 5) * 400; });
  const Int_Volume entry = v.voxels;
  v.trace_midline();
  ASSERT_EQ(v.voxels.size(), entry.size());
  EXPECT_TRUE(std::equal(entry.data(), entry.data() + entry.size(), v.voxels.data()));
  ASSERT_EQ(v.edge_labels.size(), entry.size());
  int strong = 0;
  for (int z = 0; z < s; ++z)
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const std::int8_t e = v.edge_labels(x, y, z);
        const bool window = z == 8 && x >= 30 && x < w - 30 && y >= 30 && y < h - 30;
        strong += e == 1;
        if (z != 8)
          ASSERT_TRUE(e == 0 || e == 1) << x << "," << y << "," << z << ": " << int(e);
        else if (window)
          ASSERT_TRUE(e == 0 || e == 1 || e == 3) << x << "," << y << ": " << int(e);
        else
          ASSERT_TRUE(e == 0 || e == 1 || e == 2) << x << "," << y << ": " << int(e);
      }
  EXPECT_GT(strong, w * h * s / 4);
}

}  // namespace
