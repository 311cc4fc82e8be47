// Forward wrapping curvelet transform with soft thresholding.
#include <fftw3.h>

#include <algorithm>
#include <cmath>

#include "transforms/curvelet_engine.h"
#include "transforms/curvelet_transform.h"
#include "transforms/curvelet_wedges.h"
#include "transforms/transform_threads.h"

namespace {

// Bands of the last calls of this thread, kept so that the next slice of the
// same size finds its memory in place.
struct Forward_Workspace {
  Fftw_Block<Matrix_Complex> half;
  Centred_Complex_Matrix spectrum;
  std::vector<Centred_Complex_Matrix> band;
};

Forward_Workspace& forward_workspace() {
  thread_local Forward_Workspace w;
  return w;
}

// Elements per piece of the element-wise pass over a large matrix.
constexpr std::size_t pass_elements = 16384;

// Coefficients of a matrix whose FFT input is in place: FFT, then scaling and
// shrinkage in one pass with the statistics of a fresh matrix. The pieces of a
// large matrix spread over the threads; their ranges, merged in order, are
// those of the whole.
void finish_coefficients(Complex_Matrix& m, const float* threshold) {
  curvelet_fft_execute(m.data(), m.extent_i(), m.extent_j(), FFTW_BACKWARD);
  m.statistics() = {};
  const std::size_t count = m.size();
  if (count == 0) return;
  const double scale = std::sqrt(static_cast<double>(m.extent_i()) * m.extent_j());
  const auto piece = [&](std::size_t k) {
    const std::size_t first = k * pass_elements;
    return curvelet_scale_shrink_and_range(m.data() + first, std::min(pass_elements, count - first), scale, threshold);
  };
  if (count <= pass_elements) {
    m.set_element_statistics(piece(0));
    return;
  }
  std::vector<Element_Ranges> parts((count + pass_elements - 1) / pass_elements, Element_Ranges(Matrix_Complex()));
  parallel_for(static_cast<int>(parts.size()), [&](int k) { parts[k] = piece(static_cast<std::size_t>(k)); });
  for (std::size_t k = 1; k < parts.size(); ++k) parts[0].merge(parts[k]);
  m.set_element_statistics(parts[0]);
}

// The coefficients of a wedge's mirror image: the conjugates of the wedge's,
// with the same statistics (shrinkage and moduli do not see the sign of the
// imaginary part).
void conjugate_into(const Complex_Matrix& from, Complex_Matrix& to) {
  to.resize_uncleared(from.extent_i(), from.extent_j());
  const double* a = reinterpret_cast<const double*>(from.data());
  double* b = reinterpret_cast<double*>(to.data());
  for (std::size_t k = 0; k < 2 * from.size(); k += 2) b[k] = a[k], b[k + 1] = -a[k + 1];
  to.statistics() = from.statistics();
}

// One wedge of a band into its coefficient matrix.
void wedge_forward(const Centred_Complex_Matrix& band, const Curvelet_Wedge_Map& wedge, Complex_Matrix& m,
                   const float* threshold) {
  m.resize_uncleared(wedge.extent_i, wedge.extent_j);
  Matrix_Complex* z = m.data();
  std::fill_n(z, m.size(), Matrix_Complex());
  const Matrix_Complex* b = band.data();
  for (const Curvelet_Sample& s : wedge.samples) z[s.coefficient] = b[s.band] * s.weight;
  finish_coefficients(m, threshold);
}

void coarse_forward(const Centred_Complex_Matrix& band, Complex_Matrix& m, const float* threshold) {
  centred_ifftshift(band, m);
  finish_coefficients(m, threshold);
}

bool is_large(const Centred_Complex_Matrix& band) {
  return matrix_element_count(band.extent_i(), band.extent_j()) >= 65536;
}

}  // namespace

void curvelet_coarse_forward(const Centred_Complex_Matrix& band, std::vector<Complex_Matrix>& list,
                             const float* threshold) {
  if (list.empty()) list.resize(1);
  coarse_forward(band, list[0], threshold);
}

void curvelet_split_wedges(double l1, double l2, int count, const Centred_Complex_Matrix& band,
                           std::vector<Complex_Matrix>& list, const float* threshold) {
  const Curvelet_Scale_Map map = curvelet_scale_map(l1, l2, count);
  if (map.wedges.empty()) return;
  if (list.size() < map.wedges.size()) list.resize(map.wedges.size());
  parallel_for(static_cast<int>(map.wedges.size()),
               [&](int k) { wedge_forward(band, map.wedges[k], list[k], threshold); });
}

int curvelet_forward(int n1, int n2, int scale_count, int coarse_angle_count, int allcurvelets,
                     const Real_Matrix& image, Curvelet_Coefficients& c, const float* threshold) {
  if (!curvelet_usable_parameters(n1, n2, scale_count, coarse_angle_count) || image.extent_i() != n1 ||
      image.extent_j() != n2) {
    c.clear();
    return -1;
  }
  const auto geometry = curvelet_geometry(n1, n2, scale_count, coarse_angle_count, allcurvelets);
  Forward_Workspace& w = forward_workspace();
  w.band.resize(static_cast<std::size_t>(scale_count));
  const int top = scale_count - 1;

  // 1-2. Unitary spectrum with the zero frequency in the middle, widened from
  // the half that the real FFT gives by conjugate symmetry.
  const int half = n1 / 2 + 1;
  curvelet_reserve(w.half, static_cast<std::size_t>(half) * static_cast<std::size_t>(n2));
  curvelet_real_forward(image.data(), w.half.data(), n1, n2);
  // When the finest band is kept whole, the first radial split is done as the
  // spectrum is widened, and the band goes straight, un-shifted, into its
  // coefficient matrix: the same products, without passes over a centred copy.
  c.resize(static_cast<std::size_t>(scale_count));
  const bool whole_top = allcurvelets != 1 && top >= 1 && !curvelet_scale_has_wedges(top, scale_count, allcurvelets);
  Centred_Complex_Matrix& h = allcurvelets == 1 ? w.spectrum : w.band[top];
  if (whole_top) {
    c[top].resize(1);
    c[top][0].resize_uncleared(n1, n2);
    w.band[top - 1].resize_uncleared(geometry->radial[top].low.extent_i(), geometry->radial[top].low.extent_j());
  } else {
    h.resize_uncleared(n1, n2);
  }
  {
    const Curvelet_Divisor divide(std::sqrt(static_cast<double>(n1) * n2));
    const Matrix_Complex* b = w.half.data();
    const Curvelet_Radial& r = geometry->radial[whole_top ? top : 0];
    const int first_i = -(n1 / 2), end_i = n1 - n1 / 2;
    curvelet_over_columns(-(n2 / 2), n2 - n2 / 2, [&](int j0, int j1) {
      for (int j = j0; j < j1; ++j) {
        const int k2 = j < 0 ? j + n2 : j;
        const int mirror2 = (n2 - k2) % n2;
        const Matrix_Complex* direct = b + static_cast<std::size_t>(k2) * half;
        const Matrix_Complex* mirrored = b + static_cast<std::size_t>(mirror2) * half;
        // The element of centred row i, divided: from the half the real FFT
        // gives, or the conjugate of its mirror image.
        const auto value = [&](int i) {
          const int k1 = i < 0 ? i + n1 : i;
          return divide(k1 < half ? direct[k1] : std::conj(mirrored[n1 - k1]));
        };
        if (!whole_top) {
          Matrix_Complex* to = &h.at(first_i, j);
          for (int i = first_i; i < end_i; ++i) to[i - first_i] = value(i);
          continue;
        }
        // Rows inside the radial windows' range split the element in two;
        // the others go whole into the coefficients.
        Matrix_Complex* top_column = &c[top][0].at(0, k2);
        const bool windowed = j >= r.low.start_j() && j < r.low.end_j();
        const int window_begin = windowed ? std::max(first_i, r.low.start_i()) : end_i;
        const int window_end = windowed ? std::max(window_begin, std::min(end_i, r.low.end_i())) : end_i;
        const auto whole = [&](int from, int to) {
          for (int i = from; i < to; ++i) top_column[i < 0 ? i + n1 : i] = value(i);
        };
        whole(first_i, window_begin);
        if (windowed) {
          Matrix_Complex* lower = &w.band[top - 1].at(window_begin, j);
          const double* low = &r.low.at(window_begin, j);
          const double* high = &r.high.at(window_begin, j);
          for (int i = window_begin; i < window_end; ++i) {
            Matrix_Complex v = value(i);
            lower[i - window_begin] = v * low[i - window_begin];
            v *= high[i - window_begin];
            top_column[i < 0 ? i + n1 : i] = v;
          }
        }
        whole(window_end, end_i);
      }
    });
  }

  // 3. Periodic extension to 4/3 of the spectrum, windowed.
  if (allcurvelets == 1) {
    const Centred_Real_Matrix& low = geometry->extension.low;
    Centred_Complex_Matrix& extended = w.band[top];
    extended.resize_uncleared(low.extent_i(), low.extent_j());
    curvelet_over_columns(low.start_j(), low.end_j(), [&](int j0, int j1) {
      for (int j = j0; j < j1; ++j)
        for (int i = low.start_i(); i < low.end_i(); ++i) {
          Matrix_Complex v = h.at(curvelet_periodic_index(i, n1), curvelet_periodic_index(j, n2));
          v *= low.at(i, j);
          extended.at(i, j) = v;
        }
    });
  }

  // 4. Radial split into bands, finest first: the low-pass part goes on to the
  // next scale, the band keeps the high-pass part.
  for (int s = whole_top ? top - 1 : top; s >= 1; --s) {
    const Curvelet_Radial& r = geometry->radial[s];
    Centred_Complex_Matrix& band = w.band[s];
    Centred_Complex_Matrix& next = w.band[s - 1];
    next.resize_uncleared(r.low.extent_i(), r.low.extent_j());
    curvelet_over_columns(r.low.start_j(), r.low.end_j(), [&](int j0, int j1) {
      const int first = r.low.start_i(), count = r.low.extent_i();
      for (int j = j0; j < j1; ++j) {
        Matrix_Complex* b = &band.at(first, j);
        Matrix_Complex* to = &next.at(first, j);
        const double* low = &r.low.at(first, j);
        const double* high = &r.high.at(first, j);
        for (int k = 0; k < count; ++k) {
          const Matrix_Complex v = b[k];
          to[k] = v * low[k];
          b[k] *= high[k];
        }
      }
    });
  }

  // 5-7. Wedges or whole bands, each into coefficients. Entries are kept when
  // they already have their extents; spare entries are left empty.
  struct Piece {
    int s, k;
  };
  std::vector<Piece> pieces;
  std::vector<int> mirrored;
  for (int s = top; s >= 0; --s) {
    const std::size_t count =
        static_cast<std::size_t>(curvelet_angle_count(s, scale_count, coarse_angle_count, allcurvelets));
    c[s].resize(count);
    if (whole_top && s == top) {
      finish_coefficients(c[s][0], threshold);  // spreads its own passes over the threads
    } else if (curvelet_scale_has_wedges(s, scale_count, allcurvelets)) {
      const std::size_t wedges = geometry->scales[s].wedges.size();
      for (std::size_t k = wedges; k < count; ++k) c[s][k] = Complex_Matrix();
      // The second half of a mirrored scale follows from the first.
      const std::size_t made = geometry->scales[s].mirrored_halves ? wedges / 2 : wedges;
      for (std::size_t k = 0; k < made; ++k) pieces.push_back({s, static_cast<int>(k)});
      if (made < wedges) mirrored.push_back(s);
    } else if (is_large(w.band[s])) {
      coarse_forward(w.band[s], c[s][0], threshold);  // spreads its own passes over the threads
    } else {
      pieces.push_back({s, -1});
    }
  }
  parallel_for(static_cast<int>(pieces.size()), [&](int p) {
    const Piece& piece = pieces[p];
    if (piece.k < 0)
      coarse_forward(w.band[piece.s], c[piece.s][0], threshold);
    else
      wedge_forward(w.band[piece.s], geometry->scales[piece.s].wedges[piece.k], c[piece.s][piece.k], threshold);
  });
  for (const int s : mirrored) {
    const int half_count = static_cast<int>(geometry->scales[s].wedges.size() / 2);
    parallel_for(half_count, [&](int k) { conjugate_into(c[s][k], c[s][k + half_count]); });
  }
  return 0;
}
