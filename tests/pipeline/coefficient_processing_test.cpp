// Denoising and contrast enhancement of decimated coefficients over the level map.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "pipeline/coefficient_processing.h"
#include "pipeline/pipeline_buffers.h"
#include "pipeline/processing_options.h"

namespace {

// A coefficient image with its level map set into Pipeline_Buffers.
class Coefficients {
 public:
  Coefficients(std::vector<float> work, std::vector<std::uint8_t> level_map, int width)
      : work_(std::move(work)), level_map_(std::move(level_map)) {
    Pipeline_Buffers.work_image = work_.data();
    Pipeline_Buffers.level_map = level_map_.data();
    Pipeline_Buffers.width = std::uint16_t(width);
  }
  ~Coefficients() {
    Pipeline_Buffers.work_image = nullptr;
    Pipeline_Buffers.level_map = nullptr;
  }
  std::vector<float> work_;
  std::vector<std::uint8_t> level_map_;
};

class CoefficientProcessing : public ::testing::Test {
 protected:
  void SetUp() override { reset_processing_options(); }
  void TearDown() override { reset_processing_options(); }
};

TEST_F(CoefficientProcessing, LevelPositions) {
  struct Case {
    int width, levels, level, x, expected;
  };
  const Case cases[] = {{512, 6, 1, 300, 88}, {512, 6, 2, 200, 288}, {512, 6, 7, 5, 320},
                        {5, 6, 1, 4, 2},      {512, 6, 0, 77, 77},   {512, 6, 1, 100, 200}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    Processing_Options.levels = std::uint8_t(c.levels);
    Pipeline_Buffers.width = std::uint16_t(c.width);
    EXPECT_EQ(coef_level_position(c.width, c.x, 0, c.level).first, c.expected);
    EXPECT_EQ(coef_level_position(c.width, 0, c.x, c.level).second, c.expected);
  }
}

// Soft, hard, garrote and firm thresholding as published (Donoho and Johnstone
// 1994; Gao and Bruce 1997); values from PyWavelets 1.1.1 pywt.threshold and
// pywt.threshold_firm with T = 2.5 (and 5). One level, largest magnitude 10 and
// smallest 0, so T = 0 + 10 x threshold.
TEST_F(CoefficientProcessing, ThresholdingFollowsThePublishedRules) {
  const std::vector<float> input = {0, 10, -10, 1, -2.5f, 2.5f, 4.5f, -7, 9.99f, -3.5f, 5, 5.5f};
  struct Case {
    const char* name;
    int method;
    float threshold, flexibility;
    std::vector<double> expected;
  };
  const Case cases[] = {
      {"soft", 2, 0.25f, 0.6f, {0, 7.5, -7.5, 0, 0, 0, 2, -4.5, 7.49, -1, 2.5, 3}},
      {"hard (Flexible)", 6, 0.4f, 0.25f, {0, 10, -10, 0, -2.5, 2.5, 4.5, -7, 9.99, -3.5, 5, 5.5}},
      {"garrote", 4, 0.25f, 0.6f,
       {0, 9.375, -9.375, 0, 0, 0, 3.11111111, -6.10714286, 9.36437437, -1.71428571, 3.75, 4.36363636}},
      {"firm (SemiSoft)", 3, 0.25f, 0.5f, {0, 10, -10, 0, 0, 0, 4, -7, 9.99, -2, 5, 5.5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset_processing_options();
    Processing_Options.levels = 1;
    Processing_Options.denoise_level_low = Processing_Options.denoise_level_high = 1;
    Processing_Options.denoise_method = std::uint8_t(c.method);
    Processing_Options.denoise_threshold = c.threshold;
    Processing_Options.denoise_flexibility = c.flexibility;
    const int w = int(input.size());
    Coefficients k(input, std::vector<std::uint8_t>(w, 1), w);
    const std::vector<std::uint8_t> mask(w, 1);
    process_dwt_coefficients(1, nullptr, mask.data(), nullptr);
    for (int i = 0; i < w; ++i) EXPECT_NEAR(k.work_[i], c.expected[i], 1e-5) << "coefficient " << input[i];
  }
}

TEST_F(CoefficientProcessing, SkippedMethodsChangeNothing) {
  Processing_Options.denoise_method = method_skipped;
  Processing_Options.contrast_method = method_skipped;
  const std::vector<float> work = {3, -1, 0.5f, 7};
  const std::vector<std::uint8_t> levels = {7, 1, 2, 0};
  Coefficients k(work, levels, 2);
  const std::vector<std::uint8_t> mask(4, 0);
  process_dwt_coefficients(2, nullptr, mask.data(), nullptr);
  EXPECT_EQ(k.work_, work);
  EXPECT_EQ(k.level_map_, levels);
}

// 4 x 4 image, one level: the low band top-left 2 x 2, details around it. Each
// coefficient describes a 2 x 2 block of the image.
TEST_F(CoefficientProcessing, CoefficientsOutsideTheRegionKeepTheirValues) {
  Processing_Options.levels = 1;
  Processing_Options.denoise_level_low = Processing_Options.denoise_level_high = 1;
  Processing_Options.denoise_method = 2;  // soft thresholding
  Processing_Options.denoise_threshold = 0.5f;
  const std::vector<float> work = {50, 50, 4, 8,  //
                                   50, 50, 2, 6,  //
                                   1, 3, 5, 7,    //
                                   2, 9, 4, 3};
  const std::vector<std::uint8_t> levels = {2, 2, 1, 1, 2, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  // Image pixels: brain on the left half, stroke on the bottom right block, outside top right.
  const std::vector<std::uint8_t> mask = {1, 1, 0, 0,  //
                                          1, 1, 0, 0,  //
                                          1, 1, 2, 2,  //
                                          1, 1, 2, 2};
  Coefficients k(work, levels, 4);
  process_dwt_coefficients(4, nullptr, mask.data(), nullptr);
  // Coefficient (x, y) of level 1 describes image pixel ((x mod 2) x 2, (y mod 2) x 2).
  for (int i = 0; i < 16; ++i) {
    const int x = i % 4, y = i / 4;
    if (levels[i] != 1) continue;
    const int px = x >= 2 ? (x - 2) * 2 : x * 2, py = y >= 2 ? (y - 2) * 2 : y * 2;
    const int m = mask[py * 4 + px];
    SCOPED_TRACE(i);
    if (m != 1) {
      EXPECT_EQ(k.work_[i], work[i]);
      EXPECT_EQ(k.level_map_[i], 0);
    } else {
      EXPECT_EQ(k.level_map_[i], 1);
    }
  }
  // The low band is not selected: level 2 (= levels + 1) keeps its values.
  EXPECT_EQ(k.work_[0], 50.0f);
}

TEST_F(CoefficientProcessing, DefaultPowerLawKeepsTheLargestAndShrinksTheRest) {
  // Defaults: LocPowerLaw, power 0.5, levels 1..6; one level-1 band, a low band (7).
  const std::vector<float> work = {40, -8, 2, 0.5f};
  const std::vector<std::uint8_t> levels = {7, 1, 1, 1};
  Coefficients k(work, levels, 4);
  const std::vector<std::uint8_t> mask(4, 1);
  Processing_Options.contrast_method = method_skipped;
  process_dwt_coefficients(1, nullptr, mask.data(), nullptr);
  EXPECT_EQ(k.work_[0], 40.0f);
  EXPECT_FLOAT_EQ(k.work_[1], -8.0f);
  EXPECT_NEAR(k.work_[2], 8.0 * std::pow(2.0 / 8.0, 1.5), 1e-5);
  EXPECT_NEAR(k.work_[3], 8.0 * std::pow(0.5 / 8.0, 1.5), 1e-6);
}

TEST_F(CoefficientProcessing, MiddleEnhancementLimitsItsRanges) {
  struct Case {
    float range1, range2, stored1, stored2;
  };
  for (const Case c : {Case{0.1f, 1.5f, 0.1f, 1.0f}, Case{0.5f, 0.3f, 0.15f, 0.3f}}) {
    reset_processing_options();
    Processing_Options.denoise_method = method_skipped;
    Processing_Options.contrast_method = 3;
    Processing_Options.contrast_range1 = c.range1;
    Processing_Options.contrast_range2 = c.range2;
    Coefficients k({1, 2}, {1, 1}, 2);
    const std::vector<std::uint8_t> mask(2, 1);
    process_dwt_coefficients(1, nullptr, mask.data(), nullptr);
    EXPECT_FLOAT_EQ(Processing_Options.contrast_range1, c.stored1);
    EXPECT_FLOAT_EQ(Processing_Options.contrast_range2, c.stored2);
  }
}

// Contrast "MiddleEnh" with power 1: the middle range becomes s x hi, the small
// coefficients are multiplied by hi / lo, the large ones stay.
TEST_F(CoefficientProcessing, MiddleEnhancementLiftsTheMiddleRange) {
  Processing_Options.denoise_method = method_skipped;
  Processing_Options.contrast_method = 3;
  Processing_Options.contrast_level_low = 1;
  Processing_Options.contrast_range1 = 0.1f;
  Processing_Options.contrast_range2 = 0.5f;
  // m = 0, M = 100: lo = 10, hi = 50.
  Coefficients k({0, 100, -5, 20, -60, 49}, std::vector<std::uint8_t>(6, 1), 6);
  const std::vector<std::uint8_t> mask(6, 1);
  process_dwt_coefficients(1, nullptr, mask.data(), nullptr);
  const std::vector<float> expected = {0, 100, -25, 50, -60, 50};
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(k.work_[i], expected[i], 1e-4) << i;
}

TEST_F(CoefficientProcessing, ContextPowerLawWithAOnePixelWindowUsesThePower) {
  Processing_Options.levels = 1;
  Processing_Options.denoise_method = 1;
  Processing_Options.denoise_context_size = 1;
  Processing_Options.contrast_method = method_skipped;
  const std::vector<std::uint16_t> source = {100, 300, 500, 700};
  Coefficients k({4, -2, 1, 0.5f}, {1, 1, 1, 1}, 4);
  const std::vector<std::uint8_t> mask(4, 1);
  process_dwt_coefficients(1, source.data(), mask.data(), nullptr);
  // e = p exactly: the same as LocPowerLaw.
  EXPECT_NEAR(k.work_[1], -4.0 * std::pow(0.5, 1.5), 1e-6);
  EXPECT_NEAR(k.work_[3], 4.0 * std::pow(0.125, 1.5), 1e-6);
}

// MultiScaleAHE on signed detail coefficients: the level is shifted into the
// range clahe_u16 takes, so it is enhanced and nothing is read out of bounds.
TEST_F(CoefficientProcessing, MultiScaleAheHandlesSignedLevels) {
  Processing_Options.levels = 1;
  Processing_Options.denoise_method = method_skipped;
  Processing_Options.contrast_method = 6;
  Processing_Options.contrast_level_high = 1;
  Processing_Options.extra_context_size = 4;
  Processing_Options.extra_contrast_clip = 3.0f;
  const int w = 64;
  std::vector<float> work(w * w);
  for (int i = 0; i < w * w; ++i) work[i] = float((i * 37) % 200) - 100.0f;
  Coefficients k(work, std::vector<std::uint8_t>(w * w, 1), w);
  const std::vector<std::uint8_t> mask(w * w, 1);
  process_dwt_coefficients(w, nullptr, mask.data(), nullptr);
  float low = 1e9f, high = -1e9f;
  for (float v : k.work_) low = std::min(low, v), high = std::max(high, v);
  EXPECT_GE(low, -100.0f);
  EXPECT_LE(high, 99.0f);
  EXPECT_NE(k.work_, work);

  // Exact values: -50 and +50 in a checkerboard, so every 16 x 16 region holds 128 of each
  // and all regions map alike (the interpolation then gives that mapping). Shifted by the
  // smallest value they are 0 and 100, R = 100 and 100 bins of 2 values (bins 0 and 50).
  // Clip 0: no limit, 0 -> 128 x 100 / 256 = 50 and 100 -> 100, so -50 -> 0 and 50 -> 50.
  // Clip 3: limit trunc(3 x 256 / 100) = 7; the excess 242 gives every other bin 2, then the
  // remaining 46 one each to bins 2, 4, ..: 0 -> 7 x 100 / 256 = 2.7 and 100 ->
  // (7 + 49 x 2 + 24 + 7) x 100 / 256 = 53.1, so -50 -> -48 and 50 -> 3 (Zuiderveld's
  // clipping and redistribution). Clip 1 leaves the buffer: values come back as the
  // smallest plus their rounded distance from it.
  struct Case {
    float clip;
    float low, high;  // the checkerboard's two values
    float low_out, high_out;
  };
  const Case cases[] = {{0.0f, -50, 50, 0, 50}, {3.0f, -50, 50, -48, 3}, {1.0f, -50.25f, 49.5f, -50.25f, 49.75f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clip);
    Processing_Options.extra_contrast_clip = c.clip;
    std::vector<float> board(w * w);
    for (int y = 0; y < w; ++y)
      for (int x = 0; x < w; ++x) board[y * w + x] = (x + y) % 2 ? c.high : c.low;
    Coefficients b(board, std::vector<std::uint8_t>(w * w, 1), w);
    process_dwt_coefficients(w, nullptr, mask.data(), nullptr);
    for (int y = 0; y < w; ++y)
      for (int x = 0; x < w; ++x) ASSERT_EQ(b.work_[y * w + x], (x + y) % 2 ? c.high_out : c.low_out) << x << "," << y;
  }
}

TEST_F(CoefficientProcessing, UnconnectedRoutines) {
  // Firm shrinkage between t1 = 1 and t2 = 3, capped at 1 beyond t2.
  EXPECT_EQ(flexible_shrink_gain(0.5, 1, 3, 0.5), 0.0);
  EXPECT_DOUBLE_EQ(flexible_shrink_gain(-2, 1, 3, 0.5), -1.5);
  EXPECT_DOUBLE_EQ(flexible_shrink_gain(5, 1, 3, 0.5), 1.0);
  const Subband_Rect r = subband_rect({}, 512, 300, 400, 2);
  EXPECT_EQ(r.values[0], 75);
  EXPECT_EQ(r.values[1], (400 - 128) * 4);
}

}  // namespace
