// Matrices of the curvelet transform. Storage comes from fftw_malloc so that the
// 2-D FFTs run on it in place; the first index is the fastest, element (i, j) at
// i + j * extent_i, which FFTW sees as extent_j rows of extent_i values.
// A complex element is two doubles, real part first: the layout of fftw_complex.
//
// Every object owns its block alone and copies deeply; copying or assigning an
// object to itself leaves it as it was. An extent of 0 or less means no block.
#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <vector>

// Asks for storage left as it comes, for callers about to write every element.
struct Fftw_Uncleared {};
inline constexpr Fftw_Uncleared fftw_uncleared{};

// One zero-filled block of `count` elements from fftw_malloc (none for 0).
// Throws std::bad_alloc when the storage cannot be had, as new[] does.
template <class T>
class Fftw_Block final {
 public:
  Fftw_Block() = default;
  explicit Fftw_Block(std::size_t count);
  Fftw_Block(std::size_t count, Fftw_Uncleared);
  Fftw_Block(const Fftw_Block& other);
  Fftw_Block(Fftw_Block&& other) noexcept;
  Fftw_Block& operator=(const Fftw_Block& other);
  Fftw_Block& operator=(Fftw_Block&& other) noexcept;
  ~Fftw_Block();

  T* data() { return data_; }
  const T* data() const { return data_; }
  std::size_t size() const { return count_; }

 private:
  void release();
  T* data_ = nullptr;
  std::size_t count_ = 0;
};

// Number of elements of an extent pair: 0 unless both are positive.
std::size_t matrix_element_count(std::int32_t extent_i, std::int32_t extent_j);

// Value ranges of a matrix. The running ones gather what update_statistics is
// given; the six others describe the elements and are set by compute_statistics
// (the forward curvelet transform calls it on every coefficient matrix it stores).
// Real and imaginary figures are magnitudes: |re| and |im|.
template <class Element>
struct Matrix_Statistics {
  double min_modulus = 65535.0;
  double max_modulus = 0.0;
  double min_imag = 65536.0;
  double min_real = 65536.0;
  double max_imag = 0.0;
  double max_real = 0.0;
  double running_min_abs_imag = 65536.0;
  double running_min_abs_real = 65536.0;
  double running_max_abs_imag = 0.0;
  double running_max_abs_real = 0.0;
  double running_min_modulus = 65535.0;
  double running_max_modulus = 0.0;
  Element extra_values[2] = {};
};

using Matrix_Complex = std::complex<double>;

class Real_Matrix final {
 public:
  Real_Matrix() = default;
  Real_Matrix(std::int32_t extent_i, std::int32_t extent_j);

  // Keeps the contents when the extents are unchanged; otherwise all zeros.
  void resize(std::int32_t extent_i, std::int32_t extent_j);
  // As resize, but new storage is left uncleared: for callers that fill it all.
  void resize_uncleared(std::int32_t extent_i, std::int32_t extent_j);
  void clear();

  double& at(std::int32_t i, std::int32_t j) { return block_.data()[i + static_cast<std::ptrdiff_t>(j) * extent_i_]; }
  const double& at(std::int32_t i, std::int32_t j) const {
    return block_.data()[i + static_cast<std::ptrdiff_t>(j) * extent_i_];
  }
  std::int32_t extent_i() const { return extent_i_; }
  std::int32_t extent_j() const { return extent_j_; }
  double* data() { return block_.data(); }
  const double* data() const { return block_.data(); }
  const Matrix_Statistics<double>& statistics() const { return statistics_; }

 private:
  std::int32_t extent_i_ = 0;
  std::int32_t extent_j_ = 0;
  Fftw_Block<double> block_;
  Matrix_Statistics<double> statistics_;
};

// Whether the element passes of the curvelet transform take several elements
// per instruction where the processor allows (the default). Both ways give the
// same bits; tests turn it off to compare.
bool curvelet_wide_kernels();
void set_curvelet_wide_kernels(bool on);

// The six element statistics of a run of elements, gathered one element at a
// time from the first (which seeds them). Runs merged in order give what one
// run over all their elements gives.
class Element_Ranges final {
 public:
  explicit Element_Ranges(Matrix_Complex first);
  // Elements that fall strictly inside the moduli seen so far, and zeros,
  // change only the |re| and |im| ranges: no branch decides on them, and the
  // modulus is taken only where the squares cannot tell.
  void add(Matrix_Complex z) {
    const double re = z.real(), im = z.imag();
    const double square = re * re + im * im;
    const bool zero = re == 0 && im == 0;
    saw_zero_ = saw_zero_ || zero;
    const bool inside = min_known_ && max_known_ && square >= 1e-280 && square <= 1e280 &&
                        square > min_square_ * (1 + square_margin) && square < max_square_ * (1 - square_margin);
    if (!(zero || inside)) [[unlikely]]
      add_modulus(z, square);
    min_real_ = std::min(min_real_, std::fabs(re));
    max_real_ = std::max(max_real_, std::fabs(re));
    min_imag_ = std::min(min_imag_, std::fabs(im));
    max_imag_ = std::max(max_imag_, std::fabs(im));
  }
  // add() over a run of elements, several at a time where the processor
  // allows: the same ranges as one element at a time.
  void add_run(const Matrix_Complex* z, std::size_t count);
  // For elements known to be exact zeros.
  void add_zeros() { saw_zero_ = true; }
  void merge(const Element_Ranges& next);
  // Zeros, most of a shrunk matrix, only ever lower the minima to 0: they are
  // counted and folded in at the end.
  double min_modulus() const { return saw_zero_ && 0.0 < min_modulus_ ? 0.0 : min_modulus_; }
  double max_modulus() const { return max_modulus_; }
  double min_real() const { return saw_zero_ ? std::min(min_real_, 0.0) : min_real_; }
  double max_real() const { return max_real_; }
  double min_imag() const { return saw_zero_ ? std::min(min_imag_, 0.0) : min_imag_; }
  double max_imag() const { return max_imag_; }

 private:
  // Squares apart by more than this margin order the moduli strictly.
  static constexpr double square_margin = 1e-9;
  void add_modulus(Matrix_Complex z, double square);
  // add_run over a multiple of four elements, four at a time.
  void add_fours(const Matrix_Complex* z, std::size_t count);

  double min_modulus_, max_modulus_, min_real_, max_real_, min_imag_, max_imag_;
  double min_square_, max_square_;
  bool min_known_, max_known_;
  bool saw_zero_ = false;
};

class Complex_Matrix final {
 public:
  Complex_Matrix() = default;
  Complex_Matrix(std::int32_t extent_i, std::int32_t extent_j);

  // Keeps the contents when the extents are unchanged; otherwise all zeros.
  // The statistics stay as they were in both cases.
  void resize(std::int32_t extent_i, std::int32_t extent_j);
  // As resize, but new storage is left uncleared: for callers that fill it all.
  void resize_uncleared(std::int32_t extent_i, std::int32_t extent_j);

  Matrix_Complex& at(std::int32_t i, std::int32_t j) {
    return block_.data()[i + static_cast<std::ptrdiff_t>(j) * extent_i_];
  }
  const Matrix_Complex& at(std::int32_t i, std::int32_t j) const {
    return block_.data()[i + static_cast<std::ptrdiff_t>(j) * extent_i_];
  }
  std::int32_t extent_i() const { return extent_i_; }
  std::int32_t extent_j() const { return extent_j_; }
  Matrix_Complex* data() { return block_.data(); }
  const Matrix_Complex* data() const { return block_.data(); }
  std::size_t size() const { return block_.size(); }

  // Folds one value into the running extremes.
  void update_statistics(Matrix_Complex z);
  // Sets the six element statistics (moduli, |re|, |im|) from the current
  // elements; a matrix without elements keeps them as they are.
  void compute_statistics();
  // Sets the six element statistics from ranges gathered over the elements.
  void set_element_statistics(const Element_Ranges& r);

  double min_modulus() const { return statistics_.min_modulus; }
  double max_modulus() const { return statistics_.max_modulus; }
  double min_imag() const { return statistics_.min_imag; }
  double min_real() const { return statistics_.min_real; }
  double max_imag() const { return statistics_.max_imag; }
  double max_real() const { return statistics_.max_real; }
  double running_min_modulus() const { return statistics_.running_min_modulus; }
  double running_max_modulus() const { return statistics_.running_max_modulus; }
  const Matrix_Statistics<Matrix_Complex>& statistics() const { return statistics_; }
  Matrix_Statistics<Matrix_Complex>& statistics() { return statistics_; }

 private:
  std::int32_t extent_i_ = 0;
  std::int32_t extent_j_ = 0;
  Fftw_Block<Matrix_Complex> block_;
  Matrix_Statistics<Matrix_Complex> statistics_;
};

// Index ranges centred on zero: start = -extent / 2, so an odd extent 2k+1 runs
// -k .. k and an even extent 2k runs -k .. k-1.
inline std::int32_t centred_start(std::int32_t extent) { return -(extent / 2); }

// Matrices over centred index ranges (frequency planes with the zero frequency
// in the middle); fftw storage like the plain matrices.
template <class T>
class Centred_Matrix final {
 public:
  Centred_Matrix() = default;
  Centred_Matrix(std::int32_t extent_i, std::int32_t extent_j)
      : extent_i_(extent_i),
        extent_j_(extent_j),
        start_i_(centred_start(extent_i)),
        start_j_(centred_start(extent_j)),
        block_(matrix_element_count(extent_i, extent_j)) {}
  // Storage left uncleared: for callers that fill every element.
  Centred_Matrix(std::int32_t extent_i, std::int32_t extent_j, Fftw_Uncleared)
      : extent_i_(extent_i),
        extent_j_(extent_j),
        start_i_(centred_start(extent_i)),
        start_j_(centred_start(extent_j)),
        block_(matrix_element_count(extent_i, extent_j), fftw_uncleared) {}

  // Keeps the contents when the extents are unchanged; otherwise all zeros.
  void resize(std::int32_t extent_i, std::int32_t extent_j) {
    if (extent_i == extent_i_ && extent_j == extent_j_) return;
    *this = Centred_Matrix(extent_i, extent_j);
  }
  // As resize, but new storage is left uncleared.
  void resize_uncleared(std::int32_t extent_i, std::int32_t extent_j) {
    if (extent_i == extent_i_ && extent_j == extent_j_) return;
    block_ = Fftw_Block<T>(matrix_element_count(extent_i, extent_j), fftw_uncleared);
    extent_i_ = extent_i;
    extent_j_ = extent_j;
    start_i_ = centred_start(extent_i);
    start_j_ = centred_start(extent_j);
  }

  T& at(std::int32_t i, std::int32_t j) {
    return block_.data()[(i - start_i_) + static_cast<std::ptrdiff_t>(j - start_j_) * extent_i_];
  }
  const T& at(std::int32_t i, std::int32_t j) const {
    return block_.data()[(i - start_i_) + static_cast<std::ptrdiff_t>(j - start_j_) * extent_i_];
  }
  std::int32_t extent_i() const { return extent_i_; }
  std::int32_t extent_j() const { return extent_j_; }
  std::int32_t start_i() const { return start_i_; }
  std::int32_t start_j() const { return start_j_; }
  // One past the last index of each range.
  std::int32_t end_i() const { return start_i_ + extent_i_; }
  std::int32_t end_j() const { return start_j_ + extent_j_; }
  T* data() { return block_.data(); }
  const T* data() const { return block_.data(); }

 private:
  std::int32_t extent_i_ = 0;
  std::int32_t extent_j_ = 0;
  std::int32_t start_i_ = 0;
  std::int32_t start_j_ = 0;
  Fftw_Block<T> block_;
};

using Centred_Complex_Matrix = Centred_Matrix<Matrix_Complex>;
using Centred_Real_Matrix = Centred_Matrix<double>;

// Vectors with a centred index range; ordinary heap storage.
template <class T>
class Centred_Vector final {
 public:
  Centred_Vector() = default;
  explicit Centred_Vector(std::int32_t extent)
      : extent_(extent), start_(centred_start(extent)), values_(extent > 0 ? static_cast<std::size_t>(extent) : 0) {}

  T& at(std::int32_t i) { return values_[static_cast<std::size_t>(i - start_)]; }
  const T& at(std::int32_t i) const { return values_[static_cast<std::size_t>(i - start_)]; }
  void fill(T value) {
    for (T& v : values_) v = value;
  }
  std::int32_t extent() const { return extent_; }
  std::int32_t start() const { return start_; }
  T* data() { return values_.empty() ? nullptr : values_.data(); }

 private:
  std::int32_t extent_ = 0;
  std::int32_t start_ = 0;
  std::vector<T> values_;
};

using Centred_Int_Vector = Centred_Vector<std::int32_t>;
using Centred_Real_Vector = Centred_Vector<double>;

// Coefficients of the curvelet transform: scales (0 the coarsest) of wedge matrices.
using Curvelet_Coefficients = std::vector<std::vector<Complex_Matrix>>;
