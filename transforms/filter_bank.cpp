/*
 * Builds single FIR filters and four-filter banks. A filter keeps its size, its first tap index
 * and its taps. The bank constructor fills the filters given as tables and derives the others by
 * mirroring the index frame and alternating the signs.
 */
#include "transforms/filter_bank.h"

namespace {

// Parity by the remainder of division by 2, so -1 and -3 count as odd.
bool is_odd(std::int32_t v) { return v % 2 != 0; }

}  // namespace

Filter_Bank_Filter::Filter_Bank_Filter(std::int32_t size, std::int32_t first, const float* values) {
  fill(size, first, values);
}

Filter_Bank_Filter::Filter_Bank_Filter(const Filter_Bank_Filter& other) { copy_from(other); }

Filter_Bank_Filter& Filter_Bank_Filter::operator=(const Filter_Bank_Filter& other) {
  copy_from(other);
  return *this;
}

// centre follows first. For size 5 and first −2, centre is 2, and coefficients[2] holds tap 0.
void Filter_Bank_Filter::fill(std::int32_t new_size, std::int32_t new_first, const float* values) {
  size = new_size;
  first = new_first;
  centre = -new_first;
  if (values != nullptr) {
    coefficients.assign(values, values + new_size);
  } else {
    coefficients.assign(static_cast<std::size_t>(new_size), 0.0f);
  }
}

void Filter_Bank_Filter::copy_from(const Filter_Bank_Filter& other) {
  if (this == &other) return;
  size = other.size;
  first = other.first;
  centre = other.centre;
  coefficients = other.coefficients;
}

// Frees the storage of the taps but leaves size and first unchanged.
void Filter_Bank_Filter::release() {
  coefficients.clear();
  coefficients.shrink_to_fit();
}

// The last index, first + size − 1, maps to 1 − last, which is 2 − size − first. A 4-tap filter
// starting at 0 therefore gets the frame −2 .. 1.
Filter_Bank_Filter mirror_frame(const Filter_Bank_Filter& f) {
  return Filter_Bank_Filter(f.size, 2 - f.size - f.first, nullptr);
}

Filter_Bank_Filter alternating_reversal(const Filter_Bank_Filter& f) {
  Filter_Bank_Filter g = mirror_frame(f);
  float s = is_odd(f.first) ? 1.0f : -1.0f;
  for (std::int32_t i = 0; i < f.size; ++i) {
    // Tap n = f.first + i lands at index 1 − n, so the storage order is reversed, and the starting
    // sign is (−1)^(1 − f.first). For taps a, b from index 0, s starts at −1 and g becomes b, −a.
    g.coefficients[static_cast<std::size_t>(1 - g.first - f.first - i)] = s * f.coefficients[static_cast<std::size_t>(i)];
    s = -s;
  }
  return g;
}

Filter_Bank::Filter_Bank(std::int32_t bank_kind, const float* table_a, std::int32_t size_a, std::int32_t first_a,
                         const float* table_b, std::int32_t size_b, std::int32_t first_b)
    : kind(bank_kind), analysis_low(size_a, first_a, table_a) {
  // A null table B gives the orthogonal case whatever the kind.
  if (table_b == nullptr) {
    synthesis_low = analysis_low;
    analysis_high = alternating_reversal(analysis_low);
    synthesis_high = analysis_high;
  } else if (kind >= 2) {
    analysis_high.fill(size_b, first_b, table_b);
    synthesis_low = mirror_frame(analysis_high);
    float t = 1.0f;
    for (std::int32_t i = 0; i < size_b; ++i) {
      // The taps of B are copied in their stored order, with signs +, −, +, and so on.
      synthesis_low.coefficients[static_cast<std::size_t>(i)] = t * table_b[i];
      t = -t;
    }
    synthesis_high = mirror_frame(analysis_low);
    // The signs start at − when first_a is odd and at + when it is even.
    float u = is_odd(first_a) ? -1.0f : 1.0f;
    for (std::int32_t i = 0; i < size_a; ++i) {
      synthesis_high.coefficients[static_cast<std::size_t>(i)] = u * table_a[i];
      u = -u;
    }
  } else {
    synthesis_low.fill(size_b, first_b, table_b);
    analysis_high = alternating_reversal(synthesis_low);
    synthesis_high = alternating_reversal(analysis_low);
  }
}

void Filter_Bank::copy_from(const Filter_Bank& other) {
  if (this == &other) return;
  kind = other.kind;
  analysis_low = other.analysis_low;
  analysis_high = other.analysis_high;
  synthesis_low = other.synthesis_low;
  synthesis_high = other.synthesis_high;
}
