/*
 * Tests for the one-dimensional integer lifting filters, selected by type number. Each type has
 * two forward and inverse pairs. The wavelet2d set takes a low length of ceil(n/2) and an
 * odd-length flag. The image_bw set handles even lines of n/2 pairs, and int_wavelet_step_forward
 * and inverse return the image_bw functions for types up to int_wavelet_step_type_count. The
 * helpers run a filter on exactly sized vectors and split its output into the low half followed by
 * the high half, the same layout the inverses read. Some types draw their factors from
 * Codec_Settings, which the fixture resets around each test.
 */
#include "transforms/integer_lifting_steps.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "experiments/codec_state.h"

namespace {

// Low band first, high band second; for an odd line, low holds the extra sample.
struct Bands {
  std::vector<int> low;
  std::vector<int> high;
};

// Runs a forward filter on exactly sized heap buffers, so that the sanitizer
// build catches any read or write outside the line.
Bands forward_odd_capable(int type, const std::vector<int>& x) {
  const int n = static_cast<int>(x.size());
  // Low takes the extra sample of an odd line: 9 samples give a = 5 low and 4 high.
  const int a = (n + 1) / 2;
  // The filter takes a writable input pointer, so the const line is copied.
  std::vector<int> input(x);
  std::vector<int> line(n);
  // Low goes to line[0, a) and high to line[a, n); the last argument is 1 for odd n.
  lifting_filter_forward_wavelet2d(type)(a, input.data(), line.data(), line.data() + a, n & 1);
  return {std::vector<int>(line.begin(), line.begin() + a), std::vector<int>(line.begin() + a, line.end())};
}

Bands forward_even_set(int type, const std::vector<int>& x) {
  const int n = static_cast<int>(x.size());
  // n / 2 pairs; callers pass even lines only.
  const int a = n / 2;
  std::vector<int> input(x);
  std::vector<int> line(n);
  lifting_filter_forward_image_bw(type)(a, input.data(), line.data(), line.data() + a);
  return {std::vector<int>(line.begin(), line.begin() + a), std::vector<int>(line.begin() + a, line.end())};
}

std::vector<int> inverse_odd_capable(int type, const Bands& bands) {
  std::vector<int> line(bands.low);
  // Low followed by high, the layout the forward helpers return.
  line.insert(line.end(), bands.high.begin(), bands.high.end());
  const int n = static_cast<int>(line.size());
  // Since low holds ceil(n/2) samples, a gives back the same split as the forward call.
  const int a = (n + 1) / 2;
  std::vector<int> output(n);
  lifting_filter_inverse_wavelet2d(type)(a, line.data(), line.data() + a, output.data(), n & 1);
  return output;
}

std::vector<int> inverse_even_set(int type, const Bands& bands) {
  std::vector<int> line(bands.low);
  line.insert(line.end(), bands.high.begin(), bands.high.end());
  const int n = static_cast<int>(line.size());
  std::vector<int> output(n);
  // The even set splits at n / 2 and takes no odd flag.
  lifting_filter_inverse_image_bw(type)(n / 2, line.data(), line.data() + n / 2, output.data());
  return output;
}

class IntegerLiftingSteps : public ::testing::Test {
 protected:
  // Resetting in both places keeps factor changes made by one test from reaching the next.
  void SetUp() override { reset_codec_state(); }
  void TearDown() override { reset_codec_state(); }
};

// Published or hand-derived bands of short lines.
TEST_F(IntegerLiftingSteps, KnownBands) {
  struct Case {
    int type;
    bool even_set;
    std::vector<int> x;
    std::vector<int> low;
    std::vector<int> high;
  };
  // Type-2 rows follow high = first − second and low = second + floor(high / 2), so (5, 3) gives 2
  // and 4, and (−5, 2) gives −7 and 2 + floor(−3.5) = −2; an odd line such as (5, 3, 7) passes its
  // last sample to low. Type 4 on the ramp 1..9 predicts every odd sample exactly, so high is all
  // 0 and low keeps the even samples. Type 15 gives different bands in the even set, which the
  // comparison test skips.
  const std::vector<Case> cases = {
      {2, false, {5, 3}, {4}, {2}},
      {2, false, {5, 3, 7}, {4, 7}, {2}},
      {2, false, {-5, 2}, {-2}, {-7}},
      {2, false, {5, 2}, {3}, {3}},
      {2, false, {2, 5}, {3}, {-3}},
      {1, false, {10, 20, 30, 40, 50, 60, 70, 80}, {15, 35, 55, 75}, {-5, 0, 0, -5}},
      {1, false, {10, 20, 30, 40, 50, 60, 70, 80, 90}, {15, 35, 55, 75, 90}, {-5, 0, 0, -5}},
      {1, false, {10, 3, -5, 8}, {6, 1}, {6, -14}},
      {4, false, {7, 7, 7, 7, 7, 7}, {7, 7, 7}, {0, 0, 0}},
      {4, false, {1, 2, 3, 4, 5, 6, 7, 8, 9}, {1, 3, 5, 7, 9}, {0, 0, 0, 0}},
      {7, false, {100, 100, 100, 100, 100, 100, 100, 100}, {123, 123, 123, 123}, {0, 0, 0, 0}},
      {7, false, {10, 10, 10, 10, 10, 10, 10, 10}, {11, 11, 11, 11}, {-1, -1, -1, -1}},
      {7, false, {0, 0, 0, 0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
      {15, false, std::vector<int>(12, 100), std::vector<int>(6, 100), std::vector<int>(6, 0)},
      {15, true, std::vector<int>(12, 100), std::vector<int>(6, 101), std::vector<int>(6, 2)},
      {3, false, {0, 0, 0, 0, 64, 64, 64, 64}, {0, 0, 64, 64}, {-3, 19, 19, -3}},
      {10, false, {5, 3, 8, 8, 1, 0}, {4, 8, 0}, {-3, 1, 1}},
      {11, false, {5, 3, 8, 8, 1, 0, 4, 4}, {4, 8, 1, 4}, {-4, 1, 1, -2}},
      {16, false, {0, 0, 0, 0, 0, 0, 0, 64}, {0, 0, -4, 16}, {0, 1, 0, 62}},
      {22, false, {3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8}, {2, 2, 6, 5, 5, 5}, {-2, -4, 6, 3, -2, 3}},
      {24, false, {3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8}, {2, 2, 6, 5, 5, 5}, {-2, -4, 6, 3, -2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("type " + std::to_string(c.type) + (c.even_set ? " (even set)" : "") + ", " +
                 std::to_string(c.x.size()) + " samples");
    // even_set picks the image_bw helper; otherwise the wavelet2d helper is used.
    const Bands b = c.even_set ? forward_even_set(c.type, c.x) : forward_odd_capable(c.type, c.x);
    EXPECT_EQ(b.low, c.low);
    EXPECT_EQ(b.high, c.high);
  }
}

// 5/3 with a line of two samples (a, b): d = b - a, s = a + floor((2d + 2) / 4).
TEST_F(IntegerLiftingSteps, FiveThreeOnTwoSamples) {
  for (int a : {-7, 0, 3, 100})
    for (int b : {-9, 0, 4, 101}) {
      const Bands bands = forward_even_set(4, {a, b});
      const int d = b - a;
      EXPECT_EQ(bands.high, std::vector<int>{d});
      const int q = 2 * d + 2;
      // The ternary is floor division, since / truncates toward zero: a = 3 and b = −9 give d =
      // −12 and q = −22, then floor(−22 / 4) = −6 and low −3.
      EXPECT_EQ(bands.low, std::vector<int>{a + (q >= 0 ? q / 4 : -((-q + 3) / 4))});
    }
}

// Type 4 against the reversible 5/3 lifting of JPEG 2000 Part 1 (Annex F),
// written from its own formulas with the standard's symmetric extension of
// the interleaved signal.
TEST_F(IntegerLiftingSteps, FiveThreeMatchesJpeg2000ReversibleLifting) {
  // Floor division for negative v: floor_div(−7, 2) = −((7 + 1) / 2) = −4, where −7 / 2 would give
  // −3.
  auto floor_div = [](long long v, long long d) { return v >= 0 ? v / d : -((-v + d - 1) / d); };
  std::mt19937 random(53);
  for (int n = 2; n <= 40; n += 2) {
    std::vector<int> x(n);
    std::uniform_int_distribution<int> sample(-2048, 2047);
    for (int& v : x) v = sample(random);
    // Reflection that does not repeat the edge sample: for n = 4, index −1 maps to 1 and index 4
    // to 2 × 3 − 4 = 2.
    auto ext = [&](int i) {  // whole-sample symmetric extension
      while (i < 0 || i >= n) i = i < 0 ? -i : 2 * (n - 1) - i;
      return x[i];
    };
    std::vector<long long> y(n);
    // Predict step on the odd indices, reading the extended input.
    for (int k = 1; k < n; k += 2) y[k] = ext(k) - floor_div(ext(k - 1) + ext(k + 1), 2);
    auto yodd = [&](int i) {
      while (i < 0 || i >= n) i = i < 0 ? -i : 2 * (n - 1) - i;
      // For even n, reflecting an odd index gives an odd index, so only predicted entries of y are
      // read.
      return y[i];
    };
    // The update runs after every odd entry is set and reads only odd entries, so writing the even
    // entries of y in place is harmless.
    for (int k = 0; k < n; k += 2) y[k] = x[k] + floor_div(yodd(k - 1) + yodd(k + 1) + 2, 4);
    Bands expected;
    // Even indices go to low and odd indices to high, matching the helper's output layout.
    for (int k = 0; k < n; ++k) (k % 2 ? expected.high : expected.low).push_back(static_cast<int>(y[k]));
    // n is always even here, so the odd flag passed is 0.
    const Bands got = forward_odd_capable(4, x);
    EXPECT_EQ(got.low, expected.low) << n << " samples";
    EXPECT_EQ(got.high, expected.high) << n << " samples";
  }
}

TEST_F(IntegerLiftingSteps, TrialFilterWithZeroFactorsKeepsSamples) {
  Codec_Settings.test_factor1 = Codec_Settings.test_factor2 = 0.0f;
  Codec_Settings.test_factor3 = Codec_Settings.test_factor4 = 0.0f;
  // Type 13 with all four factors at 0 leaves a plain split: even-indexed samples in low,
  // odd-indexed samples in high.
  const Bands b = forward_odd_capable(13, {9, -4, 7, 1, 3, 8});
  EXPECT_EQ(b.low, (std::vector<int>{9, 7, 3}));
  EXPECT_EQ(b.high, (std::vector<int>{-4, 1, 8}));
}

// f1..f4 go to test_factor1..4, and the eight ints go to the adaptive_ fields in the order they
// are listed.
struct Settings_Case {
  const char* name;
  float f1, f2, f3, f4;
  int a1, b1, c1, p1, a2, b2, c2, p2;
};

// Every type, every line length (odd lines included, and lines shorter than a
// type's design length), random lines: the inverse gives the line back.
TEST_F(IntegerLiftingSteps, EveryPairReconstructsEveryLength) {
  // The third set has p1 = 0 and a negative p2.
  const std::vector<Settings_Case> settings = {
      {"defaults", 0.0f, 1.2f, 16.0f, 128.0f, -1, 8, -39, 64, 1, -8, 39, 128},
      {"other factors", -0.4f, 0.27f, 0.9f, -0.33f, 3, -25, 150, 256, -5, 7, 11, 9},
      {"zero divisor", 0.5f, 0.25f, -0.5f, 0.125f, 2, 1, 5, 0, 1, 1, 1, -3},
  };
  // One generator serves all loops, so every combination gets a different random line while the
  // run stays reproducible.
  std::mt19937 random(1);
  for (const Settings_Case& s : settings) {
    Codec_Settings.test_factor1 = s.f1;
    Codec_Settings.test_factor2 = s.f2;
    Codec_Settings.test_factor3 = s.f3;
    Codec_Settings.test_factor4 = s.f4;
    Codec_Settings.adaptive_a1 = s.a1;
    Codec_Settings.adaptive_b1 = s.b1;
    Codec_Settings.adaptive_c1 = s.c1;
    Codec_Settings.adaptive_p1 = s.p1;
    Codec_Settings.adaptive_a2 = s.a2;
    Codec_Settings.adaptive_b2 = s.b2;
    Codec_Settings.adaptive_c2 = s.c2;
    Codec_Settings.adaptive_p2 = s.p2;
    for (int type = 1; type <= lifting_filter_type_count; ++type) {
      // Lengths start at 1 to cover single-sample lines and lines shorter than a type's design
      // length.
      for (int n = 1; n <= 41; ++n) {
        for (int range : {255, 4095, 65535}) {
          // Samples run from −range / 2 to range, e.g. −32767 to 65535 for the widest range, which
          // is beyond 16 bits; the buffers are int.
          std::uniform_int_distribution<int> sample(-range / 2, range);
          std::vector<int> x(n);
          for (int& v : x) v = sample(random);
          ASSERT_EQ(inverse_odd_capable(type, forward_odd_capable(type, x)), x)
              << s.name << ", type " << type << ", " << n << " samples";
          // The image_bw set takes only even lines.
          if (n % 2 == 0) {
            ASSERT_EQ(inverse_even_set(type, forward_even_set(type, x)), x)
                << s.name << ", even set, type " << type << ", " << n << " samples";
          }
        }
      }
    }
  }
}

TEST_F(IntegerLiftingSteps, EvenSetMatchesOddCapableSetExceptType15) {
  std::mt19937 random(7);
  std::uniform_int_distribution<int> sample(-3000, 3000);
  for (int type = 1; type <= lifting_filter_type_count; ++type) {
    // Even lengths start at 10, the shortest line that lifting_shortest_line reports for type 15.
    for (int n = 10; n <= 24; n += 2) {
      std::vector<int> x(n);
      for (int& v : x) v = sample(random);
      const Bands odd_capable = forward_odd_capable(type, x);
      const Bands even = forward_even_set(type, x);
      // Type 15 still runs through both forward calls, so a sanitizer build checks its buffer use,
      // but its bands differ between the sets and are not compared.
      if (type == 15) continue;
      EXPECT_EQ(even.low, odd_capable.low) << "type " << type;
      EXPECT_EQ(even.high, odd_capable.high) << "type " << type;
      // Cross inversion: the bands of one set are inverted by the other set.
      EXPECT_EQ(inverse_even_set(type, odd_capable), x) << "type " << type;
      EXPECT_EQ(inverse_odd_capable(type, even), x) << "type " << type;
    }
  }
}

TEST_F(IntegerLiftingSteps, SelectionByType) {
  // Types outside 1..24 select nothing: all four selectors return nullptr and the shortest line is
  // 0.
  for (int type : {0, -1, 25, 255}) {
    EXPECT_EQ(lifting_filter_forward_wavelet2d(type), nullptr);
    EXPECT_EQ(lifting_filter_inverse_wavelet2d(type), nullptr);
    EXPECT_EQ(lifting_filter_forward_image_bw(type), nullptr);
    EXPECT_EQ(lifting_filter_inverse_image_bw(type), nullptr);
    EXPECT_EQ(lifting_shortest_line(type, false), 0);
  }
  for (int type = 1; type <= 24; ++type) {
    // Up to int_wavelet_step_type_count the step selectors return the same function pointers as
    // the image_bw set; above it they return nullptr.
    if (type <= int_wavelet_step_type_count) {
      EXPECT_EQ(int_wavelet_step_forward(type), lifting_filter_forward_image_bw(type));
      EXPECT_EQ(int_wavelet_step_inverse(type), lifting_filter_inverse_image_bw(type));
    } else {
      EXPECT_EQ(int_wavelet_step_forward(type), nullptr);
      EXPECT_EQ(int_wavelet_step_inverse(type), nullptr);
    }
  }
  // Two fixed values: 10 for type 15 with false and 7 for type 3 with true.
  EXPECT_EQ(lifting_shortest_line(15, false), 10);
  EXPECT_EQ(lifting_shortest_line(3, true), 7);
}

// The steps of the chain's decomposition: 2m samples into s and d, with s and d
// the two halves of one array.
TEST_F(IntegerLiftingSteps, ChainStepsRoundTripInOneArray) {
  std::mt19937 random(12);
  std::uniform_int_distribution<int> sample(-1024, 3071);
  for (int type = 1; type <= int_wavelet_step_type_count; ++type) {
    for (int m = 1; m <= 16; ++m) {
      // With m pairs, bands holds s in its first m entries and d in its last m.
      std::vector<int> x(2 * m), bands(2 * m), back(2 * m);
      for (int& v : x) v = sample(random);
      int_wavelet_step_forward(type)(m, x.data(), bands.data(), bands.data() + m);
      // The inverse reads s and d back from the same array and must restore x exactly.
      int_wavelet_step_inverse(type)(m, bands.data(), bands.data() + m, back.data());
      EXPECT_EQ(back, x) << "type " << type << ", m " << m;
    }
  }
}

}  // namespace
