/*
 * Implements the table of 24 reversible integer lifting filters and hands out their forward and
 * inverse routines as function pointers. Each filter is a Filter template listing its steps in
 * forward order. Forward runs them on a Line that points at the samples, the low band and the high
 * band; inverse runs each step's inverse in reverse order. A step adds to one band an integer
 * correction computed from the other band, read through mirror or clamp rules at the ends, so its
 * inverse subtracts the identical correction. The trial and adaptive factors are reread from
 * Codec_Settings on every call.
 */
#include "transforms/integer_lifting_steps.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <tuple>
#include <utility>

#include "experiments/codec_state.h"

namespace {

using i64 = std::int64_t;

// Half-sample symmetric index into a band of m >= 1 values, repeated for
// indexes that reach further than one band length.
inline int fold(int i, int m) {
  // With m = 3, indexes -2, -1, 3, 4 and 7 map to 1, 0, 2, 1 and 1, so each end sample is repeated
  // once. A band with m = 0 would divide by zero, and Filter returns before any step can build
  // such a view.
  if (i >= 0 && i < m) return i;
  const int period = 2 * m;
  i %= period;
  if (i < 0) i += period;
  return i < m ? i : period - 1 - i;
}

// Corrections are formed in 64 bits (the same values as 32-bit arithmetic
// wherever that does not overflow) and applied modulo 2^32, so forward and
// inverse stay exact inverses of each other for every input.
inline int wrap(i64 v) { return static_cast<int>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(v))); }

// floor() of a floating-point correction; a value that has no integer
// counterpart (a zero divisor, an absurd factor) contributes nothing.
inline i64 floor_to_int(double v) {
  // NaN and infinities fail both comparisons and give 0. The bound stays below the int64 range, so
  // the cast cannot overflow.
  if (!(v > -4.0e18 && v < 4.0e18)) return 0;
  return static_cast<i64>(std::floor(v));
}

// f1..f4 feed the Trial1 and Trial2 corrections. The a, b, c coefficients and the p divisors feed
// the two adaptive corrections.
struct Factors {
  double f1, f2, f3, f4;
  double a1, b1, c1, a2, b2, c2;
  int p1, p2;
};

// Called from Filter::make on each forward or inverse call, so both directions use the settings
// current at that moment and only reconstruct exactly when these are unchanged in between.
Factors read_factors() {
  const auto& s = Codec_Settings;
  // The "Adaptive FB" coefficients are taken in single precision, the divisors as integers.
  return {static_cast<double>(s.test_factor1),
          static_cast<double>(s.test_factor2),
          static_cast<double>(s.test_factor3),
          static_cast<double>(s.test_factor4),
          static_cast<double>(static_cast<float>(s.adaptive_a1)),
          static_cast<double>(static_cast<float>(s.adaptive_b1)),
          static_cast<double>(static_cast<float>(s.adaptive_c1)),
          static_cast<double>(static_cast<float>(s.adaptive_a2)),
          static_cast<double>(static_cast<float>(s.adaptive_b2)),
          static_cast<double>(static_cast<float>(s.adaptive_c2)),
          s.adaptive_p1,
          s.adaptive_p2};
}

// A band seen through the mirror rule.
struct View {
  const int* p;
  int stride;
  int m;
  // Uses the mirror rule of fold, so a band of any length at least 1 can be read at any index.
  i64 operator[](int i) const { return p[static_cast<std::ptrdiff_t>(stride) * fold(i, m)]; }
  // Repeats the end value instead: for m = 4, indexes -2 and -1 read element 0, and 5 reads
  // element 3.
  i64 clamped(int i) const {
    const int k = i < 0 ? 0 : (i >= m ? m - 1 : i);
    return p[static_cast<std::ptrdiff_t>(stride) * k];
  }
};

// One line in work. `x` is the forward filter's input (read only there) or the
// inverse filter's output. `le` is the number of even samples (and low
// coefficients) that predict steps see: a on odd lines of the types that
// transform the lone last sample along, b otherwise. Update and sum steps run
// over j < b, so the lone last sample of an odd line is never updated.
struct Line {
  int* x;
  int* low;
  int* high;
  // a is the number of low coefficients and b the number of full even/odd pairs, so b = a - 1
  // exactly when the line has odd length.
  int a;
  int b;
  int le;
  Factors f;
  // Stride 2 so that index k reads x[2k], the k-th even sample.
  View even() const { return {x, 2, le}; }
  View low_band() const { return {low, 1, le}; }
  View high_band() const { return {high, 1, b}; }
};

// ---- Step kinds --------------------------------------------------------

// H[j] = x[2j+1] + C(even samples, j).
template <class C>
struct Predict {
  // Reads only even samples of x, so every odd sample is replaced by its prediction error
  // independently of the others.
  static void forward(Line& l) {
    const View e = l.even();
    for (int j = 0; j < l.b; ++j) l.high[j] = wrap(i64{l.x[2 * j + 1]} + C::c(e, j, l.f));
  }
  // Needs every even sample that the correction reads to be already restored in x. The reversed
  // step order and the copy of the lone sample in Filter::inverse provide this.
  static void inverse(Line& l) {
    const View e = l.even();
    for (int j = 0; j < l.b; ++j) l.x[2 * j + 1] = wrap(i64{l.high[j]} - C::c(e, j, l.f));
  }
};

// L[j] = x[2j] + C(H, j).
template <class C>
struct Update {
  // Reads only the high band, so it must run after the step that produced the high values.
  static void forward(Line& l) {
    const View h = l.high_band();
    for (int j = 0; j < l.b; ++j) l.low[j] = wrap(i64{l.x[2 * j]} + C::c(h, j, l.f));
  }
  static void inverse(Line& l) {
    const View h = l.high_band();
    for (int j = 0; j < l.b; ++j) l.x[2 * j] = wrap(i64{l.low[j]} - C::c(h, j, l.f));
  }
};

// H[j] += C(L, j).
template <class C>
struct Lift_High {
  // Reads the low band with le values, so on odd lines of FullOdd types it also sees low[a-1], the
  // lone sample.
  static void forward(Line& l) {
    const View lv = l.low_band();
    for (int j = 0; j < l.b; ++j) l.high[j] = wrap(i64{l.high[j]} + C::c(lv, j, l.f));
  }
  static void inverse(Line& l) {
    const View lv = l.low_band();
    for (int j = 0; j < l.b; ++j) l.high[j] = wrap(i64{l.high[j]} - C::c(lv, j, l.f));
  }
};

// L[j] += C(H, j).
template <class C>
struct Lift_Low {
  static void forward(Line& l) {
    const View h = l.high_band();
    for (int j = 0; j < l.b; ++j) l.low[j] = wrap(i64{l.low[j]} + C::c(h, j, l.f));
  }
  static void inverse(Line& l) {
    const View h = l.high_band();
    for (int j = 0; j < l.b; ++j) l.low[j] = wrap(i64{l.low[j]} - C::c(h, j, l.f));
  }
};

// S transform: L = floor((x0 + x1) / 2), H = x0 - x1.
struct Sum_Difference {
  // Example: x0 = 5, x1 = 2 gives L = 3, H = 3. With x0 = 2, x1 = 5 it gives L = 3, H = -3; the
  // shift floors toward minus infinity.
  static void forward(Line& l) {
    for (int j = 0; j < l.b; ++j) {
      const i64 x0 = l.x[2 * j], x1 = l.x[2 * j + 1];
      l.low[j] = wrap((x0 + x1) >> 1);
      l.high[j] = wrap(x0 - x1);
    }
  }
  static void inverse(Line& l) {
    for (int j = 0; j < l.b; ++j) {
      const i64 d = l.high[j];
      // Adds back the ceiling of d / 2: with L = 3, d = -3 this is 3 + (-1) = 2 = x0, then x1 = 2
      // + 3 = 5.
      const i64 x0 = l.low[j] + ((d + 1) >> 1);
      l.x[2 * j] = wrap(x0);
      l.x[2 * j + 1] = wrap(x0 - d);
    }
  }
};

// As the S transform with the difference taken odd minus even.
struct Sum_Odd_Difference {
  // Example: x0 = 5, x1 = 2 gives L = 3 and H = -3.
  static void forward(Line& l) {
    for (int j = 0; j < l.b; ++j) {
      const i64 x0 = l.x[2 * j], x1 = l.x[2 * j + 1];
      l.low[j] = wrap((x0 + x1) >> 1);
      l.high[j] = wrap(x1 - x0);
    }
  }
  static void inverse(Line& l) {
    for (int j = 0; j < l.b; ++j) {
      const i64 d = l.high[j];
      // With L = 3, d = -3: x0 = 3 - (-2) = 5 and x1 = 5 - 3 = 2.
      const i64 x0 = l.low[j] - (d >> 1);
      l.x[2 * j] = wrap(x0);
      l.x[2 * j + 1] = wrap(x0 + d);
    }
  }
};

// Prediction of the S+P transform: reads the next difference as the S step
// left it, so the forward runs upward and the inverse downward.
struct Sp_Predict {
  // Both ends use only one low difference. When b is 1 the first branch reads s[1], which folds to
  // s[0], so the correction is 0. The middle form adds 3 before the shift by 3.
  static i64 c(const Line& l, int j) {
    const View s = l.low_band();
    auto d = [&](int k) { return s[k] - s[k + 1]; };
    if (j == 0) return d(0) >> 2;
    if (j == l.b - 1) return d(l.b - 2) >> 2;
    return (2 * (d(j - 1) + d(j) - l.high[j + 1]) + d(j) + 3) >> 3;
  }
  static void forward(Line& l) {
    for (int j = 0; j < l.b; ++j) l.high[j] = wrap(i64{l.high[j]} - c(l, j));
  }
  static void inverse(Line& l) {
    for (int j = l.b - 1; j >= 0; --j) l.high[j] = wrap(i64{l.high[j]} + c(l, j));
  }
};

// ---- Corrections ---------------------------------------------------------

struct P53 {  // -floor((x[2j] + x[2j+2]) / 2)
  // For a constant band k the correction is -k, so a flat line gives high values of 0. At the last
  // j the fold repeats the last even sample.
  static i64 c(const View& v, int j, const Factors&) { return -((v[j] + v[j + 1]) >> 1); }
};
struct P53_Up {  // the mean rounded up
  static i64 c(const View& v, int j, const Factors&) { return -((v[j] + v[j + 1] + 1) >> 1); }
};
struct U53 {
  // At j = 0 the index -1 folds to 0, giving (2 * h0 + 2) >> 2.
  static i64 c(const View& v, int j, const Factors&) { return (v[j - 1] + v[j] + 2) >> 2; }
};
struct H511a {
  static i64 c(const View& v, int j, const Factors&) { return (v[j - 1] - v[j] - v[j + 1] + v[j + 2] + 16) >> 5; }
};
struct H511c {
  static i64 c(const View& v, int j, const Factors&) { return (v[j - 1] - v[j] - v[j + 1] + v[j + 2] + 8) >> 4; }
};
struct P97f {
  // Adding 64 before the shift by 7 divides by 128 rounding half up; the other corrections use the
  // same half-divisor offset.
  static i64 c(const View& v, int j, const Factors&) { return (-203 * (v[j] + v[j + 1]) + 64) >> 7; }
};
struct U97f {  // the 2 stands inside the product
  static i64 c(const View& v, int j, const Factors&) { return (217 * (2 - v[j - 1] - v[j]) + 2048) >> 12; }
};
struct H97f {
  static i64 c(const View& v, int j, const Factors&) { return (113 * (v[j] + v[j + 1]) + 64) >> 7; }
};
struct L97f {
  static i64 c(const View& v, int j, const Factors&) { return (1817 * (v[j - 1] + v[j]) + 2048) >> 12; }
};
struct P4tap {
  // For a constant band k: (2k - 18k + 8) >> 4 = -k, so a flat line again predicts exactly.
  static i64 c(const View& v, int j, const Factors&) { return (v[j - 1] + v[j + 2] - 9 * (v[j] + v[j + 1]) + 8) >> 4; }
};
struct U137c {
  static i64 c(const View& v, int j, const Factors&) { return (5 * (v[j - 1] + v[j]) - v[j - 2] - v[j + 1] + 8) >> 4; }
};
struct U137t {
  static i64 c(const View& v, int j, const Factors&) { return (9 * (v[j - 1] + v[j]) - v[j - 2] - v[j + 1] + 16) >> 5; }
};
struct H_TT {
  static i64 c(const View& v, int j, const Factors&) {
    // The taps are antisymmetric, so a constant band gives (0 + 32) >> 6 = 0.
    return (3 * v[j - 2] - 22 * v[j - 1] + 22 * v[j + 1] - 3 * v[j + 2] + 32) >> 6;
  }
};
struct H_TS {
  static i64 c(const View& v, int j, const Factors&) { return (v[j - 1] - v[j + 1] + 2) >> 2; }
};
struct P_Difference {  // H = x[2j+1] - x[2j]
  // Subtracts the even sample, so H is the plain difference of the pair.
  static i64 c(const View& v, int j, const Factors&) { return -v[j]; }
};
struct U614 {
  static i64 c(const View& v, int j, const Factors&) { return (8 * v[j] + v[j - 1] - v[j + 1] + 8) >> 4; }
};
struct H614 {
  static i64 c(const View& v, int j, const Factors&) {
    return (v[j + 2] - v[j - 2] + 6 * (v[j - 1] - v[j + 1]) + 8) >> 4;
  }
};
// TRIAL1: integer sums widened to double, times the factor, plus 0.5, floor.
struct P_Trial1 {
  static i64 c(const View& v, int j, const Factors& f) {
    // Example: a sum of 5 with f1 = 0.5 gives floor(2.5 + 0.5) = 3.
    return floor_to_int(static_cast<double>(v[j] + v[j + 1]) * f.f1 + 0.5);
  }
};
struct U_Trial1 {
  static i64 c(const View& v, int j, const Factors& f) {
    return floor_to_int(static_cast<double>(v[j - 1] + v[j]) * f.f2 + 0.5);
  }
};
struct H_Trial1 {
  static i64 c(const View& v, int j, const Factors& f) {
    return floor_to_int(static_cast<double>(v[j] + v[j + 1]) * f.f3 + 0.5);
  }
};
struct L_Trial1 {
  static i64 c(const View& v, int j, const Factors& f) {
    return floor_to_int(static_cast<double>(v[j - 1] + v[j]) * f.f4 + 0.5);
  }
};
struct H_Trial2 {
  static i64 c(const View& v, int j, const Factors& f) {
    const double s1 = static_cast<double>(v[j - 1] + v[j]);
    const double s2 = static_cast<double>(v[j] + v[j + 1]);
    const double s3 = static_cast<double>(v[j + 1] + v[j + 2]);
    // The parentheses fix the order of the floating additions, so forward and inverse round
    // identically.
    const double sum = (s1 * f.f1 + s2 * f.f2) + s3 * f.f3;
    return -floor_to_int(sum + 0.5);
  }
};
template <int Outer>
struct P6tap256 {
  static i64 c(const View& v, int j, const Factors&) {
    // With Outer = -3 a constant band k gives (-6k + 50k - 300k + 128) >> 8 = -k.
    return (Outer * (v[j - 2] + v[j + 3]) + 25 * (v[j - 1] + v[j + 2]) - 150 * (v[j] + v[j + 1]) + 128) >> 8;
  }
};
struct U1311 {
  static i64 c(const View& v, int j, const Factors&) { return (5 * (v[j - 1] + v[j]) + 8) >> 4; }
};
// Second update of 19/11m: its ends repeat the end value instead of mirroring.
struct L1911 {
  static i64 c(const View& v, int j, const Factors&) {
    // At j = 0 the terms become (-v0 + v0 + v0 - v1 + 8) >> 4.
    return (-v.clamped(j - 2) + v.clamped(j - 1) + v[j] - v.clamped(j + 1) + 8) >> 4;
  }
};
struct P1711m {
  static i64 c(const View& v, int j, const Factors&) {
    return (-(v[j - 2] + v[j + 3]) + 7 * (v[j - 1] + v[j + 2]) - 38 * (v[j] + v[j + 1]) + 32) >> 6;
  }
};
struct U177 {
  static i64 c(const View& v, int j, const Factors&) {
    return (9 * (v[j - 3] + v[j + 2]) - 59 * (v[j - 2] + v[j + 1]) + 306 * (v[j - 1] + v[j]) + 512) >> 10;
  }
};
struct U2111 {
  static i64 c(const View& v, int j, const Factors&) {
    return (3 * (v[j - 3] + v[j + 2]) - 25 * (v[j - 2] + v[j + 1]) + 150 * (v[j - 1] + v[j]) + 256) >> 9;
  }
};
struct P2111m {
  static i64 c(const View& v, int j, const Factors&) {
    return (-(v[j - 2] + v[j + 3]) + 8 * (v[j - 1] + v[j + 2]) - 39 * (v[j] + v[j + 1]) + 32) >> 6;
  }
};
struct U2111m {
  static i64 c(const View& v, int j, const Factors&) {
    return ((v[j - 3] + v[j + 2]) - 8 * (v[j - 2] + v[j + 1]) + 39 * (v[j - 1] + v[j]) + 64) >> 7;
  }
};
// "Adaptive FB": sums widened to double, single-precision coefficients,
// fixed operand order, division by the integer divisor in double.
inline i64 adaptive_correction(double a, double b, double c, int p, i64 outer, i64 middle, i64 inner) {
  // A zero divisor contributes nothing. Otherwise it rounds half up: a weighted sum of 5 with p =
  // 2 gives floor(2.5 + 0.5) = 3.
  if (p == 0) return 0;
  const double sum =
      (a * static_cast<double>(outer) + b * static_cast<double>(middle)) + c * static_cast<double>(inner);
  return floor_to_int(sum / static_cast<double>(p) + 0.5);
}
struct P_Adaptive {
  static i64 c(const View& v, int j, const Factors& f) {
    return adaptive_correction(f.a1, f.b1, f.c1, f.p1, v[j - 2] + v[j + 3], v[j - 1] + v[j + 2], v[j] + v[j + 1]);
  }
};
struct U_Adaptive {
  static i64 c(const View& v, int j, const Factors& f) {
    return adaptive_correction(f.a2, f.b2, f.c2, f.p2, v[j - 3] + v[j + 2], v[j - 2] + v[j + 1], v[j - 1] + v[j]);
  }
};

// ---- Filters ---------------------------------------------------------------

// FullOdd: the types whose steps on an odd line also see the lone last sample.
template <bool FullOdd, class... Steps>
struct Filter {
  // A line of 7 samples gives a = 4 and b = 3: pairs x0..x5 are transformed, x6 is the lone
  // sample, and le is 4 only for FullOdd types.
  static Line make(int a, int* x, int* low, int* high, int odd) {
    Line l{x, low, high, a, odd ? a - 1 : a, 0, read_factors()};
    l.le = (odd && FullOdd) ? l.a : l.b;
    return l;
  }
  static void forward(int a, const int* input, int* low, int* high, int odd) {
    if (a <= 0) return;
    // The forward steps only read x.
    Line l = make(a, const_cast<int*>(input), low, high, odd);
    // The lone last sample becomes the last low coefficient unchanged; the steps never write
    // low[a-1] because they loop over j < b.
    if (odd) low[a - 1] = input[2 * a - 2];
    // A single-sample line (a = 1, odd) ends here with just that copy.
    if (l.b == 0) return;
    (Steps::forward(l), ...);
  }
  static void inverse(int a, int* low, int* high, int* output, int odd) {
    if (a <= 0) return;
    Line l = make(a, output, low, high, odd);
    if (odd) output[2 * a - 2] = low[a - 1];
    if (l.b == 0) return;
    using All = std::tuple<Steps...>;
    constexpr std::size_t count = sizeof...(Steps);
    // Calls the inverses from the last step to the first; for T7 that is Lift_Low, Lift_High,
    // Update, then Predict.
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      (std::tuple_element_t<count - 1 - I, All>::inverse(l), ...);
    }(std::make_index_sequence<count>{});
  }
  // Entry points for lines of even length only; they pass odd = 0.
  static void forward_even(int a, const int* input, int* low, int* high) { forward(a, input, low, high, 0); }
  static void inverse_even(int a, int* low, int* high, int* output) { inverse(a, low, high, output, 0); }
};

using T1 = Filter<false, Sum_Difference, Sp_Predict>;
using T2 = Filter<false, Sum_Difference>;
using T3 = Filter<true, Sum_Difference, Lift_High<H_TT>>;
using T4 = Filter<true, Predict<P53>, Update<U53>>;
using T5 = Filter<true, Predict<P53>, Update<U53>, Lift_High<H511a>>;
using T6 = Filter<true, Predict<P53>, Update<U53>, Lift_High<H511c>>;
using T7 = Filter<false, Predict<P97f>, Update<U97f>, Lift_High<H97f>, Lift_Low<L97f>>;
using T8 = Filter<false, Predict<P4tap>, Update<U137c>>;
using T9 = Filter<false, Predict<P4tap>, Update<U137t>>;
using T10 = Filter<true, Sum_Odd_Difference, Lift_High<H_TS>>;
using T11 = Filter<false, Predict<P_Difference>, Update<U614>, Lift_High<H614>>;
using T12 = Filter<false, Predict<P4tap>, Update<U53>>;
using T13 = Filter<false, Predict<P_Trial1>, Update<U_Trial1>, Lift_High<H_Trial1>, Lift_Low<L_Trial1>>;
using T14 = Filter<false, Predict<P53_Up>, Update<U53>, Lift_High<H_Trial2>>;
using T15 = Filter<false, Predict<P6tap256<-3>>, Update<U1311>>;
using T15_Even = Filter<false, Predict<P6tap256<-1>>, Update<U1311>>;
using T16 = Filter<false, Predict<P53>, Update<U53>, Lift_High<H511c>, Lift_Low<L1911>>;
using T17 = Filter<false, Predict<P1711m>, Update<U137c>>;
using T18 = Filter<false, Predict<P6tap256<-3>>, Update<U137t>>;
using T19 = Filter<false, Predict<P6tap256<-3>>, Update<U137c>>;
using T20 = Filter<false, Predict<P4tap>, Update<U177>>;
using T21 = Filter<false, Predict<P6tap256<-3>>, Update<U2111>>;
using T22 = Filter<false, Predict<P2111m>, Update<U2111m>>;
using T23 = Filter<false, Predict<P4tap>, Update<U2111m>>;
using T24 = Filter<false, Predict<P_Adaptive>, Update<U_Adaptive>>;

// The shortest_even and shortest_odd fields are only reported back through lifting_shortest_line.
struct Entry {
  Lifting_Forward_Wavelet2d forward;
  Lifting_Inverse_Wavelet2d inverse;
  Lifting_Forward_Image_Bw forward_even;
  Lifting_Inverse_Image_Bw inverse_even;
  int shortest_even;
  int shortest_odd;
};

// E defaults to T; type 15 alone takes its even-line pointers from T15_Even, which uses the outer
// tap -1 instead of -3.
template <class T, class E = T>
constexpr Entry entry(int shortest_even, int shortest_odd) {
  return {&T::forward, &T::inverse, &E::forward_even, &E::inverse_even, shortest_even, shortest_odd};
}

// Entry k - 1 belongs to filter type k.
constexpr Entry filters[lifting_filter_type_count] = {
    entry<T1>(4, 5),   entry<T2>(2, 3),   entry<T3>(8, 7),   entry<T4>(2, 3),
    entry<T5>(6, 5),   entry<T6>(6, 5),   entry<T7>(2, 3),   entry<T8>(6, 7),
    entry<T9>(6, 7),   entry<T10>(4, 3),  entry<T11>(8, 9),  entry<T12>(6, 7),
    entry<T13>(2, 3),  entry<T14>(6, 7),  entry<T15, T15_Even>(10, 11), entry<T16>(6, 7),
    entry<T17>(10, 11), entry<T18>(10, 11), entry<T19>(10, 11), entry<T20>(10, 11),
    entry<T21>(10, 11), entry<T22>(10, 11), entry<T23>(10, 11), entry<T24>(10, 11),
};

// Types outside 1 .. lifting_filter_type_count give null, which each accessor passes on.
const Entry* find(int type) {
  if (type < 1 || type > lifting_filter_type_count) return nullptr;
  return &filters[type - 1];
}

}  // namespace

Lifting_Forward_Wavelet2d lifting_filter_forward_wavelet2d(int type) {
  const Entry* e = find(type);
  return e ? e->forward : nullptr;
}

Lifting_Inverse_Wavelet2d lifting_filter_inverse_wavelet2d(int type) {
  const Entry* e = find(type);
  return e ? e->inverse : nullptr;
}

Lifting_Forward_Image_Bw lifting_filter_forward_image_bw(int type) {
  const Entry* e = find(type);
  return e ? e->forward_even : nullptr;
}

Lifting_Inverse_Image_Bw lifting_filter_inverse_image_bw(int type) {
  const Entry* e = find(type);
  return e ? e->inverse_even : nullptr;
}

// Narrower lookup: only types up to int_wavelet_step_type_count qualify, and it returns the
// even-line step.
Int_Wavelet_Step_Forward int_wavelet_step_forward(int type) {
  return type >= 1 && type <= int_wavelet_step_type_count ? lifting_filter_forward_image_bw(type) : nullptr;
}

Int_Wavelet_Step_Inverse int_wavelet_step_inverse(int type) {
  return type >= 1 && type <= int_wavelet_step_type_count ? lifting_filter_inverse_image_bw(type) : nullptr;
}

// Gives 0 for an unknown type.
int lifting_shortest_line(int type, bool odd) {
  const Entry* e = find(type);
  if (!e) return 0;
  return odd ? e->shortest_odd : e->shortest_even;
}
