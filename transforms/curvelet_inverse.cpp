// Inverse wrapping curvelet transform: the adjoint of the forward steps, which
// for this tight frame is also its inverse.
#include <fftw3.h>

#include <cmath>

#include "transforms/curvelet_transform.h"
#include "transforms/curvelet_wedges.h"

void curvelet_coarse_inverse(const std::vector<Complex_Matrix>& list, Centred_Complex_Matrix& band) {
  if (list.empty()) {
    band.resize(0, 0);
    return;
  }
  Complex_Matrix m = list[0];
  curvelet_fft_in_place(m, FFTW_FORWARD);
  centred_fftshift(m, band);
}

void curvelet_merge_wedges(double l1, double l2, int count, const std::vector<Complex_Matrix>& list,
                           Centred_Complex_Matrix& band) {
  int s1, s2, f1, f2;
  double r1, r2;
  curvelet_range(l1, l2, s1, s2, f1, f2, r1, r2);
  band = Centred_Complex_Matrix(s1, s2);
  const int d = count / 4;
  if (d <= 0) return;
  std::size_t k = 0;
  Centred_Complex_Matrix turned, spectrum, wedge;
  Complex_Matrix m;
  // Windows per wedge, worked out for one quadrant and reused for the opposite.
  std::vector<std::vector<double>> weights[2];
  for (int q : curvelet_quadrant_order) {
    const Curvelet_Quadrant g = curvelet_quadrant(q, l1, l2, d);
    quadrant_rotate_forward(q, band, turned);
    std::vector<std::vector<double>>& frame_weights = weights[q % 2];
    if (frame_weights.empty()) frame_weights.resize(static_cast<std::size_t>(d));
    for (int w = d - 1; w >= 0; --w, ++k) {
      const Curvelet_Wedge e = curvelet_wedge(g, d, w);
      // An entry missing or of another size than this wedge wraps into is left out.
      if (k >= list.size()) continue;
      const Complex_Matrix& entry = list[k];
      const bool turned_extents = q == 1 || q == 3;
      if (entry.extent_i() != (turned_extents ? e.yn : e.xn) || entry.extent_j() != (turned_extents ? e.xn : e.yn))
        continue;
      m = entry;
      curvelet_fft_in_place(m, FFTW_FORWARD);
      centred_fftshift(m, spectrum);
      quadrant_rotate_forward(q, spectrum, wedge);
      // Entries may be skipped above, so a wedge's windows are worked out on first use.
      if (frame_weights[w].empty()) curvelet_wedge_weights(g, e, frame_weights[w]);
      curvelet_for_each_wedge_sample(g, e, frame_weights[w], [&](int x, int y, int tx, int ty, double weight) {
        turned.at(x, y) += wedge.at(tx, ty) * weight;
      });
    }
    quadrant_rotate_backward(q, turned, band);
  }
}

namespace {

// True when every entry that the inverse reads has the extents the forward
// transform gives it for these parameters.
bool laid_out_as_forward(int n1, int n2, int scale_count, int coarse_angle_count, int allcurvelets,
                         const Curvelet_Coefficients& c) {
  std::vector<std::vector<double>> step_1, step_2, centre_1, centre_2;
  std::vector<std::vector<std::int32_t>> size_1, size_2;
  curvelet_parameters(n1, n2, scale_count, coarse_angle_count, allcurvelets, step_1, step_2, centre_1, centre_2, size_1,
                      size_2);
  if (c.size() < static_cast<std::size_t>(scale_count)) return false;
  for (int s = 0; s < scale_count; ++s) {
    const std::size_t read = curvelet_scale_has_wedges(s, scale_count, allcurvelets)
                                 ? static_cast<std::size_t>(4 * (size_1[s].size() / 4))
                                 : 1;
    if (c[s].size() < read) return false;
    for (std::size_t k = 0; k < read; ++k)
      if (c[s][k].extent_i() != size_1[s][k] || c[s][k].extent_j() != size_2[s][k]) return false;
  }
  return true;
}

}  // namespace

int curvelet_inverse(int n1, int n2, int scale_count, int coarse_angle_count, int allcurvelets,
                     const Curvelet_Coefficients& c, Real_Matrix& image) {
  if (!curvelet_usable_parameters(n1, n2, scale_count, coarse_angle_count)) {
    if (n1 >= 1 && n2 >= 1) {
      image.resize(n1, n2);
      image.clear();
    }
    return -1;
  }
  if (!laid_out_as_forward(n1, n2, scale_count, coarse_angle_count, allcurvelets, c)) {
    image.resize(n1, n2);
    image.clear();
    return -1;
  }

  // 1-2. Every scale back into its band of the centred spectrum.
  std::vector<Centred_Complex_Matrix> band(static_cast<std::size_t>(scale_count));
  for (int s = scale_count - 1; s >= 0; --s) {
    if (curvelet_scale_has_wedges(s, scale_count, allcurvelets)) {
      double l1, l2;
      curvelet_scale_pair(n1, n2, s, scale_count, l1, l2);
      curvelet_merge_wedges(l1, l2, curvelet_angle_count(s, scale_count, coarse_angle_count, allcurvelets), c[s],
                            band[s]);
    } else {
      curvelet_coarse_inverse(c[s], band[s]);
    }
  }

  // 3. Radial windows again, and the sum of the bands.
  int e1, e2;
  curvelet_band_extents(n1, n2, scale_count - 1, scale_count, allcurvelets, e1, e2);
  Centred_Complex_Matrix x(e1, e2);
  double l1 = 4.0 * n1 / 3.0, l2 = 4.0 * n2 / 3.0;
  Centred_Real_Matrix low;
  const auto add_band = [&x](const Centred_Complex_Matrix& b) {
    for (int j = b.start_j(); j < b.end_j(); ++j)
      for (int i = b.start_i(); i < b.end_i(); ++i) x.at(i, j) += b.at(i, j);
  };
  for (int s = scale_count - 1; s >= 1; --s) {
    l1 /= 2;
    l2 /= 2;
    curvelet_lowpass(l1, l2, low);
    curvelet_multiply_highpass(band[s], low);
    curvelet_multiply_lowpass(band[s - 1], low);
    add_band(band[s]);
  }
  // The coarsest band over its own range, which is that of the final pair;
  // with a single unsplit scale it is the whole spectrum.
  add_band(band[0]);

  // 4. Fold the periodic extension back.
  Centred_Complex_Matrix y;
  if (allcurvelets == 1) {
    curvelet_lowpass(4.0 * n1 / 3.0, 4.0 * n2 / 3.0, low);
    curvelet_multiply_lowpass(x, low);
    y = Centred_Complex_Matrix(n1, n2);
    for (int j = x.start_j(); j < x.end_j(); ++j)
      for (int i = x.start_i(); i < x.end_i(); ++i)
        y.at(curvelet_periodic_index(i, n1), curvelet_periodic_index(j, n2)) += x.at(i, j);
  } else {
    y = std::move(x);
  }

  // 5-7. Back to the image.
  Complex_Matrix spectrum;
  centred_ifftshift(y, spectrum);
  curvelet_spectrum_image(spectrum, image);
  return 0;
}
