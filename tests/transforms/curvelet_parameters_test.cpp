// Layout of the curvelet coefficients and the grid parameters of every wedge.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "transforms/curvelet_transform.h"

namespace {

struct Grid {
  std::vector<std::vector<double>> step_1, step_2, centre_1, centre_2;
  std::vector<std::vector<std::int32_t>> size_1, size_2;
  int result = 0;
  Grid(int n1, int n2, int scales, int angles, int allcurvelets) {
    result =
        curvelet_parameters(n1, n2, scales, angles, allcurvelets, step_1, step_2, centre_1, centre_2, size_1, size_2);
  }
};

Curvelet_Coefficients forward_of_ramp(int n1, int n2, int scales, int angles, int allcurvelets) {
  Real_Matrix image(n1, n2);
  for (int y = 0; y < n2; ++y)
    for (int x = 0; x < n1; ++x) image.at(x, y) = x + 2.0 * y;
  Curvelet_Coefficients c;
  const float keep_all = 0.0f;
  EXPECT_EQ(curvelet_forward(n1, n2, scales, angles, allcurvelets, image, c, &keep_all), 0);
  return c;
}

// Entry counts and extents per scale, worked out by hand from the band extents
// (R = L / 2, S = 2 floor(R) + 1) and the wedge rectangles (odd ceilings).
TEST(CurveletLayout, WedgeCountsAndExtentsPerScale) {
  struct Extents {
    int entries_from, entries_to, e1, e2;  // entries from..to inclusive have e1 x e2
  };
  struct Case {
    int n1, n2, scales, angles, allcurvelets, scale;
    std::vector<Extents> extents;
    int entry_count;
  };
  const Case cases[] = {
      // 16 x 16, three scales, eight angles.
      {16, 16, 3, 8, 0, 0, {{0, 0, 5, 5}}, 1},
      {16, 16, 3, 8, 0, 1, {{0, 1, 5, 11}, {2, 3, 11, 5}, {4, 5, 5, 11}, {6, 7, 11, 5}}, 8},
      {16, 16, 3, 8, 0, 2, {{0, 0, 16, 16}}, 1},
      {16, 16, 3, 8, 1, 0, {{0, 0, 5, 5}}, 1},
      {16, 16, 3, 8, 1, 1, {{0, 1, 5, 11}, {2, 3, 11, 5}, {4, 5, 5, 11}, {6, 7, 11, 5}}, 8},
      {16, 16, 3, 8, 1, 2, {{0, 3, 9, 11}, {4, 7, 11, 9}, {8, 11, 9, 11}, {12, 15, 11, 9}}, 16},
      // 24 x 20: the quadrants pointing along the second index exchange extents.
      {24, 20, 3, 8, 0, 0, {{0, 0, 9, 7}}, 1},
      {24, 20, 3, 8, 0, 1, {{0, 1, 7, 15}, {2, 3, 17, 7}, {4, 5, 7, 15}, {6, 7, 17, 7}}, 8},
      // One scale: the whole spectrum, or its 4/3 extension.
      {16, 16, 1, 8, 0, 0, {{0, 0, 16, 16}}, 1},
      {16, 16, 1, 8, 1, 0, {{0, 0, 21, 21}}, 1},
      // Angle counts that are not multiples of 4 leave trailing entries empty;
      // below 4 every entry stays empty.
      {16, 16, 3, 10, 0, 1, {{0, 1, 5, 11}, {2, 3, 11, 5}, {4, 5, 5, 11}, {6, 7, 11, 5}, {8, 9, 0, 0}}, 10},
      {16, 16, 3, 2, 0, 1, {{0, 1, 0, 0}}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.n1 << "x" << c.n2 << " scales " << c.scales << " angles " << c.angles
                                    << " all " << c.allcurvelets << " scale " << c.scale);
    const Curvelet_Coefficients coefficients = forward_of_ramp(c.n1, c.n2, c.scales, c.angles, c.allcurvelets);
    ASSERT_EQ(coefficients.size(), static_cast<std::size_t>(c.scales));
    const auto& entries = coefficients[c.scale];
    ASSERT_EQ(entries.size(), static_cast<std::size_t>(c.entry_count));
    for (const Extents& e : c.extents)
      for (int k = e.entries_from; k <= e.entries_to; ++k) {
        EXPECT_EQ(entries[k].extent_i(), e.e1) << "entry " << k;
        EXPECT_EQ(entries[k].extent_j(), e.e2) << "entry " << k;
      }
  }
}

TEST(CurveletLayout, AngleCountsPerScale) {
  struct Case {
    int allcurvelets;
    std::vector<int> counts;  // scales 0 .. 5
  };
  const Case cases[] = {{1, {1, 8, 16, 16, 32, 32}}, {0, {1, 8, 16, 16, 32, 1}}};
  for (const Case& c : cases) {
    const Curvelet_Coefficients coefficients = forward_of_ramp(64, 64, 6, 8, c.allcurvelets);
    ASSERT_EQ(coefficients.size(), 6u);
    for (int s = 0; s < 6; ++s) {
      EXPECT_EQ(curvelet_angle_count(s, 6, 8, c.allcurvelets), c.counts[s]) << "scale " << s;
      EXPECT_EQ(coefficients[s].size(), static_cast<std::size_t>(c.counts[s])) << "scale " << s;
    }
    if (c.allcurvelets != 1) {
      EXPECT_EQ(coefficients[5][0].extent_i(), 64);
      EXPECT_EQ(coefficients[5][0].extent_j(), 64);
    }
  }
}

TEST(CurveletLayout, WedgesAndLowPassHaveOddExtents) {
  for (int all : {0, 1}) {
    const Curvelet_Coefficients c = forward_of_ramp(50, 38, 4, 12, all);
    for (std::size_t s = 0; s < c.size(); ++s) {
      if (all != 1 && s + 1 == c.size()) continue;  // the unsplit finest band is N1 x N2
      for (const Complex_Matrix& m : c[s]) {
        EXPECT_EQ(m.extent_i() % 2, 1) << "scale " << s;
        EXPECT_EQ(m.extent_j() % 2, 1) << "scale " << s;
      }
    }
  }
}

TEST(CurveletGrid, SizesAreThoseOfTheForwardCoefficients) {
  struct Case {
    int n1, n2, scales, angles, allcurvelets;
  };
  const Case cases[] = {{16, 16, 3, 8, 0}, {16, 16, 3, 8, 1}, {24, 20, 3, 8, 0}, {45, 37, 4, 12, 1}, {45, 37, 4, 16, 0},
                        {64, 48, 5, 8, 1}, {16, 16, 1, 8, 0}, {16, 16, 1, 8, 1}, {30, 30, 3, 10, 0}, {30, 30, 3, 2, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.n1 << "x" << c.n2 << " scales " << c.scales << " angles " << c.angles
                                    << " all " << c.allcurvelets);
    const Grid grid(c.n1, c.n2, c.scales, c.angles, c.allcurvelets);
    ASSERT_EQ(grid.result, 0);
    const Curvelet_Coefficients coefficients = forward_of_ramp(c.n1, c.n2, c.scales, c.angles, c.allcurvelets);
    ASSERT_EQ(grid.size_1.size(), coefficients.size());
    for (std::size_t s = 0; s < coefficients.size(); ++s) {
      ASSERT_EQ(grid.size_1[s].size(), coefficients[s].size());
      ASSERT_EQ(grid.step_2[s].size(), coefficients[s].size());
      for (std::size_t k = 0; k < coefficients[s].size(); ++k) {
        EXPECT_EQ(grid.size_1[s][k], coefficients[s][k].extent_i()) << s << "/" << k;
        EXPECT_EQ(grid.size_2[s][k], coefficients[s][k].extent_j()) << s << "/" << k;
      }
    }
  }
}

// Centres, sizes and steps worked out by hand. Scale 1 of a 24 x 20 image with
// three scales has the extent pair (16, 40/3); two wedges per quadrant of widths
// X = L / 2. Quadrant 2 and 0 wedges: R = (8, 20/3), centre (+-R1 / 2,
// (-R2 + (w + 1/2) X2) / 2) turned by the quadrant, rectangle 7 x 15. Quadrants 1
// and 3 see the pair exchanged: R = (20/3, 8), rectangle 7 x 17, turned to 17 x 7.
TEST(CurveletGrid, CentresSizesAndStepsWorkedByHand) {
  struct Entry {
    double c1, c2;
    int s1, s2;
  };
  const Entry scale_1[] = {
      {-4, -5.0 / 3, 7, 15}, {-4, 5.0 / 3, 7, 15},    // quadrant 2, wedges 1 and 0
      {-2, 10.0 / 3, 17, 7}, {2, 10.0 / 3, 17, 7},    // quadrant 1
      {4, 5.0 / 3, 7, 15},   {4, -5.0 / 3, 7, 15},    // quadrant 0
      {2, -10.0 / 3, 17, 7}, {-2, -10.0 / 3, 17, 7},  // quadrant 3
  };
  const Grid grid(24, 20, 3, 8, 0);
  ASSERT_EQ(grid.result, 0);
  ASSERT_EQ(grid.size_1[1].size(), 8u);
  for (std::size_t k = 0; k < 8; ++k) {
    SCOPED_TRACE(testing::Message() << "entry " << k);
    EXPECT_NEAR(grid.centre_1[1][k], scale_1[k].c1, 1e-12);
    EXPECT_NEAR(grid.centre_2[1][k], scale_1[k].c2, 1e-12);
    EXPECT_EQ(grid.size_1[1][k], scale_1[k].s1);
    EXPECT_EQ(grid.size_2[1][k], scale_1[k].s2);
    EXPECT_DOUBLE_EQ(grid.step_1[1][k], 1.0 / scale_1[k].s1);
    EXPECT_DOUBLE_EQ(grid.step_2[1][k], 1.0 / scale_1[k].s2);
  }
  // The coarsest band, pair (8, 20/3): 9 x 7 about the origin.
  EXPECT_EQ(grid.size_1[0], std::vector<std::int32_t>{9});
  EXPECT_EQ(grid.size_2[0], std::vector<std::int32_t>{7});
  EXPECT_EQ(grid.centre_1[0], std::vector<double>{0.0});
  EXPECT_DOUBLE_EQ(grid.step_1[0][0], 1.0 / 9);
  // The unsplit finest band.
  EXPECT_EQ(grid.size_1[2], std::vector<std::int32_t>{24});
  EXPECT_EQ(grid.size_2[2], std::vector<std::int32_t>{20});
  EXPECT_EQ(grid.centre_2[2], std::vector<double>{0.0});
  EXPECT_DOUBLE_EQ(grid.step_1[2][0], 1.0 / 24);
  EXPECT_DOUBLE_EQ(grid.step_2[2][0], 1.0 / 20);

  // Square 16 x 16: scale 1 has the pair (32/3, 32/3), R = 16/3, X = 16/3.
  const Grid square(16, 16, 3, 8, 0);
  EXPECT_NEAR(square.centre_1[1][0], -8.0 / 3, 1e-12);
  EXPECT_NEAR(square.centre_2[1][0], -4.0 / 3, 1e-12);
  EXPECT_NEAR(square.centre_1[1][2], -4.0 / 3, 1e-12);
  EXPECT_NEAR(square.centre_2[1][2], 8.0 / 3, 1e-12);
  EXPECT_EQ(square.size_1[1][2], 11);
  EXPECT_EQ(square.size_2[1][2], 5);
}

TEST(CurveletGrid, QuarterTurnsOfPairs) {
  struct Case {
    int q;
    double x, y;
  };
  const Case cases[] = {{0, 2, 5}, {1, -5, 2}, {2, -2, -5}, {3, 5, -2}};
  for (const Case& c : cases) {
    double x = 99, y = 99;
    quadrant_rotate_pair(c.q, 2, 5, x, y);
    EXPECT_EQ(x, c.x) << c.q;
    EXPECT_EQ(y, c.y) << c.q;
    std::int32_t xi = 99, yi = 99;
    quadrant_rotate_int_pair(c.q, 2, 5, xi, yi);
    EXPECT_EQ(xi, c.x) << c.q;
    EXPECT_EQ(yi, c.y) << c.q;
    // The point turn is the inverse of the pair turn.
    double bx, by;
    quadrant_rotate_point(c.q, x, y, bx, by);
    EXPECT_EQ(bx, 2);
    EXPECT_EQ(by, 5);
  }
  double x = 99, y = 99;
  quadrant_rotate_pair(4, 2, 5, x, y);
  quadrant_rotate_point(-1, 2, 5, x, y);
  EXPECT_EQ(x, 99);
  EXPECT_EQ(y, 99);
}

TEST(CurveletGrid, UnusableParametersAreRefused) {
  for (const Grid& grid : {Grid(16, 16, 0, 8, 0), Grid(0, 16, 3, 8, 0), Grid(16, 16, 3, -4, 1),
                           Grid(16, 16, curvelet_max_scales + 1, 8, 1)}) {
    EXPECT_EQ(grid.result, -1);
    EXPECT_TRUE(grid.size_1.empty());
    EXPECT_TRUE(grid.centre_2.empty());
  }
}

TEST(CurveletWindow, WindowPairsAreSquareComplementaryAndLowPassIsFlatInside) {
  double previous_left = -1;
  for (double x = -0.5; x <= 1.5; x += 0.0625) {
    double left, right;
    curvelet_window(x, left, right);
    EXPECT_NEAR(left * left + right * right, 1.0, 1e-15) << x;
    EXPECT_GE(left, previous_left) << x;
    previous_left = left;
  }
  double left, right;
  curvelet_window(0.5, left, right);
  EXPECT_NEAR(left, std::sqrt(0.5), 1e-15);
  EXPECT_NEAR(right, std::sqrt(0.5), 1e-15);

  // (L1, L2) = (16, 10): R = (8, 5), ranges -8 .. 8 and -5 .. 5; flat for |i| <= R / 2.
  Centred_Real_Matrix low;
  curvelet_lowpass(16, 10, low);
  ASSERT_EQ(low.extent_i(), 17);
  ASSERT_EQ(low.extent_j(), 11);
  for (int i = -4; i <= 4; ++i)
    for (int j = -2; j <= 2; ++j) EXPECT_EQ(low.at(i, j), 1.0) << i << "," << j;
  EXPECT_LT(low.at(-8, 0), 1e-3);  // x = 0 at the very edge
  EXPECT_EQ(low.at(-8, 0), low.at(8, 0));
  EXPECT_GT(low.at(-6, 0), low.at(-7, 0));
  EXPECT_EQ(low.at(5, 3), low.at(5, 0) * low.at(0, 3));
}

}  // namespace
