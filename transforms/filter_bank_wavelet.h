// One-dimensional wavelet transform over one catalogue filter bank:
// multilevel decimated analysis and synthesis, one undecimated level, and a
// plain two-dimensional pair. The object points at the bank's filters and
// owns none of them; the catalogue outlives every object.
//
// Extension argument: -1 means the object's own (the bank's kind), then 0 is
// periodic and any other value symmetric.
#pragma once

#include <cstdint>
#include <vector>

#include "transforms/filter_bank.h"

// Fills the margins of an extended array of n samples at position `margin`
// (array length n + 2 * margin). Type 1 is whole-sample symmetry, type 2
// half-sample symmetry; sign -1 makes the extension antisymmetric.
void extend_symmetric(float* p, int n, int margin, int left, int right, int sign);
void extend_periodic(float* p, int n, int margin);

class Filter_Bank_Wavelet final {
 public:
  explicit Filter_Bank_Wavelet(const Filter_Bank& bank);
  Filter_Bank_Wavelet(const Filter_Bank_Wavelet&) = delete;
  Filter_Bank_Wavelet& operator=(const Filter_Bank_Wavelet&) = delete;
  ~Filter_Bank_Wavelet() = default;

  // Result: final low band, then the high bands from the coarsest level to the
  // finest. in and out may be the same array.
  void forward_1d(const float* in, float* out, int n, int levels, int extension = -1);
  void inverse_1d(const float* in, float* out, int n, int levels, int extension = -1);
  // out[0..n) low band, out[n..2n) high band.
  void forward_undecimated(const float* in, float* out, int n, int extension = -1);
  // in: 2n values, low then high.
  void inverse_undecimated(const float* in, float* out, int n, int extension = -1);
  void forward_2d(const float* in, float* out, int width, int height, int levels, int extension = -1);
  void inverse_2d(const float* in, float* out, int width, int height, int levels, int extension = -1);

  // One level on extended arrays (n samples at position margin).
  void analysis_step(float* in, float* out, int n, int extension);
  void synthesis_step(float* in, float* out, int n, int extension);
  void undecimated_analysis_step(float* in, float* out, int n, int extension) const;
  void undecimated_synthesis_step(float* in, float* out, int n, int extension);

  static void copy_samples(const float* src, float* dst, int n);
  static void copy_from_strided(const float* src, int stride, float* dst, int n);
  static void copy_to_strided(const float* src, float* dst, int stride, int n);

  const Filter_Bank_Filter* analysis_low;
  const Filter_Bank_Filter* analysis_high;
  const Filter_Bank_Filter* synthesis_low;
  const Filter_Bank_Filter* synthesis_high;
  std::int32_t extension;
  std::int32_t margin;

 private:
  int resolve(int extension_argument) const { return extension_argument == -1 ? extension : extension_argument; }
  void warn_if_band_too_small(int length) const;
  // Grows the scratch arrays; kept between calls so that line-by-line callers
  // do not allocate per line.
  float* scratch(std::vector<float>& buffer, std::size_t size);
  // One level of the extended line in (n samples at margin) to its two bands.
  void analyse(float* in, float* low_out, float* high_out, int n, int extension);
  // One level from its two bands; positions from .. from + count - 1 of the
  // extended result (n samples at margin) go to out.
  void synthesise(const float* low_band, const float* high_band, int n, int extension, float* out, int from, int count);

  std::vector<float> work_a_;
  std::vector<float> work_b_;
  std::vector<float> temp_;
  std::vector<float> line_a_;
  std::vector<float> line_b_;
  // An extended line split into its even and odd samples.
  std::vector<float> phases_;
};
