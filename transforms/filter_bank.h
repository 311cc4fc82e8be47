// One FIR filter of single-precision taps and the four-filter bank built from
// one or two coefficient tables.
//
// Tap convention used by every transform: tap k of a filter f is stored at
// f.coefficients[k - f.first], so the filter covers tap indices
// first .. first + size - 1.
#pragma once

#include <cstdint>
#include <vector>

class Filter_Bank_Filter final {
 public:
  Filter_Bank_Filter() = default;
  // values may be null: every tap is then 0.0.
  Filter_Bank_Filter(std::int32_t size, std::int32_t first, const float* values);
  Filter_Bank_Filter(const Filter_Bank_Filter& other);
  Filter_Bank_Filter& operator=(const Filter_Bank_Filter& other);
  ~Filter_Bank_Filter() = default;

  void fill(std::int32_t size, std::int32_t first, const float* values);
  // Deep copy; copying a filter onto itself leaves it as it is.
  void copy_from(const Filter_Bank_Filter& other);
  void release();

  // Tap at tap index k (k in first .. first + size - 1).
  float tap(std::int32_t k) const { return coefficients[static_cast<std::size_t>(k - first)]; }
  std::int32_t last() const { return first + size - 1; }

  std::int32_t size = 0;
  std::int32_t first = 0;
  std::int32_t centre = 0;  // always -first
  std::vector<float> coefficients;
};

// The mirror frame of f (indices n -> 1 - n), all taps 0.0.
Filter_Bank_Filter mirror_frame(const Filter_Bank_Filter& f);
// g[n] = (-1)^n * f[1 - n] in f's mirror frame.
Filter_Bank_Filter alternating_reversal(const Filter_Bank_Filter& f);

class Filter_Bank final {
 public:
  static constexpr std::int32_t kind_orthogonal = 0;
  static constexpr std::int32_t kind_biorthogonal = 1;
  static constexpr std::int32_t kind_analysis_high_table = 2;

  // Table A becomes the analysis low-pass. Table B (or null) becomes the
  // synthesis low-pass for kinds 0 and 1, the analysis high-pass for kind 2;
  // the other filters are derived.
  Filter_Bank(std::int32_t kind, const float* table_a, std::int32_t size_a, std::int32_t first_a,
              const float* table_b, std::int32_t size_b, std::int32_t first_b);
  Filter_Bank(const Filter_Bank& other) = default;
  Filter_Bank& operator=(const Filter_Bank& other) = default;
  Filter_Bank(Filter_Bank&&) = default;
  Filter_Bank& operator=(Filter_Bank&&) = default;
  ~Filter_Bank() = default;

  void copy_from(const Filter_Bank& other);

  std::int32_t kind = 0;
  Filter_Bank_Filter analysis_low;
  Filter_Bank_Filter analysis_high;
  Filter_Bank_Filter synthesis_low;
  Filter_Bank_Filter synthesis_high;
};
