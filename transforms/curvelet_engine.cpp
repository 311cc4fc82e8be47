// Plans, wedge maps and radial windows of the curvelet transform, kept between calls.
#include "transforms/curvelet_engine.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <mutex>
#include <tuple>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "transforms/curvelet_wedges.h"
#include "transforms/transform_threads.h"

namespace {

// FFTW's planner is not thread safe; executing a plan on other arrays is.
std::mutex planner_mutex;

// Shapes from this many elements run as blocks of rows and columns with measured
// plans: there a measured plan is several times faster than an estimated one,
// and the blocks spread over the threads. The blocks are cut the same way
// whatever the thread count, so the sums come out the same.
constexpr std::size_t blocked_from = 65536;
constexpr int block_lines = 32;

struct Blocked_Plans {
  fftw_plan rows = nullptr, rows_rest = nullptr;        // block_lines rows, and the last partial block
  fftw_plan columns = nullptr, columns_rest = nullptr;  // the same over columns
};

struct Shape_Plans {
  fftw_plan whole = nullptr;  // small shapes: one in-place 2-D plan
  Blocked_Plans blocked;
};

// Plans live as long as the process: a shape seen once is usually seen again.
// The caches are never destroyed, so the plans stay reachable to the end.
std::map<std::tuple<int, int, int>, Shape_Plans>& plan_cache() {
  static auto* cache = new std::map<std::tuple<int, int, int>, Shape_Plans>;
  return *cache;
}

fftw_plan lines_plan(int length, int count, int stride, int distance, fftw_complex* scratch, int direction);

// Measured plans of the shapes a 512 x 512 slice meets, made once on a machine
// like ours by curvelet_wisdom and built into the program: they are found at
// once instead of measured at start, and are the same in every run. Shapes
// it does not hold are planned by estimate: a plan measured at run time
// depends on the timings of the moment, and the results would differ in
// rounding from one run to the next.
const char* const built_in_wisdom =
#include "transforms/curvelet_wisdom.inc"
    ;

bool measure_everything = false;

// Loads the built-in wisdom on the first plan; call with the planner lock held.
void load_wisdom() {
  static bool loaded = false;
  if (loaded) return;
  loaded = true;
  fftw_import_wisdom_from_string(built_in_wisdom);
}

// A plan from the wisdom, else an estimated one; null when `make` fails either way.
template <class Make>
fftw_plan wise_plan(Make make) {
  if (measure_everything) return make(FFTW_MEASURE);
  if (fftw_plan p = make(FFTW_MEASURE | FFTW_WISDOM_ONLY)) return p;
  return make(FFTW_ESTIMATE);
}

const Shape_Plans& shape_plans(int e1, int e2, int direction) {
  std::lock_guard<std::mutex> lock(planner_mutex);
  load_wisdom();
  auto& cache = plan_cache();
  const auto key = std::make_tuple(e1, e2, direction);
  if (auto found = cache.find(key); found != cache.end()) return found->second;
  Shape_Plans plans;
  const std::size_t count = static_cast<std::size_t>(e1) * static_cast<std::size_t>(e2);
  // Planning needs storage of the shape and alignment; measuring overwrites it.
  Fftw_Block<Matrix_Complex> scratch(count, fftw_uncleared);
  fftw_complex* s = reinterpret_cast<fftw_complex*>(scratch.data());
  if (count < blocked_from) {
    plans.whole = wise_plan([&](unsigned flags) { return fftw_plan_dft_2d(e2, e1, s, s, direction, flags); });
  } else {
    Blocked_Plans& b = plans.blocked;
    b.rows = lines_plan(e1, block_lines, 1, e1, s, direction);
    b.rows_rest = lines_plan(e1, e2 % block_lines, 1, e1, s, direction);
    b.columns = lines_plan(e2, block_lines, e1, 1, s, direction);
    b.columns_rest = lines_plan(e2, e1 % block_lines, e1, 1, s, direction);
  }
  return cache.emplace(key, plans).first->second;
}

fftw_plan lines_plan(int length, int count, int stride, int distance, fftw_complex* scratch, int direction) {
  if (count == 0) return nullptr;
  return wise_plan([&](unsigned flags) {
    return fftw_plan_many_dft(1, &length, count, scratch, nullptr, stride, distance, scratch, nullptr, stride, distance,
                              direction, flags);
  });
}

int blocks_of(int lines) { return (lines + block_lines - 1) / block_lines; }

// The plan of block k of `lines` lines: `full`, or `rest` for a last partial block.
fftw_plan plan_of_block(int k, int lines, fftw_plan full, fftw_plan rest) {
  return (k + 1) * block_lines <= lines ? full : rest;
}

// In-place transforms of blocks of neighbouring columns of an array `width` columns wide.
void columns_pass(fftw_complex* a, int width, fftw_plan full, fftw_plan rest) {
  parallel_for(blocks_of(width), [&](int k) {
    fftw_complex* columns = a + static_cast<std::size_t>(k) * block_lines;
    fftw_execute_dft(plan_of_block(k, width, full, rest), columns, columns);
  });
}

// Real-to-complex (forward) and complex-to-real plans per image shape: small
// shapes one 2-D plan; large ones, like the complex ones, blocks of rows (real
// transforms of each row) and of the half spectrum's columns.
struct Real_Plans {
  fftw_plan whole = nullptr;
  fftw_plan rows = nullptr, rows_rest = nullptr;
  fftw_plan columns = nullptr, columns_rest = nullptr;
};

std::map<std::tuple<int, int, bool>, Real_Plans>& real_plan_cache() {
  static auto* cache = new std::map<std::tuple<int, int, bool>, Real_Plans>;
  return *cache;
}

const Real_Plans& real_plans(int n1, int n2, bool forward) {
  std::lock_guard<std::mutex> lock(planner_mutex);
  load_wisdom();
  auto& cache = real_plan_cache();
  const auto key = std::make_tuple(n1, n2, forward);
  if (auto found = cache.find(key); found != cache.end()) return found->second;
  const int h = n1 / 2 + 1;
  const std::size_t count = static_cast<std::size_t>(n1) * static_cast<std::size_t>(n2);
  Fftw_Block<double> image(count, fftw_uncleared);
  Fftw_Block<Matrix_Complex> spectrum(static_cast<std::size_t>(h) * static_cast<std::size_t>(n2), fftw_uncleared);
  fftw_complex* s = reinterpret_cast<fftw_complex*>(spectrum.data());
  double* r = image.data();
  Real_Plans plans;
  if (count < blocked_from) {
    plans.whole = wise_plan([&](unsigned flags) {
      return forward ? fftw_plan_dft_r2c_2d(n2, n1, r, s, flags) : fftw_plan_dft_c2r_2d(n2, n1, s, r, flags);
    });
  } else {
    const auto rows_plan = [&](int lines) -> fftw_plan {
      if (lines == 0) return nullptr;
      return wise_plan([&](unsigned flags) {
        return forward ? fftw_plan_many_dft_r2c(1, &n1, lines, r, nullptr, 1, n1, s, nullptr, 1, h, flags)
                       : fftw_plan_many_dft_c2r(1, &n1, lines, s, nullptr, 1, h, r, nullptr, 1, n1, flags);
      });
    };
    plans.rows = rows_plan(block_lines);
    plans.rows_rest = rows_plan(n2 % block_lines);
    const int direction = forward ? FFTW_FORWARD : FFTW_BACKWARD;
    plans.columns = lines_plan(n2, block_lines, h, 1, s, direction);
    plans.columns_rest = lines_plan(n2, h % block_lines, h, 1, s, direction);
  }
  return cache.emplace(key, plans).first->second;
}

}  // namespace

void curvelet_measure_new_plans() {
  std::lock_guard<std::mutex> lock(planner_mutex);
  measure_everything = true;
  plan_cache().clear();
  real_plan_cache().clear();
}

std::string curvelet_wisdom() {
  std::lock_guard<std::mutex> lock(planner_mutex);
  char* text = fftw_export_wisdom_to_string();
  std::string wisdom = text ? text : "";
  std::free(text);
  return wisdom;
}

void curvelet_real_forward(const double* image, Matrix_Complex* half, int n1, int n2) {
  const Real_Plans& plans = real_plans(n1, n2, true);
  fftw_complex* out = reinterpret_cast<fftw_complex*>(half);
  // Real-to-complex plans out of place leave their input alone.
  double* in = const_cast<double*>(image);
  if (plans.whole) {
    fftw_execute_dft_r2c(plans.whole, in, out);
    return;
  }
  const int h = n1 / 2 + 1;
  parallel_for(blocks_of(n2), [&](int k) {
    const std::size_t row = static_cast<std::size_t>(k) * block_lines;
    fftw_execute_dft_r2c(plan_of_block(k, n2, plans.rows, plans.rows_rest), in + row * n1, out + row * h);
  });
  columns_pass(out, h, plans.columns, plans.columns_rest);
}

void curvelet_real_inverse(Matrix_Complex* half, double* image, int n1, int n2) {
  const Real_Plans& plans = real_plans(n1, n2, false);
  fftw_complex* in = reinterpret_cast<fftw_complex*>(half);
  if (plans.whole) {
    fftw_execute_dft_c2r(plans.whole, in, image);
    return;
  }
  const int h = n1 / 2 + 1;
  columns_pass(in, h, plans.columns, plans.columns_rest);
  parallel_for(blocks_of(n2), [&](int k) {
    const std::size_t row = static_cast<std::size_t>(k) * block_lines;
    fftw_execute_dft_c2r(plan_of_block(k, n2, plans.rows, plans.rows_rest), in + row * h, image + row * n1);
  });
}

void curvelet_over_columns(int first, int end, const std::function<void(int, int)>& body) {
  constexpr int columns = 16;
  const int blocks = end > first ? (end - first + columns - 1) / columns : 0;
  parallel_for(blocks, [&](int k) {
    const int j0 = first + k * columns;
    body(j0, std::min(end, j0 + columns));
  });
}

void curvelet_fft_execute(Matrix_Complex* data, int e1, int e2, int direction) {
  if (e1 <= 0 || e2 <= 0) return;
  const Shape_Plans& plans = shape_plans(e1, e2, direction);
  fftw_complex* a = reinterpret_cast<fftw_complex*>(data);
  if (plans.whole) {
    fftw_execute_dft(plans.whole, a, a);
    return;
  }
  const Blocked_Plans& b = plans.blocked;
  // Every block starts a multiple of block_lines elements or lines into the
  // storage, so it keeps the alignment the plans were made for.
  parallel_for(blocks_of(e2), [&](int k) {
    fftw_complex* rows = a + static_cast<std::size_t>(k) * block_lines * e1;
    fftw_execute_dft(plan_of_block(k, e2, b.rows, b.rows_rest), rows, rows);
  });
  columns_pass(a, e1, b.columns, b.columns_rest);
}

namespace {

// The modulus of z rounded to float, as float(std::abs(z)) gives it. The square
// root of the squared modulus is within 5e-16 of the exact modulus, as is
// std::abs; when both ends of a margin twice that wide round to the same float,
// so does std::abs, and the slower call is left out.
float float_modulus(double re, double im, double square) {
  if (square >= 1e-280 && square <= 1e280) {
    const double d = std::sqrt(square);
    const float lower = static_cast<float>(d * (1 - 1e-15));
    if (lower == static_cast<float>(d * (1 + 1e-15))) return lower;
  }
  return static_cast<float>(std::abs(Matrix_Complex(re, im)));
}

// What the shrinkage of one run needs, worked out once.
struct Shrink_Setting {
  Curvelet_Divisor scale;
  float t;
  // Squared moduli this far below t^2 round to a float modulus below t, so
  // those elements are cleared without taking the modulus itself. A float t
  // squared is a normal double, so the margin holds for tiny elements too.
  double clear_below;
  // The same test before scaling, with room for the rounding of the division:
  // most elements of a band are cleared here without it.
  double clear_unscaled;
  Shrink_Setting(double s, float threshold)
      : scale(s),
        t(threshold),
        clear_below(static_cast<double>(t) * static_cast<double>(t) * (1 - 1e-6)),
        clear_unscaled(clear_below * s * s * (1 - 1e-9)) {}
};

// Soft thresholding of one element: e / scale shrunk by t.
void shrink_one(Matrix_Complex& e, const Shrink_Setting& p) {
  const double zr = e.real(), zi = e.imag();
  if (zr * zr + zi * zi < p.clear_unscaled) {
    e = 0.0;
    return;
  }
  const Matrix_Complex v = p.scale(e);
  const double re = v.real(), im = v.imag();
  const double square = re * re + im * im;
  if (square < p.clear_below) {
    e = 0.0;
    return;
  }
  const float a = float_modulus(re, im, square);
  const float excess = a - p.t;
  e = excess > 0 ? Matrix_Complex(re * excess / a, im * excess / a) : Matrix_Complex(0.0);
}

#if defined(__x86_64__)
// shrink_one over four elements at a time, with the same operations in the
// same order, so the same bits; a group with an element whose float modulus
// needs the library's call goes one element at a time. Returns how many
// elements it took (a multiple of four).
__attribute__((target("avx2"))) std::size_t shrink_fours(Matrix_Complex* z, std::size_t count,
                                                         const Shrink_Setting& p) {
  const __m256d scale = _mm256_set1_pd(p.scale.divisor()), inverse = _mm256_set1_pd(p.scale.inverse());
  const bool exact_inverse = p.scale.exact();
  const __m256d clear_unscaled = _mm256_set1_pd(p.clear_unscaled), clear_below = _mm256_set1_pd(p.clear_below);
  const __m128 t = _mm_set1_ps(p.t);
  const std::size_t taken = count & ~std::size_t{3};
  for (std::size_t k = 0; k < taken; k += 4) {
    double* d = reinterpret_cast<double*>(z + k);
    const __m256d a0 = _mm256_loadu_pd(d), a1 = _mm256_loadu_pd(d + 4);
    // Lanes re0 re2 re1 re3 and the same for im; put back the same way.
    const __m256d zr = _mm256_unpacklo_pd(a0, a1), zi = _mm256_unpackhi_pd(a0, a1);
    const __m256d keep_unscaled =
        _mm256_cmp_pd(_mm256_add_pd(_mm256_mul_pd(zr, zr), _mm256_mul_pd(zi, zi)), clear_unscaled, _CMP_NLT_UQ);
    if (_mm256_movemask_pd(keep_unscaled) == 0) {  // all four cleared: most of a band under a high threshold
      _mm256_storeu_pd(d, _mm256_setzero_pd());
      _mm256_storeu_pd(d + 4, _mm256_setzero_pd());
      continue;
    }
    const __m256d re = exact_inverse ? _mm256_mul_pd(zr, inverse) : _mm256_div_pd(zr, scale);
    const __m256d im = exact_inverse ? _mm256_mul_pd(zi, inverse) : _mm256_div_pd(zi, scale);
    const __m256d square = _mm256_add_pd(_mm256_mul_pd(re, re), _mm256_mul_pd(im, im));
    const __m256d keep = _mm256_and_pd(keep_unscaled, _mm256_cmp_pd(square, clear_below, _CMP_NLT_UQ));
    const __m256d root = _mm256_sqrt_pd(square);
    const __m128 lower = _mm256_cvtpd_ps(_mm256_mul_pd(root, _mm256_set1_pd(1 - 1e-15)));
    const __m128 upper = _mm256_cvtpd_ps(_mm256_mul_pd(root, _mm256_set1_pd(1 + 1e-15)));
    const __m256d a = _mm256_cvtps_pd(lower);
    const __m256d reliable = _mm256_and_pd(_mm256_cmp_pd(square, _mm256_set1_pd(1e-280), _CMP_GE_OQ),
                                           _mm256_cmp_pd(square, _mm256_set1_pd(1e280), _CMP_LE_OQ));
    const __m256d settled = _mm256_and_pd(reliable, _mm256_cmp_pd(a, _mm256_cvtps_pd(upper), _CMP_EQ_OQ));
    if (_mm256_movemask_pd(_mm256_andnot_pd(settled, keep)) != 0) {
      for (std::size_t e = 0; e < 4; ++e) shrink_one(z[k + e], p);
      continue;
    }
    const __m256d excess = _mm256_cvtps_pd(_mm_sub_ps(lower, t));
    const __m256d mask = _mm256_and_pd(keep, _mm256_cmp_pd(excess, _mm256_setzero_pd(), _CMP_GT_OQ));
    const __m256d out_re = _mm256_and_pd(mask, _mm256_div_pd(_mm256_mul_pd(re, excess), a));
    const __m256d out_im = _mm256_and_pd(mask, _mm256_div_pd(_mm256_mul_pd(im, excess), a));
    _mm256_storeu_pd(d, _mm256_unpacklo_pd(out_re, out_im));
    _mm256_storeu_pd(d + 4, _mm256_unpackhi_pd(out_re, out_im));
  }
  return taken;
}
#endif

#if defined(__x86_64__)
// Two elements per instruction: each part divided (or multiplied) as alone.
__attribute__((target("avx2"))) std::size_t divide_pairs(Matrix_Complex* z, std::size_t count,
                                                         const Curvelet_Divisor& divider) {
  double* d = reinterpret_cast<double*>(z);
  const std::size_t taken = count & ~std::size_t{1};
  if (divider.exact()) {
    const __m256d inverse = _mm256_set1_pd(divider.inverse());
    for (std::size_t k = 0; k < 2 * taken; k += 4)
      _mm256_storeu_pd(d + k, _mm256_mul_pd(_mm256_loadu_pd(d + k), inverse));
  } else {
    const __m256d divisor = _mm256_set1_pd(divider.divisor());
    for (std::size_t k = 0; k < 2 * taken; k += 4)
      _mm256_storeu_pd(d + k, _mm256_div_pd(_mm256_loadu_pd(d + k), divisor));
  }
  return taken;
}
#endif

}  // namespace

void curvelet_divide(Matrix_Complex* z, std::size_t count, const Curvelet_Divisor& divider) {
  std::size_t k = 0;
#if defined(__x86_64__)
  if (curvelet_wide_kernels()) k = divide_pairs(z, count, divider);
#endif
  for (; k < count; ++k) z[k] = divider(z[k]);
}

namespace {

// Soft thresholding of z / scale over a run of elements, with the ranges of
// what is stored: the ranges of each block are taken while it is in the cache.
Element_Ranges shrink_run(Matrix_Complex* z, std::size_t count, double scale, float t) {
  const Shrink_Setting p(scale, t);
  shrink_one(z[0], p);
  Element_Ranges r(z[0]);
  constexpr std::size_t block = 512;
  for (std::size_t first = 1; first < count; first += block) {
    const std::size_t end = std::min(count, first + block);
    std::size_t k = first;
#if defined(__x86_64__)
    if (curvelet_wide_kernels()) k += shrink_fours(z + k, end - k, p);
#endif
    for (; k < end; ++k) shrink_one(z[k], p);
    r.add_run(z + first, end - first);
  }
  return r;
}

Element_Ranges scale_run(Matrix_Complex* z, std::size_t count, double scale) {
  curvelet_divide(z, count, Curvelet_Divisor(scale));
  Element_Ranges r(z[0]);
  r.add_run(z + 1, count - 1);
  return r;
}

}  // namespace

void curvelet_scale_and_shrink(Matrix_Complex* z, std::size_t count, double scale, const float* threshold) {
  curvelet_scale_shrink_and_range(z, count, scale, threshold);
}

Element_Ranges curvelet_scale_shrink_and_range(Matrix_Complex* z, std::size_t count, double scale,
                                               const float* threshold) {
  if (count == 0) return Element_Ranges(Matrix_Complex());
  return threshold ? shrink_run(z, count, scale, *threshold) : scale_run(z, count, scale);
}

namespace {

// Block offset of centred index (i, j) in a centred matrix of extents (s1, s2).
std::int32_t centred_offset(int i, int j, int s1, int s2) {
  return (i - centred_start(s1)) + (j - centred_start(s2)) * s1;
}

// Index of the un-shifted matrix that centred index i of extent n comes from.
int unshifted_index(int i, int n) { return i < 0 ? i + n : i; }

// Where a point of the quadrant's frame lies in the unturned band: the turn of
// quadrant_rotate_forward.
void turned_source(int q, int x, int y, int& i, int& j) {
  switch (q) {
    case 1:
      i = -y, j = x;
      break;
    case 2:
      i = -x, j = -y;
      break;
    case 3:
      i = y, j = -x;
      break;
    default:
      i = x, j = y;
  }
}

}  // namespace

namespace {

// Whether the wedges of a map come in point-mirrored pairs k, k + W/2.
bool mirrored_halves(const Curvelet_Scale_Map& map) {
  const std::size_t count = map.wedges.size();
  if (count == 0 || count % 2 != 0) return false;
  // The sample that last writes each coefficient (-1: none), as the forward pass writes them.
  const auto last_writers = [](const Curvelet_Wedge_Map& w) {
    std::vector<std::int32_t> writer(matrix_element_count(w.extent_i, w.extent_j), -1);
    for (std::size_t k = 0; k < w.samples.size(); ++k)
      writer[static_cast<std::size_t>(w.samples[k].coefficient)] = static_cast<std::int32_t>(k);
    return writer;
  };
  const int start_i = centred_start(map.s1), start_j = centred_start(map.s2);
  for (std::size_t k = 0; k < count / 2; ++k) {
    const Curvelet_Wedge_Map &a = map.wedges[k], &b = map.wedges[k + count / 2];
    if (a.extent_i != b.extent_i || a.extent_j != b.extent_j) return false;
    const std::vector<std::int32_t> wa = last_writers(a), wb = last_writers(b);
    for (std::size_t c = 0; c < wa.size(); ++c) {
      const int ci = static_cast<int>(c % static_cast<std::size_t>(a.extent_i));
      const int cj = static_cast<int>(c / static_cast<std::size_t>(a.extent_i));
      const std::size_t mirror = static_cast<std::size_t>((a.extent_i - ci) % a.extent_i) +
                                 static_cast<std::size_t>((a.extent_j - cj) % a.extent_j) * a.extent_i;
      if ((wa[c] < 0) != (wb[mirror] < 0)) return false;
      if (wa[c] < 0) continue;
      const Curvelet_Sample &sa = a.samples[static_cast<std::size_t>(wa[c])],
                            &sb = b.samples[static_cast<std::size_t>(wb[mirror])];
      const int bi = sa.band % map.s1 + start_i, bj = sa.band / map.s1 + start_j;
      if (-bi < start_i || -bi >= start_i + map.s1 || -bj < start_j || -bj >= start_j + map.s2) return false;
      if (sb.band != centred_offset(-bi, -bj, map.s1, map.s2) || sb.weight != sa.weight) return false;
    }
  }
  return true;
}

}  // namespace

Curvelet_Scale_Map curvelet_scale_map(double l1, double l2, int count) {
  Curvelet_Scale_Map map;
  int f1, f2;
  double r1, r2;
  curvelet_range(l1, l2, map.s1, map.s2, f1, f2, r1, r2);
  const int d = count / 4;
  if (d <= 0) return map;
  map.wedges.resize(static_cast<std::size_t>(4 * d));
  std::size_t k = 0;
  // Windows per wedge, worked out for one quadrant and reused for the opposite.
  std::vector<std::vector<double>> weights[2];
  for (int q : curvelet_quadrant_order) {
    const Curvelet_Quadrant g = curvelet_quadrant(q, l1, l2, d);
    std::vector<std::vector<double>>& frame_weights = weights[q % 2];
    const bool first_of_frame = frame_weights.empty();
    if (first_of_frame) frame_weights.resize(static_cast<std::size_t>(d));
    for (int w = d - 1; w >= 0; --w, ++k) {
      const Curvelet_Wedge e = curvelet_wedge(g, d, w);
      if (first_of_frame) curvelet_wedge_weights(g, e, frame_weights[w]);
      // The wrapped rectangle turned back into the band's frame, then un-shifted:
      // the coefficient matrix of the entry.
      Curvelet_Wedge_Map& wedge = map.wedges[k];
      const bool exchange = q == 1 || q == 3;
      wedge.extent_i = exchange ? e.yn : e.xn;
      wedge.extent_j = exchange ? e.xn : e.yn;
      wedge.samples.clear();
      wedge.samples.reserve(frame_weights[w].size());
      curvelet_for_each_wedge_sample(g, e, frame_weights[w], [&](int x, int y, int tx, int ty, double weight) {
        int bi, bj, ci, cj;
        turned_source(q, x, y, bi, bj);
        turned_source(q, tx, ty, ci, cj);
        const std::int32_t coefficient =
            unshifted_index(ci, wedge.extent_i) + unshifted_index(cj, wedge.extent_j) * wedge.extent_i;
        wedge.samples.push_back({centred_offset(bi, bj, map.s1, map.s2), coefficient, weight});
      });
    }
  }
  map.mirrored_halves = mirrored_halves(map);
  return map;
}

namespace {

void radial_windows(double l1, double l2, Curvelet_Radial& r) {
  curvelet_lowpass(l1, l2, r.low);
  r.high = Centred_Real_Matrix(r.low.extent_i(), r.low.extent_j(), fftw_uncleared);
  const std::size_t count = matrix_element_count(r.low.extent_i(), r.low.extent_j());
  const double* low = r.low.data();
  double* high = r.high.data();
  // Rounding may take a product of windows a hair above 1.
  for (std::size_t k = 0; k < count; ++k) high[k] = std::sqrt(std::max(0.0, 1 - low[k] * low[k]));
}

std::shared_ptr<const Curvelet_Geometry> make_geometry(int n1, int n2, int scale_count, int coarse_angle_count,
                                                       int allcurvelets) {
  auto g = std::make_shared<Curvelet_Geometry>();
  g->n1 = n1, g->n2 = n2, g->scale_count = scale_count, g->coarse_angle_count = coarse_angle_count;
  g->allcurvelets = allcurvelets;
  g->scales.resize(static_cast<std::size_t>(scale_count));
  g->radial.resize(static_cast<std::size_t>(scale_count));
  double l1 = 4.0 * n1 / 3.0, l2 = 4.0 * n2 / 3.0;
  if (allcurvelets == 1) radial_windows(l1, l2, g->extension);
  for (int s = scale_count - 1; s >= 1; --s) {
    l1 /= 2;
    l2 /= 2;
    radial_windows(l1, l2, g->radial[s]);
  }
  // The wedge maps are independent of each other: one piece per scale.
  parallel_for(scale_count, [&](int s) {
    if (!curvelet_scale_has_wedges(s, scale_count, allcurvelets)) return;
    double sl1, sl2;
    curvelet_scale_pair(n1, n2, s, scale_count, sl1, sl2);
    g->scales[s] = curvelet_scale_map(sl1, sl2, curvelet_angle_count(s, scale_count, coarse_angle_count, allcurvelets));
  });
  return g;
}

}  // namespace

std::shared_ptr<const Curvelet_Geometry> curvelet_geometry(int n1, int n2, int scale_count, int coarse_angle_count,
                                                           int allcurvelets) {
  // A study works with one or two configurations; a few are kept, the oldest dropped.
  constexpr std::size_t kept = 4;
  static std::mutex mutex;
  static std::vector<std::shared_ptr<const Curvelet_Geometry>> cache;
  const int all = allcurvelets == 1 ? 1 : 0;
  const auto find = [&]() -> std::shared_ptr<const Curvelet_Geometry> {
    for (std::size_t k = 0; k < cache.size(); ++k) {
      const Curvelet_Geometry& g = *cache[k];
      if (g.n1 == n1 && g.n2 == n2 && g.scale_count == scale_count && g.coarse_angle_count == coarse_angle_count &&
          g.allcurvelets == all) {
        auto found = cache[k];
        cache.erase(cache.begin() + static_cast<std::ptrdiff_t>(k));
        cache.push_back(found);
        return found;
      }
    }
    return nullptr;
  };
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (auto found = find()) return found;
  }
  // Worked out without the lock, which the threads of the work may need.
  auto made = make_geometry(n1, n2, scale_count, coarse_angle_count, all);
  std::lock_guard<std::mutex> lock(mutex);
  if (auto found = find()) return found;
  if (cache.size() == kept) cache.erase(cache.begin());
  cache.push_back(made);
  return made;
}
