/*
 * Runs decimated wavelet transforms of 1-D lines and 2-D images over any number of levels, plus a
 * one-level undecimated transform, with the four filters of a catalogue bank. Every line is copied
 * into a buffer with margin free slots on each side, extended there symmetrically (ext non-zero)
 * or periodically (ext 0), then filtered. A decimated step leaves (n + 1) / 2 low samples followed
 * by n / 2 high ones, and the 2-D transforms run that step over the rows, then the columns, of a
 * shrinking top-left region. Member scratch vectors are reused between calls, so a pointer taken
 * from one lasts only until a later call grows that vector.
 */
#include "transforms/filter_bank_wavelet.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

namespace {

// The undecimated steps divide every product by sqrt(2) in single precision.
const float wavelet_sqrt2 = static_cast<float>(std::sqrt(2.0));

// Prints two hints on stdout and flushes it so they appear before the stderr line; perror then
// adds the message for the current errno after its text.
void print_small_band_warning() {
  std::fputs("Reduce # of transform steps or increase signal size", stdout);
  std::fputs("  or switch to periodic extension", stdout);
  std::fflush(stdout);
  std::perror("Low pass subband is too small");
}

// Division by 2 rounding toward minus infinity, where C++ / rounds toward zero: floor_half(-3) =
// -((3 + 1) / 2) = -2, while -3 / 2 is -1.
int floor_half(int v) { return v >= 0 ? v / 2 : -((-v + 1) / 2); }

// Runs body.template operator()<Size>() with the filter's tap count known at
// compile time for the banks of the catalogue (loops the compiler unrolls,
// summing in the same order), and with Size 0 (read at run time) otherwise.
template <class Body>
void with_tap_count(int size, Body&& body) {
  switch (size) {
    case 2:
      return body.template operator()<2>();
    case 3:
      return body.template operator()<3>();
    case 4:
      return body.template operator()<4>();
    case 5:
      return body.template operator()<5>();
    case 6:
      return body.template operator()<6>();
    case 7:
      return body.template operator()<7>();
    case 8:
      return body.template operator()<8>();
    case 9:
      return body.template operator()<9>();
    case 10:
      return body.template operator()<10>();
    case 11:
      return body.template operator()<11>();
    case 12:
      return body.template operator()<12>();
    case 13:
      return body.template operator()<13>();
    default:
      return body.template operator()<0>();
  }
}

// Four outputs at a time: each lane does the scalar loop's operations for its
// own output, in the same order, so the sums are the same bit for bit.
typedef float Lanes __attribute__((vector_size(16)));
// Four floats fill the 16-byte vector type above.
constexpr int lane_count = 4;

// memcpy lets the load read from any float address, with none of the alignment the vector type
// would otherwise need.
inline Lanes load_lanes(const float* p) {
  Lanes v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline void store_lanes(float* p, Lanes v) { std::memcpy(p, &v, sizeof v); }

// Decimated synthesis accumulation into an output split by phase (position 2q
// at even[q], 2q + 1 at odd[q]): band sample i lands on 2i + first + j.
void accumulate_decimated(const Filter_Bank_Filter& f, const float* t, float* even, float* odd, int n, int margin) {
  const int last = f.last();
  // Band samples i_begin..i_end are those whose footprint 2i + first .. 2i + last meets positions
  // 0..n - 1, margin samples (negative i) included: first = -2, last = 1, n = 6 gives i from 0 to
  // floor_half(7) = 3.
  const int i_begin = -floor_half(last);
  const int i_end = floor_half(n - 1 - f.first);
  const float* c = f.coefficients.data();
  // Nothing to add when no band sample reaches the line.
  if (i_end < i_begin) return;
  // Worked output by output: output p (from 2 i + first) takes the band samples
  // i with 0 <= p - 2 i < size, in rising i, as adding each sample into every
  // output it reaches would; the sum stays in a register instead of memory.
  const float* band = t + margin;
  const int base = margin + f.first;  // position of output 0, never negative
  // Maps an output offset to its phase array: frame position q = margin + first + p goes to even[q
  // / 2] when q is even, to odd[q / 2] when odd.
  const auto at = [&](int p) -> float& {
    const int q = base + p;
    return (q & 1 ? odd : even)[q >> 1];
  };
  with_tap_count(f.size, [&]<int Size>() {
    const int size = Size > 0 ? Size : f.size;
    const auto output = [&](int p) {
      // Example with size 4: output p = 5 takes i from floor_half(3) = 1 up to floor_half(5) = 2,
      // that is taps c[3] and c[1].
      const int from = std::max(i_begin, floor_half(p - size + 2));  // ceil((p - size + 1) / 2)
      const int to = std::min(i_end, floor_half(p));
      float& o = at(p);
      float acc = o;
      for (int i = from; i <= to; ++i) acc += band[i] * c[p - 2 * i];
      o = acc;
    };
    // Last offset any sample reaches: sample i_end with its last tap.
    const int p_end = 2 * i_end + size - 1;
    if constexpr (Size > 0) {
      // Inside, outputs 2m and 2m + 1 take the even and the odd taps of the
      // samples m - k, k falling: counts known here, so the loops unroll.
      constexpr int even_taps = (Size + 1) / 2, odd_taps = Size / 2;
      // From output 2 m_first on, every tap's sample m - k is at least i_begin, so the unrolled
      // loops need no range checks; outputs before it go through output().
      const int m_first = i_begin + even_taps - 1;
      int p = 2 * i_begin;
      for (; p < 2 * m_first && p <= p_end; ++p) output(p);
      // p only falls short of 2 m_first when the loop above stopped at p_end, and then no outputs
      // are left.
      if (p == 2 * m_first) {
        // Keeps sample m inside the band and both outputs 2m and 2m + 1 within p_end.
        const int m_end = std::min(i_end, floor_half(p_end - 1));
        // Output 2m sits at frame position base + 2m, whose phase is that of base: with base = 3
        // it is odd[1 + m], and output 2m + 1 is even[2 + m].
        float* out_even = base % 2 == 0 ? even + base / 2 : odd + (base - 1) / 2;  // output 2m
        float* out_odd = base % 2 == 0 ? odd + base / 2 : even + (base + 1) / 2;   // output 2m + 1
        Lanes taps[Size];
        for (int j = 0; j < Size; ++j) taps[j] = Lanes{c[j], c[j], c[j], c[j]};
        int m = m_first;
        // Outputs 2m of four consecutive m are adjacent in one phase array, as are outputs 2m + 1,
        // so each group of four takes one load and one store; k falling is i rising, the order
        // output() uses.
        for (; m + lane_count - 1 <= m_end; m += lane_count) {
          Lanes a = load_lanes(out_even + m), b = load_lanes(out_odd + m);
#pragma GCC unroll 16
          for (int k = even_taps - 1; k >= 0; --k) a += load_lanes(band + m - k) * taps[2 * k];
#pragma GCC unroll 16
          for (int k = odd_taps - 1; k >= 0; --k) b += load_lanes(band + m - k) * taps[2 * k + 1];
          store_lanes(out_even + m, a);
          store_lanes(out_odd + m, b);
        }
        // Fewer than four m left: the same sums one m at a time.
        for (; m <= m_end; ++m) {
          float a = out_even[m], b = out_odd[m];
          for (int k = even_taps - 1; k >= 0; --k) a += band[m - k] * c[2 * k];
          for (int k = odd_taps - 1; k >= 0; --k) b += band[m - k] * c[2 * k + 1];
          out_even[m] = a;
          out_odd[m] = b;
        }
        // The scalar tail resumes after the last pair done; if none was done, p is still 2 m_first
        // and the tail covers everything.
        if (m_end >= m_first) p = 2 * m_end + 2;
      }
      for (; p <= p_end; ++p) output(p);
    } else {
      // Tap count not known at compile time: every output goes through output().
      for (int p = 2 * i_begin; p <= p_end; ++p) output(p);
    }
  });
}

// Decimated analysis of the extended line x, also given split by phase
// (x[2k] = even[k], x[2k + 1] = odd[k]): out[i] = sum over j, in order, of
// x[start + 2i + j] c[j], for count outputs.
void filter_decimated(const float* x, const float* even, const float* odd, int start, const float* c, int size,
                      float* out, int count) {
  with_tap_count(size, [&]<int Size>() {
    if constexpr (Size > 0) {
      // Tap j reads one phase, a sample apart from output to output.
      const float* run[Size];
      // Position s = start + j lies in odd when s is odd: start = 5 gives run[0] = odd + 2, and
      // odd[2 + i] is x[5 + 2i], so tap j steps one slot per output.
      for (int j = 0; j < Size; ++j) {
        const int s = start + j;
        run[j] = (s & 1 ? odd : even) + (s >> 1);
      }
      Lanes taps[Size];
      for (int j = 0; j < Size; ++j) taps[j] = Lanes{c[j], c[j], c[j], c[j]};
      int i = 0;
      // Four outputs per pass, taps added in rising j like the scalar remainder below.
      for (; i + lane_count <= count; i += lane_count) {
        Lanes acc = {};
#pragma GCC unroll 16
        for (int j = 0; j < Size; ++j) acc += load_lanes(run[j] + i) * taps[j];
        store_lanes(out + i, acc);
      }
      for (; i < count; ++i) {
        float acc = 0.0f;
        for (int j = 0; j < Size; ++j) acc += run[j][i] * c[j];
        out[i] = acc;
      }
    } else {
      // Only this path reads x directly; the phase arrays are not used here.
      for (int i = 0; i < count; ++i) {
        const float* xi = x + start + 2 * i;
        float acc = 0.0f;
        for (int j = 0; j < size; ++j) acc += xi[j] * c[j];
        out[i] = acc;
      }
    }
  });
}

// Splits the first total samples of x by phase into even and odd.
void split_phases(const float* x, int total, float* even, float* odd) {
  // With total = 7 there are 3 pairs, and x[6] goes to even[3].
  const int pairs = total / 2;
  for (int k = 0; k < pairs; ++k) {
    even[k] = x[2 * k];
    odd[k] = x[2 * k + 1];
  }
  if (total % 2 != 0) even[pairs] = x[total - 1];
}

// x[k] = sample at position from + k of the line split by phase, for count samples.
void merge_phases(const float* even, const float* odd, int from, int count, float* x) {
  int k = 0;
  // An odd start comes from odd first, so the pairs after it start on an even position: from = 3,
  // count = 4 reads odd[1], even[2], odd[2], even[3].
  if (from % 2 != 0 && count > 0) x[k++] = odd[from / 2];
  const float* e = even + (from + k) / 2;
  const float* o = odd + (from + k) / 2;
  const int pairs = (count - k) / 2;
  for (int q = 0; q < pairs; ++q) {
    x[k + 2 * q] = e[q];
    x[k + 2 * q + 1] = o[q];
  }
  if ((count - k) % 2 != 0) x[count - 1] = e[pairs];
}

// Every band sample i from -last to n - 1 - first, margin samples included, adds its product with
// each tap j, divided by sqrt(2), to out at margin + i + first + j; no sample is skipped for
// downsampling.
void accumulate_undecimated(const Filter_Bank_Filter& f, const float* t, float* out, int n, int margin) {
  const int last = f.last();
  const float* c = f.coefficients.data();
  for (int i = -last; i <= n - 1 - f.first; ++i) {
    const float v = t[margin + i];
    float* o = out + margin + i + f.first;
    for (int j = 0; j < f.size; ++j) o[j] += (v * c[j]) / wavelet_sqrt2;
  }
}

}  // namespace

// Fills both margins of a line whose n samples start at p[margin]: end type 1 mirrors about the
// edge sample (abcd gives c b | a b c d | c b), type 2 repeats it (b a | a b c d | d c), and sign
// -1 negates the copies.
void extend_symmetric(float* p, int n, int margin, int left, int right, int sign) {
  const int end = n + 2 * margin - 1;
  if (n <= 0) {
    // An empty band (the high band of a one-sample line) extends as zeros.
    std::fill(p, p + end + 1, 0.0f);
    return;
  }
  const float s = static_cast<float>(sign);
  int first = margin;
  int last = margin + n - 1;
  if (sign == -1) {
    // At an antisymmetric type-1 end a zero is placed past the edge and becomes part of the run
    // that is mirrored.
    if (left == 1) p[--first] = 0.0f;
    if (right == 1) p[++last] = 0.0f;
  }
  const int orig_first = first;
  const int orig_last = last;
  const int orig_size = last - first + 1;
  // One period of the extended signal: two copies of the run, less one for each type-1 end; abcd
  // with type 1 at both ends gives 6.
  int period = 2 * orig_size - (left == 1 ? 1 : 0) - (right == 1 ? 1 : 0);
  // One sample with whole-sample symmetry at both ends has period 0: the
  // extension is that sample repeated, never a read of an unset margin.
  if (period < 1) period = 1;
  // The edge copy needs a free margin slot; with margin 0 nothing is written.
  if (left == 2 && first > 0) {
    --first;
    p[first] = s * p[orig_first];
  }
  if (right == 2 && last < end) {
    ++last;
    p[last] = s * p[orig_last];
  }
  // At most orig_size - 2 mirrored samples, capped at the free slots: edge samples are the mirror
  // centre or already copied, and the sample after them comes from the periodic fill.
  const int left_mirror = std::min(orig_size - 2, first);
  for (int i = 0; i < left_mirror; ++i) {
    --first;
    p[first] = s * p[orig_first + 1 + i];
  }
  // Walking outward, p[first + period] has already been written, the right edge copy made above
  // included, so a margin of any length repeats the period.
  while (first > 0) {
    --first;
    p[first] = p[first + period];
  }
  const int right_mirror = std::min(orig_size - 2, end - last);
  for (int i = 0; i < right_mirror; ++i) {
    ++last;
    p[last] = s * p[orig_last - 1 - i];
  }
  // Same on the right, reading period samples back.
  while (last < end) {
    ++last;
    p[last] = p[last - period];
  }
}

// Copies each margin from the opposite end of the line; filling left downward and right upward
// reads only written slots, so margin may exceed n: n = 2, margin = 3 gives p[2] = p[4], p[1] =
// p[3], p[0] = p[2].
void extend_periodic(float* p, int n, int margin) {
  if (n <= 0) {
    std::fill(p, p + 2 * margin, 0.0f);
    return;
  }
  for (int k = margin - 1; k >= 0; --k) p[k] = p[k + n];
  for (int k = margin + n; k <= n + 2 * margin - 1; ++k) p[k] = p[k - n];
}

// The object keeps pointers to the bank's four filters, so the bank must outlive it; margin is the
// larger analysis tap count, and extension is the bank's kind.
Filter_Bank_Wavelet::Filter_Bank_Wavelet(const Filter_Bank& bank)
    : analysis_low(&bank.analysis_low),
      analysis_high(&bank.analysis_high),
      synthesis_low(&bank.synthesis_low),
      synthesis_high(&bank.synthesis_high),
      extension(bank.kind),
      margin(std::max(bank.analysis_low.size, bank.analysis_high.size)) {}

// Grows the vector when too short and never shrinks it; a returned pointer stays valid until a
// later call grows the same vector.
float* Filter_Bank_Wavelet::scratch(std::vector<float>& buffer, std::size_t size) {
  if (buffer.size() < size) buffer.resize(size);
  return buffer.data();
}

void Filter_Bank_Wavelet::warn_if_band_too_small(int length) const {
  // Only for banks whose extension field is 1, and lines of two samples or fewer.
  if (length <= 2 && extension == 1) print_small_band_warning();
}

void Filter_Bank_Wavelet::copy_samples(const float* src, float* dst, int n) {
  // Skipped when source and destination are the same, so a caller may copy a buffer onto itself.
  if (n > 0 && src != dst) std::copy_n(src, n, dst);
}

void Filter_Bank_Wavelet::copy_from_strided(const float* src, int stride, float* dst, int n) {
  for (int i = 0; i < n; ++i) dst[i] = src[static_cast<std::ptrdiff_t>(i) * stride];
}

void Filter_Bank_Wavelet::copy_to_strided(const float* src, float* dst, int stride, int n) {
  for (int i = 0; i < n; ++i) dst[static_cast<std::ptrdiff_t>(i) * stride] = src[i];
}

void Filter_Bank_Wavelet::analysis_step(float* in, float* out, int n, int ext) {
  // Layout shared with synthesis_step: low band at out + margin, high band right after its (n + 1)
  // / 2 samples.
  analyse(in, out + margin, out + margin + (n + 1) / 2, n, ext);
}

void Filter_Bank_Wavelet::analyse(float* in, float* low_out, float* high_out, int n, int ext) {
  const Filter_Bank_Filter& L = *analysis_low;
  const Filter_Bank_Filter& H = *analysis_high;
  // The extension is written into in's margins in place, so in needs margin free slots on each
  // side; an odd-length low filter gives type 1 at both ends, an even-length one type 2.
  if (ext != 0) {
    const int type = L.size % 2 != 0 ? 1 : 2;
    extend_symmetric(in, n, margin, type, type, 1);
  } else {
    extend_periodic(in, n, margin);
  }
  const int total = n + 2 * margin;
  const int half_size = (total + 1) / 2;
  // Both phases share phases_: even takes the first half_size slots and odd the next; total = 11
  // puts 6 samples in even and 5 in odd.
  float* even = scratch(phases_, static_cast<std::size_t>(2 * half_size));
  float* odd = even + half_size;
  split_phases(in, total, even, odd);
  const int low_size = (n + 1) / 2;
  // Low output i weighs frame positions margin + first + 2i onward; n = 5 gives 3 low and 2 high
  // samples.
  filter_decimated(in, even, odd, margin + L.first, L.coefficients.data(), L.size, low_out, low_size);
  filter_decimated(in, even, odd, margin + H.first, H.coefficients.data(), H.size, high_out, n - low_size);
}

void Filter_Bank_Wavelet::synthesis_step(float* in, float* out, int n, int ext) {
  // Writes the whole frame, margins included (from 0, count n + 2 margin), so the rebuilt line
  // starts at out + margin.
  synthesise(in + margin, in + margin + (n + 1) / 2, n, ext, out, 0, n + 2 * margin);
}

void Filter_Bank_Wavelet::synthesise(const float* low_band, const float* high_band, int n, int ext, float* out,
                                     int from, int count) {
  const Filter_Bank_Filter& L = *analysis_low;
  const int low_size = (n + 1) / 2;
  const int high_size = n / 2;
  // temp_ holds one band at a time with its margins; the low band is fully accumulated before the
  // high band overwrites it.
  float* t = scratch(temp_, static_cast<std::size_t>(low_size + 2 * margin));
  const bool l_odd = L.size % 2 != 0;

  copy_samples(low_band, t + margin, low_size);
  if (ext != 0) {
    // With an odd-length low filter and n = 5, the 3 low samples get type 1 at both ends; with n =
    // 6 the right end is type 2.
    extend_symmetric(t, low_size, margin, l_odd ? 1 : 2, n % 2 == 0 ? 2 : 1, 1);
  } else {
    extend_periodic(t, low_size, margin);
  }
  const int total = n + 2 * margin;
  const int half_size = (total + 1) / 2;
  float* even = scratch(phases_, static_cast<std::size_t>(2 * half_size));
  float* odd = even + half_size;
  // Zeroed because both bands are added onto what is already there.
  std::fill(even, even + 2 * half_size, 0.0f);
  accumulate_decimated(*synthesis_low, t, even, odd, n, margin);

  copy_samples(high_band, t + margin, high_size);
  if (ext != 0) {
    // The high band's left end is type 2 in both cases; with an even-length low filter it is
    // antisymmetric and the right end type is the opposite of the odd-length case.
    if (l_odd) {
      extend_symmetric(t, high_size, margin, 2, n % 2 == 0 ? 1 : 2, 1);
    } else {
      extend_symmetric(t, high_size, margin, 2, n % 2 == 0 ? 2 : 1, -1);
    }
  } else {
    extend_periodic(t, high_size, margin);
  }
  accumulate_decimated(*synthesis_high, t, even, odd, n, margin);
  // Reads frame positions from .. from + count - 1 back into natural order.
  merge_phases(even, odd, from, count, out);
}

// Levels alternate between work_a_ and work_b_; each high band goes straight to its final place in
// out after its low band, since later levels touch only the front. n = 10, levels = 2: high 5 to
// out[5..9], then low 3 to out[0..2], high 2 to out[3..4].
void Filter_Bank_Wavelet::forward_1d(const float* in, float* out, int n, int levels, int extension_argument) {
  if (n <= 0) return;
  const int ext = resolve(extension_argument);
  const auto size = static_cast<std::size_t>(n + 2 * margin);
  float* current = scratch(work_a_, size);
  float* other = scratch(work_b_, size);
  copy_samples(in, current + margin, n);
  int len = n;
  for (int level = 0; level < levels; ++level) {
    warn_if_band_too_small(len);
    // The high band is final at once; so is the last low band.
    const int low_size = (len + 1) / 2;
    analyse(current, level + 1 == levels ? out : other + margin, out + low_size, len, ext);
    len = low_size;
    std::swap(current, other);
  }
  // With no levels the input is copied unchanged.
  if (levels <= 0) copy_samples(current + margin, out, len);
}

void Filter_Bank_Wavelet::inverse_1d(const float* in, float* out, int n, int levels, int extension_argument) {
  if (n <= 0) return;
  if (levels <= 0) {
    copy_samples(in, out, n);
    return;
  }
  const int ext = resolve(extension_argument);
  // Low and high band sizes of each level, finest first.
  int low[64];
  int high[64];
  // Only the first 64 levels are undone, the size of these tables.
  levels = std::min(levels, 64);
  low[0] = (n + 1) / 2;
  high[0] = n / 2;
  for (int k = 1; k < levels; ++k) {
    low[k] = (low[k - 1] + 1) / 2;
    high[k] = low[k - 1] / 2;
  }
  float* current = scratch(work_a_, static_cast<std::size_t>(n + 2 * margin));
  // Bands are read into scratch before out is written, so in may be out.
  const float* low_band = in;
  // Coarsest level first: level k's high band sits at in + low[k], right after its low band, and
  // each result in work_a_ becomes the next level's low band; only level 0 writes out.
  for (int k = levels - 1; k >= 0; --k) {
    const int len = low[k] + high[k];
    // from = margin skips the frame's left margin, so exactly the len line samples come back.
    synthesise(low_band, in + low[k], len, ext, k == 0 ? out : current + margin, margin, len);
    low_band = current + margin;
  }
}

// One level without downsampling: n low outputs at out + margin, then n high ones, each product
// divided by sqrt(2); in is extended in place as in analyse.
void Filter_Bank_Wavelet::undecimated_analysis_step(float* in, float* out, int n, int ext) const {
  const Filter_Bank_Filter& L = *analysis_low;
  const Filter_Bank_Filter& H = *analysis_high;
  if (ext != 0) {
    const int type = L.size % 2 != 0 ? 1 : 2;
    extend_symmetric(in, n, margin, type, type, 1);
  } else {
    extend_periodic(in, n, margin);
  }
  const float* lc = L.coefficients.data();
  // Output i reads from in + margin + i + first, one sample further per output.
  for (int i = 0; i < n; ++i) {
    const float* x = in + margin + i + L.first;
    float acc = 0.0f;
    for (int j = 0; j < L.size; ++j) acc += (x[j] * lc[j]) / wavelet_sqrt2;
    out[margin + i] = acc;
  }
  const float* hc = H.coefficients.data();
  for (int i = n; i < 2 * n; ++i) {
    const float* x = in + margin + (i - n) + H.first;
    float acc = 0.0f;
    for (int j = 0; j < H.size; ++j) acc += (x[j] * hc[j]) / wavelet_sqrt2;
    out[margin + i] = acc;
  }
}

// Rebuilds n samples from bands laid out as undecimated_analysis_step leaves them, adding both
// into out zeroed over n + 2 margin slots; here the low band's right end is always type 2, and the
// high band's right type follows n's parity the other way round from synthesise.
void Filter_Bank_Wavelet::undecimated_synthesis_step(float* in, float* out, int n, int ext) {
  const Filter_Bank_Filter& L = *analysis_low;
  const bool l_odd = L.size % 2 != 0;
  const auto size = static_cast<std::size_t>(n + 2 * margin);
  float* t = scratch(temp_, size);
  std::fill(t, t + size, 0.0f);

  copy_samples(in + margin, t + margin, n);
  if (ext != 0) {
    extend_symmetric(t, n, margin, l_odd ? 1 : 2, 2, 1);
  } else {
    extend_periodic(t, n, margin);
  }
  std::fill(out, out + size, 0.0f);
  accumulate_undecimated(*synthesis_low, t, out, n, margin);

  copy_samples(in + margin + n, t + margin, n);
  if (ext != 0) {
    if (l_odd) {
      extend_symmetric(t, n, margin, 2, n % 2 != 0 ? 2 : 1, 1);
    } else {
      extend_symmetric(t, n, margin, 2, n % 2 != 0 ? 1 : 2, -1);
    }
  } else {
    extend_periodic(t, n, margin);
  }
  accumulate_undecimated(*synthesis_high, t, out, n, margin);
}

// Returns 2n samples, low band then high band; both scratch buffers are zeroed so no values from
// earlier calls stay in the margins.
void Filter_Bank_Wavelet::forward_undecimated(const float* in, float* out, int n, int extension_argument) {
  if (n <= 0) return;
  const int ext = resolve(extension_argument);
  const auto in_size = static_cast<std::size_t>(n + 2 * margin);
  const auto out_size = static_cast<std::size_t>(2 * n + 2 * margin);
  float* extended = scratch(work_a_, in_size);
  float* result = scratch(work_b_, out_size);
  std::fill(extended, extended + in_size, 0.0f);
  std::fill(result, result + out_size, 0.0f);
  copy_samples(in, extended + margin, n);
  warn_if_band_too_small(n);
  undecimated_analysis_step(extended, result, n, ext);
  copy_samples(result + margin, out, 2 * n);
}

// Takes 2n samples laid out as forward_undecimated returns them and writes n.
void Filter_Bank_Wavelet::inverse_undecimated(const float* in, float* out, int n, int extension_argument) {
  if (n <= 0) return;
  const int ext = resolve(extension_argument);
  const auto in_size = static_cast<std::size_t>(2 * n + 2 * margin);
  const auto out_size = static_cast<std::size_t>(n + 2 * margin);
  float* extended = scratch(work_a_, in_size);
  float* result = scratch(work_b_, out_size);
  std::fill(extended, extended + in_size, 0.0f);
  std::fill(result, result + out_size, 0.0f);
  copy_samples(in, extended + margin, 2 * n);
  warn_if_band_too_small(n);
  undecimated_synthesis_step(extended, result, n, ext);
  copy_samples(result + margin, out, n);
}

// Each level transforms the rows, then the columns, of the top-left h_low x v_low region in place
// in out; its low-low part, halves rounded up, is the next region. 8 x 6 with two levels does 8 x
// 6, then 4 x 3.
void Filter_Bank_Wavelet::forward_2d(const float* in, float* out, int width, int height, int levels,
                                     int extension_argument) {
  if (width <= 0 || height <= 0) return;
  const int ext = resolve(extension_argument);
  const auto size = static_cast<std::size_t>(std::max(width, height) + 2 * margin);
  float* line = scratch(line_a_, size);
  float* result = scratch(line_b_, size);
  copy_samples(in, out, width * height);
  int h_low = width;
  int v_low = height;
  for (int level = 0; level < levels; ++level) {
    // This check uses the resolved ext, not the bank's extension field as warn_if_band_too_small
    // does.
    if ((h_low <= 2 || v_low <= 2) && ext == 1) print_small_band_warning();
    for (int j = 0; j < v_low; ++j) {
      float* row = out + static_cast<std::ptrdiff_t>(j) * width;
      copy_samples(row, line + margin, h_low);
      analysis_step(line, result, h_low, ext);
      copy_samples(result + margin, row, h_low);
    }
    for (int j = 0; j < h_low; ++j) {
      // Column j is read with stride width into the middle of line.
      copy_from_strided(out + j, width, line + margin, v_low);
      analysis_step(line, result, v_low, ext);
      copy_to_strided(result + margin, out + j, width, v_low);
    }
    h_low = (h_low + 1) / 2;
    v_low = (v_low + 1) / 2;
  }
}

// Copies in to out, then undoes the levels coarsest first, columns before rows, reversing
// forward_2d's order; level k's region is its low plus high sizes, so 8 x 6 with two levels
// restores 4 x 3, then 8 x 6.
void Filter_Bank_Wavelet::inverse_2d(const float* in, float* out, int width, int height, int levels,
                                     int extension_argument) {
  if (width <= 0 || height <= 0) return;
  copy_samples(in, out, width * height);
  if (levels <= 0) return;
  const int ext = resolve(extension_argument);
  // At most 64 levels, the size of the tables below.
  levels = std::min(levels, 64);
  int h_low[64], h_high[64], v_low[64], v_high[64];
  h_low[0] = (width + 1) / 2;
  h_high[0] = width / 2;
  v_low[0] = (height + 1) / 2;
  v_high[0] = height / 2;
  for (int k = 1; k < levels; ++k) {
    h_low[k] = (h_low[k - 1] + 1) / 2;
    h_high[k] = h_low[k - 1] / 2;
    v_low[k] = (v_low[k - 1] + 1) / 2;
    v_high[k] = v_low[k - 1] / 2;
  }
  const auto size = static_cast<std::size_t>(std::max(width, height) + 2 * margin);
  float* line = scratch(line_a_, size);
  float* result = scratch(line_b_, size);
  for (int k = levels - 1; k >= 0; --k) {
    const int w = h_low[k] + h_high[k];
    const int h = v_low[k] + v_high[k];
    for (int i = 0; i < w; ++i) {
      copy_from_strided(out + i, width, line + margin, h);
      synthesis_step(line, result, h, ext);
      copy_to_strided(result + margin, out + i, width, h);
    }
    for (int i = 0; i < h; ++i) {
      float* row = out + static_cast<std::ptrdiff_t>(i) * width;
      copy_samples(row, line + margin, w);
      synthesis_step(line, result, w, ext);
      copy_samples(result + margin, row, w);
    }
  }
}
