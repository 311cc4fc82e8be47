#include "volume/volume_3d.h"

#include <gtest/gtest.h>

#include "tests/volume/volume_phantoms.h"

namespace {

TEST(Volume3D, HistogramOfABlockInAir) {
  Volume_3D v;
  // A 4 x 3 x 2 block of 7 in a 10 x 8 x 5 volume of -3.
  volume_phantoms::fill(v, 10, 8, 5, [](int x, int y, int z) { return (x < 4 && y < 3 && z < 2) ? 7 : -3; });
  v.compute_histogram();
  EXPECT_EQ(v.min_value, -3);
  EXPECT_EQ(v.max_value, 7);
  ASSERT_EQ(v.histogram.size(), 11u);
  EXPECT_EQ(v.histogram[0], 400 - 24);  // bin 0 belongs to the minimum
  EXPECT_EQ(v.histogram[10], 24);
  EXPECT_EQ(v.histogram[5], 0);
  EXPECT_EQ(v.histogram_min_count, 0);
  EXPECT_EQ(v.histogram_max_count, 376);

  // A second call replaces the histogram.
  v.voxels(9, 7, 4) = 9;
  v.compute_histogram();
  EXPECT_EQ(v.histogram.size(), 13u);
  EXPECT_EQ(v.histogram[12], 1);
}

TEST(Volume3D, ConstantVolumeHasOneBin) {
  Volume_3D v;
  volume_phantoms::fill(v, 3, 4, 5, [](int, int, int) { return 1000; });
  v.compute_histogram();
  ASSERT_EQ(v.histogram.size(), 1u);
  EXPECT_EQ(v.histogram[0], 60);
  EXPECT_EQ(v.histogram_min_count, 60);
  EXPECT_EQ(v.histogram_max_count, 60);
}

TEST(Volume3D, ExtentsAndDerivedVolumes) {
  Volume_3D v;
  v.compute_histogram();  // no voxels: an empty range, no crash
  EXPECT_TRUE(v.histogram.empty());
  EXPECT_FALSE(v.allocate(0, 4, 4));
  EXPECT_FALSE(v.allocate(32768, 1, 1));
  ASSERT_TRUE(v.allocate(3, 2, 4));
  EXPECT_EQ(v.voxels.size(), 24u);
  // Voxel [x][y][z] is one contiguous block with z innermost.
  EXPECT_EQ(&v.voxels(1, 1, 2) - v.voxels.data(), (1 * 2 + 1) * 4 + 2);
  // New label volumes start unlabelled (-1); the other byte volumes at 0.
  Byte_Volume& labels = v.ensure_labels();
  for (std::size_t k = 0; k < labels.size(); ++k) ASSERT_EQ(labels.data()[k], label_outside);
  labels(0, 0, 0) = 5;
  EXPECT_EQ(v.ensure_labels()(0, 0, 0), 5);  // kept, not made again
  EXPECT_EQ(v.ensure_states()(2, 1, 3), 0);
  // New extents drop what depended on the old ones.
  ASSERT_TRUE(v.allocate(5, 5, 1));
  EXPECT_TRUE(v.labels.empty());
}

}  // namespace
