#include "volume/region_grower.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/support/test_support.h"
#include "tests/volume/volume_phantoms.h"

namespace {

int count_visited(const Region_Grower& g) {
  int n = 0;
  for (std::size_t k = 0; k < g.visited.size(); ++k) n += g.visited.data()[k] == 1;
  return n;
}

int count_label(const Volume_3D& v, std::int8_t label) {
  int n = 0;
  for (std::size_t k = 0; k < v.labels.size(); ++k) n += v.labels.data()[k] == label;
  return n;
}

const volume_phantoms::Head head{40, 36, 20, 24, 16, 10, 6};

TEST(RegionGrower, GrowsExactlyTheLesionInThreeDimensions) {
  Volume_3D v;
  head.build(v);
  Region_Grower g;
  g.grow_3d(v, head.lx, head.ly, head.lz, 10, 30, 0, 0, 0);
  for (int x = 0; x < head.w; ++x)
    for (int y = 0; y < head.h; ++y)
      for (int z = 0; z < head.s; ++z)
        ASSERT_EQ(g.visited(x, y, z) == 1, head.in_lesion(x, y, z)) << x << " " << y << " " << z;
  // The whole head is one region in the brain window.
  g.grow_3d(v, 20, 18, 10, 15, 50, 0, 0, 0);
  int head_voxels = 0;
  for (int x = 0; x < head.w; ++x)
    for (int y = 0; y < head.h; ++y)
      for (int z = 0; z < head.s; ++z) head_voxels += head.in_head(x, y, z);
  EXPECT_EQ(count_visited(g), head_voxels);
}

TEST(RegionGrower, InPlaneGrowthStaysInTheSeedSlice) {
  Volume_3D v;
  head.build(v);
  Region_Grower g;
  g.grow_3d(v, head.lx, head.ly, head.lz, 10, 30, 1, 1, 0);  // filter asked, but in-plane: skipped
  for (int x = 0; x < head.w; ++x)
    for (int y = 0; y < head.h; ++y)
      for (int z = 0; z < head.s; ++z)
        ASSERT_EQ(g.visited(x, y, z) == 1, z == head.lz && head.in_lesion(x, y, z));
}

TEST(RegionGrower, FrontWiderThanOneSliceIsGrownWhole) {
  // A 2 x 2 x 100 column seeded in its middle: the front runs both ways and holds more
  // entries than the 4 slots of one slice.
  Volume_3D v;
  volume_phantoms::fill(v, 2, 2, 100, [](int, int, int) { return 5; });
  Region_Grower g;
  g.grow_3d(v, 1, 1, 50, 0, 10, 0, 0, 0);
  EXPECT_EQ(count_visited(g), 400);
  EXPECT_GT(g.capacity, 4u);
}

TEST(RegionGrower, WindowIsExclusiveAndTheSeedAlwaysJoins) {
  Volume_3D v;
  volume_phantoms::fill(v, 5, 5, 3, [](int x, int, int) { return x == 2 ? 10 : (x < 2 ? 3 : 4); });
  Region_Grower g;
  g.grow_3d(v, 2, 2, 1, 3, 10, 0, 0, 0);  // seed 10 = high; neighbours 3 = low and 4
  EXPECT_EQ(g.visited(2, 2, 1), 1);
  EXPECT_EQ(g.visited(1, 2, 1), 0);
  EXPECT_EQ(g.visited(3, 2, 1), 1);  // 3 < 4 < 10
  EXPECT_EQ(count_visited(g), 1 + 2 * 5 * 3);
  // Only the seed when every neighbour lies outside the window.
  g.grow_3d(v, 2, 2, 1, 4, 9, 0, 0, 0);
  EXPECT_EQ(count_visited(g), 1);
}

TEST(RegionGrower, BlockedVoxelsStopTheGrowth) {
  Volume_3D v;
  volume_phantoms::fill(v, 6, 1, 1, [](int, int, int) { return 5; });
  Byte_Volume& labels = v.ensure_labels();
  labels.fill(0);
  labels(3, 0, 0) = label_outside;
  Region_Grower g;
  g.grow_3d(v, 0, 0, 0, 0, 10, 0, 0, 1);
  EXPECT_EQ(count_visited(g), 3);
  EXPECT_EQ(g.visited(3, 0, 0), -1);  // blocked (255)
  g.grow_3d(v, 0, 0, 0, 0, 10, 0, 0, 0);
  EXPECT_EQ(count_visited(g), 6);

  labels(3, 0, 0) = label_blocked;
  g.grow_slice(v, 0, 0, 0, 0, 10, label_front);
  EXPECT_EQ(count_label(v, label_front), 3);
}

TEST(RegionGrower, SliceGrowthLabelsItsSlice) {
  Volume_3D v;
  head.build(v);
  Region_Grower g;
  g.grow_slice(v, head.lx, head.ly, head.lz, 10, 30, label_front);
  for (int x = 0; x < head.w; ++x)
    for (int y = 0; y < head.h; ++y)
      for (int z = 0; z < head.s; ++z)
        ASSERT_EQ(v.labels(x, y, z) == label_front, z == head.lz && head.in_lesion(x, y, z));
  // Voxels already carrying the label stop a second growth at once.
  const int first = count_label(v, label_front);
  g.grow_slice(v, head.lx, head.ly, head.lz, 10, 30, label_front);
  EXPECT_EQ(count_label(v, label_front), first);

  // A 3-D growth after a slice growth on the same grower.
  g.grow_3d(v, head.lx, head.ly, head.lz, 10, 30, 0, 0, 0);
  EXPECT_GT(count_visited(g), count_label(v, label_front));
}

TEST(RegionGrower, MeanGrowthAppendsOneLinePerCall) {
  test_support::Temp_Dir dir;
  test_support::Current_Dir_Guard here(dir.path());
  Volume_3D v;
  // A diagonal line of 7s reachable only through 8 neighbours, in zeros.
  volume_phantoms::fill(v, 5, 5, 1, [](int x, int y, int) { return x == y ? 7 : 0; });
  v.voxels(0, 0, 0) = 100;  // the seed is neither summed nor counted
  Region_Grower g;
  g.grow_slice_mean(v, 0, 0, 0, 5, 9, 2);
  EXPECT_EQ(g.added_count, 4);
  EXPECT_EQ(g.added_mean, 7);
  g.grow_slice_mean(v, 0, 4, 0, 5, 9, 3);  // seed in zeros: nothing added
  EXPECT_EQ(g.added_mean, 0);
  std::ifstream in(dir.file(Region_Grower::mean_file_name));
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(all, "wartosc srednia: 7 \nwartosc srednia: 0 \n");
}

TEST(RegionGrower, MajorityFilterSmoothsTheGrownRegion) {
  // A block with one stray voxel joined through a single bridge voxel.
  Volume_3D v;
  volume_phantoms::fill(v, 12, 12, 8, [](int x, int y, int z) {
    if (x >= 2 && x <= 6 && y >= 2 && y <= 6 && z >= 2 && z <= 5) return 5;
    if (y == 4 && z == 3 && (x == 7 || x == 8)) return 5;  // a thin spur
    return 0;
  });
  Region_Grower g;
  g.grow_3d(v, 4, 4, 3, 1, 10, 0, 1, 0);
  EXPECT_EQ(g.visited(8, 4, 3), 0);  // the spur's tip is voted away
  EXPECT_EQ(g.visited(4, 4, 3), 1);
  g.release();
  EXPECT_EQ(g.allocated, 0);
  EXPECT_TRUE(g.visited.empty());
}

}  // namespace
