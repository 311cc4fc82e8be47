// What the curvelet transform keeps between calls: FFTW plans by shape, the
// windows and wrapping of every wedge of a geometry, and working memory sized
// once per image size. Windows and offsets are those the transform would work
// out afresh; measured plans differ from estimated ones in rounding only.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "transforms/curvelet_transform.h"

// Division by the scale of a unitary FFT, done as a product where the scale is
// a power of two: there the product and the quotient are the same bits (both
// round the same exact value), and a product is many times cheaper.
class Curvelet_Divisor final {
 public:
  explicit Curvelet_Divisor(double d)
      : divisor_(d), inverse_(1 / d), exact_(d > 0 && std::isfinite(d) && std::isfinite(1 / d) && is_power_of_two(d)) {}
  double divisor() const { return divisor_; }
  double inverse() const { return inverse_; }
  // True when x * inverse() is x / divisor() for every x.
  bool exact() const { return exact_; }
  double operator()(double x) const { return exact_ ? x * inverse_ : x / divisor_; }
  Matrix_Complex operator()(Matrix_Complex z) const { return exact_ ? z * inverse_ : z / divisor_; }

 private:
  static bool is_power_of_two(double d) {
    int exponent;
    return std::frexp(d, &exponent) == 0.5;
  }
  double divisor_, inverse_;
  bool exact_;
};

// z[k] = divider(z[k]) over a run, several elements at a time where the processor allows.
void curvelet_divide(Matrix_Complex* z, std::size_t count, const Curvelet_Divisor& divider);

// Unnormalised 2-D FFT in place of an e1 x e2 matrix (first index fastest) over
// fftw_malloc storage, through a plan kept for the shape. Large shapes run as
// blocks of rows then of columns, spread over the transform threads.
void curvelet_fft_execute(Matrix_Complex* data, int e1, int e2, int direction);

// Unnormalised real FFTs of an n1 x n2 image and its half spectrum ((n1 / 2 + 1) x n2),
// through plans kept per shape. The inverse overwrites `half`.
void curvelet_real_forward(const double* image, Matrix_Complex* half, int n1, int n2);
void curvelet_real_inverse(Matrix_Complex* half, double* image, int n1, int n2);

// For the wisdom that the program carries (tools/curvelet_wisdom_main.cpp):
// from this call on, plans of new shapes are measured and the plans made
// before are forgotten; curvelet_wisdom returns FFTW's wisdom as text.
void curvelet_measure_new_plans();
std::string curvelet_wisdom();

// Runs body(j0, j1) over blocks of columns first .. end - 1 spread over the
// transform threads; for work done element by element.
void curvelet_over_columns(int first, int end, const std::function<void(int, int)>& body);

// A block of fftw storage of at least `count` elements, kept when large enough.
template <class T>
void curvelet_reserve(Fftw_Block<T>& block, std::size_t count) {
  if (block.size() < count) block = Fftw_Block<T>(count, fftw_uncleared);
}

// Where a wedge's samples go: element `band` of its scale's centred band (block
// offset), element `coefficient` of its coefficient matrix, times `weight`.
// Listed in the order the wedge's support is visited.
struct Curvelet_Sample {
  std::int32_t band;
  std::int32_t coefficient;
  double weight;
};

struct Curvelet_Wedge_Map {
  int extent_i = 0, extent_j = 0;  // of the coefficient matrix
  std::vector<Curvelet_Sample> samples;
};

// Every wedge of one band of extents (s1, s2), cut for the pair (l1, l2) into count entries.
struct Curvelet_Scale_Map {
  int s1 = 0, s2 = 0;
  std::vector<Curvelet_Wedge_Map> wedges;  // 4 (count / 4) entries
  // True when wedge k + W/2 (W wedges) takes, at coefficient (-i, -j) mod its
  // extents, the sample at the band point opposite the one wedge k takes at
  // (i, j), with the same weight. The band of a real image is conjugate
  // symmetric, so the coefficients of the second half are then the conjugates
  // of the first half's, up to the FFT's rounding.
  bool mirrored_halves = false;
};

// Radial windows of one split: low over the range of its pair and the matching
// high-pass sqrt(1 - low^2), as curvelet_multiply_lowpass/highpass apply them.
struct Curvelet_Radial {
  Centred_Real_Matrix low, high;
};

// The whole geometry of a transform configuration.
struct Curvelet_Geometry {
  int n1 = 0, n2 = 0, scale_count = 0, coarse_angle_count = 0, allcurvelets = 0;
  std::vector<Curvelet_Scale_Map> scales;  // wedge maps of the scales cut into wedges
  std::vector<Curvelet_Radial> radial;     // [s] for the split between scale s and s - 1 (s >= 1)
  Curvelet_Radial extension;               // the window of the periodic extension (allcurvelets 1)
};

// The geometry of a configuration, worked out on first use and kept (a few configurations at a time).
std::shared_ptr<const Curvelet_Geometry> curvelet_geometry(int n1, int n2, int scale_count, int coarse_angle_count,
                                                           int allcurvelets);

// The wedge map of one band, as curvelet_split_wedges and curvelet_merge_wedges cut it.
Curvelet_Scale_Map curvelet_scale_map(double l1, double l2, int count);

// Block of the shrinkage and scaling pass: z / scale, then soft thresholding.
void curvelet_scale_and_shrink(Matrix_Complex* z, std::size_t count, double scale, const float* threshold);
// The same pass, also gathering the element statistics of what it stores (count >= 1).
Element_Ranges curvelet_scale_shrink_and_range(Matrix_Complex* z, std::size_t count, double scale,
                                               const float* threshold);
