// Extra processing of the undecimated bands and low band.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "pipeline/pipeline_buffers.h"
#include "pipeline/processing_options.h"
#include "pipeline/uwt_enhancement.h"

namespace {

constexpr int size = 16;
constexpr std::size_t count = size * size;

// Bands of six levels and a low band set into Pipeline_Buffers; every band value
// is its pixel index scaled per level and band, with alternating sign.
class UwtEnhancement : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_processing_options();
    for (int level = 1; level <= 6; ++level)
      for (int band = 0; band < 3; ++band) {
        auto& v = bands[level - 1][band];
        v.resize(count);
        for (std::size_t i = 0; i < count; ++i)
          v[i] = float((i % 2) ? -1 : 1) * float(1 + (i * 7 + band * 3) % 40) * float(level);
      }
    for (std::size_t i = 0; i < count; ++i) low[i] = 100.0f + float((i * 11) % 60);
    plug();
    mask.assign(count, 1);
    for (std::size_t i = 0; i < count; i += 5) mask[i] = 0;
    for (std::size_t i = 2; i < count; i += 7) mask[i] = 2;
  }
  void plug() {
    auto& b = Pipeline_Buffers;
    b.width = size;
    b.work_image = low.data();
    for (int level = 1; level <= 6; ++level) {
      b.uwt_hl_levels[level - 1] = bands[level - 1][0].data();
      b.uwt_lh_levels[level - 1] = bands[level - 1][1].data();
      b.uwt_hh_levels[level - 1] = bands[level - 1][2].data();
    }
  }
  void TearDown() override {
    auto& b = Pipeline_Buffers;
    b.work_image = nullptr;
    b.uwt_hl_levels.fill(nullptr);
    b.uwt_lh_levels.fill(nullptr);
    b.uwt_hh_levels.fill(nullptr);
    reset_processing_options();
  }
  std::vector<float> bands[6][3];
  std::vector<float> low = std::vector<float>(count);
  std::vector<std::uint8_t> mask;
};

TEST_F(UwtEnhancement, NoneChangesNothing) {
  Processing_Options.coefficient_method = method_skipped;
  const auto before_low = low;
  const auto before = bands[2][1];
  extra_enhance_uwt(size, mask.data());
  EXPECT_EQ(low, before_low);
  EXPECT_EQ(bands[2][1], before);
}

// Low 4, high 6: levels 1-3 shrink, 4 and 5 stay, 6 gets the middle-range
// mapping; pixels outside the region (mask 0 or 2) keep every value.
TEST_F(UwtEnhancement, LocalPowerLawByLevel) {
  Processing_Options.coefficient_method = 0;
  Processing_Options.extra_include_ll = 0;
  const auto copy = [&] {
    std::vector<std::vector<float>> all;
    for (auto& level : bands)
      for (auto& b : level) all.push_back(b);
    return all;
  }();
  extra_enhance_uwt(size, mask.data());
  for (int level = 1; level <= 6; ++level)
    for (int band = 0; band < 3; ++band) {
      const auto& before = copy[(level - 1) * 3 + band];
      const auto& after = bands[level - 1][band];
      bool changed = false;
      for (std::size_t i = 0; i < count; ++i) {
        if (mask[i] != 1) {
          ASSERT_EQ(after[i], before[i]) << level << " " << i;
          continue;
        }
        changed |= after[i] != before[i];
        if (level <= 3) {
          ASSERT_LE(std::fabs(after[i]), std::fabs(before[i]) + 1e-4f);
        }
      }
      EXPECT_EQ(changed, level <= 3 || level == 6) << "level " << level;
    }
}

TEST_F(UwtEnhancement, PowerLawAndVarPowerLawDifferAtStrokePixels) {
  for (int method : {3, 4}) {
    SetUp();
    Processing_Options.coefficient_method = std::uint8_t(method);
    Processing_Options.extra_include_ll = 1;
    const auto before = bands[4][0];
    const auto before_low = low;
    extra_enhance_uwt(size, mask.data());
    for (std::size_t i = 2; i < count; i += 7) {
      if (mask[i] != 2 || std::fabs(before[i]) == 200.0f) continue;  // 200: the level's largest stays
      if (method == 3) {
        EXPECT_EQ(bands[4][0][i], before[i]);
      } else {
        EXPECT_NE(bands[4][0][i], before[i]);
      }
      EXPECT_NE(low[i], before_low[i]);  // the low band includes stroke pixels for both
    }
  }
}

// The undecimated low band is full size: MultiScaleAHE enhances all of it, each
// value becoming M s u^nl for a positive nonlinearity.
TEST_F(UwtEnhancement, MultiScaleAheEnhancesTheWholeLowBand) {
  Processing_Options.coefficient_method = 5;
  Processing_Options.nonlinearity = 0.5f;
  const auto before = low;
  float m = 0;
  for (float v : low) m = std::max(m, std::fabs(v));
  extra_enhance_uwt(size, mask.data());
  for (std::size_t i = 0; i < count; ++i) EXPECT_NEAR(low[i], m * std::pow(before[i] / m, 0.5f), 1e-3) << i;
}

TEST_F(UwtEnhancement, AdaptivePowerLawOnACorner) {
  Processing_Options.nonlinearity = 0.5f;
  const auto before = low;
  adaptive_power_law_band(size, 2);  // the 4 x 4 corner only
  float m = 0;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) m = std::max(m, std::fabs(before[y * size + x]));
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const std::size_t i = std::size_t(y) * size + x;
      if (x < 4 && y < 4) {
        EXPECT_NEAR(low[i], m * std::pow(before[i] / m, 0.5f), 1e-3);
      } else {
        EXPECT_EQ(low[i], before[i]);
      }
    }
}

TEST_F(UwtEnhancement, MultiScaleClaheOnPositiveAndSignedBands) {
  Processing_Options.coefficient_method = 6;
  Processing_Options.contrast_level_low = 1;
  Processing_Options.contrast_level_high = 1;
  Processing_Options.extra_include_ll = 1;
  Processing_Options.extra_context_size = 4;
  Processing_Options.extra_contrast_clip = 2.0f;
  const auto before_low = low;
  const auto before_band = bands[0][0];
  extra_enhance_uwt(size, mask.data());
  // Positive values: the buffer holds the rounded values themselves, and the
  // results stay within 0 .. the largest value.
  float high = 0;
  for (float v : before_low) high = std::max(high, v);
  for (float v : low) {
    EXPECT_GE(v, 0.0f);
    EXPECT_LE(v, std::trunc(high + 0.5f));
    EXPECT_EQ(v, std::trunc(v));
  }
  EXPECT_NE(low, before_low);
  // Signed band: shifted by its smallest value and back, never out of its range.
  float lo = 0, hi = 0;
  for (float v : before_band) lo = std::min(lo, v), hi = std::max(hi, v);
  for (float v : bands[0][0]) EXPECT_TRUE(v >= lo && v <= hi + 1) << v;
}

}  // namespace
