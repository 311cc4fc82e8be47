// Windows, ranges, shifts, rotations, shrinkage and the image FFTs of the
// curvelet transform.
#include <fftw3.h>

#include <algorithm>
#include <cmath>

#include "transforms/curvelet_engine.h"
#include "transforms/curvelet_transform.h"
#include "transforms/curvelet_wedges.h"

int power_of_two(int n) { return 1 << n; }

// Scale 0 never has wedges; the finest scale has them only when allcurvelets is 1.
bool curvelet_scale_has_wedges(int s, int scale_count, int allcurvelets) {
  if (s <= 0) return false;
  return s < scale_count - 1 || allcurvelets == 1;
}

int curvelet_angle_count(int s, int scale_count, int coarse_angle_count, int allcurvelets) {
  if (!curvelet_scale_has_wedges(s, scale_count, allcurvelets)) return 1;
  // The angle count doubles every second scale: with 16 coarse angles, scale 1 has 16, scales 2
  // and 3 have 32, and scale 4 has 64. Scales without wedges count as one band.
  return coarse_angle_count * power_of_two(static_cast<int>(std::ceil((s - 1) / 2.0)));
}

void curvelet_scale_pair(int n1, int n2, int s, int scale_count, double& l1, double& l2) {
  l1 = 4.0 * n1 / 3.0;
  l2 = 4.0 * n2 / 3.0;
  // The extents start at 4/3 of the image and halve once per scale above s: for n1 = 512, four
  // scales and s = 1, l1 is 682.67 halved twice, 170.67.
  for (int k = scale_count - 1; k > s; --k) {
    l1 /= 2;
    l2 /= 2;
  }
}

void curvelet_band_extents(int n1, int n2, int s, int scale_count, int allcurvelets, int& e1, int& e2) {
  // The finest scale without extra curvelets covers the whole image; every other scale gets the
  // odd extents of curvelet_range.
  if (s == scale_count - 1 && allcurvelets != 1) {
    e1 = n1;
    e2 = n2;
    return;
  }
  double l1, l2, r1, r2;
  int f1, f2;
  curvelet_scale_pair(n1, n2, s, scale_count, l1, l2);
  curvelet_range(l1, l2, e1, e2, f1, f2, r1, r2);
}

void curvelet_window(double x, double& left, double& right) {
  if (x <= 0) {
    left = 0;
    right = 1;
    return;
  }
  if (x >= 1) {
    left = 1;
    right = 0;
    return;
  }
  // Left rises smoothly from 0 to 1 and right falls from 1 to 0; after normalising, left² + right²
  // = 1, so at x = 0.5 both are 1/√2.
  left = std::exp(1 - 1 / (1 - std::exp(1 - 1 / (1 - x))));
  right = std::exp(1 - 1 / (1 - std::exp(1 - 1 / x)));
  const double norm = std::sqrt(left * left + right * right);
  left /= norm;
  right /= norm;
}

void curvelet_range(double l1, double l2, int& s1, int& s2, int& f1, int& f2, double& r1, double& r2) {
  r1 = l1 / 2;
  r2 = l2 / 2;
  f1 = static_cast<int>(std::floor(r1));
  f2 = static_cast<int>(std::floor(r2));
  // Odd extents centred on zero: l1 = 170.67 gives r1 = 85.33, f1 = 85 and s1 = 171.
  s1 = 2 * f1 + 1;
  s2 = 2 * f2 + 1;
}

namespace {

// 1 over |i| <= R / 2, falling smoothly towards the edges of -F .. F.
Centred_Real_Vector lowpass_1d(double l) {
  const double r = l / 2;
  const int f = static_cast<int>(std::floor(r));
  Centred_Real_Vector v(2 * f + 1);
  v.fill(1.0);
  // Only i below -r/2 is tapered: the window argument runs from 0 at i = -r to 1 at i = -r/2. For
  // r = 85.33 that is i = -85 .. -43, mirrored to 43 .. 85.
  for (int i = -f; i < -r / 2; ++i) {
    double left, right;
    curvelet_window((r + i) / (r / 2), left, right);
    v.at(i) = left;
    v.at(-i) = left;
  }
  return v;
}

}  // namespace

void curvelet_lowpass(double l1, double l2, Centred_Real_Matrix& out) {
  const Centred_Real_Vector lp1 = lowpass_1d(l1);
  const Centred_Real_Vector lp2 = lowpass_1d(l2);
  // A separable window, the product of the two 1-D windows, over their centred index ranges.
  out.resize(lp1.extent(), lp2.extent());
  for (int j = lp2.start(); j < lp2.start() + lp2.extent(); ++j)
    for (int i = lp1.start(); i < lp1.start() + lp1.extent(); ++i) out.at(i, j) = lp1.at(i) * lp2.at(j);
}

namespace {

// Column blocks of an m x n matrix: spread over the threads when the matrix is
// large, on this thread otherwise (where handing out pieces costs more).
void over_columns_of(int m, int n, int first, int end, const std::function<void(int, int)>& body) {
  // From 65536 elements the columns are split over the threads.
  if (matrix_element_count(m, n) >= 65536)
    curvelet_over_columns(first, end, body);
  else
    body(first, end);
}

}  // namespace

void centred_fftshift(const Complex_Matrix& a, Centred_Complex_Matrix& b) {
  const int m = a.extent_i(), n = a.extent_j();
  b.resize_uncleared(m, n);  // every element is written below
  if (matrix_element_count(m, n) == 0) return;
  // Each column is two runs: negative indices from the top of a's column, the rest from its start.
  const int negative = -b.start_i();
  over_columns_of(m, n, b.start_j(), b.end_j(), [&](int j0, int j1) {
    for (int j = j0; j < j1; ++j) {
      const Matrix_Complex* from = &a.at(0, (j + n) % n);
      Matrix_Complex* to = &b.at(b.start_i(), j);
      std::copy(from + (m - negative), from + m, to);
      std::copy(from, from + (m - negative), to + negative);
    }
  });
}

// The exact inverse of centred_fftshift: the run of negative indices goes back to the top of each
// column, the rest to its start.
void centred_ifftshift(const Centred_Complex_Matrix& a, Complex_Matrix& b) {
  const int m = a.extent_i(), n = a.extent_j();
  b.resize_uncleared(m, n);  // every element is written below
  if (matrix_element_count(m, n) == 0) return;
  const int negative = -a.start_i();
  over_columns_of(m, n, a.start_j(), a.end_j(), [&](int j0, int j1) {
    for (int j = j0; j < j1; ++j) {
      const Matrix_Complex* from = &a.at(a.start_i(), j);
      Matrix_Complex* to = &b.at(0, (j + n) % n);
      std::copy(from, from + negative, to + (m - negative));
      std::copy(from + negative, from + m, to);
    }
  });
}

// Turns by q quarter turns in the sense opposite to quadrant_rotate_pair; q outside 0..3 leaves xr
// and yr as they were.
void quadrant_rotate_point(int q, double x, double y, double& xr, double& yr) {
  switch (q) {
    case 0:
      xr = x;
      yr = y;
      break;
    case 1:
      xr = y;
      yr = -x;
      break;
    case 2:
      xr = -x;
      yr = -y;
      break;
    case 3:
      xr = -y;
      yr = x;
      break;
    default:
      break;
  }
}

namespace {

template <class T>
void rotate_pair(int q, T x, T y, T& xr, T& yr) {
  switch (q) {
    case 0:
      xr = x;
      yr = y;
      break;
    case 1:
      xr = -y;
      yr = x;
      break;
    case 2:
      xr = -x;
      yr = -y;
      break;
    case 3:
      xr = y;
      yr = -x;
      break;
    default:
      break;
  }
}

}  // namespace

// Case 1 gives (-y, x), the quarter turn that undoes case 1 of quadrant_rotate_point.
void quadrant_rotate_pair(int q, double x, double y, double& xr, double& yr) { rotate_pair(q, x, y, xr, yr); }

void quadrant_rotate_int_pair(int q, std::int32_t x, std::int32_t y, std::int32_t& xr, std::int32_t& yr) {
  rotate_pair(q, x, y, xr, yr);
}

namespace {

// b(x, y) = a(source(x, y)) over b's range, b of extents (m, n) or (n, m).
template <class Source>
void rotate_into(const Centred_Complex_Matrix& a, Centred_Complex_Matrix& b, bool exchange, Source source) {
  // Every element of b is written below.
  if (exchange)
    b.resize_uncleared(a.extent_j(), a.extent_i());
  else
    b.resize_uncleared(a.extent_i(), a.extent_j());
  if (matrix_element_count(b.extent_i(), b.extent_j()) == 0) return;
  for (int y = b.start_j(); y < b.end_j(); ++y)
    for (int x = b.start_i(); x < b.end_i(); ++x) {
      // source maps each index of b to the index of a it is read from, so a must hold every index
      // it returns.
      const auto [i, j] = source(x, y);
      b.at(x, y) = a.at(i, j);
    }
}

struct Index_Pair {
  int i, j;
};

}  // namespace

// Negating an index stays inside a range only when its extent is odd: the
// transform rotates wedge bands only, and those always have odd extents.
void quadrant_rotate_forward(int q, const Centred_Complex_Matrix& a, Centred_Complex_Matrix& b) {
  switch (q) {
    case 0:
      rotate_into(a, b, false, [](int x, int y) { return Index_Pair{x, y}; });
      break;
    case 1:
      // Quarter turns exchange the extents; quadrant_rotate_backward with the same q reads back
      // through the opposite turn, so the two in sequence give the input again.
      rotate_into(a, b, true, [](int x, int y) { return Index_Pair{-y, x}; });
      break;
    case 2:
      rotate_into(a, b, false, [](int x, int y) { return Index_Pair{-x, -y}; });
      break;
    case 3:
      rotate_into(a, b, true, [](int x, int y) { return Index_Pair{y, -x}; });
      break;
    default:
      break;
  }
}

void quadrant_rotate_backward(int q, const Centred_Complex_Matrix& a, Centred_Complex_Matrix& b) {
  switch (q) {
    case 0:
      rotate_into(a, b, false, [](int x, int y) { return Index_Pair{x, y}; });
      break;
    case 1:
      rotate_into(a, b, true, [](int x, int y) { return Index_Pair{y, -x}; });
      break;
    case 2:
      rotate_into(a, b, false, [](int x, int y) { return Index_Pair{-x, -y}; });
      break;
    case 3:
      rotate_into(a, b, true, [](int x, int y) { return Index_Pair{-y, x}; });
      break;
    default:
      break;
  }
}

void curvelet_shrink(Complex_Matrix& m, const float* threshold) {
  // No threshold means the band is kept as it is; dividing by 1 leaves every value unchanged.
  if (threshold == nullptr) return;
  curvelet_scale_and_shrink(m.data(), m.size(), 1.0, threshold);  // division by 1 is exact
}

void curvelet_image_spectrum(const Real_Matrix& image, Complex_Matrix& spectrum) {
  const int n1 = image.extent_i(), n2 = image.extent_j();
  spectrum.resize_uncleared(n1, n2);  // the FFT output fills it all
  if (matrix_element_count(n1, n2) == 0) return;
  // The real-to-complex output holds only rows 0 .. n1/2 of each column, stored with k1 fastest.
  const int half = n1 / 2 + 1;
  Fftw_Block<Matrix_Complex> buffer(static_cast<std::size_t>(half) * static_cast<std::size_t>(n2), fftw_uncleared);
  curvelet_real_forward(image.data(), buffer.data(), n1, n2);
  const Matrix_Complex* b = buffer.data();
  for (int k2 = 0; k2 < n2; ++k2) {
    for (int k1 = 0; k1 < half; ++k1) spectrum.at(k1, k2) = b[static_cast<std::size_t>(k2) * half + k1];
    const int mirror2 = (n2 - k2) % n2;
    // The other rows follow from the symmetry of a real image's spectrum, X(k1, k2) = conj X(n1 -
    // k1, n2 - k2): for n1 = 8, rows 5 to 7 come from rows 3 to 1 of the mirrored column, and
    // column 0 mirrors onto itself.
    for (int k1 = half; k1 < n1; ++k1)
      spectrum.at(k1, k2) = std::conj(b[static_cast<std::size_t>(mirror2) * half + (n1 - k1)]);
  }
  // FFTW leaves transforms unnormalised; dividing by √(n1·n2) here and in the inverse makes the
  // pair give back the image.
  const double scale = std::sqrt(static_cast<double>(n1) * n2);
  Matrix_Complex* x = spectrum.data();
  for (std::size_t k = 0; k < spectrum.size(); ++k) x[k] /= scale;
}

void curvelet_spectrum_image(const Complex_Matrix& spectrum, Real_Matrix& image) {
  const int n1 = spectrum.extent_i(), n2 = spectrum.extent_j();
  image.resize_uncleared(n1, n2);  // the FFT output fills it all
  if (matrix_element_count(n1, n2) == 0) return;
  const int half = n1 / 2 + 1;
  Fftw_Block<Matrix_Complex> buffer(static_cast<std::size_t>(half) * static_cast<std::size_t>(n2), fftw_uncleared);
  Matrix_Complex* b = buffer.data();
  for (int k2 = 0; k2 < n2; ++k2)
    for (int k1 = 0; k1 < half; ++k1) b[static_cast<std::size_t>(k2) * half + k1] = spectrum.at(k1, k2);
  curvelet_real_inverse(b, image.data(), n1, n2);
  const double scale = std::sqrt(static_cast<double>(n1) * n2);
  double* v = image.data();
  const std::size_t count = matrix_element_count(n1, n2);
  for (std::size_t k = 0; k < count; ++k) v[k] /= scale;
}

void curvelet_fft_in_place(Complex_Matrix& m, int direction) {
  const int e1 = m.extent_i(), e2 = m.extent_j();
  if (matrix_element_count(e1, e2) == 0) return;
  curvelet_fft_execute(m.data(), e1, e2, direction);
  // Scaled the same way in both directions, so a forward and a backward call in sequence give the
  // input again.
  const double scale = std::sqrt(static_cast<double>(e1) * e2);
  Matrix_Complex* z = m.data();
  for (std::size_t k = 0; k < m.size(); ++k) z[k] /= scale;
}

bool curvelet_usable_parameters(int n1, int n2, int scale_count, int coarse_angle_count) {
  // Zero coarse angles passes; only negative counts are refused.
  return n1 >= 1 && n2 >= 1 && scale_count >= 1 && scale_count <= curvelet_max_scales && coarse_angle_count >= 0;
}

// Folds by one period into -(n/2) .. (n-1)/2: for n = 8, 5 becomes -3 and -6 becomes 2; indices
// more than one period out stay out of range.
int curvelet_periodic_index(int i, int n) {
  if (i < -(n / 2)) return i + n;
  if (i > (n - 1) / 2) return i - n;
  return i;
}

namespace {

template <class Factor>
void multiply_over(Centred_Complex_Matrix& a, const Centred_Real_Matrix& low, Factor factor) {
  // Only low's range is touched, so a must cover it; elements of a outside it keep their values.
  for (int j = low.start_j(); j < low.start_j() + low.extent_j(); ++j)
    for (int i = low.start_i(); i < low.start_i() + low.extent_i(); ++i) a.at(i, j) *= factor(low.at(i, j));
}

}  // namespace

void curvelet_multiply_lowpass(Centred_Complex_Matrix& a, const Centred_Real_Matrix& low) {
  multiply_over(a, low, [](double v) { return v; });
}

// The complement sqrt(1 - v²) makes low² + high² = 1 at every index.
void curvelet_multiply_highpass(Centred_Complex_Matrix& a, const Centred_Real_Matrix& low) {
  // Rounding may take a product of windows a hair above 1.
  multiply_over(a, low, [](double v) { return std::sqrt(std::max(0.0, 1 - v * v)); });
}
