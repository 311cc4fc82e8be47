#include "transforms/curvelet_matrix.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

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

void Real_Matrix::clear() { std::fill_n(block_.data(), block_.size(), 0.0); }

Complex_Matrix::Complex_Matrix(std::int32_t extent_i, std::int32_t extent_j)
    : extent_i_(extent_i), extent_j_(extent_j), block_(matrix_element_count(extent_i, extent_j)) {}

void Complex_Matrix::resize(std::int32_t extent_i, std::int32_t extent_j) {
  if (extent_i == extent_i_ && extent_j == extent_j_) return;
  block_ = Fftw_Block<Matrix_Complex>(matrix_element_count(extent_i, extent_j));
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

void Complex_Matrix::compute_statistics() {
  const Matrix_Complex* z = block_.data();
  const std::size_t count = block_.size();
  if (count == 0) return;
  double min_modulus = std::abs(z[0]), max_modulus = min_modulus;
  double min_real = std::fabs(z[0].real()), max_real = min_real;
  double min_imag = std::fabs(z[0].imag()), max_imag = min_imag;
  for (std::size_t k = 1; k < count; ++k) {
    const double modulus = std::abs(z[k]);
    const double re = std::fabs(z[k].real());
    const double im = std::fabs(z[k].imag());
    min_modulus = std::min(min_modulus, modulus);
    max_modulus = std::max(max_modulus, modulus);
    min_real = std::min(min_real, re);
    max_real = std::max(max_real, re);
    min_imag = std::min(min_imag, im);
    max_imag = std::max(max_imag, im);
  }
  statistics_.min_modulus = min_modulus;
  statistics_.max_modulus = max_modulus;
  statistics_.min_real = min_real;
  statistics_.max_real = max_real;
  statistics_.min_imag = min_imag;
  statistics_.max_imag = max_imag;
}
