/*
 * Checks Filter_Bank_Wavelet and its extension helpers against outside references: one-level
 * outputs of published transforms, round trips for every catalogued bank, Haar sums worked by
 * hand, and two reference routines in this file that do one level as plain sums. random_line gives
 * a reproducible signal per seed, and round_trip_error keeps the transform's console warnings out
 * of the output. The expectations table lists, for each bank, whether symmetric and periodic
 * extension restore its input. Several tests sweep the same table, either through check_outcome or
 * by skipping the banks that are not exact. The plain_analysis and plain_synthesis routines fix
 * the order of floating-point sums, so the fast loops can be compared with memcmp rather than with
 * a tolerance.
 */
#include "transforms/filter_bank_wavelet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "transforms/filter_bank_catalogue.h"

namespace {

// Dereferences the catalogue's bank pointer without a check, so every codec number passed here
// must exist in the catalogue.
const Filter_Bank& codec(int t) { return *filter_bank_catalogue().codec_bank(t); }
// The expectations table stands for this bank with codec number 0.
const Filter_Bank& tantonini() { return *filter_bank_catalogue().family_bank(2, 4); }

// The same seed always gives the same samples, uniform in [-100, 100); the 1e-4 threshold for
// exact outcomes is set against this amplitude.
std::vector<float> random_line(int n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> d(-100.0f, 100.0f);
  std::vector<float> v(static_cast<std::size_t>(n));
  for (float& x : v) x = d(rng);
  return v;
}

// The difference is taken in float and then widened. b must hold at least a.size() samples.
double max_error(const std::vector<float>& a, const std::vector<float>& b) {
  double e = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) e = std::max(e, static_cast<double>(std::fabs(a[i] - b[i])));
  return e;
}

// Runs forward then inverse without letting the small-band warning reach the log.
double round_trip_error(Filter_Bank_Wavelet& w, int n, int levels, int extension, bool in_place) {
  // The seed depends only on length and level count, so the separate-buffer run and the in-place
  // run see the same signal; for example, n 64 with 3 levels gives seed 1987.
  const std::vector<float> x = random_line(n, static_cast<unsigned>(n * 31 + levels));
  std::vector<float> y(x.size()), z(x.size());
  // Both streams are captured before either pass, so small-band warnings from forward_1d are
  // swallowed; the text read back at the end is discarded.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  if (in_place) {
    // In-place mode runs both passes on one buffer, which checks that input and output may alias.
    z = x;
    w.forward_1d(z.data(), z.data(), n, levels, extension);
    w.inverse_1d(z.data(), z.data(), n, levels, extension);
  } else {
    w.forward_1d(x.data(), y.data(), n, levels, extension);
    w.inverse_1d(y.data(), z.data(), n, levels, extension);
  }
  testing::internal::GetCapturedStdout();
  testing::internal::GetCapturedStderr();
  return max_error(x, z);
}

// Counts the halvings, rounding up, until the length reaches 1, with a floor of 1. For example, 37
// goes 19, 10, 5, 3, 2, 1, giving 6 levels, and n 1 gives 1. Sweeps up to this value therefore
// reach a one-sample low band.
int max_levels(int n) {
  int levels = 0;
  while (n > 1) {
    n = (n + 1) / 2;
    ++levels;
  }
  return std::max(levels, 1);
}

// Exact equality holds only if the transform multiplies each sample by the same float tap and adds
// the products in this order; the low sample comes first, then the high.
TEST(FilterBankWavelet, HaarPeriodicPairs) {
  Filter_Bank_Wavelet haar(codec(44));
  EXPECT_EQ(haar.extension, 0);
  EXPECT_EQ(haar.margin, 2);
  const float a = 3.25f, b = -1.5f;
  const float in[] = {a, b};
  float out[2];
  haar.forward_1d(in, out, 2, 1);
  EXPECT_EQ(out[0], a * 0.70710677f + b * 0.70710677f);
  EXPECT_EQ(out[1], a * 0.70710677f - b * 0.70710677f);
}

// One reference case: codec number, extension (0 periodic, 1 symmetric), signal length, and the n
// expected outputs.
struct Published_Transform {
  const char* what;
  int codec;
  int extension;
  int n;
  std::vector<float> expected;  // low band then high band
};

// One analysis level of x compared with PyWavelets 1.1.1 pywt.dwt on the same
// signal: "periodic" mode for the orthogonal bank, "reflect" (whole-sample
// symmetric) for the symmetric ones; pywt's longer outputs carry extra
// boundary samples, the slice named is the one that lines up.
TEST(FilterBankWavelet, OneLevelMatchesPyWavelets) {
  // The 15-sample case reads only the first 15 values of this signal.
  const float x[] = {3, -1, 4, 1, -5, 9, 2, -6, 5, 3, -5, 8, 9, -7, 9, 3};
  const Published_Transform cases[] = {
      {"db2 periodic cA[1:9] + cD[0:8]",
       3,
       0,
       16,
       {1.37953839f, 0.482962913f, 6.33857704f, -3.32068122f, 2.76836796f, 7.20047733f, 0.120118337f, 7.65805626f,
        1.15539452f, 2.6990176f, -9.2710297f, 3.20056289f, 3.81973694f, -9.36576404f, 9.76328379f, 6.48407937f}},
      {"bior4.4 reflect cA[2:10] + cD[2:10]",
       12,
       1,
       16,
       {0.492311605f, 3.66821854f, -0.683637366f, 2.70437961f, 3.20903096f, -0.934647589f, 7.99569494f, 4.30090177f,
        3.77967041f, -1.20375696f, -9.1349444f, 8.79122145f, -2.99400572f, -5.70181787f, 13.2344883f, 3.42885233f}},
      {"bior2.2 reflect cA[1:9] + cD[1:9]",
       19,
       1,
       16,
       {1.06066017f, 4.59619408f, -2.82842712f, 3.18198052f, 4.77297077f, -3.8890873f, 9.19238816f, 4.94974747f,
        3.18198052f, -1.06066017f, -7.4246212f, 6.71751442f, -2.12132034f, -4.24264069f, 11.3137085f, 4.24264069f}},
      {"bior4.4 reflect, 15 samples, cA[2:10] + cD[2:9]",
       12,
       1,
       15,
       {0.492311605f, 3.66821854f, -0.683637366f, 2.70437961f, 3.20903096f, -0.934647589f, 8.23418959f, -0.360467142f,
        3.77967041f, -1.20375696f, -9.1349444f, 8.79122145f, -2.99400572f, -5.70181787f, 12.8275941f}},
  };
  for (const Published_Transform& c : cases) {
    SCOPED_TRACE(c.what);
    Filter_Bank_Wavelet w(codec(c.codec));
    std::vector<float> out(static_cast<std::size_t>(c.n));
    // Output layout is the low band of (n + 1) / 2 samples followed by the high band. With n 15
    // that is 8 low and 7 high values, which matches the 15 expected numbers of the last case.
    w.forward_1d(x, out.data(), c.n, 1, c.extension);
    for (int i = 0; i < c.n; ++i)
      EXPECT_NEAR(out[static_cast<std::size_t>(i)], c.expected[static_cast<std::size_t>(i)], 2e-5) << i;
  }
}

// Which banks give their input back. Exact: to float rounding; near: within
// about 1% (tables published with few digits, or a near-perfect design);
// none: a bank that does not invert (TAntonini's sign, Spline2's pairing,
// Atrail, the single-table experimental and Epic banks). Symmetric extension
// restores only the banks of symmetric filters; periodic every perfect bank
// at even lengths.
enum class Outcome { exact, near, none };

// One row of the table: which bank, and what to expect under each extension.
struct Expectation {
  int codec;  // 0 for TAntonini
  Outcome symmetric;
  Outcome periodic;
};

// 60 rows: codecs 1 to 59 in order, then TAntonini as 0. The count is asserted before the sweep.
const Expectation expectations[] = {
    {1, Outcome::exact, Outcome::exact},  {2, Outcome::exact, Outcome::exact},  {3, Outcome::none, Outcome::exact},
    {4, Outcome::none, Outcome::exact},   {5, Outcome::none, Outcome::exact},   {6, Outcome::none, Outcome::exact},
    {7, Outcome::none, Outcome::exact},   {8, Outcome::none, Outcome::exact},   {9, Outcome::none, Outcome::exact},
    {10, Outcome::none, Outcome::exact},  {11, Outcome::none, Outcome::exact},  {12, Outcome::exact, Outcome::exact},
    {13, Outcome::near, Outcome::near},   {14, Outcome::exact, Outcome::exact}, {15, Outcome::exact, Outcome::exact},
    {16, Outcome::exact, Outcome::exact}, {17, Outcome::exact, Outcome::exact}, {18, Outcome::exact, Outcome::exact},
    {19, Outcome::exact, Outcome::exact}, {20, Outcome::exact, Outcome::exact}, {21, Outcome::exact, Outcome::exact},
    {22, Outcome::exact, Outcome::exact}, {23, Outcome::none, Outcome::exact},  {24, Outcome::none, Outcome::exact},
    {25, Outcome::none, Outcome::exact},  {26, Outcome::none, Outcome::exact},  {27, Outcome::none, Outcome::exact},
    {28, Outcome::none, Outcome::exact},  {29, Outcome::none, Outcome::exact},  {30, Outcome::none, Outcome::exact},
    {31, Outcome::none, Outcome::exact},  {32, Outcome::none, Outcome::exact},  {33, Outcome::none, Outcome::exact},
    {34, Outcome::none, Outcome::exact},  {35, Outcome::none, Outcome::exact},  {36, Outcome::none, Outcome::exact},
    {37, Outcome::none, Outcome::none},   {38, Outcome::none, Outcome::none},   {39, Outcome::near, Outcome::near},
    {40, Outcome::near, Outcome::near},   {41, Outcome::none, Outcome::none},   {42, Outcome::none, Outcome::none},
    {43, Outcome::none, Outcome::none},   {44, Outcome::exact, Outcome::exact}, {45, Outcome::exact, Outcome::exact},
    {46, Outcome::exact, Outcome::exact}, {47, Outcome::exact, Outcome::exact}, {48, Outcome::exact, Outcome::exact},
    {49, Outcome::exact, Outcome::exact}, {50, Outcome::none, Outcome::none},   {51, Outcome::exact, Outcome::exact},
    {52, Outcome::near, Outcome::near},   {53, Outcome::exact, Outcome::exact}, {54, Outcome::exact, Outcome::exact},
    {55, Outcome::exact, Outcome::exact}, {56, Outcome::exact, Outcome::exact}, {57, Outcome::exact, Outcome::exact},
    {58, Outcome::exact, Outcome::exact}, {59, Outcome::exact, Outcome::exact}, {0, Outcome::none, Outcome::none},
};

const Filter_Bank& bank_of(const Expectation& e) { return e.codec == 0 ? tantonini() : codec(e.codec); }
std::string name_of(const Expectation& e) {
  // codec_names is zero-based while codec numbers start at 1, hence the minus one.
  return e.codec == 0 ? "TAntonini" : filter_bank_catalogue().codec_names[static_cast<std::size_t>(e.codec - 1)];
}

// Sorts the worst error into bands: exact below 1e-4, near from 1e-4 up to 2, none above 2. An
// error of exactly 2 fails the near case and the none case alike.
void check_outcome(Outcome expected, double worst, const std::string& what) {
  switch (expected) {
    case Outcome::exact:
      EXPECT_LT(worst, 1e-4) << what;  // signal amplitude 100
      break;
    case Outcome::near:
      EXPECT_GE(worst, 1e-4) << what;
      EXPECT_LT(worst, 2.0) << what;
      break;
    case Outcome::none:
      EXPECT_GT(worst, 2.0) << what;
      break;
  }
}

// Only the worst error across all lengths, levels and both buffer modes is judged for each bank.
TEST(FilterBankWavelet, DecimatedReconstructionByBank) {
  ASSERT_EQ(std::size(expectations), 60u);
  for (const Expectation& e : expectations) {
    Filter_Bank_Wavelet w(bank_of(e));
    double symmetric = 0.0;
    // The lengths mix odd and even and run down to 1 and 2. At these sizes the low band gets tiny,
    // and the warning is swallowed by round_trip_error.
    for (int n : {64, 63, 37, 6, 5, 2, 1}) {
      for (int levels = 1; levels <= max_levels(n); ++levels) {
        for (bool in_place : {false, true})
          symmetric = std::max(symmetric, round_trip_error(w, n, levels, 1, in_place));
      }
    }
    check_outcome(e.symmetric, symmetric, name_of(e) + " symmetric");
    double periodic = 0.0;
    // Periodic runs use length 64 only, so every level count up to 6 keeps each band length even.
    for (int levels = 1; levels <= 6; ++levels) {
      for (bool in_place : {false, true}) periodic = std::max(periodic, round_trip_error(w, 64, levels, 0, in_place));
    }
    check_outcome(e.periodic, periodic, name_of(e) + " periodic");
  }
}

// Bank 12 is exact periodically at length 64, yet an odd length breaks the periodic round trip.
TEST(FilterBankWavelet, PeriodicOddLengthIsNotRestored) {
  Filter_Bank_Wavelet w(codec(12));
  EXPECT_GT(round_trip_error(w, 63, 1, 0, false), 1.0);
}

TEST(FilterBankWavelet, UndecimatedReconstructionByBank) {
  const int n = 64;
  for (const Expectation& e : expectations) {
    // Only banks that are exact under periodic extension are expected to invert in the undecimated
    // form.
    if (e.periodic != Outcome::exact) continue;
    Filter_Bank_Wavelet w(bank_of(e));
    for (int extension : {0, 1}) {
      const std::vector<float> x = random_line(n, 7);
      // The undecimated forward pass writes two full-length bands, low then high, hence 2 * n.
      std::vector<float> bands(2 * n), z(n);
      w.forward_undecimated(x.data(), bands.data(), n, extension);
      w.inverse_undecimated(bands.data(), z.data(), n, extension);
      // Periodic restores everything; symmetric the samples whose windows stay inside.
      const int inside = extension == 0 ? 0 : w.margin;
      double worst = 0.0;
      for (int i = inside; i < n - inside; ++i) worst = std::max(worst, static_cast<double>(std::fabs(x[i] - z[i])));
      EXPECT_LT(worst, 1e-4) << name_of(e) << " extension " << extension;
    }
  }
}

TEST(FilterBankWavelet, UndecimatedBandsHaveFullLength) {
  Filter_Bank_Wavelet haar(codec(44));
  const float in[] = {1, 2, 3, 4, 5};
  // The -99 fill shows whether any band sample is left unwritten.
  std::vector<float> out(10, -99.0f);
  haar.forward_undecimated(in, out.data(), 5);
  // Low: (x[i] + x[i+1]) / 2 with Haar's 1/sqrt2 taps and the extra 1/sqrt2.
  EXPECT_NEAR(out[0], 1.5f, 1e-6);
  EXPECT_NEAR(out[4], 3.0f, 1e-6);  // periodic: (5 + 1) / 2
  // The high band starts at out[5] as (x[i] - x[i+1]) / 2: (1 - 2) / 2 = -0.5, and the wrapped
  // last sample gives (5 - 1) / 2 = 2.
  EXPECT_NEAR(out[5], -0.5f, 1e-6);
  EXPECT_NEAR(out[9], 2.0f, 1e-6);
}

TEST(FilterBankWavelet, ZeroLevelsCopyAndInPlaceMatchesSeparate) {
  Filter_Bank_Wavelet w(codec(12));
  const std::vector<float> x = random_line(37, 3);
  std::vector<float> y(37, 0.0f);
  // With zero levels, both directions copy the input unchanged.
  w.forward_1d(x.data(), y.data(), 37, 0);
  EXPECT_EQ(y, x);
  w.inverse_1d(x.data(), y.data(), 37, 0);
  EXPECT_EQ(y, x);
  // Three levels on 37 samples bring band lengths of 19, 10 and 5. The in-place result must match
  // the separate-buffer result bit for bit.
  std::vector<float> separate(37), same = x;
  w.forward_1d(x.data(), separate.data(), 37, 3);
  w.forward_1d(same.data(), same.data(), 37, 3);
  EXPECT_EQ(separate, same);
}

TEST(FilterBankWavelet, SmallBandWarningReadsTheObjectsOwnExtension) {
  Filter_Bank_Wavelet w(codec(12));  // biorthogonal: extension 1
  const float in[] = {1, 2, 3, 4};
  float out[4];
  // Neither -1 nor 0 passed as the extension stops the warning for this bank; a length of 4 with 2
  // levels leaves a low band of 1 sample.
  for (int extension : {-1, 0}) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    w.forward_1d(in, out, 4, 2, extension);
    const std::string printed = testing::internal::GetCapturedStdout();
    const std::string error = testing::internal::GetCapturedStderr();
    EXPECT_EQ(printed, "Reduce # of transform steps or increase signal size  or switch to periodic extension");
    // rfind at position 0 returning 0 tests that stderr begins with the prefix.
    EXPECT_EQ(error.rfind("Low pass subband is too small: ", 0), 0u) << error;
  }
  // An orthogonal bank (extension 0) never warns; inverse_1d never warns.
  Filter_Bank_Wavelet daub(codec(3));
  // Only stdout is captured here, so any stderr from these two calls is not checked.
  testing::internal::CaptureStdout();
  daub.forward_1d(in, out, 4, 2);
  w.inverse_1d(in, out, 4, 2);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// Pads x with NaN on both sides, so any margin sample that extend_symmetric leaves unwritten makes
// the vector comparison fail. left and right pick the end type (1 whole-sample, 2 half-sample),
// and sign -1 makes the extension antisymmetric.
std::vector<float> extended(const std::vector<float>& x, int margin, int left, int right, int sign) {
  std::vector<float> p(x.size() + 2 * static_cast<std::size_t>(margin), std::nanf(""));
  std::copy(x.begin(), x.end(), p.begin() + margin);
  extend_symmetric(p.data(), static_cast<int>(x.size()), margin, left, right, sign);
  return p;
}

TEST(FilterBankWavelet, SymmetricExtensionTypes) {
  const std::vector<float> x = {10, 20, 30};
  // Whole-sample at both ends: left margin going outwards x1, x2, x1, x0, ... (period 4).
  EXPECT_EQ(extended(x, 5, 1, 1, 1), (std::vector<float>{20, 10, 20, 30, 20, 10, 20, 30, 20, 10, 20, 30, 20}));
  // Half-sample: x0, x1, x2, x2, x1, x0 outwards (period 6).
  EXPECT_EQ(extended(x, 6, 2, 2, 1), (std::vector<float>{10, 20, 30, 30, 20, 10, 10, 20, 30, 30, 20, 10, 10, 20, 30}));
  // Antisymmetric with whole-sample ends: a 0 next to the signal, then mirrored with the sign flipped.
  EXPECT_EQ(extended(x, 3, 1, 1, -1), (std::vector<float>{-20, -10, 0, 10, 20, 30, 0, -30, -20}));
  // Half-sample antisymmetric.
  EXPECT_EQ(extended(x, 2, 2, 2, -1), (std::vector<float>{-20, -10, 10, 20, 30, -30, -20}));
}

TEST(FilterBankWavelet, OneSampleLineExtendsAsItsOwnValue) {
  for (int left : {1, 2}) {
    for (int right : {1, 2}) {
      // With a single sample, both end types and both sides must reproduce the one value across
      // the whole margin.
      const std::vector<float> p = extended({7.0f}, 4, left, right, 1);
      for (float v : p) EXPECT_EQ(v, 7.0f) << left << right;
    }
  }
  // Periodic, and an empty band, are defined too.
  std::vector<float> q = {0, 0, 0, 5, 0, 0, 0};
  // The signal is the single sample at index 3, after a margin of 3, and periodic extension
  // spreads it over all 7 slots.
  extend_periodic(q.data(), 1, 3);
  EXPECT_EQ(q, std::vector<float>(7, 5.0f));
  // An empty band with antisymmetric extension fills every margin slot with 0, overwriting the
  // NaN.
  const std::vector<float> empty = extended({}, 3, 2, 1, -1);
  EXPECT_EQ(empty, std::vector<float>(6, 0.0f));
}

TEST(FilterBankWavelet, TwoDimensionalPairRoundTrips) {
  Filter_Bank_Wavelet w(codec(12));
  // 13 by 10 gives one odd and one even side, and three levels take them down to 2 by 2.
  const int width = 13, height = 10;
  const std::vector<float> x = random_line(width * height, 11);
  std::vector<float> y(x.size()), z(x.size());
  w.forward_2d(x.data(), y.data(), width, height, 3);
  w.inverse_2d(y.data(), z.data(), width, height, 3);
  EXPECT_LT(max_error(x, z), 1e-4);
  // One level equals a row pass then a column pass of forward_1d.
  std::vector<float> manual = x, line(std::max(width, height));
  // The row pass comes first, in place on each row.
  for (int r = 0; r < height; ++r) w.forward_1d(&manual[r * width], &manual[r * width], width, 1);
  for (int c = 0; c < width; ++c) {
    // Each column is gathered at stride width into line, transformed, then scattered back.
    Filter_Bank_Wavelet::copy_from_strided(&manual[c], width, line.data(), height);
    w.forward_1d(line.data(), line.data(), height, 1);
    Filter_Bank_Wavelet::copy_to_strided(line.data(), &manual[c], width, height);
  }
  w.forward_2d(x.data(), y.data(), width, height, 1);
  // Exact equality requires forward_2d to do rows before columns with the same one-dimensional
  // arithmetic.
  EXPECT_EQ(y, manual);
}

}  // namespace

namespace {

// One level done the plain way, term by term in the order the transform fixes:
// every analysis output sums its taps in rising order from zero; every
// synthesis output starts at zero, takes the low band's terms in rising band
// position, then the high band's.
void plain_analysis(const Filter_Bank_Wavelet& w, const float* in, float* out, int n, int ext) {
  // Copies the input between two margins of m samples. For symmetric extension, an odd-length
  // low-pass filter takes whole-sample ends (type 1) and an even-length one takes half-sample ends
  // (type 2).
  const int m = w.margin;
  std::vector<float> x(static_cast<std::size_t>(n + 2 * m));
  std::copy_n(in, n, x.data() + m);
  if (ext != 0) {
    const int type = w.analysis_low->size % 2 != 0 ? 1 : 2;
    extend_symmetric(x.data(), n, m, type, type, 1);
  } else {
    extend_periodic(x.data(), n, m);
  }
  // For example, n 5 gives 3 low samples and 2 high.
  const int low_size = (n + 1) / 2;
  const auto filter = [&](const Filter_Bank_Filter& f, float* o, int count) {
    for (int i = 0; i < count; ++i) {
      float acc = 0.0f;
      // Output i reads from sample 2i + f.first onward, so a negative f.first reaches into the
      // left margin. Taps are added in a float accumulator, in rising j from zero.
      for (int j = 0; j < f.size; ++j) acc += x[static_cast<std::size_t>(m + f.first + 2 * i + j)] * f.coefficients[j];
      o[i] = acc;
    }
  };
  filter(*w.analysis_low, out, low_size);
  filter(*w.analysis_high, out + low_size, n - low_size);
}

void plain_synthesis(const Filter_Bank_Wavelet& w, const float* in, float* out, int n, int ext) {
  const int m = w.margin;
  // The low band is the larger one when n is odd, matching the analysis split.
  const int low_size = (n + 1) / 2, high_size = n / 2;
  const bool l_odd = w.analysis_low->size % 2 != 0;
  std::vector<float> t(static_cast<std::size_t>(low_size + 2 * m)), y(static_cast<std::size_t>(n + 2 * m), 0.0f);
  // C++ division truncates toward zero, so this lambda rounds negatives down instead: -3 becomes
  // -2, not -1.
  const auto floor_half = [](int v) { return v >= 0 ? v / 2 : -((-v + 1) / 2); };
  const auto scatter = [&](const Filter_Bank_Filter& f) {
    // Covers every band position whose taps can land in outputs 0 to n - 1, including positions in
    // the extended margins on both sides.
    for (int i = -floor_half(f.last()); i <= floor_half(n - 1 - f.first); ++i)
      for (int j = 0; j < f.size; ++j)
        y[static_cast<std::size_t>(m + f.first + 2 * i + j)] += t[static_cast<std::size_t>(m + i)] * f.coefficients[j];
  };
  std::copy_n(in, low_size, t.data() + m);
  if (ext != 0)
    extend_symmetric(t.data(), low_size, m, l_odd ? 1 : 2, n % 2 == 0 ? 2 : 1, 1);
  else
    extend_periodic(t.data(), low_size, m);
  scatter(*w.synthesis_low);
  std::copy_n(in + low_size, high_size, t.data() + m);
  if (ext == 0)
    extend_periodic(t.data(), high_size, m);
  else if (l_odd)
    extend_symmetric(t.data(), high_size, m, 2, n % 2 == 0 ? 1 : 2, 1);
  else
    extend_symmetric(t.data(), high_size, m, 2, n % 2 == 0 ? 2 : 1, -1);
  // Both bands add into the same y, low band first. Swapping the two scatter calls would change
  // the float rounding and break bit identity.
  scatter(*w.synthesis_high);
  std::copy_n(y.data() + m, n, out);
}

}  // namespace

// The line transforms' fast loops give the plain sums bit for bit, for every
// bank, both extensions and lengths around the loops' block edges.
TEST(FilterBankWavelet, OneLevelIsBitIdenticalToPlainSums) {
  for (const Expectation& e : expectations) {
    Filter_Bank_Wavelet w(bank_of(e));
    for (int ext : {1, 0}) {
      // The lengths range from 1 to 512 and sit on both sides of the powers of two.
      for (int n : {1, 2, 3, 5, 8, 13, 16, 17, 24, 31, 32, 33, 47, 64, 100, 512}) {
        // The seed mixes length and codec, so each bank and length pair gets its own signal.
        const std::vector<float> x = random_line(n, static_cast<unsigned>(n + 7 * e.codec));
        std::vector<float> fast(x.size()), plain(x.size());
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        w.forward_1d(x.data(), fast.data(), n, 1, ext);
        plain_analysis(w, x.data(), plain.data(), n, ext);
        // memcmp demands identical bits, so results that are merely close, such as -0 against 0,
        // fail.
        ASSERT_EQ(0, std::memcmp(fast.data(), plain.data(), fast.size() * sizeof(float)))
            << name_of(e) << " analysis, n " << n << ", extension " << ext;
        // The random line is also fed to the inverse as if it were bands, so synthesis is checked
        // on its own and not only after analysis.
        w.inverse_1d(x.data(), fast.data(), n, 1, ext);
        plain_synthesis(w, x.data(), plain.data(), n, ext);
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        ASSERT_EQ(0, std::memcmp(fast.data(), plain.data(), fast.size() * sizeof(float)))
            << name_of(e) << " synthesis, n " << n << ", extension " << ext;
      }
    }
  }
}

// Several levels are the one-level steps applied to each low band in turn.
TEST(FilterBankWavelet, LevelsAreOneLevelStepsInTurn) {
  // Three banks, three lengths, three levels, all with symmetric extension.
  for (int codec_number : {1, 12, 44}) {
    Filter_Bank_Wavelet w(codec(codec_number));
    for (int n : {37, 64, 512}) {
      const std::vector<float> x = random_line(n, static_cast<unsigned>(n));
      std::vector<float> plain = x, step(x.size());
      int len = n;
      for (int level = 0; level < 3; ++level) {
        plain_analysis(w, plain.data(), step.data(), len, 1);
        // Only the first len samples are transformed again. High bands already produced stay in
        // place behind them, and len shrinks as 37, 19, 10.
        std::copy_n(step.data(), len, plain.data());
        len = (len + 1) / 2;
      }
      std::vector<float> fast = x;
      w.forward_1d(fast.data(), fast.data(), n, 3, 1);
      ASSERT_EQ(0, std::memcmp(fast.data(), plain.data(), fast.size() * sizeof(float))) << codec_number << " n " << n;
      for (int level = 2; level >= 0; --level) {
        int size = n;
        // Synthesis runs from the innermost level outwards: for n 37 the sizes are 10, then 19,
        // then 37.
        for (int k = 0; k < level; ++k) size = (size + 1) / 2;
        plain_synthesis(w, plain.data(), step.data(), size, 1);
        std::copy_n(step.data(), size, plain.data());
      }
      w.inverse_1d(fast.data(), fast.data(), n, 3, 1);
      ASSERT_EQ(0, std::memcmp(fast.data(), plain.data(), fast.size() * sizeof(float))) << codec_number << " n " << n;
    }
  }
}
