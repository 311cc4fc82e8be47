#include "volume/midline.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/volume/volume_phantoms.h"

namespace {

// One 200 x 200 slice: a head (ellipse, labels 1, value 40) on background (-1), split by
// a darker falx two voxels wide along x = 100 + tilt * (y - 100).
void build_slice(Volume_3D& v, double tilt) {
  const int w = 200, h = 200;
  v.allocate(w, h, 1);
  Byte_Volume& labels = v.ensure_labels();
  for (int x = 0; x < w; ++x)
    for (int y = 0; y < h; ++y) {
      const double dx = (x - 100) / 60.0, dy = (y - 100) / 62.0;
      const bool head = dx * dx + dy * dy <= 1.0;
      labels(x, y, 0) = head ? 1 : label_outside;
      const double falx = 100 + tilt * (y - 100);
      v.voxels(x, y, 0) = !head ? 0 : (std::fabs(x + 0.5 - falx) <= 1.0 ? 10 : 40);
    }
}

struct Midline_Stats {
  int points = 0;
  int min_y = 1000, max_y = -1;
  double worst = 0.0;         // distance from the falx over the whole line
  double worst_middle = 0.0;  // over rows 60 .. 140, where the edges reach
};

Midline_Stats midline_of(const Volume_3D& v, double tilt) {
  Midline_Stats s;
  for (int x = 0; x < v.width; ++x)
    for (int y = 0; y < v.height; ++y)
      if (v.labels(x, y, 0) == label_midline) {
        ++s.points;
        s.min_y = std::min(s.min_y, y);
        s.max_y = std::max(s.max_y, y);
        const double off = std::fabs(x + 0.5 - (100 + tilt * (y - 100)));
        s.worst = std::max(s.worst, off);
        if (y >= 60 && y <= 140) s.worst_middle = std::max(s.worst_middle, off);
      }
  return s;
}

TEST(VolumeMidline, FindsTheFalxOfASymmetricHead) {
  for (double tilt : {0.0, 0.05, -0.08}) {
    SCOPED_TRACE(tilt);
    Volume_3D v;
    build_slice(v, tilt);
    v.find_midline(0, 6, 2);
    const Midline_Stats s = midline_of(v, tilt);
    EXPECT_GT(s.max_y - s.min_y, 80);   // runs most of the way from front to back
    EXPECT_EQ(s.points, s.max_y - s.min_y + 1);  // one point per row
    // Within a voxel of the falx where its edges reach (on a slope the smoothing's integer
    // divisions pull a little further left); the ends, near the outline where the edges
    // are cleared, stay where the end search put them.
    EXPECT_LE(s.worst_middle, tilt == 0.0 ? 1.0 : 2.0);
    EXPECT_LE(s.worst, 4.0);
    // A second search replaces the first midline.
    v.find_midline(0, 6, 2);
    EXPECT_LE(std::abs(midline_of(v, tilt).points - s.points), 2);
  }
}

TEST(VolumeMidline, NoOutlineNoMidline) {
  Volume_3D v;
  volume_phantoms::fill(v, 120, 120, 1, [](int x, int, int) { return x == 60 ? 0 : 40; });
  v.ensure_labels().fill(1);  // no background anywhere
  v.labels(5, 5, 0) = label_midline;
  v.find_midline(0, 5, 1);
  for (std::size_t k = 0; k < v.labels.size(); ++k) ASSERT_NE(v.labels.data()[k], label_midline);
  v.find_midline(3, 5, 1);  // a slice that does not exist: nothing happens
}

TEST(VolumeMidline, LinesAndRecentring) {
  // A steep line writes every row and every column between its ends.
  Byte_Slice map(20, 20, 0);
  draw_line(2, 1, 5, 16, map, 3);
  for (int y = 1; y <= 16; ++y) {
    int n = 0;
    for (int x = 0; x < 20; ++x) n += map(x, y) == 3;
    EXPECT_GE(n, 1) << y;
  }
  EXPECT_EQ(map(2, 1), 3);
  EXPECT_EQ(map(5, 16), 3);
  // Vertical and horizontal lines and single points are drawn straight.
  Byte_Slice straight(10, 10, 0);
  draw_line(4, 2, 4, 7, straight, 3);
  draw_line(1, 9, 6, 9, straight, 3);
  draw_line(8, 8, 8, 8, straight, 3);
  for (int y = 2; y <= 7; ++y) EXPECT_EQ(straight(4, y), 3);
  for (int x = 1; x <= 6; ++x) EXPECT_EQ(straight(x, 9), 3);
  EXPECT_EQ(straight(8, 8), 3);
  draw_line(-3, -3, 30, 25, straight, 5);  // ends outside the map: nothing written outside

  Int_Slice edges(12, 3, 0);
  Byte_Slice m(12, 3, 0);
  edges(8, 1) = 1;  // more edge to the right: pulled right
  edges(9, 1) = 1;
  edges(3, 1) = 1;
  EXPECT_EQ(recentre_point(6, 1, m, edges, 4), 7);
  m(5, 1) = 1;  // an outline point at distance 1 stops the walk at once
  EXPECT_EQ(recentre_point(6, 1, m, edges, 4), 6);

  // Smoothing keeps a straight line; on a slope the integer divisions round it down,
  // seven passes over.
  std::vector<std::int16_t> points = {12, 12, 12, 12, 12}, work;
  Int_Slice flat(30, 30, 0);
  Byte_Slice none(30, 30, 0);
  refine_midline(0, points, work, 3, flat, none);
  EXPECT_EQ(work, (std::vector<std::int16_t>{12, 12, 12, 12, 12}));
  points = {10, 11, 12, 13, 14, 15};
  refine_midline(0, points, work, 3, flat, none);
  EXPECT_EQ(work, (std::vector<std::int16_t>{10, 10, 10, 10, 11, 11}));
  std::vector<std::int16_t> one = {7};
  refine_midline(0, one, work, 3, flat, none);
  EXPECT_EQ(work, (std::vector<std::int16_t>{7}));
}

}  // namespace
