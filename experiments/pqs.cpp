/*
 * Computes the picture quality scale of a test image against the reference work image and stores
 * the five factors and the scale in Image_Comparison. pqs_measure copies both images into the
 * file-wide Pqs_Images buffers as 16-bit samples and then fills the shared error buffer E. Factor
 * 1 writes the low-pass filtered difference into E, and factor 2, when flag is 0, overwrites it
 * with the contrast-sensitivity filtered difference of gamma-corrected samples. Factors 3, 4 and 5
 * read whichever error the earlier steps left, so the order of the factor calls matters. The
 * filters work in the frequency domain through fftn, and the buffers and the gamma table persist
 * between calls.
 */
#include "experiments/pqs.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

#include "experiments/codec_state.h"
#include "experiments/fftn.h"
#include "pipeline/pipeline_buffers.h"
#include "platform/system.h"

namespace {

// The weight of each factor. Index 0 is the constant term the scale starts from, and factors 1 to
// 5 are multiplied by the others.
constexpr double pqs_weights[6] = {5.797, 0.035, 0.044, 0.01, -0.132, -0.135};
// The largest magnitude each weighted factor is expected to reach; index 0 is never checked. A
// weighted factor beyond its range draws a warning but still counts.
constexpr double pqs_design_range[6] = {0.0, 0.1, 0.1, 1.5, 3.5, 3.5};
// Viewing distance in picture heights, the d passed to both filters.
constexpr double viewing_distance = 4.0;
constexpr double pi = 3.141592653589793;

// "<prefix>", the formatted text and ".\n" on the standard error stream.
void pqs_message(const char* prefix, const char* format, va_list args) {
  std::fputs(prefix, stderr);
  std::vfprintf(stderr, format, args);
  std::fputs(".\n", stderr);
}

// Prints the message and ends the process with -1. It is used when an FFT fails, since no factor
// can be computed without the transform.
[[noreturn]] void pqs_error_exit(const char* format, ...) {
  va_list args;
  va_start(args, format);
  pqs_message("Error: ", format, args);
  va_end(args);
  platform::exit_process(-1);
  std::_Exit(-1);  // an exit hook that returns must not let a half-done measure go on
}

void pqs_warning(const char* format, ...) {
  va_list args;
  va_start(args, format);
  pqs_message("Warning: ", format, args);
  va_end(args);
}

// A zero base gives 0 before a zero exponent is looked at, so pqs_gamma(0) is 0; every other case
// goes to pow.
double pqs_power(double a, double b) {
  if (a == 0.0) return 0.0;
  if (b == 0.0) return 1.0;
  return std::pow(a, b);
}

double pqs_gamma(double x) { return pqs_power(x * 772.4105847, 0.45454545454545453); }

// The measure's images, kept between calls: a comparison of the same size touches no
// fresh memory.
struct Pqs_Images {
  std::vector<std::uint16_t> reference, test;
  std::vector<double> error, scratch, edges, imaginary;
  std::vector<double> gamma;  // pqs_gamma of 0, 1, 2, ...
  // Resizes every per-pixel buffer to count samples. gamma is not touched, because its length
  // follows the largest sample value, not the image size.
  void resize(std::size_t count) {
    reference.resize(count);
    test.resize(count);
    error.resize(count);
    scratch.resize(count);
    edges.resize(count);
    imaginary.resize(count);
  }
};
// Shared by every call, so two measures must not run at once, and pointers into these buffers stay
// valid only until the next resize.
Pqs_Images images;

// pqs_gamma of every sample value up to the largest of both images: the samples are
// integers, so a table gives the same values for far fewer powers.
const std::vector<double>& gamma_table(const std::uint16_t* R, const std::uint16_t* T, std::size_t n) {
  // Starts at 0, so the table always has at least one entry, even for images of all zeros.
  std::uint16_t largest = 0;
  for (std::size_t i = 0; i < n; ++i) largest = std::max({largest, R[i], T[i]});
  std::vector<double>& table = images.gamma;
  const std::size_t known = table.size();
  // The table only grows: values already computed are kept and only the new top entries are
  // filled. Example: a table of 256 entries and a largest sample of 1023 computes entries 256 to
  // 1023.
  if (known <= largest) {
    table.resize(static_cast<std::size_t>(largest) + 1);
    for (std::size_t v = known; v < table.size(); ++v) table[v] = pqs_gamma(static_cast<double>(v));
  }
  // The reference stays valid until the table next grows.
  return table;
}

// Cycles per picture to cycles per degree at the viewing distance (picture heights).
double cycles_per_degree_scale(double d) { return pi / (360.0 * std::atan(1.0 / (2.0 * d))); }

// Filters x in place by a weight of the frequency indices (u of the row, v of the column).
template <class Weight>
void frequency_filter(double* x, int columns, int rows, Weight weight) {
  // The imaginary parts start at zero because the input is real.
  double* y = images.imaginary.data();
  std::fill(y, y + static_cast<std::size_t>(columns) * rows, 0.0);
  const int dims[2] = {columns, rows};
  if (fftn(2, dims, x, y, 1, 0.0) != 0) pqs_error_exit("forward FFT failed");
  for (int r = 0; r < rows; ++r) {
    // The transform puts the negative frequencies in the upper half, so each index folds to its
    // distance from zero frequency. Example: with 8 rows, r = 0..7 gives u = 0, 1, 2, 3, 4, 3, 2,
    // 1.
    const int u = r < rows / 2 ? r : rows - r;
    double* xr = x + static_cast<std::size_t>(r) * columns;
    double* yr = y + static_cast<std::size_t>(r) * columns;
    for (int c = 0; c < columns; ++c) {
      const int v = c < columns / 2 ? c : columns - c;
      const double w = weight(u, v);
      // The same real weight scales both parts, so magnitudes change without any phase shift.
      xr[c] *= w;
      yr[c] *= w;
    }
  }
  if (fftn(2, dims, x, y, -1, static_cast<double>(columns) * rows) != 0) pqs_error_exit("inverse FFT failed");
  fft_free_workspace();
}

// Weight 1/(1+f²), with f the radial frequency in cycles per degree over 5.56. Example at d = 4:
// rho = 10 gives f ≈ 0.126 and a weight of about 0.984. Zero frequency keeps weight 1.
void pqs_lowpass_filter(double* x, int columns, int rows, double d) {
  const double k = cycles_per_degree_scale(d);
  frequency_filter(x, columns, rows, [k](int u, int v) {
    const double rho = std::sqrt(static_cast<double>(v) * v + static_cast<double>(u) * u);
    const double f = rho * k / 5.56;
    return 1.0 / (f * f + 1.0);
  });
}

// b is a difference of two Gaussians in the angular frequency a, scaled by a constant. g grows
// steeply past a0, and q = cos(2θ) of the frequency's angle moves the weight from b alone (g
// small) to b·q⁴ (g large). Above a0, diagonal frequencies (q = 0) are therefore cut, while
// horizontal and vertical ones (q⁴ = 1) keep b.
void pqs_csf_filter(double* x, int columns, int rows, double d) {
  const double k = cycles_per_degree_scale(d);
  const double a0 = 11.1294 * pi / 30.0;
  frequency_filter(x, columns, rows, [k, a0](int u, int v) {
    const double rho = std::sqrt(static_cast<double>(v) * v + static_cast<double>(u) * u);
    const double a = rho * k * pi / 30.0;
    const double g = std::exp(8.0 * (a - a0));
    // The zero frequency has no angle and counts as on-axis.
    const double q = (u == 0 && v == 0) ? 1.0 : std::cos(2.0 * std::atan2(u, v));
    const double t = (2.0 * a) * (2.0 * a);
    const double b = (1.5 * std::exp(-t / 2.0) - std::exp(-2.0 * t)) / 0.811265;
    const double q4 = q * q * q * q;
    // Far above a0, g overflows: the factor then is q^4.
    if (!std::isfinite(g)) return b * q4;
    return b * (1.0 + g * q4) / (1.0 + g);
  });
}

// Factor 1 is the energy of the low-pass filtered difference R − T over the energy of the
// reference. E keeps the filtered difference for the later factors. A reference of all zeros gives
// NaN, though the filter has still run.
double factor_noise(const std::uint16_t* R, const std::uint16_t* T, double* E, int W, int H) {
  const std::size_t n = static_cast<std::size_t>(W) * H;
  double d1 = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    E[i] = static_cast<double>(R[i]) - static_cast<double>(T[i]);
    d1 += static_cast<double>(R[i]) * R[i];
  }
  pqs_lowpass_filter(E, W, H, viewing_distance);
  double sum = 0.0;
  for (std::size_t i = 0; i < n; ++i) sum += E[i] * E[i];
  if (d1 == 0.0) return std::numeric_limits<double>::quiet_NaN();
  return sum / d1;
}

// Factor 2 works like factor 1 but on gamma-corrected samples, with the contrast-sensitivity
// filter, and it counts only filtered errors of magnitude 1 or more. E is overwritten with the
// filtered gamma difference, which factors 3 to 5 then read.
double factor_perceptible_noise(const std::uint16_t* R, const std::uint16_t* T, double* E, int W, int H) {
  const std::size_t n = static_cast<std::size_t>(W) * H;
  const std::vector<double>& gamma = gamma_table(R, T, n);
  double d2 = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const double gr = gamma[R[i]];
    E[i] = gr - gamma[T[i]];
    d2 += gr * gr;
  }
  pqs_csf_filter(E, W, H, viewing_distance);
  double sum = 0.0;
  for (std::size_t i = 0; i < n; ++i)
    if (std::fabs(E[i]) >= 1.0) sum += E[i] * E[i];
  if (d2 == 0.0) return std::numeric_limits<double>::quiet_NaN();
  return sum / d2;
}

// Factor 3 is the mean squared jump of E across the 8 x 8 block boundaries, taken separately
// across columns (7|8, 15|16, ...) and across rows, and combined as the length of the two-vector.
// Example: a 16 x 16 image has 16 pairs in each direction, and an image 8 or fewer columns wide
// has none across columns.
double factor_blocking(const double* E, int W, int H) {
  double bh = 0.0, bv = 0.0;
  std::size_t nh = 0, nv = 0;
  for (int r = 0; r < H; ++r) {
    const double* row = E + static_cast<std::size_t>(r) * W;
    for (int c = 8; c < W; c += 8) {
      const double d = row[c] - row[c - 1];
      bh += d * d;
      ++nh;
    }
  }
  for (int r = 8; r < H; r += 8) {
    const double* row = E + static_cast<std::size_t>(r) * W;
    const double* above = row - W;
    for (int c = 0; c < W; ++c) {
      const double d = row[c] - above[c];
      bv += d * d;
      ++nv;
    }
  }
  // No block edge in a direction: no blocking to measure there.
  if (nh) bh /= static_cast<double>(nh);
  if (nv) bv /= static_cast<double>(nv);
  return std::sqrt(bh * bh + bv * bv);
}

// Factor 4 compares, for every pixel, the 5 x 5 window around it (clipped at the borders) with
// itself shifted by each of 12 displacements. The fourth roots of the absolute sample covariances
// are summed into Q, and the factor is their mean over all pixels.
double factor_correlated_errors(const double* E, double* Q, int W, int H) {
  struct Shift {
    int dr, dc;
  };
  Shift shifts[12];
  int count = 0;
  // The 12 shifts are half of the 5 x 5 neighbourhood without the centre, because a shift and its
  // opposite give the same covariance. dc = 0 keeps only dr = 1 and 2, while dc = 1 and dc = 2
  // each take dr = -2..2.
  for (int dr = -2; dr <= 2; ++dr)
    for (int dc = 0; dc <= 2; ++dc)
      if (dc > 0 || dr > 0) shifts[count++] = {dr, dc};
  double total = 0.0;
  for (int r = 0; r < H; ++r) {
    const int r0 = std::max(r - 2, 0), r1 = std::min(r + 2, H - 1);
    for (int c = 0; c < W; ++c) {
      const int c0 = std::max(c - 2, 0), c1 = std::min(c + 2, W - 1);
      double q = 0.0;
      for (const Shift& s : shifts) {
        // These bounds cover the rows and columns where both the pixel and its shifted partner lie
        // inside the window. Example: an interior window with shift (0, 1) gives 5 rows by 4
        // columns, n = 20; with shift (2, 2) it gives 3 by 3, n = 9.
        const int i0 = std::max(r0, r0 - s.dr), i1 = std::min(r1, r1 - s.dr);
        const int j0 = c0, j1 = c1 - s.dc;
        double sx = 0.0, sy = 0.0, sxy = 0.0;
        int n = 0;
        for (int i = i0; i <= i1; ++i) {
          const double* xr = E + static_cast<std::size_t>(i) * W;
          const double* yr = E + static_cast<std::size_t>(i + s.dr) * W + s.dc;
          for (int j = j0; j <= j1; ++j) {
            sx += xr[j];
            sy += yr[j];
            sxy += xr[j] * yr[j];
            ++n;
          }
        }
        // Sample covariance with n − 1 in the denominator. A window with fewer than two pairs, for
        // example a shift of 2 columns in an image 2 columns wide, contributes 0.
        const double covariance = n > 1 ? (sxy - sx * sy / n) / (n - 1) : 0.0;
        // The fourth root, as two square roots: pow is most of the measure's time here.
        q += std::sqrt(std::sqrt(std::fabs(covariance)));
      }
      Q[static_cast<std::size_t>(r) * W + c] = q;
      total += std::fabs(q);
    }
  }
  return total / (static_cast<double>(W) * H);
}

// Factor 5 looks at every reference pixel whose edge strength reaches 400. Each pixel of its 9 x 9
// neighbourhood, kept one pixel inside the border so its four neighbours exist, adds |E| weighted
// by how flat the reference is there. The sum is divided by the number of strong-edge pixels, not
// by the number of pixels added.
double factor_edge_errors(const std::uint16_t* R, const double* E, double* K, double* Q, int W, int H) {
  pqs_edge_map(R, W, H, K);
  // Q marks the pixels already added, so overlapping neighbourhoods add each pixel once.
  std::fill(Q, Q + static_cast<std::size_t>(W) * H, 0.0);
  std::size_t count = 0;
  double sum = 0.0;
  auto at = [W](int r, int c) { return static_cast<std::size_t>(r) * W + c; };
  for (int r = 0; r < H; ++r) {
    for (int c = 0; c < W; ++c) {
      if (K[at(r, c)] < 400.0) continue;
      ++count;
      const int i1 = std::min(r + 4, H - 2), j0 = std::max(c - 4, 1), j1 = std::min(c + 4, W - 2);
      for (int i = std::max(r - 4, 1); i <= i1; ++i) {
        for (int j = j0; j <= j1; ++j) {
          double& q = Q[at(i, j)];
          if (q != 0.0) continue;
          const double across = std::abs(static_cast<int>(R[at(i, j - 1)]) - static_cast<int>(R[at(i, j + 1)]));
          const double along = std::abs(static_cast<int>(R[at(i - 1, j)]) - static_cast<int>(R[at(i + 1, j)]));
          // Each exponential falls from 1 on a flat reference toward 0 on a steep one; a
          // difference of 50 gives exp(-1) ≈ 0.37. An error where the reference is flat in both
          // directions therefore weighs up to 2|E|.
          q = std::fabs(E[at(i, j)]) * (std::exp(-0.02 * across) + std::exp(-0.02 * along));
          sum += q;
        }
      }
    }
  }
  // No strong edge in the reference: no error near an edge to measure.
  return count ? sum / static_cast<double>(count) : 0.0;
}

}  // namespace

// Computes the Kirsch compass response. p lists the eight neighbours in order around the pixel, m
// is the largest sum of three adjacent ones, and 8m − 3·s8 equals 5m − 3·(the other five), which
// is the largest of the eight masks. Example: a flat 100 gives 2400 − 2400 = 0, and a top row of
// 200 over 100 gives 8·600 − 3·1100 = 1500.
void pqs_edge_map(const std::uint16_t* R, int W, int H, double* K) {
  std::fill(K, K + static_cast<std::size_t>(W) * H, 0.0);
  for (int r = 1; r + 1 < H; ++r) {
    for (int c = 1; c + 1 < W; ++c) {
      auto px = [&](int rr, int cc) { return static_cast<double>(R[static_cast<std::size_t>(rr) * W + cc]); };
      const double p[8] = {px(r - 1, c - 1), px(r - 1, c), px(r - 1, c + 1), px(r, c + 1),
                           px(r + 1, c + 1), px(r + 1, c), px(r + 1, c - 1), px(r, c - 1)};
      double s8 = 0.0;
      for (double v : p) s8 += v;
      double m = 0.0;
      for (int k = 0; k < 8; ++k) m = std::max(m, p[k] + p[(k + 1) % 8] + p[(k + 2) % 8]);
      K[static_cast<std::size_t>(r) * W + c] = 8.0 * m - 3.0 * s8;
    }
  }
}

// Without a positive size, a reference or the chosen test samples, every factor but 0 stays NaN,
// and so does the scale. A kind other than 1 or 2 compares the reference with itself.
void pqs_measure(int kind, const std::uint8_t* test8, const std::uint16_t* test16, int flag) {
  const int W = Pipeline_Buffers.width;
  const int H = Image_Comparison.reference_height;
  const float* work = Pipeline_Buffers.work_image;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  double f[6] = {0.0, nan, nan, nan, nan, nan};
  const bool test_present = (kind == 1 && test8) || (kind == 2 && test16) || (kind != 1 && kind != 2);
  if (W > 0 && H > 0 && work && test_present) {
    const std::size_t n = static_cast<std::size_t>(W) * H;
    images.resize(n);
    std::uint16_t* R = images.reference.data();
    std::uint16_t* T = images.test.data();
    // The float reference is truncated toward zero to integer samples.
    for (std::size_t i = 0; i < n; ++i) R[i] = static_cast<std::uint16_t>(static_cast<int>(work[i]));
    for (std::size_t i = 0; i < n; ++i) {
      if (kind == 1)
        T[i] = test8[i];
      else if (kind == 2)
        T[i] = test16[i];
      else
        T[i] = static_cast<std::uint16_t>(static_cast<int>(work[i]));
    }
    double* E = images.error.data();
    double* Q = images.scratch.data();
    f[1] = factor_noise(R, T, E, W, H);
    if (flag == 0) {
      f[2] = factor_perceptible_noise(R, T, E, W, H);
      f[3] = factor_blocking(E, W, H);
    } else {
      // Skipped factors count 0; factors 4 and 5 then read the low-pass error of factor 1.
      f[2] = f[3] = 0.0;
    }
    // Q is scratch for factor 4 and is then cleared and reused by factor 5. The edges buffer holds
    // the edge map.
    f[4] = factor_correlated_errors(E, Q, W, H);
    f[5] = factor_edge_errors(R, E, images.edges.data(), Q, W, H);
  }
  // The scale is the constant weight plus every weighted factor. A NaN factor makes the scale NaN
  // and draws no warning, because any comparison with NaN is false.
  double pqs = pqs_weights[0];
  for (int i = 1; i <= 5; ++i) {
    const double weighted = f[i] * pqs_weights[i];
    if (std::fabs(weighted) > pqs_design_range[i])
      pqs_warning("the weighted factor%d (%f) is out of it design range", i, weighted);
    pqs += weighted;
  }
  Image_Comparison.pqs_factor1 = f[1];
  Image_Comparison.pqs_factor2 = f[2];
  Image_Comparison.pqs_factor3 = f[3];
  Image_Comparison.pqs_factor4 = f[4];
  Image_Comparison.pqs_factor5 = f[5];
  Image_Comparison.pqs = pqs;
}
