/*
 * Tests the N-dimensional complex FFT in double (fftn) and float (fftnf), transforming in place
 * over separate real and imaginary arrays. Results are pinned to numpy outputs and hand-worked
 * cases, covering the sign of the kernel, the scaling argument, a stride taken from the sign's
 * magnitude, a zero-terminated dimension list and round trips. Failures return -1 and print one
 * line to stderr per cause, which the tests match exactly. Tests that run several or large sizes
 * end with fft_free_workspace.
 */
#include "experiments/fftn.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace {

// The input of every reference case: re = (7 i mod 11) - 5, im = (3 i mod 5) - 2.
template <class T>
void fill(std::vector<T>& re, std::vector<T>& im) {
  for (std::size_t i = 0; i < re.size(); ++i) {
    // Small integers, exactly representable, so float and double get the same input; e.g. i = 1
    // gives (2, 1) and i = 2 gives (-2, -1).
    re[i] = static_cast<T>(static_cast<int>((i * 7) % 11) - 5);
    im[i] = static_cast<T>(static_cast<int>((i * 3) % 5) - 2);
  }
}

// The product of the dimensions; an empty list gives 1.
std::size_t count_of(const std::vector<int>& dims) {
  std::size_t n = 1;
  for (int d : dims) n *= static_cast<std::size_t>(d);
  return n;
}

}  // namespace

// numpy.fft.fftn of the same arrays (shape reversed: dims[0] varies fastest), whose
// kernel is exp(-2 pi i jk / n): our sign -1.
TEST(Fftn, MatchesNumpyOnSeveralShapes) {
  struct Value {
    std::size_t index;
    double re, im;
  };
  struct Case {
    std::vector<int> dims;
    std::vector<Value> values;
  };
  const Case cases[] = {
      {{3}, {{1, -3.267949192431123, -5.464101615137754}, {2, -6.732050807568877, 1.4641016151377544}}},
      {{7},
       {{1, -3.7095743360636027, -3.0341952339344243},
        {3, -13.690363478550449, -8.367561697317814},
        {6, -7.394965116897482, -0.7405954265024317}}},
      {{12}, {{1, -8.366025403784437, -8.63397459621556}, {6, -9.0, -3.0}, {11, -9.63397459621556, 6.294228634059947}}},
      {{4, 6}, {{1, -8.0, -5.0}, {12, -17.0, 6.0}, {23, 6.169872981077806, -23.026279441628823}}},
      {{3, 2, 5},
       {{1, 5.0, 3.46410161513775}, {15, -12.816356320013401, -2.5}, {29, -2.3116663957716623, -7.823010715456023}}},
      {{16, 9},
       {{1, -5.356563017419682, -2.1926406345759784},
        {72, -7.631485003770937, -3.5655947611169285},
        {143, -6.408427683556173, 1.488010551043299}}},
  };
  for (const Case& c : cases) {
    const std::size_t n = count_of(c.dims);
    std::vector<double> re(n), im(n);
    fill(re, im);
    // Scaling 0.0 leaves the outputs undivided, as numpy's forward transform does.
    ASSERT_EQ(fftn(static_cast<int>(c.dims.size()), c.dims.data(), re.data(), im.data(), -1, 0.0), 0);
    for (const Value& v : c.values) {
      EXPECT_NEAR(re[v.index], v.re, 1e-12) << "dims " << c.dims.size() << " index " << v.index;
      EXPECT_NEAR(im[v.index], v.im, 1e-12) << "dims " << c.dims.size() << " index " << v.index;
    }
    // The float twin agrees to single precision.
    std::vector<float> fre(n), fim(n);
    fill(fre, fim);
    ASSERT_EQ(fftnf(static_cast<int>(c.dims.size()), c.dims.data(), fre.data(), fim.data(), -1, 0.0), 0);
    for (const Value& v : c.values) {
      // The float tolerance grows with the size: n = 144 allows 2.88e-3.
      EXPECT_NEAR(fre[v.index], v.re, 2e-5 * n);
      EXPECT_NEAR(fim[v.index], v.im, 2e-5 * n);
    }
  }
  fft_free_workspace();
}

TEST(Fftn, ThreePointsWithAPositiveSign) {
  double re[3] = {0, 1, 0}, im[3] = {0, 0, 0};
  const int dims[] = {3};
  // An impulse at index 1 with sign +1 gives output k = exp(+2 pi i k / 3), so k = 1 is -0.5 +
  // 0.866i and k = 2 its conjugate.
  ASSERT_EQ(fftn(1, dims, re, im, 1, 0.0), 0);
  EXPECT_NEAR(re[0], 1.0, 1e-15);
  EXPECT_NEAR(re[1], -0.5, 1e-15);
  EXPECT_NEAR(im[1], 0.8660254037844386, 1e-15);
  EXPECT_NEAR(re[2], -0.5, 1e-15);
  EXPECT_NEAR(im[2], -0.8660254037844386, 1e-15);
}

TEST(Fftn, ForwardThenScaledInverseGivesTheInputBack) {
  // Lengths 1, primes (7, 97) and mixed composites exercise the different factor paths.
  for (int length : {1, 2, 7, 97, 256, 360, 512, 1000}) {
    std::vector<double> re(static_cast<std::size_t>(length)), im(re.size());
    for (std::size_t i = 0; i < re.size(); ++i) {
      re[i] = std::sin(1.3 * static_cast<double>(i)) + static_cast<double>(i % 3);
      im[i] = std::cos(0.7 * static_cast<double>(i));
    }
    const std::vector<double> r0 = re, i0 = im;
    const int dims[] = {length};
    ASSERT_EQ(fftn(1, dims, re.data(), im.data(), 1, 0.0), 0);
    // The inverse with scaling equal to the length divides by n, undoing the unscaled forward
    // pass.
    ASSERT_EQ(fftn(1, dims, re.data(), im.data(), -1, static_cast<double>(length)), 0);
    for (std::size_t i = 0; i < re.size(); ++i) {
      ASSERT_NEAR(re[i], r0[i], 1e-12) << length;
      ASSERT_NEAR(im[i], i0[i], 1e-12) << length;
    }
  }
  // Two dimensions of sizes that mix every kind of factor.
  const int dims[] = {30, 28};
  std::vector<float> re(30 * 28), im(re.size());
  fill(re, im);
  const std::vector<float> r0 = re;
  ASSERT_EQ(fftnf(2, dims, re.data(), im.data(), -1, 0.0), 0);
  // Scaling -1 divides by the total count, here 30 x 28 = 840.
  ASSERT_EQ(fftnf(2, dims, re.data(), im.data(), 1, -1.0), 0);
  for (std::size_t i = 0; i < re.size(); ++i) ASSERT_NEAR(re[i], r0[i], 1e-4);
  fft_free_workspace();
}

TEST(Fftn, ScalingDividesByNTheRootOfNOrTheGivenValue) {
  struct Case {
    double scaling, divisor;
  };
  // Zero and one leave the values, -1 and -0.5 divide by N = 16, -4 divides by 4 = sqrt(16), and a
  // positive value divides by itself.
  const Case cases[] = {{0.0, 1.0}, {1.0, 1.0}, {-1.0, 16.0}, {-0.5, 16.0}, {-4.0, 4.0}, {2.0, 2.0}};
  for (const Case& c : cases) {
    double re[16] = {}, im[16] = {};
    re[0] = 1.0;  // an impulse: every output is 1 before scaling
    const int dims[] = {4, 4};
    ASSERT_EQ(fftn(2, dims, re, im, 1, c.scaling), 0);
    for (double v : re) EXPECT_DOUBLE_EQ(v, 1.0 / c.divisor) << c.scaling;
  }
}

TEST(Fftn, StrideTransformsEverySthElementAndScalesAllOfThem) {
  // Sign 2: the data are the even elements; the odd ones stay as they are.
  double re[8] = {1, 9, 2, 9, 3, 9, 4, 9}, im[8] = {};
  const int dims[] = {4};
  // Sign 2 means stride 2 with a positive kernel; [1, 2, 3, 4] gives X1 = 1 + 2i - 3 - 4i = -2 -
  // 2i, divided by 4 to -0.5 - 0.5i.
  ASSERT_EQ(fftn(1, dims, re, im, 2, -1.0), 0);
  EXPECT_DOUBLE_EQ(re[0], 2.5);  // (1 + 2 + 3 + 4) / 4
  EXPECT_DOUBLE_EQ(re[2], -0.5);
  EXPECT_DOUBLE_EQ(im[2], -0.5);
  EXPECT_DOUBLE_EQ(re[4], -0.5);
  EXPECT_DOUBLE_EQ(re[6], -0.5);
  EXPECT_DOUBLE_EQ(im[6], 0.5);
  for (int odd : {1, 3, 5, 7}) EXPECT_EQ(re[odd], 9.0);
}

TEST(Fftn, ZeroTerminatedDimensionListAndLengthOneDimensions) {
  std::vector<double> re(32), im(32);
  fill(re, im);
  std::vector<double> r2 = re, i2 = im;
  const int listed[] = {4, 8, 0};
  const int counted[] = {4, 1, 8};
  // Rank 0 reads dimensions until the 0, so {4, 8} must match {4, 1, 8}: a length-1 dimension
  // changes nothing.
  ASSERT_EQ(fftn(0, listed, re.data(), im.data(), 1, 0.0), 0);
  ASSERT_EQ(fftn(3, counted, r2.data(), i2.data(), 1, 0.0), 0);
  for (std::size_t i = 0; i < re.size(); ++i) EXPECT_NEAR(re[i], r2[i], 1e-12);
  double one_re[1] = {3.5}, one_im[1] = {-1.0};
  const int one[] = {1};
  // A single point transforms to itself.
  ASSERT_EQ(fftn(1, one, one_re, one_im, 1, 0.0), 0);
  EXPECT_EQ(one_re[0], 3.5);
  EXPECT_EQ(one_im[0], -1.0);
}

TEST(Fftn, RefusesBadDimensionsAndLengthsOfTooManyFactors) {
  double re[4] = {}, im[4] = {};
  const int negative[] = {4, -1};
  testing::internal::CaptureStderr();
  EXPECT_EQ(fftn(2, negative, re, im, 1, 0.0), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: fftn() - dimension error\n");
  testing::internal::CaptureStderr();
  // The float entry point gets its own message naming fftnf.
  EXPECT_EQ(fftnf(2, negative, reinterpret_cast<float*>(re), reinterpret_cast<float*>(im), 1, 0.0), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: fftnf() - dimension error\n");

  // 2^24 needs twelve factors (six 4s at both ends) and is refused before any work.
  testing::internal::CaptureStderr();
  EXPECT_EQ(fftradix(re, im, 1u << 24, 1u << 24, 1u << 24, 1, 4, 4), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Error: fftradix() - exceeded number of factors\nError: fftradix() - insufficient memory.\n");
  // 2 x 3^10 needs eleven (five 3s at both ends, 2 between) and is done.
  const int eleven[] = {2 * 59049};
  std::vector<float> fre(2 * 59049), fim(fre.size());
  fre[1] = 1.0f;
  // 2 x 3^10 = 118098 points, an impulse at index 1 with a positive kernel, so output k = exp(+2
  // pi i k / n).
  EXPECT_EQ(fftnf(1, eleven, fre.data(), fim.data(), 1, 0.0), 0);
  EXPECT_NEAR(fre[59049], -1.0f, 1e-4);  // exp(i pi k) at k = n / 2
  // At k = 1 the real part is cos(2 pi / n).
  EXPECT_NEAR(fre[1], std::cos(2 * 3.141592653589793 / (2 * 59049)), 1e-4);
  fft_free_workspace();
}
