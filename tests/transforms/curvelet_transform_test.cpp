// Forward and inverse curvelet transform: exact reconstruction, energy, layout,
// shrinkage and the statistics of the stored coefficients.
#include "transforms/curvelet_transform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// A test image: a bright disc with an edge, a ramp and deterministic noise.
Real_Matrix test_image(int n1, int n2) {
  Real_Matrix image(n1, n2);
  // The fixed seed makes every call with the same size return the same image, so two forward
  // transforms in one test and the reference image agree pixel for pixel.
  std::uint32_t state = 12345u;
  for (int y = 0; y < n2; ++y)
    for (int x = 0; x < n1; ++x) {
      // Linear congruential step; unsigned arithmetic wraps modulo 2^32, which is defined
      // behaviour, so the sequence is the same on every platform.
      state = state * 1664525u + 1013904223u;
      // The top 24 of the 32 bits over 2^24 give a value in [0, 1), shifted to [-0.5, 0.5); times
      // 25 below, the noise is at most 12.5 either way.
      const double noise = static_cast<double>(state >> 8) / (1u << 24) - 0.5;
      // The disc centre is off the image centre: for 64 x 64 it sits at (25.6, 37.6), and the
      // radius squared is 4096 / 12, about 341, so the radius is near 18.5.
      const double dx = x - n1 / 2.5, dy = y - n2 / 1.7;
      const double disc = dx * dx + dy * dy < (n1 * n2) / 12.0 ? 400.0 : 0.0;
      // The constant 1000 puts a large mean into the image, while the disc edge, the ramp and the
      // noise give the finer scales content.
      image.at(x, y) = disc + 3.0 * x - 2.0 * y + 25.0 * noise + 1000.0;
    }
  return image;
}

// Squared L2 norm: the image energy that coefficient_energy is compared with, and the denominator
// of relative_error.
double sum_of_squares(const Real_Matrix& m) {
  double sum = 0;
  for (int j = 0; j < m.extent_j(); ++j)
    for (int i = 0; i < m.extent_i(); ++i) sum += m.at(i, j) * m.at(i, j);
  return sum;
}

// Sum of squared moduli over every matrix of every scale, since std::norm is |z|^2 and not |z|.
// Empty matrices have size 0 and add nothing, which the spare-entry test relies on.
double coefficient_energy(const Curvelet_Coefficients& c) {
  double sum = 0;
  for (const auto& scale : c)
    for (const Complex_Matrix& m : scale)
      for (std::size_t k = 0; k < m.size(); ++k) sum += std::norm(m.data()[k]);
  return sum;
}

// Relative L2 error ||a - b|| / ||a||, walked over a's extents, so b must be at least as large as
// a and a must not be all zero.
double relative_error(const Real_Matrix& a, const Real_Matrix& b) {
  double diff = 0;
  for (int j = 0; j < a.extent_j(); ++j)
    for (int i = 0; i < a.extent_i(); ++i) diff += (a.at(i, j) - b.at(i, j)) * (a.at(i, j) - b.at(i, j));
  return std::sqrt(diff / sum_of_squares(a));
}

struct Reconstruction_Case {
  // Passed straight to curvelet_forward and curvelet_inverse; allcurvelets is 0 or 1 in every
  // listed case.
  int n1, n2, scales, angles, allcurvelets;
};

// gtest needs per-case suffixes made only of letters, digits and underscores, and unique: {45, 37,
// 3, 8, 1} gives 45x37_s3_a8_all.
std::string case_name(const testing::TestParamInfo<Reconstruction_Case>& info) {
  const Reconstruction_Case& c = info.param;
  return std::to_string(c.n1) + "x" + std::to_string(c.n2) + "_s" + std::to_string(c.scales) + "_a" +
         std::to_string(c.angles) + (c.allcurvelets == 1 ? "_all" : "_finest_unsplit");
}

class CurveletReconstruction : public testing::TestWithParam<Reconstruction_Case> {};

// Without shrinkage the transform is a tight frame: it keeps the energy and its
// inverse gives the image back.
TEST_P(CurveletReconstruction, InverseOfForwardIsTheImageAndEnergyIsKept) {
  const Reconstruction_Case p = GetParam();
  const Real_Matrix image = test_image(p.n1, p.n2);
  // Threshold 0 leaves each coefficient as it is (see the shrink cases), while nullptr in other
  // tests stores coefficients unshrunk.
  const float keep_all = 0.0f;
  Curvelet_Coefficients c;
  ASSERT_EQ(curvelet_forward(p.n1, p.n2, p.scales, p.angles, p.allcurvelets, image, c, &keep_all), 0);
  // An energy ratio of 1 within 1e-12 is the tight-frame property; a missing or double-counted
  // wedge would move it well away.
  EXPECT_NEAR(coefficient_energy(c) / sum_of_squares(image), 1.0, 1e-12);

  Real_Matrix back;
  // back starts empty, and the inverse must size it to n1 x n2, which is checked before
  // relative_error reads it.
  ASSERT_EQ(curvelet_inverse(p.n1, p.n2, p.scales, p.angles, p.allcurvelets, c, back), 0);
  ASSERT_EQ(back.extent_i(), p.n1);
  ASSERT_EQ(back.extent_j(), p.n2);
  EXPECT_LT(relative_error(image, back), 1e-12);
}

// The cases cover square and odd non-square sizes, 8, 12 and 16 angles with both allcurvelets
// values, a single scale on 33 x 33 and two scales on 16 x 16.
INSTANTIATE_TEST_SUITE_P(CurveletTransform, CurveletReconstruction,
                         testing::Values(Reconstruction_Case{64, 64, 4, 8, 0}, Reconstruction_Case{64, 64, 4, 8, 1},
                                         Reconstruction_Case{64, 64, 4, 12, 0}, Reconstruction_Case{64, 64, 4, 12, 1},
                                         Reconstruction_Case{64, 64, 4, 16, 0}, Reconstruction_Case{64, 64, 4, 16, 1},
                                         Reconstruction_Case{45, 37, 3, 8, 0}, Reconstruction_Case{45, 37, 3, 8, 1},
                                         Reconstruction_Case{45, 37, 3, 12, 0}, Reconstruction_Case{45, 37, 3, 12, 1},
                                         Reconstruction_Case{45, 37, 3, 16, 0}, Reconstruction_Case{45, 37, 3, 16, 1},
                                         Reconstruction_Case{40, 51, 4, 8, 1}, Reconstruction_Case{40, 51, 4, 12, 0},
                                         Reconstruction_Case{128, 96, 6, 8, 0}, Reconstruction_Case{33, 33, 1, 8, 0},
                                         Reconstruction_Case{33, 33, 1, 8, 1}, Reconstruction_Case{16, 16, 2, 8, 1}),
                         case_name);

// Four angles give one wedge per quadrant whose angular windows no longer sum
// to one in square: the transform then loses part of the image.
// The wedges of the second half of a scale are those of the first half of the
// point-mirrored image, read backwards: each computed straight from its own
// FFT on one side, so a wedge taken from the wrong partner or index shows.
TEST(CurveletTransform, OppositeWedgesMatchTheMirroredImage) {
  // One non-square case with allcurvelets 0 and one odd-sized case with 16 angles and allcurvelets
  // 1.
  for (const Reconstruction_Case& c : {Reconstruction_Case{64, 48, 4, 8, 0}, Reconstruction_Case{37, 53, 3, 16, 1}}) {
    const Real_Matrix image = test_image(c.n1, c.n2);
    Real_Matrix mirrored(c.n1, c.n2);
    for (int j = 0; j < c.n2; ++j)
      for (int i = 0; i < c.n1; ++i) mirrored.at((c.n1 - i) % c.n1, (c.n2 - j) % c.n2) = image.at(i, j);
    Curvelet_Coefficients a, b;
    // With a nullptr threshold both sets are stored unshrunk, so they can be compared to rounding
    // error.
    ASSERT_EQ(curvelet_forward(c.n1, c.n2, c.scales, c.angles, c.allcurvelets, image, a, nullptr), 0);
    ASSERT_EQ(curvelet_forward(c.n1, c.n2, c.scales, c.angles, c.allcurvelets, mirrored, b, nullptr), 0);
    for (int s = 0; s < c.scales; ++s) {
      // Scales that curvelet_scale_has_wedges reports as having none hold no directional entries
      // to pair.
      if (!curvelet_scale_has_wedges(s, c.scales, c.allcurvelets)) continue;
      // Entry k + half of the image pairs with entry k of the mirrored image.
      const std::size_t half = a[s].size() / 2;
      for (std::size_t k = 0; k < half; ++k) {
        const Complex_Matrix &second = a[s][k + half], &first = b[s][k];
        ASSERT_EQ(second.extent_i(), first.extent_i());
        ASSERT_EQ(second.extent_j(), first.extent_j());
        const int e1 = first.extent_i(), e2 = first.extent_j();
        double largest = 0, worst = 0;
        for (int j = 0; j < e2; ++j)
          for (int i = 0; i < e1; ++i) {
            largest = std::max(largest, std::abs(first.at(i, j)));
            // Each value of the second-half wedge must equal its partner at the point-mirrored
            // position, with the same wrap, so index 0 maps to 0.
            worst = std::max(worst, std::abs(second.at(i, j) - first.at((e1 - i) % e1, (e2 - j) % e2)));
          }
        // The bound is relative to the wedge's largest modulus, so it holds whatever the wedge's
        // overall size.
        EXPECT_LT(worst, 1e-12 * largest) << "scale " << s << " wedge " << k + half;
      }
    }
  }
}

TEST(CurveletTransform, FourAnglesDoNotReconstruct) {
  // The size and scale count that reconstruct exactly with 8, 12 and 16 angles in the
  // parameterised suite.
  const Real_Matrix image = test_image(45, 37);
  const float keep_all = 0.0f;
  Curvelet_Coefficients c;
  // Return codes are not checked here; what matters is that at least a fraction 1e-4 of the energy
  // is lost.
  curvelet_forward(45, 37, 3, 4, 0, image, c, &keep_all);
  EXPECT_LT(coefficient_energy(c) / sum_of_squares(image), 1.0 - 1e-4);
  Real_Matrix back;
  curvelet_inverse(45, 37, 3, 4, 0, c, back);
  EXPECT_GT(relative_error(image, back), 1e-4);
}

// Ten angles cut like eight; the two spare entries stay empty and unread.
TEST(CurveletTransform, SpareEntriesOfAnAngleCountNotAMultipleOfFourStayEmpty) {
  const Real_Matrix image = test_image(40, 40);
  Curvelet_Coefficients c;
  // Ten angles with allcurvelets 1 over three scales.
  ASSERT_EQ(curvelet_forward(40, 40, 3, 10, 1, image, c, nullptr), 0);
  ASSERT_EQ(c[1].size(), 10u);
  // Spare entries 8 and 9 are default matrices, with no data and zero extents.
  EXPECT_EQ(c[1][8].data(), nullptr);
  EXPECT_EQ(c[1][9].extent_i(), 0);
  // The finest of the three scales holds twice as many entries as scale 1.
  ASSERT_EQ(c[2].size(), 20u);
  // Energy is still kept exactly, so the eight filled wedges of scale 1 cover the whole band.
  EXPECT_NEAR(coefficient_energy(c) / sum_of_squares(image), 1.0, 1e-12);
  // A filled matrix in a spare slot must not change the result: if the inverse read it, the error
  // below would not stay under 1e-12.
  c[1][9] = Complex_Matrix(3, 3);  // never read
  Real_Matrix back;
  ASSERT_EQ(curvelet_inverse(40, 40, 3, 10, 1, c, back), 0);
  EXPECT_LT(relative_error(image, back), 1e-12);
}

TEST(CurveletTransform, ConstantImageLivesInTheLowPassBandOnly) {
  // 32 x 24 pixels at 100 give an energy of 100^2 x 768 = 7,680,000, all expected in c[0][0].
  Real_Matrix image(32, 24);
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 32; ++x) image.at(x, y) = 100.0;
  // Both values of allcurvelets, so neither layout of the finest scale may take any of the
  // constant's energy.
  for (int all : {0, 1}) {
    Curvelet_Coefficients c;
    ASSERT_EQ(curvelet_forward(32, 24, 3, 8, all, image, c, nullptr), 0);
    double low = 0;
    for (std::size_t k = 0; k < c[0][0].size(); ++k) low += std::norm(c[0][0].data()[k]);
    EXPECT_NEAR(low / sum_of_squares(image), 1.0, 1e-12);
    for (std::size_t s = 1; s < c.size(); ++s)
      for (const Complex_Matrix& m : c[s]) EXPECT_LT(m.max_modulus(), 1e-9) << "scale " << s;
  }
}

TEST(CurveletTransform, ZeroCoefficientsGiveAZeroImage) {
  Curvelet_Coefficients c;
  // The forward transform only provides a correctly laid-out set; every value is zeroed next.
  ASSERT_EQ(curvelet_forward(21, 30, 3, 12, 1, test_image(21, 30), c, nullptr), 0);
  for (auto& scale : c)
    for (Complex_Matrix& m : scale)
      for (std::size_t k = 0; k < m.size(); ++k) m.data()[k] = 0.0;
  // back starts as 5 x 5 with a nonzero cell, so the test shows the inverse resizes to 21 x 30 and
  // overwrites instead of adding.
  Real_Matrix back(5, 5);
  back.at(1, 1) = 9;
  ASSERT_EQ(curvelet_inverse(21, 30, 3, 12, 1, c, back), 0);
  ASSERT_EQ(back.extent_i(), 21);
  ASSERT_EQ(back.extent_j(), 30);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 21; ++x) ASSERT_EQ(back.at(x, y), 0.0);
}

TEST(CurveletShrink, SoftThresholdKeepsThePhase) {
  struct Case {
    Matrix_Complex in;
    float threshold;
    Matrix_Complex out;
  };
  // A value of modulus r above T is scaled by (r - T) / r: for (3, 4) with T = 2 the factor is 3 /
  // 5, giving (1.8, 2.4).
  const Case cases[] = {
      {{3, 4}, 2.0f, {1.8, 2.4}},   // modulus 5 -> 3 along the same direction
      {{-6, 8}, 5.0f, {-3, 4}},     // modulus 10 -> 5
      {{3, 4}, 5.0f, {0, 0}},       // exactly at the threshold
      {{0.3, -0.4}, 1.0f, {0, 0}},  // below
      {{0, 0}, 0.0f, {0, 0}},       // nothing to keep
      {{-2, 0}, 0.0f, {-2, 0}},     // a threshold of 0 keeps the value
  };
  for (const Case& c : cases) {
    Complex_Matrix m(1, 1);
    m.at(0, 0) = c.in;
    // The threshold is passed by address; nullptr, tried below, leaves the value untouched.
    curvelet_shrink(m, &c.threshold);
    EXPECT_NEAR(m.at(0, 0).real(), c.out.real(), 1e-6) << c.in << " T " << c.threshold;
    EXPECT_NEAR(m.at(0, 0).imag(), c.out.imag(), 1e-6) << c.in << " T " << c.threshold;
  }
  Complex_Matrix m(1, 1);
  m.at(0, 0) = Matrix_Complex(3, 4);
  curvelet_shrink(m, nullptr);
  EXPECT_EQ(m.at(0, 0), Matrix_Complex(3, 4));
}

// The forward transform shrinks every coefficient it stores: below the
// threshold to zero, above it towards zero by the threshold, phase kept.
TEST(CurveletShrink, ForwardTransformShrinksEveryCoefficient) {
  const Real_Matrix image = test_image(48, 40);
  Curvelet_Coefficients kept, shrunk;
  // The unshrunk reference; the second call differs only in its threshold.
  ASSERT_EQ(curvelet_forward(48, 40, 3, 8, 0, image, kept, nullptr), 0);
  const float threshold = 20.0f;
  ASSERT_EQ(curvelet_forward(48, 40, 3, 8, 0, image, shrunk, &threshold), 0);
  int zeroed = 0, shrunk_count = 0;
  for (std::size_t s = 0; s < kept.size(); ++s)
    for (std::size_t k = 0; k < kept[s].size(); ++k)
      for (std::size_t e = 0; e < kept[s][k].size(); ++e) {
        const Matrix_Complex before = kept[s][k].data()[e];
        const Matrix_Complex after = shrunk[s][k].data()[e];
        const double a = std::abs(before);
        // Coefficients within 1e-3 of the threshold are skipped, because float rounding there can
        // fall on either side.
        if (a <= threshold - 1e-3) {
          EXPECT_EQ(after, Matrix_Complex(0, 0));
          ++zeroed;
        } else if (a > threshold + 1e-3) {
          // The modulus drops by exactly the threshold, up to a relative 1e-4, and the argument
          // stays within 1e-9.
          EXPECT_NEAR(std::abs(after), a - threshold, 1e-4 * a);
          EXPECT_NEAR(std::arg(after), std::arg(before), 1e-9);
          ++shrunk_count;
        }
      }
  // The counts show that the test image exercises both branches and not just one.
  EXPECT_GT(zeroed, 100);
  EXPECT_GT(shrunk_count, 10);
}

// The element statistics of every stored matrix describe its coefficients, so
// that coefficient processing reading them sees real ranges.
TEST(CurveletTransform, StoredCoefficientsCarryTheirStatistics) {
  Curvelet_Coefficients c;
  const float threshold = 1.0f;
  // A threshold of 1 makes the stored values shrunk ones, so the statistics must be gathered after
  // shrinking.
  ASSERT_EQ(curvelet_forward(40, 36, 3, 8, 1, test_image(40, 36), c, &threshold), 0);
  for (const auto& scale : c)
    for (const Complex_Matrix& m : scale) {
      // min_real starts huge so the first value replaces it; it tracks the smallest absolute real
      // part, not the signed minimum.
      double max_modulus = 0, min_real = 1e300;
      for (std::size_t k = 0; k < m.size(); ++k) {
        max_modulus = std::max(max_modulus, std::abs(m.data()[k]));
        min_real = std::min(min_real, std::fabs(m.data()[k].real()));
      }
      // Exact equality: the statistics must be computed from the stored values themselves.
      EXPECT_EQ(m.max_modulus(), max_modulus);
      EXPECT_EQ(m.min_real(), min_real);
      EXPECT_LE(m.max_real(), m.max_modulus());
      EXPECT_EQ(m.running_max_modulus(), 0.0);  // only coefficient processing gathers these
    }
}

TEST(CurveletTransform, UnusableParametersAndForeignCoefficientsAreRefused) {
  const Real_Matrix image = test_image(20, 20);
  struct Case {
    int n1, n2, scales, angles;
  };
  // Zero or negative scales, negative angles, a size other than the image's, zero width, and one
  // scale more than curvelet_max_scales.
  for (const Case& p : {Case{20, 20, 0, 8}, Case{20, 20, -2, 8}, Case{20, 20, 3, -8}, Case{20, 21, 3, 8},
                        Case{0, 20, 3, 8}, Case{20, 20, curvelet_max_scales + 1, 8}}) {
    // c is prefilled with two scales, so the test can see that a refusal clears it.
    Curvelet_Coefficients c(2, std::vector<Complex_Matrix>(1, Complex_Matrix(2, 2)));
    EXPECT_EQ(curvelet_forward(p.n1, p.n2, p.scales, p.angles, 0, image, c, nullptr), -1);
    EXPECT_TRUE(c.empty());
  }

  // Coefficients of another layout than these parameters give: refused, zeros out.
  Curvelet_Coefficients c;
  ASSERT_EQ(curvelet_forward(20, 20, 3, 8, 0, image, c, nullptr), 0);
  struct Foreign {
    int n1, n2, scales, angles, allcurvelets;
  };
  // Each differs from the layout just made (20 x 20, 3 scales, 8 angles, allcurvelets 0) in one
  // way: the flag, more scales, more angles, a wider image or fewer scales.
  for (const Foreign& p : {Foreign{20, 20, 3, 8, 1}, Foreign{20, 20, 4, 8, 0}, Foreign{20, 20, 3, 16, 0},
                           Foreign{22, 20, 3, 8, 0}, Foreign{20, 20, 2, 8, 0}}) {
    Real_Matrix back;
    EXPECT_EQ(curvelet_inverse(p.n1, p.n2, p.scales, p.angles, p.allcurvelets, c, back), -1);
    // Even on refusal, back comes out sized to the requested n1 and filled with zeros.
    ASSERT_EQ(back.extent_i(), p.n1);
    for (int y = 0; y < back.extent_j(); ++y)
      for (int x = 0; x < back.extent_i(); ++x) ASSERT_EQ(back.at(x, y), 0.0);
  }
  Curvelet_Coefficients wrong_entry = c;
  // The layout is right except for one wedge of the wrong size.
  wrong_entry[1][3] = Complex_Matrix(4, 4);
  Real_Matrix back;
  EXPECT_EQ(curvelet_inverse(20, 20, 3, 8, 0, wrong_entry, back), -1);
  // Empty coefficients and zero scales are refused as well.
  EXPECT_EQ(curvelet_inverse(20, 20, 3, 8, 0, Curvelet_Coefficients{}, back), -1);
  EXPECT_EQ(curvelet_inverse(20, 20, 0, 8, 0, c, back), -1);
}

}  // namespace
