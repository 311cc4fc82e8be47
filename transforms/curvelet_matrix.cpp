#include "transforms/curvelet_matrix.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include "transforms/transform_threads.h"

namespace {

// Uninitialised storage for `count` elements of `size` bytes, or null for none.
void* fftw_storage(std::size_t count, std::size_t size) {
  if (count == 0) return nullptr;
  if (count > std::numeric_limits<std::size_t>::max() / size) throw std::bad_alloc();
  void* p = fftw_malloc(count * size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

}  // namespace

template <class T>
Fftw_Block<T>::Fftw_Block(std::size_t count) : data_(static_cast<T*>(fftw_storage(count, sizeof(T)))), count_(count) {
  if (count_ != 0) std::memset(static_cast<void*>(data_), 0, count_ * sizeof(T));
}

template <class T>
Fftw_Block<T>::Fftw_Block(std::size_t count, Fftw_Uncleared)
    : data_(static_cast<T*>(fftw_storage(count, sizeof(T)))), count_(count) {}

// Every element is copied, so the block need not be cleared first.
template <class T>
Fftw_Block<T>::Fftw_Block(const Fftw_Block& other)
    : data_(static_cast<T*>(fftw_storage(other.count_, sizeof(T)))), count_(other.count_) {
  if (count_ != 0) std::memcpy(static_cast<void*>(data_), other.data_, count_ * sizeof(T));
}

template <class T>
Fftw_Block<T>::Fftw_Block(Fftw_Block&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), count_(std::exchange(other.count_, 0)) {}

template <class T>
Fftw_Block<T>& Fftw_Block<T>::operator=(const Fftw_Block& other) {
  // Copy first, then swap: assigning a block to itself keeps it.
  if (this != &other) {
    Fftw_Block copy(other);
    std::swap(data_, copy.data_);
    std::swap(count_, copy.count_);
  }
  return *this;
}

template <class T>
Fftw_Block<T>& Fftw_Block<T>::operator=(Fftw_Block&& other) noexcept {
  if (this != &other) {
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

template class Fftw_Block<double>;
template class Fftw_Block<Matrix_Complex>;

std::size_t matrix_element_count(std::int32_t extent_i, std::int32_t extent_j) {
  if (extent_i <= 0 || extent_j <= 0) return 0;
  return static_cast<std::size_t>(extent_i) * static_cast<std::size_t>(extent_j);
}

Real_Matrix::Real_Matrix(std::int32_t extent_i, std::int32_t extent_j)
    : extent_i_(extent_i), extent_j_(extent_j), block_(matrix_element_count(extent_i, extent_j)) {}

void Real_Matrix::resize(std::int32_t extent_i, std::int32_t extent_j) {
  if (extent_i == extent_i_ && extent_j == extent_j_) return;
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

void Element_Ranges::merge(const Element_Ranges& next) {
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
    Element_Ranges r(z[first]);
    for (std::size_t k = first + 1; k < end; ++k) r.add(z[k]);
    return r;
  };
  if (count <= piece) {
    set_element_statistics(ranges(0));
    return;
  }
  std::vector<Element_Ranges> parts((count + piece - 1) / piece, Element_Ranges(Matrix_Complex()));
  parallel_for(static_cast<int>(parts.size()),
               [&](int k) { parts[static_cast<std::size_t>(k)] = ranges(static_cast<std::size_t>(k) * piece); });
  for (std::size_t k = 1; k < parts.size(); ++k) parts[0].merge(parts[k]);
  set_element_statistics(parts[0]);
}

void Complex_Matrix::set_element_statistics(const Element_Ranges& r) {
  statistics_.min_modulus = r.min_modulus();
  statistics_.max_modulus = r.max_modulus();
  statistics_.min_real = r.min_real();
  statistics_.max_real = r.max_real();
  statistics_.min_imag = r.min_imag();
  statistics_.max_imag = r.max_imag();
}
