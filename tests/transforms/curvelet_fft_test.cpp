// The FFTs and frequency shifts of the curvelet transform against numbers from
// numpy's FFT (computed once, written in below) and a direct DFT.
#include <fftw3.h>
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "transforms/curvelet_transform.h"

namespace {

// Expected spectrum coefficient at frequency (k1, k2), split into real and imaginary parts.
struct Spectrum_Value {
  int k1, k2;
  double re, im;
};

// image(x, y) = ((7x + 3y^2 + xy) mod 11) - 4, the same expression the numbers below came from.
Real_Matrix numbered_image(int n1, int n2) {
  Real_Matrix image(n1, n2);
  for (int y = 0; y < n2; ++y)
    for (int x = 0; x < n1; ++x) image.at(x, y) = ((7 * x + 3 * y * y + x * y) % 11) - 4.0;
  return image;
}

// numpy: np.fft.fft2(A) / sqrt(n1 * n2) with A[x][y] = image(x, y).
const Spectrum_Value numpy_spectrum_5x4[] = {
    {0, 0, 1.7888543819998317, 0},
    {1, 0, -3.778773075812274, -1.5698688386742963},
    {2, 0, -1.0287730758122737, -1.2641249263262773},
    {3, 0, -1.0287730758122737, 1.2641249263262773},
    {4, 0, -3.778773075812274, 1.5698688386742963},
    {0, 1, -0.67082039324993692, -0.67082039324993692},
    {1, 1, 0.68864455550549353, 4.3479306053955318},
    {2, 1, 0.97068589544994754, -1.9050783359557408},
    {3, 1, -1.1942926931999265, 0.60852252133060414},
    {4, 1, -0.91225135325547257, -0.14448642002066836},
    {0, 2, 4.919349550499537, 0},
    {1, 2, -1.8113968679371999, -0.093081210260009109},
    {2, 2, -4.5613968679372006, -2.7025609869707901},
    {3, 2, -4.5613968679372006, 2.7025609869707901},
    {4, 2, -1.8113968679371999, 0.093081210260009109},
    {0, 3, -0.67082039324993692, 0.67082039324993692},
    {1, 3, -0.91225135325547257, 0.14448642002066836},
    {2, 3, -1.1942926931999265, -0.60852252133060414},
    {3, 3, 0.97068589544994754, 1.9050783359557408},
    {4, 3, 0.68864455550549353, -4.3479306053955318},
};

// For real input the (0, 0) entry is the sample sum over sqrt(n1 n2). Here the 4 x 3 image sums to
// 13, and 13 / sqrt(12) = 3.7528. For the 5 x 4 table above the sum is 8, and 8 / sqrt(20) =
// 1.7889.
const Spectrum_Value numpy_spectrum_4x3[] = {
    {0, 0, 3.7527767497325679, 0},
    {1, 0, -4.3301270189221936, 1.1547005383792517},
    {2, 0, -4.3301270189221936, 0},
    {3, 0, -4.3301270189221936, -1.1547005383792517},
    {0, 1, -0.14433756729740646, 2.2500000000000004},
    {1, 1, 3.1160254037844393, 0.22168783648703227},
    {2, 1, -3.8971143170299745, -3.25},
    {3, 1, -1.3839745962155614, -1.2216878364870323},
    {0, 2, -0.14433756729740646, -2.2500000000000004},
    {1, 2, -1.3839745962155614, 1.2216878364870323},
    {2, 2, -3.8971143170299745, 3.25},
    {3, 2, 3.1160254037844393, -0.22168783648703227},
};

// The real-to-complex FFT gives half the spectrum; the other half comes from
// conjugate symmetry. Odd and even first extents place the mirror differently.
TEST(CurveletFft, ImageSpectrumMatchesNumpyOnOddAndEvenExtents) {
  struct Case {
    int n1, n2;
    const Spectrum_Value* values;
    std::size_t count;
  };
  const Case cases[] = {{5, 4, numpy_spectrum_5x4, std::size(numpy_spectrum_5x4)},
                        {4, 3, numpy_spectrum_4x3, std::size(numpy_spectrum_4x3)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.n1 << " x " << c.n2);
    const Real_Matrix image = numbered_image(c.n1, c.n2);
    Complex_Matrix spectrum;
    // Although the transform's real-to-complex output is only half a spectrum, the result must
    // fill all n1 x n2 bins.
    curvelet_image_spectrum(image, spectrum);
    ASSERT_EQ(spectrum.extent_i(), c.n1);
    ASSERT_EQ(spectrum.extent_j(), c.n2);
    // This guards that each table lists every bin, so no coefficient goes unchecked.
    ASSERT_EQ(c.count, static_cast<std::size_t>(c.n1 * c.n2));
    for (std::size_t k = 0; k < c.count; ++k) {
      const Spectrum_Value& v = c.values[k];
      // The 1e-13 tolerance allows only rounding-level differences from numpy's values.
      EXPECT_NEAR(spectrum.at(v.k1, v.k2).real(), v.re, 1e-13) << v.k1 << "," << v.k2;
      EXPECT_NEAR(spectrum.at(v.k1, v.k2).imag(), v.im, 1e-13) << v.k1 << "," << v.k2;
    }
    // The input is left as it was.
    EXPECT_EQ(image.at(1, 1), numbered_image(c.n1, c.n2).at(1, 1));
  }
}

// Expected sample of the image rebuilt from a spectrum, at position (x, y).
struct Image_Value {
  int x, y;
  double v;
};

// T(k1, k2) = ((3k1 + 5k2) mod 7) - 3 + i (((k1 k2 + 2k1 + k2) mod 5) - 2): not
// conjugate-symmetric, so only the half k1 <= N1/2 counts.
Complex_Matrix numbered_spectrum(int n1, int n2) {
  Complex_Matrix t(n1, n2);
  for (int k2 = 0; k2 < n2; ++k2)
    for (int k1 = 0; k1 < n1; ++k1)
      t.at(k1, k2) = Matrix_Complex(((3 * k1 + 5 * k2) % 7) - 3.0, ((k1 * k2 + 2 * k1 + k2) % 5) - 2.0);
  return t;
}

// numpy: np.fft.irfft2(T[:n1//2+1, :].T, s=(n2, n1)) * sqrt(n1 * n2), element [y, x].
const Image_Value numpy_image_4x3[] = {
    {0, 0, 1.1547005383792517},
    {1, 0, -1.7320508075688772},
    {2, 0, 9.6148134319178191e-17},
    {3, 0, -0.57735026918962573},
    {0, 1, -2.3273502691896257},
    {1, 1, 1.5179491924311221},
    {2, 1, 1.25},
    {3, 1, -4.059401076758502},
    {0, 2, 1.172649730810374},
    {1, 2, -4.9820508075688759},
    {2, 2, -1.25},
    {3, 2, -0.55940107675850281},
};
// With odd n1 = 5 the half that counts is k1 = 0..2; the 4 x 3 case uses k1 = 0..2 too, but there
// k1 = 2 is the Nyquist column.
const Image_Value numpy_image_5x2[] = {
    {0, 0, 0.94868329805051399}, {1, 0, -4.7002738545287794},  {2, 0, 1.9483706526206892},
    {3, 0, 1.0293589704312447},  {4, 0, -0.80727789665785843}, {0, 1, 0.94868329805051399},
    {1, 1, -1.7540885210231436}, {2, 1, -0.26709638318240542}, {3, 1, -4.1600923410533266},
    {4, 1, -2.6731002032125879},
};

// Because T is not conjugate-symmetric, any use of bins with k1 > n1/2 would change the result
// away from numpy's irfft2. irfft2 divides by n1 n2, so multiplying by sqrt(n1 n2) gives the same
// 1/sqrt(n1 n2) scale as the forward tables.
TEST(CurveletFft, SpectrumImageMatchesNumpyInverseRealFft) {
  struct Case {
    int n1, n2;
    const Image_Value* values;
    std::size_t count;
  };
  const Case cases[] = {{4, 3, numpy_image_4x3, std::size(numpy_image_4x3)},
                        {5, 2, numpy_image_5x2, std::size(numpy_image_5x2)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.n1 << " x " << c.n2);
    const Complex_Matrix spectrum = numbered_spectrum(c.n1, c.n2);
    Real_Matrix image;
    curvelet_spectrum_image(spectrum, image);
    ASSERT_EQ(image.extent_i(), c.n1);
    ASSERT_EQ(image.extent_j(), c.n2);
    for (std::size_t k = 0; k < c.count; ++k)
      EXPECT_NEAR(image.at(c.values[k].x, c.values[k].y), c.values[k].v, 1e-13)
          << c.values[k].x << "," << c.values[k].y;
  }
}

// Direct DFT with exponent sign `sign`, divided by sqrt(m n).
Complex_Matrix direct_dft(const Complex_Matrix& a, int sign) {
  const int m = a.extent_i(), n = a.extent_j();
  Complex_Matrix out(m, n);
  for (int k2 = 0; k2 < n; ++k2)
    for (int k1 = 0; k1 < m; ++k1) {
      Matrix_Complex sum = 0;
      for (int j = 0; j < n; ++j)
        for (int i = 0; i < m; ++i) {
          // The phase is sign * 2 pi (i k1 / m + j k2 / n), summed naively over all m n inputs for
          // each output; this is only meant for small test matrices.
          const double phase =
              sign * 2 * std::numbers::pi * (static_cast<double>(i) * k1 / m + static_cast<double>(j) * k2 / n);
          sum += a.at(i, j) * Matrix_Complex(std::cos(phase), std::sin(phase));
        }
      // Dividing by sqrt(m n) makes the transform unitary, so a forward pass followed by a
      // backward one gives back the input.
      out.at(k1, k2) = sum / std::sqrt(static_cast<double>(m) * n);
    }
  return out;
}

TEST(CurveletFft, InPlaceFftMatchesDirectDftBothDirections) {
  struct Case {
    int m, n, direction, sign;
  };
  // The cases cover odd extents, even extents and a 7 x 1 matrix with a single column. In FFTW's
  // convention FORWARD uses exponent sign -1 and BACKWARD uses +1.
  const Case cases[] = {{3, 5, FFTW_FORWARD, -1},
                        {3, 5, FFTW_BACKWARD, +1},
                        {4, 6, FFTW_FORWARD, -1},
                        {4, 6, FFTW_BACKWARD, +1},
                        {7, 1, FFTW_FORWARD, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.m << " x " << c.n << " sign " << c.sign);
    Complex_Matrix a(c.m, c.n);
    for (int j = 0; j < c.n; ++j)
      for (int i = 0; i < c.m; ++i) a.at(i, j) = Matrix_Complex(std::cos(1.3 * i + 0.4 * j * j), 0.5 * i - j);
    const Complex_Matrix expected = direct_dft(a, c.sign);
    // The result overwrites a and must carry the same 1/sqrt(m n) scaling as direct_dft.
    curvelet_fft_in_place(a, c.direction);
    for (int j = 0; j < c.n; ++j)
      for (int i = 0; i < c.m; ++i) {
        EXPECT_NEAR(a.at(i, j).real(), expected.at(i, j).real(), 1e-12);
        EXPECT_NEAR(a.at(i, j).imag(), expected.at(i, j).imag(), 1e-12);
      }
  }
}

// numpy.fft.fftshift([0..4]) is [3, 4, 0, 1, 2] and of [0..3] is [2, 3, 0, 1]:
// the centred matrix holds them from its first index on.
TEST(CurveletFft, CentredShiftsMoveTheZeroFrequencyToTheMiddleAndBack) {
  // Each element stores its own indices as (i, j), so the shifted matrix shows where every element
  // went.
  Complex_Matrix a(5, 4);
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 5; ++i) a.at(i, j) = Matrix_Complex(i, j);
  Centred_Complex_Matrix b;
  centred_fftshift(a, b);
  ASSERT_EQ(b.extent_i(), 5);
  ASSERT_EQ(b.extent_j(), 4);
  const int shifted_5[] = {3, 4, 0, 1, 2};
  const int shifted_4[] = {2, 3, 0, 1};
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 5; ++i) EXPECT_EQ(b.at(i - 2, j - 2), Matrix_Complex(shifted_5[i], shifted_4[j]));
  Complex_Matrix back;
  centred_ifftshift(b, back);
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 5; ++i) EXPECT_EQ(back.at(i, j), a.at(i, j));
}

// A whole band into one coefficient matrix and back: inverse FFT of the
// un-shifted band, then the forward FFT and the shift again.
TEST(CurveletFft, CoarseBandRoundTripsThroughItsCoefficients) {
  // A 5 x 6 centred band has indices -2..2 and -3..2.
  Centred_Complex_Matrix band(5, 6);
  for (int j = band.start_j(); j < band.end_j(); ++j)
    for (int i = band.start_i(); i < band.end_i(); ++i) band.at(i, j) = Matrix_Complex(i * i - j, 2.0 * i + j);
  std::vector<Complex_Matrix> list;
  curvelet_coarse_forward(band, list, nullptr);
  // The coarse band yields exactly one coefficient matrix.
  ASSERT_EQ(list.size(), 1u);
  Complex_Matrix unshifted;
  centred_ifftshift(band, unshifted);
  // The coefficients are expected to equal the normalized backward DFT (exponent +1) of the band
  // after the centred shift is undone.
  const Complex_Matrix expected = direct_dft(unshifted, +1);
  for (int j = 0; j < 6; ++j)
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(std::abs(list[0].at(i, j) - expected.at(i, j)), 0.0, 1e-12);

  Centred_Complex_Matrix back;
  // The inverse must rebuild every centred element to within 1e-12.
  curvelet_coarse_inverse(list, back);
  for (int j = band.start_j(); j < band.end_j(); ++j)
    for (int i = band.start_i(); i < band.end_i(); ++i)
      EXPECT_NEAR(std::abs(back.at(i, j) - band.at(i, j)), 0.0, 1e-12);
}

}  // namespace
