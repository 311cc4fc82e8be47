// Matrix classes of the curvelet transform: storage, copies, resizing, centred
// index ranges and statistics.
#include "transforms/curvelet_matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace {

// Element (i, j) holds (i + 10j, -i), so each value shows its position; for example, (2, 3) holds
// (32, -2).
Complex_Matrix numbered_complex(int m, int n) {
  Complex_Matrix a(m, n);
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < m; ++i) a.at(i, j) = Matrix_Complex(i + 10 * j, -i);
  return a;
}

// Storage is column by column with the first index fastest: (i, j) sits at data[i + j * m], so (2,
// 1) of a 3 x 2 matrix is element 5.
TEST(CurveletMatrix, FreshMatricesAreZeroFilledFirstIndexFastestAndFftwAligned) {
  Real_Matrix r(3, 2);
  Complex_Matrix c(3, 2);
  ASSERT_NE(r.data(), nullptr);
  ASSERT_NE(c.data(), nullptr);
  for (int k = 0; k < 6; ++k) {
    EXPECT_EQ(r.data()[k], 0.0);
    EXPECT_EQ(c.data()[k], Matrix_Complex(0, 0));
  }
  r.at(2, 1) = 7.0;
  EXPECT_EQ(r.data()[2 + 1 * 3], 7.0);
  // (1, 1) of a 3-row matrix is element 1 + 3 = 4, which is doubles 8 (real) and 9 (imaginary).
  c.at(1, 1) = Matrix_Complex(1, 2);
  // Real part first, as fftw_complex has it.
  EXPECT_EQ(reinterpret_cast<const double*>(c.data())[2 * (1 + 3)], 1.0);
  EXPECT_EQ(reinterpret_cast<const double*>(c.data())[2 * (1 + 3) + 1], 2.0);
  // Both blocks must start on a 16-byte boundary.
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(r.data()) % 16, 0u);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(c.data()) % 16, 0u);
}

// Zero or negative extents give no block. The extents are still reported exactly as given,
// negative ones included, and copying an empty matrix stays empty.
TEST(CurveletMatrix, ExtentsOfZeroOrLessOwnNoBlock) {
  struct Case {
    int m, n;
  };
  for (const Case e : {Case{0, 0}, Case{0, 5}, Case{4, 0}, Case{-3, 2}}) {
    Real_Matrix r(e.m, e.n);
    Complex_Matrix c(e.m, e.n);
    Centred_Complex_Matrix cc(e.m, e.n);
    EXPECT_EQ(r.data(), nullptr);
    EXPECT_EQ(c.data(), nullptr);
    EXPECT_EQ(cc.data(), nullptr);
    r.clear();  // changes nothing, touches nothing
    EXPECT_EQ(r.extent_i(), e.m);
    EXPECT_EQ(r.extent_j(), e.n);
    const Complex_Matrix copy = c;
    EXPECT_EQ(copy.data(), nullptr);
  }
  Complex_Matrix shrunk = numbered_complex(2, 2);
  // Resizing to a zero extent gives up the block.
  shrunk.resize(0, 3);
  EXPECT_EQ(shrunk.data(), nullptr);
}

// Resizing to the same extents keeps the contents. Any other extents give a zeroed block, even
// with the same element count, as 3 x 4 to 4 x 3 shows.
TEST(CurveletMatrix, ResizeKeepsContentsOnlyForTheSameExtents) {
  Complex_Matrix c = numbered_complex(3, 4);
  // (3, 4) has modulus 5, which stays the running maximum through the resize.
  c.update_statistics(Matrix_Complex(3, 4));
  c.resize(3, 4);
  EXPECT_EQ(c.at(2, 3), Matrix_Complex(32, -2));
  c.resize(4, 3);
  ASSERT_EQ(c.extent_i(), 4);
  for (std::size_t k = 0; k < c.size(); ++k) EXPECT_EQ(c.data()[k], Matrix_Complex(0, 0));
  EXPECT_EQ(c.running_max_modulus(), 5.0);  // statistics survive a resize

  Real_Matrix r(2, 2);
  r.at(1, 1) = 4.0;
  r.resize(2, 2);
  EXPECT_EQ(r.at(1, 1), 4.0);
  r.clear();
  EXPECT_EQ(r.at(1, 1), 0.0);
  r.at(1, 1) = 4.0;
  r.resize(1, 4);
  for (int j = 0; j < 4; ++j) EXPECT_EQ(r.at(0, j), 0.0);

  // A centred 3 x 3 matrix runs from -1 to 1; resized to 5 x 4, both ranges start at -2 and every
  // element is zero.
  Centred_Complex_Matrix cc(3, 3);
  cc.at(-1, 1) = Matrix_Complex(5, 0);
  cc.resize(3, 3);
  EXPECT_EQ(cc.at(-1, 1), Matrix_Complex(5, 0));
  cc.resize(5, 4);
  EXPECT_EQ(cc.start_i(), -2);
  EXPECT_EQ(cc.start_j(), -2);
  EXPECT_EQ(cc.at(-1, 1), Matrix_Complex(0, 0));
}

// These are the starting values the class gives its statistics; the minimum moduli start at 65535
// while the other minima start at 65536.
TEST(CurveletMatrix, StatisticsStartAtTheirInitialValues) {
  const Complex_Matrix c(2, 2);
  const Matrix_Statistics<Matrix_Complex>& s = c.statistics();
  EXPECT_EQ(s.min_modulus, 65535.0);
  EXPECT_EQ(s.max_modulus, 0.0);
  EXPECT_EQ(s.min_imag, 65536.0);
  EXPECT_EQ(s.min_real, 65536.0);
  EXPECT_EQ(s.max_imag, 0.0);
  EXPECT_EQ(s.max_real, 0.0);
  EXPECT_EQ(s.running_min_abs_imag, 65536.0);
  EXPECT_EQ(s.running_min_abs_real, 65536.0);
  EXPECT_EQ(s.running_max_abs_imag, 0.0);
  EXPECT_EQ(s.running_max_abs_real, 0.0);
  EXPECT_EQ(s.running_min_modulus, 65535.0);
  EXPECT_EQ(s.running_max_modulus, 0.0);
  EXPECT_EQ(s.extra_values[0], Matrix_Complex(0, 0));
  EXPECT_EQ(s.extra_values[1], Matrix_Complex(0, 0));
}

// Folding in (3, 4), (-6, 0.5) and (1, -1) gives a running minimum modulus of sqrt(2) from (1, -1)
// and a maximum of about 6.02 from (-6, 0.5). The absolute real parts span 1 to 6, and the
// absolute imaginary parts span 0.5 to 4.
TEST(CurveletMatrix, UpdateStatisticsFoldsInRunningExtremes) {
  Complex_Matrix c(1, 1);
  c.update_statistics(Matrix_Complex(3, 4));
  EXPECT_EQ(c.running_min_modulus(), 5.0);
  EXPECT_EQ(c.running_max_modulus(), 5.0);
  EXPECT_EQ(c.statistics().running_min_abs_real, 3.0);
  EXPECT_EQ(c.statistics().running_max_abs_imag, 4.0);
  c.update_statistics(Matrix_Complex(-6, 0.5));
  c.update_statistics(Matrix_Complex(1, -1));
  EXPECT_DOUBLE_EQ(c.running_min_modulus(), std::sqrt(2.0));
  EXPECT_DOUBLE_EQ(c.running_max_modulus(), std::abs(Matrix_Complex(-6, 0.5)));
  EXPECT_EQ(c.statistics().running_min_abs_real, 1.0);
  EXPECT_EQ(c.statistics().running_max_abs_real, 6.0);
  EXPECT_EQ(c.statistics().running_min_abs_imag, 0.5);
  EXPECT_EQ(c.statistics().running_max_abs_imag, 4.0);
  // The element statistics are not running ones.
  EXPECT_EQ(c.max_modulus(), 0.0);
}

// The real and imaginary statistics are of absolute values: min_real is 0.25 from 0.25, max_imag
// is 7 from -7, and min_imag is 0.5. The moduli are 5, about 1.118, about 7.004 and about 2.236.
TEST(CurveletMatrix, ComputeStatisticsDescribesTheElements) {
  Complex_Matrix c(2, 2);
  c.at(0, 0) = Matrix_Complex(3, 4);
  c.at(1, 0) = Matrix_Complex(-1, 0.5);
  c.at(0, 1) = Matrix_Complex(0.25, -7);
  c.at(1, 1) = Matrix_Complex(-2, -1);
  c.compute_statistics();
  EXPECT_DOUBLE_EQ(c.min_modulus(), std::abs(Matrix_Complex(-1, 0.5)));
  EXPECT_DOUBLE_EQ(c.max_modulus(), std::abs(Matrix_Complex(0.25, -7)));
  EXPECT_EQ(c.min_real(), 0.25);
  EXPECT_EQ(c.max_real(), 3.0);
  EXPECT_EQ(c.min_imag(), 0.5);
  EXPECT_EQ(c.max_imag(), 7.0);
  EXPECT_EQ(c.running_max_modulus(), 0.0);  // running ones untouched

  // A matrix with no elements keeps its starting values.
  Complex_Matrix empty;
  empty.compute_statistics();
  EXPECT_EQ(empty.min_modulus(), 65535.0);
  EXPECT_EQ(empty.max_real(), 0.0);
}

// Statistics against a plain pass over std::abs: moduli that tie or nearly
// tie across elements, zeros, squares too small or too large to order by,
// runs of odd length and matrices taken in pieces.
TEST(CurveletMatrix, ComputeStatisticsMatchesAPlainPass) {
  // A fixed-seed linear congruential generator makes every run repeat; the top 24 bits of the
  // state give a uniform value in [0, 1).
  std::uint32_t state = 5u;
  const auto uniform = [&] {
    state = state * 1664525u + 1013904223u;
    return static_cast<double>(state >> 8) / (1u << 24);
  };
  struct Case {
    int n1, n2;
    double spread;  // decades the moduli spread over
    int special;    // every how many elements an extreme, tied or zero one comes
  };
  for (const Case& c : {Case{1, 1, 1, 0}, Case{3, 1, 2, 2}, Case{257, 3, 0, 5}, Case{513, 2, 6, 0},
                        Case{300, 250, 3, 97}, Case{17, 31, 0.001, 3}}) {
    Complex_Matrix m(c.n1, c.n2);
    for (std::size_t k = 0; k < m.size(); ++k) {
      // The modulus is 100 * 10^((u - 0.5) * spread); for example, a spread of 6 covers 0.1 to
      // 100000 around 100.
      double modulus = 100 * std::pow(10.0, (uniform() - 0.5) * c.spread);
      // When special is non-zero, every special-th element takes the next of the six extremes in
      // turn. These are zero, very small and very large values, an exact 100 with a near tie, and
      // 1e-320, which is below the smallest normal double.
      if (c.special && k % c.special == 0) {
        const double extremes[] = {0.0, 1e-150, 1e150, 100.0, 100.0 * (1 + 1e-15), 1e-320};
        modulus = extremes[(k / c.special) % 6];
      }
      m.data()[k] = std::polar(modulus, uniform() * 6.3);
    }
    // The reference pass uses std::abs for the moduli and std::fabs for the parts.
    double min_modulus = 1e300, max_modulus = 0, min_re = 1e300, max_re = 0, min_im = 1e300, max_im = 0;
    for (std::size_t k = 0; k < m.size(); ++k) {
      const Matrix_Complex z = m.data()[k];
      min_modulus = std::min(min_modulus, std::abs(z)), max_modulus = std::max(max_modulus, std::abs(z));
      min_re = std::min(min_re, std::fabs(z.real())), max_re = std::max(max_re, std::fabs(z.real()));
      min_im = std::min(min_im, std::fabs(z.imag())), max_im = std::max(max_im, std::fabs(z.imag()));
    }
    // Statistics are computed with each kernel setting, and the setting is put back to true before
    // any expectation runs, so a failure does not leave the other setting in place.
    for (const bool wide : {true, false}) {
      set_curvelet_wide_kernels(wide);
      m.compute_statistics();
      set_curvelet_wide_kernels(true);
      SCOPED_TRACE(testing::Message() << c.n1 << "x" << c.n2 << (wide ? " wide" : ""));
      // Exact equality is required: every result must match the plain std::abs pass bit for bit.
      EXPECT_EQ(m.min_modulus(), min_modulus);
      EXPECT_EQ(m.max_modulus(), max_modulus);
      EXPECT_EQ(m.min_real(), min_re);
      EXPECT_EQ(m.max_real(), max_re);
      EXPECT_EQ(m.min_imag(), min_im);
      EXPECT_EQ(m.max_imag(), max_im);
    }
  }
}

// Copy construction and copy assignment must give separate blocks with the same elements and every
// statistic, running ones and extra_values included.
TEST(CurveletMatrix, CopiesAreDeepAndCarryEveryStatistic) {
  Complex_Matrix source = numbered_complex(3, 2);
  source.compute_statistics();
  source.update_statistics(Matrix_Complex(3, 4));
  // The non-const statistics() returns a writable reference, so extra_values can be set directly.
  source.statistics().extra_values[1] = Matrix_Complex(9, -9);

  const auto same_statistics = [](const Complex_Matrix& a, const Complex_Matrix& b) {
    const auto &s = a.statistics(), &t = b.statistics();
    EXPECT_EQ(s.min_modulus, t.min_modulus);
    EXPECT_EQ(s.max_modulus, t.max_modulus);
    EXPECT_EQ(s.min_real, t.min_real);
    EXPECT_EQ(s.max_real, t.max_real);
    EXPECT_EQ(s.min_imag, t.min_imag);
    EXPECT_EQ(s.max_imag, t.max_imag);
    EXPECT_EQ(s.running_min_modulus, t.running_min_modulus);
    EXPECT_EQ(s.running_max_modulus, t.running_max_modulus);
    EXPECT_EQ(s.running_min_abs_real, t.running_min_abs_real);
    EXPECT_EQ(s.running_max_abs_imag, t.running_max_abs_imag);
    EXPECT_EQ(s.extra_values[1], t.extra_values[1]);
  };

  Complex_Matrix constructed(source);
  Complex_Matrix assigned(5, 5);
  // Assigning to a 5 x 5 matrix takes over the source's 3 x 2 extents.
  assigned = source;
  for (Complex_Matrix* copy : {&constructed, &assigned}) {
    ASSERT_EQ(copy->extent_i(), 3);
    ASSERT_EQ(copy->extent_j(), 2);
    EXPECT_NE(copy->data(), source.data());
    EXPECT_EQ(copy->at(2, 1), Matrix_Complex(12, -2));
    same_statistics(*copy, source);
    // Each copy is overwritten, and the check after the loop proves the source is unchanged.
    copy->at(2, 1) = 0;
  }
  EXPECT_EQ(source.at(2, 1), Matrix_Complex(12, -2));

  Centred_Complex_Matrix cc(3, 5);
  cc.at(1, -2) = Matrix_Complex(4, 4);
  Centred_Complex_Matrix cc_copy(cc);
  Centred_Complex_Matrix cc_assigned;
  cc_assigned = cc;
  EXPECT_EQ(cc_copy.at(1, -2), Matrix_Complex(4, 4));
  EXPECT_EQ(cc_assigned.at(1, -2), Matrix_Complex(4, 4));
  EXPECT_NE(cc_copy.data(), cc.data());

  Real_Matrix r(2, 3);
  r.at(1, 2) = 6;
  const Real_Matrix r_copy(r);
  EXPECT_EQ(r_copy.at(1, 2), 6.0);
  EXPECT_NE(r_copy.data(), r.data());
}

// Assigning a matrix to itself must keep its block and contents.
TEST(CurveletMatrix, SelfAssignmentKeepsTheMatrix) {
  Complex_Matrix c = numbered_complex(3, 3);
  c.update_statistics(Matrix_Complex(3, 4));
  Complex_Matrix& c_alias = c;
  // Assigning through a reference to the same object must neither free the block nor reset the
  // statistics.
  c = c_alias;
  ASSERT_NE(c.data(), nullptr);
  EXPECT_EQ(c.at(2, 2), Matrix_Complex(22, -2));
  EXPECT_EQ(c.running_max_modulus(), 5.0);
  // Self move-assignment must also keep the elements.
  c = std::move(c_alias);
  EXPECT_EQ(c.at(2, 2), Matrix_Complex(22, -2));

  Real_Matrix r(2, 2);
  r.at(1, 0) = 3;
  Real_Matrix& r_alias = r;
  r = r_alias;
  EXPECT_EQ(r.at(1, 0), 3.0);

  Centred_Complex_Matrix cc(3, 3);
  cc.at(-1, -1) = Matrix_Complex(1, 1);
  Centred_Complex_Matrix& cc_alias = cc;
  cc = cc_alias;
  EXPECT_EQ(cc.at(-1, -1), Matrix_Complex(1, 1));

  // Containers copy, grow and assign their matrices through the same operations.
  Curvelet_Coefficients coefficients(2, std::vector<Complex_Matrix>(3, numbered_complex(2, 2)));
  const Curvelet_Coefficients& alias = coefficients;
  // The vector of vectors self-assigns through its matrices' own assignment operators.
  coefficients = alias;
  // Growing to 40 may relocate the three existing matrices, and the 37 new ones are
  // default-constructed with no block.
  coefficients[1].resize(40);
  coefficients[1][39] = coefficients[1][0];
  EXPECT_EQ(coefficients[1][39].at(1, 1), Matrix_Complex(11, -1));
  EXPECT_EQ(coefficients[1][38].data(), nullptr);
}

TEST(CurveletMatrix, CentredIndexRanges) {
  // Extent 5 gives -2..2 and extent 4 gives -2..1, so the start is -(n / 2). Element (i, j) sits
  // at data[(i - start_i) + (j - start_j) * 5]: (2, 1) gives 4 + 3 * 5 = 19 and (0, 0) gives 2 + 2
  // * 5 = 12.
  Centred_Complex_Matrix cc(5, 4);
  EXPECT_EQ(cc.start_i(), -2);
  EXPECT_EQ(cc.end_i() - 1, 2);
  EXPECT_EQ(cc.start_j(), -2);
  EXPECT_EQ(cc.end_j() - 1, 1);
  EXPECT_EQ(&cc.at(-2, -2), cc.data());
  EXPECT_EQ(&cc.at(2, 1), cc.data() + 19);
  EXPECT_EQ(&cc.at(0, 0), cc.data() + 2 + 2 * 5);

  // Extent 3 gives -1..1 and extent 1 gives 0..0, so (1, 0) is element 2.
  Centred_Real_Matrix cr(3, 1);
  EXPECT_EQ(cr.start_i(), -1);
  EXPECT_EQ(cr.start_j(), 0);
  EXPECT_EQ(&cr.at(1, 0), cr.data() + 2);

  // Extent 4 starts at -2, so at(1) is data[3].
  Centred_Real_Vector v(4);
  EXPECT_EQ(v.start(), -2);
  v.fill(1.5);
  v.at(1) = 3;
  EXPECT_EQ(v.at(-2), 1.5);
  EXPECT_EQ(v.data()[3], 3.0);

  // Extent 5 runs from -2 to 2 and starts zero-filled; an extent of 0 holds nothing.
  Centred_Int_Vector odd(5);
  EXPECT_EQ(odd.start(), -2);
  EXPECT_EQ(odd.at(2), 0);
  const Centred_Int_Vector none(0);
  EXPECT_EQ(none.extent(), 0);
}

}  // namespace
