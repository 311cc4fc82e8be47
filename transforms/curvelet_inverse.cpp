// Inverse wrapping curvelet transform: the adjoint of the forward steps, which
// for this tight frame is also its inverse.
#include <fftw3.h>

#include <algorithm>
#include <cmath>

#include "transforms/curvelet_engine.h"
#include "transforms/curvelet_transform.h"
#include "transforms/curvelet_wedges.h"
#include "transforms/transform_threads.h"

namespace {

// Memory of the last calls of this thread, kept for the next slice of the same size.
struct Inverse_Workspace {
  std::vector<Centred_Complex_Matrix> band;
  std::vector<std::vector<Complex_Matrix>> spectra;  // the FFT of every entry, per scale
  Complex_Matrix scratch;                            // one wedge's spectrum at a time
  Centred_Complex_Matrix x, y;
  Fftw_Block<Matrix_Complex> half;
};

Inverse_Workspace& inverse_workspace() {
  thread_local Inverse_Workspace w;
  return w;
}

// The unnormalised spectrum of an entry, in `spectrum`.
void entry_spectrum(const Complex_Matrix& entry, Complex_Matrix& spectrum) {
  spectrum.resize_uncleared(entry.extent_i(), entry.extent_j());
  const Matrix_Complex* from = entry.data();
  Matrix_Complex* to = spectrum.data();
  if (entry.size() >= 65536) {
    curvelet_over_columns(0, entry.extent_j(), [&](int j0, int j1) {
      const std::size_t m = static_cast<std::size_t>(entry.extent_i());
      std::copy(from + j0 * m, from + j1 * m, to + j0 * m);
    });
  } else {
    std::copy_n(from, entry.size(), to);
  }
  curvelet_fft_execute(spectrum.data(), spectrum.extent_i(), spectrum.extent_j(), FFTW_FORWARD);
}

// The band of a whole entry: its unitary spectrum with the zero frequency in the middle.
void coarse_band(const Complex_Matrix& spectrum, Centred_Complex_Matrix& band) {
  const int m = spectrum.extent_i(), n = spectrum.extent_j();
  band.resize_uncleared(m, n);
  const Curvelet_Divisor divide(std::sqrt(static_cast<double>(m) * n));
  curvelet_over_columns(band.start_j(), band.end_j(), [&](int j0, int j1) {
    for (int j = j0; j < j1; ++j) {
      const int k2 = j < 0 ? j + n : j;
      for (int i = band.start_i(); i < band.end_i(); ++i) band.at(i, j) = divide(spectrum.at(i < 0 ? i + m : i, k2));
    }
  });
}

// Spectra of wedges are divided by their scale as they are made.
void wedge_spectrum(const Complex_Matrix& entry, Complex_Matrix& spectrum) {
  entry_spectrum(entry, spectrum);
  curvelet_divide(spectrum.data(), spectrum.size(),
                  Curvelet_Divisor(std::sqrt(static_cast<double>(spectrum.extent_i()) * spectrum.extent_j())));
}

// A band of zeros, for the wedges to be added into.
void clear_band(const Curvelet_Scale_Map& map, Centred_Complex_Matrix& band) {
  band.resize_uncleared(map.s1, map.s2);
  std::fill_n(band.data(), matrix_element_count(map.s1, map.s2), Matrix_Complex());
}

// Adds a wedge's windowed spectrum (divided by its scale) into the band, in
// the order of the wedge's support.
void add_wedge(const Curvelet_Wedge_Map& wedge, const Complex_Matrix& spectrum, Centred_Complex_Matrix& band) {
  Matrix_Complex* b = band.data();
  const Matrix_Complex* z = spectrum.data();
  for (const Curvelet_Sample& s : wedge.samples) b[s.band] += z[s.coefficient] * s.weight;
}

// Every wedge into the band, in the order of the entries; null spectra are left out.
void merge_into(const Curvelet_Scale_Map& map, const std::vector<const Complex_Matrix*>& spectra,
                Centred_Complex_Matrix& band) {
  clear_band(map, band);
  for (std::size_t k = 0; k < map.wedges.size(); ++k)
    if (spectra[k] != nullptr) add_wedge(map.wedges[k], *spectra[k], band);
}

bool is_large(const Complex_Matrix& m) { return m.size() >= 65536; }

}  // namespace

void curvelet_coarse_inverse(const std::vector<Complex_Matrix>& list, Centred_Complex_Matrix& band) {
  if (list.empty()) {
    band.resize(0, 0);
    return;
  }
  Complex_Matrix spectrum;
  entry_spectrum(list[0], spectrum);
  coarse_band(spectrum, band);
}

void curvelet_merge_wedges(double l1, double l2, int count, const std::vector<Complex_Matrix>& list,
                           Centred_Complex_Matrix& band) {
  const Curvelet_Scale_Map map = curvelet_scale_map(l1, l2, count);
  std::vector<Complex_Matrix> spectra(map.wedges.size());
  std::vector<const Complex_Matrix*> taken(map.wedges.size(), nullptr);
  // An entry missing or of another size than its wedge wraps into is left out.
  parallel_for(static_cast<int>(map.wedges.size()), [&](int k) {
    if (static_cast<std::size_t>(k) >= list.size()) return;
    const Complex_Matrix& entry = list[k];
    if (entry.extent_i() != map.wedges[k].extent_i || entry.extent_j() != map.wedges[k].extent_j) return;
    wedge_spectrum(entry, spectra[k]);
    taken[k] = &spectra[k];
  });
  merge_into(map, taken, band);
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

namespace {

// Steps 3 and 5 when the finest band (all of the spectrum) is kept whole: the
// bands are summed, finest first, straight into the half k1 = 0 .. N1/2 of the
// un-shifted spectrum that the real inverse FFT reads, the finest read from its
// entry's spectrum as coarse_band would give it. The other rows of the sum are
// never read, so they are not worked out. Each element takes the same products
// and sums in the same order as in the centred sum.
void sum_into_half(Inverse_Workspace& w, const std::vector<Curvelet_Radial>& radial, int top, int n1, int n2,
                   Matrix_Complex* out) {
  const int half = n1 / 2 + 1;
  const Complex_Matrix& spectrum = w.spectra[top][0];
  const Curvelet_Divisor top_scale(std::sqrt(static_cast<double>(n1) * n2));
  for (int s = top; s >= 0; --s) {
    const bool first = s == top;
    const Centred_Complex_Matrix* band = first ? nullptr : &w.band[s];
    const int e1 = first ? n1 : band->extent_i(), e2 = first ? n2 : band->extent_j();
    const int start_i = centred_start(e1), start_j = centred_start(e2);
    const Curvelet_Radial* r = s >= 1 ? &radial[s] : nullptr;
    Centred_Complex_Matrix* next = s >= 1 ? &w.band[s - 1] : nullptr;
    curvelet_over_columns(start_j, start_j + e2, [&](int j0, int j1) {
      for (int j = j0; j < j1; ++j) {
        const int k2 = j < 0 ? j + n2 : j;
        Matrix_Complex* column = out + static_cast<std::size_t>(k2) * half;
        const bool windowed = r && j >= r->low.start_j() && j < r->low.end_j();
        const auto value = [&](int i) {
          return first ? top_scale(spectrum.at(i < 0 ? i + n1 : i, k2)) : band->at(i, j);
        };
        // Rows from .. to - 1, all of one sign and read by the real FFT.
        const auto rows = [&](int from, int to) {
          if (from >= to) return;
          Matrix_Complex* to_column = column + (from < 0 ? n1 : 0);  // element i at row k1 = i (+ n1)
          const int window_begin = windowed ? std::clamp(r->low.start_i(), from, to) : to;
          const int window_end = windowed ? std::clamp(r->low.end_i(), window_begin, to) : to;
          const auto plain = [&](int a, int b) {
            for (int i = a; i < b; ++i) to_column[i] = (first ? Matrix_Complex() : to_column[i]) + value(i);
          };
          plain(from, window_begin);
          for (int i = window_begin; i < window_end; ++i) {
            Matrix_Complex v = value(i);
            v *= r->high.at(i, j);
            next->at(i, j) *= r->low.at(i, j);
            to_column[i] = (first ? Matrix_Complex() : to_column[i]) + v;
          }
          plain(window_end, to);
        };
        const int end_i = start_i + e1;
        rows(start_i, std::min(end_i, std::min(0, half - n1)));
        rows(std::max(0, start_i), std::min(end_i, half));
      }
    });
  }
}

void divide_image(Real_Matrix& image, double scale) {
  const Curvelet_Divisor divide(scale);
  curvelet_over_columns(0, image.extent_j(), [&](int k0, int k1) {
    for (int k2 = k0; k2 < k1; ++k2)
      for (int k = 0; k < image.extent_i(); ++k) image.at(k, k2) = divide(image.at(k, k2));
  });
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
  const auto geometry = curvelet_geometry(n1, n2, scale_count, coarse_angle_count, allcurvelets);
  Inverse_Workspace& w = inverse_workspace();
  w.band.resize(static_cast<std::size_t>(scale_count));
  w.spectra.resize(static_cast<std::size_t>(scale_count));
  const int top = scale_count - 1;

  // 1-2. The spectrum of every entry (large ones spread their own blocks over
  // the threads, the rest are pieces of one spread), then every scale back into
  // its band of the centred spectrum.
  struct Piece {
    int s, k;
  };
  std::vector<Piece> pieces;
  // On one thread each wedge is added into its band as soon as its spectrum is
  // made, while that is in the cache, through one scratch matrix; with more
  // threads the spectra are made side by side first. The sums are the same.
  const bool one_thread = transform_thread_limit() == 1;
  const auto spectrum_of = [&](int s, std::size_t k) {
    if (curvelet_scale_has_wedges(s, scale_count, allcurvelets))
      wedge_spectrum(c[s][k], w.spectra[s][k]);
    else
      entry_spectrum(c[s][k], w.spectra[s][k]);
  };
  for (int s = top; s >= 0; --s) {
    const bool wedges = curvelet_scale_has_wedges(s, scale_count, allcurvelets);
    if (wedges && one_thread) continue;
    const std::size_t read = wedges ? geometry->scales[s].wedges.size() : 1;
    w.spectra[s].resize(std::max(w.spectra[s].size(), read));
    for (std::size_t k = 0; k < read; ++k) {
      if (is_large(c[s][k]))
        spectrum_of(s, k);
      else
        pieces.push_back({s, static_cast<int>(k)});
    }
  }
  parallel_for(static_cast<int>(pieces.size()),
               [&](int p) { spectrum_of(pieces[p].s, static_cast<std::size_t>(pieces[p].k)); });
  // Scales write bands of their own: one piece per scale cut into wedges.
  parallel_for(scale_count, [&](int s) {
    if (!curvelet_scale_has_wedges(s, scale_count, allcurvelets)) return;
    const Curvelet_Scale_Map& map = geometry->scales[s];
    if (one_thread) {
      clear_band(map, w.band[s]);
      for (std::size_t k = 0; k < map.wedges.size(); ++k) {
        wedge_spectrum(c[s][k], w.scratch);
        add_wedge(map.wedges[k], w.scratch, w.band[s]);
      }
      return;
    }
    std::vector<const Complex_Matrix*> spectra(map.wedges.size());
    for (std::size_t k = 0; k < spectra.size(); ++k) spectra[k] = &w.spectra[s][k];
    merge_into(map, spectra, w.band[s]);
  });
  // A finest band kept whole is read from its spectrum as the bands are summed.
  const bool whole_top = allcurvelets != 1 && top >= 1 && !curvelet_scale_has_wedges(top, scale_count, allcurvelets);
  for (int s = whole_top ? top - 1 : top; s >= 0; --s)
    if (!curvelet_scale_has_wedges(s, scale_count, allcurvelets)) coarse_band(w.spectra[s][0], w.band[s]);
  const int half = n1 / 2 + 1;
  curvelet_reserve(w.half, static_cast<std::size_t>(half) * static_cast<std::size_t>(n2));
  Matrix_Complex* b = w.half.data();
  const double scale = std::sqrt(static_cast<double>(n1) * n2);
  if (whole_top) {
    sum_into_half(w, geometry->radial, top, n1, n2, b);
    image.resize_uncleared(n1, n2);
    curvelet_real_inverse(b, image.data(), n1, n2);
    divide_image(image, scale);
    return 0;
  }

  // 3. Radial windows again, and the sum of the bands, finest first: each band
  // takes its high-pass window, the next coarser its low-pass one.
  int e1, e2;
  curvelet_band_extents(n1, n2, top, scale_count, allcurvelets, e1, e2);
  Centred_Complex_Matrix& x = w.x;
  x.resize_uncleared(e1, e2);
  for (int s = top; s >= 0; --s) {
    Centred_Complex_Matrix& band = w.band[s];
    const Curvelet_Radial* r = s >= 1 ? &geometry->radial[s] : nullptr;
    Centred_Complex_Matrix* next = s >= 1 ? &w.band[s - 1] : nullptr;
    const bool first = s == top;
    curvelet_over_columns(band.start_j(), band.end_j(), [&](int j0, int j1) {
      for (int j = j0; j < j1; ++j) {
        const Matrix_Complex* b = &band.at(band.start_i(), j);
        Matrix_Complex* to = &x.at(band.start_i(), j);
        const int count = band.extent_i();
        // The part of the column inside the radial windows' range, if any.
        int inside_begin = count, inside_end = count;
        if (r && j >= r->low.start_j() && j < r->low.end_j()) {
          inside_begin = r->low.start_i() - band.start_i();
          inside_end = r->low.end_i() - band.start_i();
        }
        const auto add = [&](int k, Matrix_Complex v) { to[k] = (first ? Matrix_Complex() : to[k]) + v; };
        for (int k = 0; k < inside_begin; ++k) add(k, b[k]);
        if (inside_begin < count) {
          const double* high = &r->high.at(r->low.start_i(), j);
          const double* low = &r->low.at(r->low.start_i(), j);
          Matrix_Complex* lower = &next->at(r->low.start_i(), j);
          for (int k = inside_begin; k < inside_end; ++k) {
            Matrix_Complex v = b[k];
            v *= high[k - inside_begin];
            lower[k - inside_begin] *= low[k - inside_begin];
            add(k, v);
          }
        }
        for (int k = inside_end; k < count; ++k) add(k, b[k]);
      }
    });
  }

  // 4. Fold the periodic extension back, each target column taking its sources
  // in the order of the extended spectrum.
  Centred_Complex_Matrix* y = &x;
  if (allcurvelets == 1) {
    const Centred_Real_Matrix& low = geometry->extension.low;
    y = &w.y;
    y->resize_uncleared(n1, n2);
    curvelet_over_columns(y->start_j(), y->end_j(), [&](int j0, int j1) {
      for (int jj = j0; jj < j1; ++jj) {
        for (int i = y->start_i(); i < y->end_i(); ++i) y->at(i, jj) = Matrix_Complex();
        for (int j = jj - n2; j <= jj + n2; j += n2) {
          if (j < x.start_j() || j >= x.end_j()) continue;
          for (int i = x.start_i(); i < x.end_i(); ++i) {
            Matrix_Complex v = x.at(i, j);
            v *= low.at(i, j);
            y->at(curvelet_periodic_index(i, n1), jj) += v;
          }
        }
      }
    });
  }

  // 5-7. Back to the image from the half k1 = 0 .. N1/2 of the un-shifted spectrum.
  curvelet_over_columns(0, n2, [&](int k0, int k1) {
    for (int k2 = k0; k2 < k1; ++k2) {
      const int j = k2 >= n2 - n2 / 2 ? k2 - n2 : k2;
      for (int k = 0; k < half; ++k)
        b[static_cast<std::size_t>(k2) * half + k] = y->at(k >= n1 - n1 / 2 ? k - n1 : k, j);
    }
  });
  image.resize_uncleared(n1, n2);
  curvelet_real_inverse(b, image.data(), n1, n2);
  divide_image(image, scale);
  return 0;
}
