// Forward wrapping curvelet transform with soft thresholding.
#include <fftw3.h>

#include <cmath>

#include "transforms/curvelet_transform.h"
#include "transforms/curvelet_wedges.h"

void curvelet_coarse_forward(const Centred_Complex_Matrix& band, std::vector<Complex_Matrix>& list,
                             const float* threshold) {
  if (list.empty()) list.resize(1);
  Complex_Matrix m;
  centred_ifftshift(band, m);
  curvelet_fft_in_place(m, FFTW_BACKWARD);
  curvelet_shrink(m, threshold);
  m.compute_statistics();
  list[0] = std::move(m);
}

void curvelet_split_wedges(double l1, double l2, int count, const Centred_Complex_Matrix& band,
                           std::vector<Complex_Matrix>& list, const float* threshold) {
  const int d = count / 4;
  if (d <= 0) return;
  if (list.size() < static_cast<std::size_t>(4 * d)) list.resize(static_cast<std::size_t>(4 * d));
  std::size_t k = 0;
  Centred_Complex_Matrix turned, wedge, back;
  // Windows per wedge, worked out for one quadrant and reused for the opposite.
  std::vector<std::vector<double>> weights[2];
  for (int q : curvelet_quadrant_order) {
    const Curvelet_Quadrant g = curvelet_quadrant(q, l1, l2, d);
    quadrant_rotate_forward(q, band, turned);
    std::vector<std::vector<double>>& frame_weights = weights[q % 2];
    const bool first_of_frame = frame_weights.empty();
    if (first_of_frame) frame_weights.resize(static_cast<std::size_t>(d));
    for (int w = d - 1; w >= 0; --w) {
      const Curvelet_Wedge e = curvelet_wedge(g, d, w);
      if (first_of_frame) curvelet_wedge_weights(g, e, frame_weights[w]);
      wedge = Centred_Complex_Matrix(e.xn, e.yn);
      curvelet_for_each_wedge_sample(g, e, frame_weights[w], [&](int x, int y, int tx, int ty, double weight) {
        wedge.at(tx, ty) = turned.at(x, y) * weight;
      });
      quadrant_rotate_backward(q, wedge, back);
      Complex_Matrix m;
      centred_ifftshift(back, m);
      curvelet_fft_in_place(m, FFTW_BACKWARD);
      curvelet_shrink(m, threshold);
      m.compute_statistics();
      list[k++] = std::move(m);
    }
  }
}

int curvelet_forward(int n1, int n2, int scale_count, int coarse_angle_count, int allcurvelets,
                     const Real_Matrix& image, Curvelet_Coefficients& c, const float* threshold) {
  if (!curvelet_usable_parameters(n1, n2, scale_count, coarse_angle_count) || image.extent_i() != n1 ||
      image.extent_j() != n2) {
    c.clear();
    return -1;
  }

  // 1-2. Unitary spectrum with the zero frequency in the middle.
  Centred_Complex_Matrix h;
  {
    Complex_Matrix spectrum;
    curvelet_image_spectrum(image, spectrum);
    centred_fftshift(spectrum, h);
  }

  // 3. Periodic extension to 4/3 of the spectrum, windowed.
  double l1 = 4.0 * n1 / 3.0, l2 = 4.0 * n2 / 3.0;
  Centred_Real_Matrix low;
  if (allcurvelets == 1) {
    int s1, s2, f1, f2;
    double r1, r2;
    curvelet_range(l1, l2, s1, s2, f1, f2, r1, r2);
    Centred_Complex_Matrix extended(s1, s2);
    for (int j = -f2; j <= f2; ++j)
      for (int i = -f1; i <= f1; ++i)
        extended.at(i, j) = h.at(curvelet_periodic_index(i, n1), curvelet_periodic_index(j, n2));
    curvelet_lowpass(l1, l2, low);
    curvelet_multiply_lowpass(extended, low);
    h = std::move(extended);
  }

  // 4. Radial split into bands, finest first.
  std::vector<Centred_Complex_Matrix> band(static_cast<std::size_t>(scale_count));
  for (int s = scale_count - 1; s >= 1; --s) {
    l1 /= 2;
    l2 /= 2;
    curvelet_lowpass(l1, l2, low);
    // The low-pass part is taken first, so h itself can become the high-pass band without a copy.
    Centred_Complex_Matrix next(low.extent_i(), low.extent_j(), fftw_uncleared);  // filled just below
    for (int j = low.start_j(); j < low.start_j() + low.extent_j(); ++j)
      for (int i = low.start_i(); i < low.start_i() + low.extent_i(); ++i) next.at(i, j) = h.at(i, j) * low.at(i, j);
    band[s] = std::move(h);
    curvelet_multiply_highpass(band[s], low);
    h = std::move(next);
  }
  band[0] = std::move(h);

  // 5-7. Wedges or whole bands, each into coefficients.
  c.assign(static_cast<std::size_t>(scale_count), {});
  for (int s = scale_count - 1; s >= 0; --s) {
    c[s].resize(static_cast<std::size_t>(curvelet_angle_count(s, scale_count, coarse_angle_count, allcurvelets)));
    if (curvelet_scale_has_wedges(s, scale_count, allcurvelets)) {
      double sl1, sl2;
      curvelet_scale_pair(n1, n2, s, scale_count, sl1, sl2);
      curvelet_split_wedges(sl1, sl2, static_cast<int>(c[s].size()), band[s], c[s], threshold);
    } else {
      curvelet_coarse_forward(band[s], c[s], threshold);
    }
    band[s] = Centred_Complex_Matrix();  // done with it: keeps the peak memory down
  }
  return 0;
}
