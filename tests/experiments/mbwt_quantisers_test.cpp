#include "experiments/mbwt_quantisers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "tests/experiments/mbwt_fixture.h"

namespace {

using mbwt_test::Bytes;
using mbwt_test::read_file;

class MbwtQuantisers : public mbwt_test::Fixture {
 protected:
  void quantise(int method) {
    mbwt_open_bit_files_for_output();
    mbwt_quantise(method, static_cast<std::uint16_t>(height_));
    mbwt_close_bit_files();
  }
  void dequantise(int method) {
    mbwt_open_bit_files_for_input();
    mbwt_dequantise(method, static_cast<std::uint16_t>(height_));
    mbwt_close_bit_files();
  }
};

TEST(MbwtPrimitives, DeadZoneQuantiserAndItsInverse) {
  struct Q {
    float x;
    int q;
  };
  for (const Q& c : {Q{0.49f, 0}, Q{0.5f, 1}, Q{1.49f, 1}, Q{1.5f, 2}, Q{-2.6f, -3}, Q{-0.49f, 0}})
    EXPECT_EQ(deadzone_quantize(c.x, 1.0f, 0.5f), c.q) << c.x;
  EXPECT_FLOAT_EQ(deadzone_dequantize(2, 1, 1.16f, 0.58f), 2.32f);
  EXPECT_FLOAT_EQ(deadzone_dequantize(-2, -1, 1.16f, 0.58f), -2.32f);
  EXPECT_EQ(deadzone_dequantize(5, 0, 1.16f, 0.58f), 0.0f);
  // Huge or undefined inputs stay inside the byte plane's 16 magnitude bits.
  EXPECT_EQ(deadzone_quantize(1e30f, 1.0f, 0.5f), mbwt_largest_magnitude);
  EXPECT_EQ(deadzone_quantize(-1e30f, 1.0f, 0.5f), -mbwt_largest_magnitude);
  EXPECT_EQ(deadzone_quantize(std::nanf(""), 1.0f, 0.5f), 0);
  EXPECT_FLOAT_EQ(ctsuq_context_weight(0, 3), 1.0f);
  EXPECT_FLOAT_EQ(ctsuq_context_weight(6, 3), 0.0f);
  EXPECT_FLOAT_EQ(ctsuq_context_weight(3, 3), 0.25f);
}

TEST_F(MbwtQuantisers, UtqRoundsHalvesAwayFromZero) {
  const std::vector<std::pair<float, float>> cases = {{1.5f, 2}, {-1.5f, -2}, {0.49f, 0}, {-0.5f, -1}, {2.4f, 2}};
  use_image(static_cast<int>(cases.size()), 1);
  for (std::size_t i = 0; i < cases.size(); ++i) work_[i] = cases[i].first;
  Codec_Settings.quality_factor = 1.0f;
  quantise(1);
  for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(work_[i], cases[i].second) << cases[i].first;
}

// Indices beyond the byte plane's 16 magnitude bits are clipped and counted, so a
// run can say so; 65535 itself fits.
TEST_F(MbwtQuantisers, ClippedIndicesAreCounted) {
  const std::vector<float> values = {1e9f, -1e9f, 65535.4f, -65535.0f, 65535.6f, std::nanf(""), 3.0f, 0.0f};
  struct Case {
    int method;
    long long clipped;
  };
  for (const Case& c : {Case{1, 3}, Case{2, 3}, Case{3, 2}, Case{4, 3}}) {  // deadzoneUTQ: 65535.6 gives 65535
    use_image(static_cast<int>(values.size()), 1);
    work_ = values;
    Pipeline_Buffers.work_image = work_.data();
    Codec_Settings.quality_factor = 1.0f;
    Codec_Settings.test_factor1 = 0.0f;
    Mbwt_Quantiser_State.clipped = 99;  // opening the files for output starts the count
    quantise(c.method);
    EXPECT_EQ(Mbwt_Quantiser_State.clipped, c.clipped) << "method " << c.method;
  }
}

TEST_F(MbwtQuantisers, EntriesAndEscapesReadBackToTheirIndices) {
  struct Case {
    int q;
    std::uint8_t byte;
    int flag;
    int word;  // -1: none
  };
  const std::vector<Case> cases = {{127, 0x7F, 0, -1},     {-127, 0xFF, 0, -1},    {128, 0x00, 1, 0x001},
                                   {-128, 0x00, 1, 0x201}, {-300, 0x2C, 1, 0x202}, {0, 0x00, 0, -1},
                                   {65535, 0x7F, 1, 0x1FF}};
  use_image(static_cast<int>(cases.size()), 1);
  for (std::size_t i = 0; i < cases.size(); ++i) work_[i] = static_cast<float>(cases[i].q);
  Codec_Settings.quality_factor = 1.0f;
  quantise(1);
  EXPECT_EQ(Mbwt_Quantiser_State.escapes_written, 1);
  std::uint32_t flags = 0, words = 0;
  int word_count = 0;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(plane_[i], cases[i].byte) << cases[i].q;
    flags = flags << 1 | static_cast<std::uint32_t>(cases[i].flag);
    if (cases[i].word >= 0) words = words << 10 | static_cast<std::uint32_t>(cases[i].word), ++word_count;
  }
  // Seven flag bits in one byte, four 10-bit words in five bytes.
  EXPECT_EQ(read_file("bi.out"), Bytes{static_cast<std::uint8_t>(flags << 1)});
  const Bytes word_bytes = read_file("bib.out");
  ASSERT_EQ(word_bytes.size(), 5u);
  std::uint64_t packed = 0;
  for (std::uint8_t b : word_bytes) packed = packed << 8 | b;
  EXPECT_EQ(packed, static_cast<std::uint64_t>(words)) << word_count;

  mbwt_open_bit_files_for_input();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    int sign = 7;
    EXPECT_EQ(mbwt_read_entry(plane_[i], &sign), cases[i].q);
    EXPECT_EQ(sign, cases[i].q < 0 ? -1 : (cases[i].q > 0 ? 1 : 0));
  }
  mbwt_close_bit_files();
}

TEST_F(MbwtQuantisers, SmallIndicesWriteNoEscapes) {
  use_image(16, 4);
  for (std::size_t i = 0; i < work_.size(); ++i) work_[i] = static_cast<float>(static_cast<int>(i % 200) - 100);
  Codec_Settings.quality_factor = 1.0f;
  quantise(1);
  EXPECT_EQ(Mbwt_Quantiser_State.escapes_written, 0);
  EXPECT_TRUE(read_file("bib.out").empty());
  EXPECT_EQ(read_file("bi.out"), Bytes(8, 0));
  EXPECT_TRUE(read_file("bia.out").empty());
  mbwt_remove_bit_files();
  EXPECT_FALSE(mbwt_test::exists("bi.out") || mbwt_test::exists("bia.out") || mbwt_test::exists("bib.out"));
}

// Each quantiser and its dequantiser, over a table of steps: every reconstructed
// coefficient lies within the quantiser's stated bound of the original.
TEST_F(MbwtQuantisers, RoundTripsStayWithinTheirBounds) {
  struct Case {
    int method;
    const char* name;
    double bound;  // in steps D
  };
  const double t1 = 0.1;
  const std::vector<Case> cases = {
      {0, "CTSUQ", 0.95},         // detail thresholds reach 0.95 D; inside the intervals 0.58 D + 0.065 D
      {1, "UTQ", 0.5},            // half a step
      {2, "thresholdUTQ", 0.76},  // the zero threshold D (T1 + 0.66)
      {3, "deadzoneUTQ", 0.9},    // the dead zone D (T1 + 0.8)
  };
  std::mt19937 random(7);
  std::normal_distribution<float> coefficient(0.0f, 40.0f);
  for (float step : {0.3f, 0.6f, 1.0f, 2.5f, 7.0f, 40.0f}) {
    for (const Case& c : cases) {
      use_image(32, 16);
      Processing_Options.levels = 3;
      Codec_Settings.quality_factor = step;
      Codec_Settings.test_factor1 = static_cast<float>(t1);
      std::vector<float> original(work_.size());
      for (float& v : original) v = coefficient(random);
      original[5] = 3000.0f * step;  // an escape
      work_ = original;
      quantise(c.method);
      dequantise(c.method);
      double worst = 0;
      for (std::size_t i = 0; i < work_.size(); ++i) worst = std::max(worst, std::fabs(double(work_[i]) - original[i]));
      EXPECT_LE(worst, c.bound * step * (1 + 1e-5)) << c.name << " D = " << step;
    }
  }
}

TEST_F(MbwtQuantisers, NewRoundsTheCoefficientsAndLeavesThePlane) {
  use_image(4, 2);
  const std::vector<float> in = {0.49f, 0.5f, -1.5f, 2.51f, -0.2f, 7.0f, 100.4f, -3.5f};
  work_ = in;
  plane_.assign(plane_.size(), 0x5A);
  quantise(4);
  EXPECT_EQ(work_, (std::vector<float>{0, 1, -2, 3, 0, 7, 100, -4}));
  EXPECT_EQ(plane_, Bytes(8, 0x5A));
  EXPECT_TRUE(read_file("bi.out").empty());
  dequantise(4);
  EXPECT_EQ(work_, (std::vector<float>{0, 1, -2, 3, 0, 7, 100, -4}));
}

TEST_F(MbwtQuantisers, CtsuqIsolatedDetailThreshold) {
  // One level on 8 x 8: the HL band starts at column 4. A lone coefficient with zero
  // partners and a zero parent has the threshold 0.95 D.
  const float d = 2.0f;
  struct Case {
    float c;
    int q;
    float rebuilt;
  };
  for (const Case& k : {Case{0.9f * d, 0, 0.0f}, Case{1.0f * d, 1, 1.095f * d}, Case{-1.0f * d, -1, -1.095f * d}}) {
    use_image(8, 8);
    Processing_Options.levels = 1;
    Codec_Settings.quality_factor = d;
    work_[at(5, 1)] = k.c;
    quantise(0);
    EXPECT_EQ(work_[at(5, 1)], k.q) << k.c;
    dequantise(0);
    EXPECT_NEAR(work_[at(5, 1)], k.rebuilt, 1e-5) << k.c;
  }
}

TEST_F(MbwtQuantisers, CtsuqWalkCoversOddSizesOnce) {
  // Bands of a 13 x 7 image with three levels cover every coefficient once: each
  // writes exactly one flag bit, so the flag file holds W x H bits.
  use_image(13, 7);
  Processing_Options.levels = 3;
  for (std::size_t i = 0; i < work_.size(); ++i) work_[i] = static_cast<float>(i % 9) - 4.0f;
  quantise(0);
  EXPECT_EQ(read_file("bi.out").size(), (13u * 7u + 7u) / 8u);
}

}  // namespace
