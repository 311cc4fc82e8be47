/*
 * Provides zero-filled or uncleared FFTW-allocated storage for real and complex matrices, and
 * gathers the moduli, |re| and |im| extremes of a complex matrix. Fftw_Block owns one fftw_malloc
 * block, and the matrix resize calls replace it only when the extents change. compute_statistics
 * cuts the elements into pieces of 65536, each seeded by an Element_Ranges from its first element
 * and then fed through add_run. Pieces run in parallel and are merged in index order before
 * set_element_statistics copies the result. add_run hands groups of four to the AVX2 add_fours
 * when curvelet_wide_kernels allows, and add() takes single elements and leftovers.
 */
#include "transforms/curvelet_matrix.h"

#include <fftw3.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "transforms/transform_threads.h"

namespace {

// Uninitialised storage for `count` elements of `size` bytes, or null for none.
void* fftw_storage(std::size_t count, std::size_t size) {
  // A zero count returns null without calling fftw_malloc, so an empty block holds a null pointer
  // and a zero size.
  if (count == 0) return nullptr;
  // Checked before multiplying so the byte count cannot wrap: with 16-byte complex elements, any
  // count above max/16 throws instead of asking for a tiny block.
  if (count > std::numeric_limits<std::size_t>::max() / size) throw std::bad_alloc();
  void* p = fftw_malloc(count * size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

}  // namespace

template <class T>
Fftw_Block<T>::Fftw_Block(std::size_t count) : data_(static_cast<T*>(fftw_storage(count, sizeof(T)))), count_(count) {
  // All-zero bits read as 0.0 in IEEE doubles, so this zeroes both the double and the complex
  // instantiation.
  if (count_ != 0) std::memset(static_cast<void*>(data_), 0, count_ * sizeof(T));
}

// Elements stay indeterminate until the caller writes them.
template <class T>
Fftw_Block<T>::Fftw_Block(std::size_t count, Fftw_Uncleared)
    : data_(static_cast<T*>(fftw_storage(count, sizeof(T)))), count_(count) {}

// Every element is copied, so the block need not be cleared first.
template <class T>
Fftw_Block<T>::Fftw_Block(const Fftw_Block& other)
    : data_(static_cast<T*>(fftw_storage(other.count_, sizeof(T)))), count_(other.count_) {
  if (count_ != 0) std::memcpy(static_cast<void*>(data_), other.data_, count_ * sizeof(T));
}

// The source is left null with size 0, so its destructor frees nothing.
template <class T>
Fftw_Block<T>::Fftw_Block(Fftw_Block&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), count_(std::exchange(other.count_, 0)) {}

template <class T>
Fftw_Block<T>& Fftw_Block<T>::operator=(const Fftw_Block& other) {
  // Copy first, then swap: assigning a block to itself keeps it.
  if (this != &other) {
    // The copy is built before anything changes, so if allocation throws this block keeps its old
    // storage; after the swaps the copy's destructor frees the old storage.
    Fftw_Block copy(other);
    std::swap(data_, copy.data_);
    std::swap(count_, copy.count_);
  }
  return *this;
}

template <class T>
Fftw_Block<T>& Fftw_Block<T>::operator=(Fftw_Block&& other) noexcept {
  if (this != &other) {
    // The current storage is freed before ownership of the other block is taken.
    release();
    data_ = std::exchange(other.data_, nullptr);
    count_ = std::exchange(other.count_, 0);
  }
  return *this;
}

template <class T>
Fftw_Block<T>::~Fftw_Block() {
  release();
}

template <class T>
void Fftw_Block<T>::release() {
  if (data_ != nullptr) fftw_free(data_);
  data_ = nullptr;
  count_ = 0;
}

// The member definitions live only in this file, so these two element types are the only ones that
// link.
template class Fftw_Block<double>;
template class Fftw_Block<Matrix_Complex>;

// Non-positive extents give 0 before any cast, so a negative int32 never becomes a huge size_t:
// (-1, 5) gives 0 and (3, 4) gives 12.
std::size_t matrix_element_count(std::int32_t extent_i, std::int32_t extent_j) {
  if (extent_i <= 0 || extent_j <= 0) return 0;
  return static_cast<std::size_t>(extent_i) * static_cast<std::size_t>(extent_j);
}

Real_Matrix::Real_Matrix(std::int32_t extent_i, std::int32_t extent_j)
    : extent_i_(extent_i), extent_j_(extent_j), block_(matrix_element_count(extent_i, extent_j)) {}

void Real_Matrix::resize(std::int32_t extent_i, std::int32_t extent_j) {
  if (extent_i == extent_i_ && extent_j == extent_j_) return;
  // The new block is built before the extents change, so a throwing allocation leaves the matrix
  // as it was; statistics_ is not touched.
  block_ = Fftw_Block<double>(matrix_element_count(extent_i, extent_j));
  extent_i_ = extent_i;
  extent_j_ = extent_j;
}

void Real_Matrix::resize_uncleared(std::int32_t extent_i, std::int32_t extent_j) {
  if (extent_i == extent_i_ && extent_j == extent_j_) return;
  block_ = Fftw_Block<double>(matrix_element_count(extent_i, extent_j), fftw_uncleared);
  extent_i_ = extent_i;
  extent_j_ = extent_j;
}

// Zeroes the existing elements in place; the block and extents stay, and an empty block is left
// alone.
void Real_Matrix::clear() { std::fill_n(block_.data(), block_.size(), 0.0); }

Complex_Matrix::Complex_Matrix(std::int32_t extent_i, std::int32_t extent_j)
    : extent_i_(extent_i), extent_j_(extent_j), block_(matrix_element_count(extent_i, extent_j)) {}

void Complex_Matrix::resize(std::int32_t extent_i, std::int32_t extent_j) {
  if (extent_i == extent_i_ && extent_j == extent_j_) return;
  block_ = Fftw_Block<Matrix_Complex>(matrix_element_count(extent_i, extent_j));
  extent_i_ = extent_i;
  extent_j_ = extent_j;
}

void Complex_Matrix::resize_uncleared(std::int32_t extent_i, std::int32_t extent_j) {
  if (extent_i == extent_i_ && extent_j == extent_j_) return;
  block_ = Fftw_Block<Matrix_Complex>(matrix_element_count(extent_i, extent_j), fftw_uncleared);
  extent_i_ = extent_i;
  extent_j_ = extent_j;
}

// Each extreme is replaced on a tie or when the new figure passes it; the starting values come
// from Matrix_Statistics. For example, 3+4i gives |re| 3, |im| 4 and modulus 5, taking
// running_min_modulus from 65535 down to 5 and running_max_modulus from 0 up to 5.
void Complex_Matrix::update_statistics(Matrix_Complex z) {
  const double abs_im = std::fabs(z.imag());
  const double abs_re = std::fabs(z.real());
  const double modulus = std::abs(z);
  Matrix_Statistics<Matrix_Complex>& s = statistics_;
  if (!(abs_im > s.running_min_abs_imag)) s.running_min_abs_imag = abs_im;
  if (!(abs_re > s.running_min_abs_real)) s.running_min_abs_real = abs_re;
  if (!(abs_im < s.running_max_abs_imag)) s.running_max_abs_imag = abs_im;
  if (!(abs_re < s.running_max_abs_real)) s.running_max_abs_real = abs_re;
  if (!(modulus > s.running_min_modulus)) s.running_min_modulus = modulus;
  if (!(modulus < s.running_max_modulus)) s.running_max_modulus = modulus;
}

namespace {

// A squared modulus trusted to order moduli: finite, and far from underflow.
bool reliable_square(double m2) { return m2 >= 1e-280 && m2 <= 1e280; }

// The modulus, with the many zeros a shrunk matrix holds taken without a call.
double modulus_of(Matrix_Complex z) { return z.real() == 0 && z.imag() == 0 ? 0.0 : std::abs(z); }

}  // namespace

// Every extreme starts at the first element: 3+4i seeds moduli 5, |re| 3, |im| 4 and squares 25,
// and both known flags are set because 25 lies in the reliable band.
Element_Ranges::Element_Ranges(Matrix_Complex first)
    : min_modulus_(std::abs(first)),
      max_modulus_(min_modulus_),
      min_real_(std::fabs(first.real())),
      max_real_(min_real_),
      min_imag_(std::fabs(first.imag())),
      max_imag_(min_imag_),
      min_square_(first.real() * first.real() + first.imag() * first.imag()),
      max_square_(min_square_),
      // An exact zero orders like a reliable square: any reliable square is above it.
      min_known_(reliable_square(min_square_) || min_modulus_ == 0),
      max_known_(min_known_) {}

// Reached from add only when the squares cannot decide. Strict comparisons leave a tie with the
// earlier element's square, and the square stored beside each extreme is what add later tests
// against.
void Element_Ranges::add_modulus(Matrix_Complex z, double square) {
  const bool reliable = reliable_square(square);
  const double modulus = modulus_of(z);
  if (modulus < min_modulus_) {
    min_modulus_ = modulus;
    min_square_ = square;
    min_known_ = reliable;
  }
  if (max_modulus_ < modulus) {
    max_modulus_ = modulus;
    max_square_ = square;
    max_known_ = reliable;
  }
}

namespace {
// Relaxed ordering is enough because only the flag itself is read; no other data is published
// through it.
std::atomic<bool> wide_kernels{true};
}  // namespace

bool curvelet_wide_kernels() {
#if defined(__x86_64__)
  // The processor query runs once under static initialisation, and the switch is read on every
  // call, so turning it on without AVX2 still returns false.
  static const bool available = __builtin_cpu_supports("avx2");
  return available && wide_kernels.load(std::memory_order_relaxed);
#else
  return false;
#endif
}

void set_curvelet_wide_kernels(bool on) { wide_kernels.store(on, std::memory_order_relaxed); }

void Element_Ranges::add_run(const Matrix_Complex* z, std::size_t count) {
  // The |re| and |im| extremes and the zeros do not depend on the order. The
  // moduli can only move to elements whose squares lie within the margin of
  // a block's smallest non-zero or largest square: only those are measured.
  constexpr std::size_t block = 256;
  if (curvelet_wide_kernels())
    while (count >= 4) {
      // Groups are at most 256 elements, cut down to a multiple of four. For count 1030 the loop
      // takes four groups of 256, then 4 of the last 6, and the final 2 go to add below.
      const std::size_t n = std::min(count, block) & ~std::size_t{3};
      add_fours(z, n);
      z += n, count -= n;
    }
  for (std::size_t k = 0; k < count; ++k) add(z[k]);
}

#if defined(__x86_64__)
// Two passes. The first gathers the |re| and |im| extremes, the smallest non-zero square and the
// largest square into locals. The second calls add only for non-zero elements whose square lies
// within square_margin of those block extremes.
__attribute__((target("avx2"))) void Element_Ranges::add_fours(const Matrix_Complex* z, std::size_t n) {
  const double* d = reinterpret_cast<const double*>(z);
  const __m256d sign = _mm256_set1_pd(-0.0), zero = _mm256_setzero_pd();
  const __m256d infinity = _mm256_set1_pd(std::numeric_limits<double>::infinity());
  const __m256d tiny = _mm256_set1_pd(1e-280), huge = _mm256_set1_pd(1e280);
  __m256d min_re = _mm256_set1_pd(min_real_), max_re = _mm256_set1_pd(max_real_);
  __m256d min_im = _mm256_set1_pd(min_imag_), max_im = _mm256_set1_pd(max_imag_);
  __m256d low = infinity, high = zero, zeros = zero, unreliable = zero;
  for (std::size_t k = 0; k < n; k += 4) {
    const __m256d a0 = _mm256_loadu_pd(d + 2 * k), a1 = _mm256_loadu_pd(d + 2 * k + 4);
    // a0 holds re0 im0 re1 im1 and a1 holds re2 im2 re3 im3; unpacking works within 128-bit
    // halves, so re and im carry elements 0 2 1 3.
    const __m256d re = _mm256_unpacklo_pd(a0, a1), im = _mm256_unpackhi_pd(a0, a1);
    const __m256d square = _mm256_add_pd(_mm256_mul_pd(re, re), _mm256_mul_pd(im, im));
    const __m256d is_zero = _mm256_and_pd(_mm256_cmp_pd(re, zero, _CMP_EQ_OQ), _mm256_cmp_pd(im, zero, _CMP_EQ_OQ));
    zeros = _mm256_or_pd(zeros, is_zero);
    // Non-zero squares outside the reliable band, NaN included.
    const __m256d reliable =
        _mm256_and_pd(_mm256_cmp_pd(square, tiny, _CMP_GE_OQ), _mm256_cmp_pd(square, huge, _CMP_LE_OQ));
    unreliable = _mm256_or_pd(unreliable, _mm256_cmp_pd(_mm256_or_pd(reliable, is_zero), zero, _CMP_EQ_OQ));
    // Zeros become infinity here, so low ends as the smallest non-zero square, or infinity if the
    // group holds only zeros.
    low = _mm256_min_pd(_mm256_blendv_pd(square, infinity, is_zero), low);
    high = _mm256_max_pd(square, high);
    const __m256d abs_re = _mm256_andnot_pd(sign, re), abs_im = _mm256_andnot_pd(sign, im);
    // std::min(m, x) keeps m when x is NaN, as min_pd(x, m) does.
    min_re = _mm256_min_pd(abs_re, min_re), max_re = _mm256_max_pd(abs_re, max_re);
    min_im = _mm256_min_pd(abs_im, min_im), max_im = _mm256_max_pd(abs_im, max_im);
  }
  // No member has changed yet, so the element-by-element pass starts from exactly the state the
  // block found.
  if (_mm256_movemask_pd(unreliable) != 0) {
    for (std::size_t k = 0; k < n; ++k) add(z[k]);
    return;
  }
  // The member extremes seeded the vector accumulators, so folding the lanes back into them with
  // min and max is the same as adding the block's values.
  alignas(32) double lanes[4];
  double low_square = std::numeric_limits<double>::infinity(), high_square = 0;
  const struct {
    __m256d v;
    double* to;
    bool minimum;
  } folds[] = {{min_re, &min_real_, true},  {max_re, &max_real_, false}, {min_im, &min_imag_, true},
               {max_im, &max_imag_, false}, {low, &low_square, true},    {high, &high_square, false}};
  for (const auto& f : folds) {
    _mm256_store_pd(lanes, f.v);
    for (double x : lanes) *f.to = f.minimum ? std::min(*f.to, x) : std::max(*f.to, x);
  }
  saw_zero_ = saw_zero_ || _mm256_movemask_pd(zeros) != 0;
  // With low_square 4 the bound is 4 × (1 + 1e-9); with high_square 100 it is 100 × (1 − 1e-9). A
  // block of only zeros leaves low_bound infinite, but zeros are masked out below.
  const __m256d low_bound = _mm256_set1_pd(low_square * (1 + square_margin));
  const __m256d high_bound = _mm256_set1_pd(high_square * (1 - square_margin));
  for (std::size_t k = 0; k < n; k += 4) {
    const __m256d a0 = _mm256_loadu_pd(d + 2 * k), a1 = _mm256_loadu_pd(d + 2 * k + 4);
    const __m256d re = _mm256_unpacklo_pd(a0, a1), im = _mm256_unpackhi_pd(a0, a1);
    const __m256d square = _mm256_add_pd(_mm256_mul_pd(re, re), _mm256_mul_pd(im, im));
    const __m256d is_zero = _mm256_and_pd(_mm256_cmp_pd(re, zero, _CMP_EQ_OQ), _mm256_cmp_pd(im, zero, _CMP_EQ_OQ));
    const __m256d edge =
        _mm256_or_pd(_mm256_cmp_pd(square, low_bound, _CMP_LE_OQ), _mm256_cmp_pd(square, high_bound, _CMP_GE_OQ));
    const int lanes = _mm256_movemask_pd(_mm256_andnot_pd(is_zero, edge));
    // A lane maps to its element as (lane >> 1) | ((lane & 1) << 1), so lane 1 is element 2 and
    // lane 2 is element 1.
    if (lanes != 0) [[unlikely]]
      // Lanes hold elements 0 2 1 3 of the group.
      for (int lane = 0; lane < 4; ++lane)
        if (lanes & (1 << lane)) add(z[k + static_cast<std::size_t>((lane >> 1) | ((lane & 1) << 1))]);
  }
}
#else
// Without x86-64, curvelet_wide_kernels returns false, so add_run does not call this.
void Element_Ranges::add_fours(const Matrix_Complex* z, std::size_t n) {
  for (std::size_t k = 0; k < n; ++k) add(z[k]);
}
#endif

void Element_Ranges::merge(const Element_Ranges& next) {
  // This object's zeros are folded into its minima before saw_zero_ is cleared; next's getters
  // already fold in its own zeros.
  min_modulus_ = min_modulus(), min_real_ = min_real(), min_imag_ = min_imag();
  saw_zero_ = false;
  // Later elements are measured afresh against the merged extremes.
  min_known_ = max_known_ = false;
  if (next.min_modulus() < min_modulus_) min_modulus_ = next.min_modulus();
  if (max_modulus_ < next.max_modulus()) max_modulus_ = next.max_modulus();
  min_real_ = std::min(min_real_, next.min_real());
  max_real_ = std::max(max_real_, next.max_real());
  min_imag_ = std::min(min_imag_, next.min_imag());
  max_imag_ = std::max(max_imag_, next.max_imag());
}

void Complex_Matrix::compute_statistics() {
  const Matrix_Complex* z = block_.data();
  const std::size_t count = block_.size();
  if (count == 0) return;
  // A large matrix is taken in pieces of a fixed size spread over the transform
  // threads; the extremes of the pieces, merged in order, are those of the whole.
  constexpr std::size_t piece = 65536;
  const auto ranges = [&](std::size_t first) {
    const std::size_t end = std::min(count, first + piece);
    // first is k × 65536 with k below the part count, so it is less than count and each piece has
    // a seed element; end − first − 1 is the rest of the piece.
    Element_Ranges r(z[first]);
    r.add_run(z + first + 1, end - first - 1);
    return r;
  };
  if (count <= piece) {
    set_element_statistics(ranges(0));
    return;
  }
  // For 150000 elements this makes 3 parts covering 65536, 65536 and 18928 elements; the
  // zero-seeded placeholders are all overwritten by parallel_for before the merge.
  std::vector<Element_Ranges> parts((count + piece - 1) / piece, Element_Ranges(Matrix_Complex()));
  parallel_for(static_cast<int>(parts.size()),
               [&](int k) { parts[static_cast<std::size_t>(k)] = ranges(static_cast<std::size_t>(k) * piece); });
  // Merged in index order into parts[0].
  for (std::size_t k = 1; k < parts.size(); ++k) parts[0].merge(parts[k]);
  set_element_statistics(parts[0]);
}

// Only the six element figures are set; the running extremes stay as update_statistics left them.
void Complex_Matrix::set_element_statistics(const Element_Ranges& r) {
  statistics_.min_modulus = r.min_modulus();
  statistics_.max_modulus = r.max_modulus();
  statistics_.min_real = r.min_real();
  statistics_.max_real = r.max_real();
  statistics_.min_imag = r.min_imag();
  statistics_.max_imag = r.max_imag();
}
