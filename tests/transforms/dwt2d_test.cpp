/*
 * Checks the two-dimensional wavelet transforms on a work image from Work_Image_Test: the level
 * map written by the decimated forward pass, that its first level equals forward_1d over rows then
 * columns, round trips for the catalogue banks, that a null wavelet changes nothing, and that the
 * codec path agrees with it. The undecimated transform keeps its detail bands in Pipeline_Buffers
 * from uwt2d_forward until uwt2d_inverse, so the inverse must follow the forward, and the Uwt2d
 * fixture releases the bands after each test. Levels and decomposition are set through the global
 * Processing_Options before each call.
 */
#include "transforms/dwt2d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>

#include "tests/transforms/work_image_fixture.h"
#include "transforms/codec_decomposition.h"
#include "transforms/filter_bank_catalogue.h"
#include "transforms/filter_bank_wavelet.h"

namespace {

// Each call builds a new wavelet object from the catalogue bank for that codec number; the bank
// pointer is dereferenced unchecked, so the number must be one the catalogue has.
std::unique_ptr<Filter_Bank_Wavelet> wavelet(int codec) {
  return std::make_unique<Filter_Bank_Wavelet>(*filter_bank_catalogue().codec_bank(codec));
}

// Banks that invert themselves under their own extension (the others are
// pinned in the filter-bank wavelet tests).
bool reconstructs(int codec) {
  // Codec numbers in this set are left out of the round trips here.
  static const std::set<int> not_exact = {13, 37, 38, 39, 40, 41, 42, 43, 50, 52};
  return not_exact.count(codec) == 0;
}

class Dwt2d : public Work_Image_Test {};

TEST_F(Dwt2d, LevelMapOfFiveByThree) {
  make_image(5, 3);
  Processing_Options.levels = 1;
  dwt2d_forward(rows(), wavelet(12).get());
  // Low band 3 x 2 holds 2, every other cell 1.
  const std::uint8_t expected[3][5] = {{2, 2, 2, 1, 1}, {2, 2, 2, 1, 1}, {1, 1, 1, 1, 1}};
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 5; ++x) EXPECT_EQ(map_at(x, y), expected[y][x]) << x << "," << y;
  }
}

TEST_F(Dwt2d, LevelMapOf512AtSixLevels) {
  make_image(512, 512);
  Processing_Options.levels = 6;
  dwt2d_forward(rows(), wavelet(44).get());
  for (int y = 0; y < 512; y += 7) {
    for (int x = 0; x < 512; x += 5) {
      int expected = 1;
      // After level k the low band is 512 / 2^k on a side, and a point inside it gets k + 1. (7,
      // 7) lies inside the 8 x 8 block of level 6 and gets 7, while (8, 7) stops at level 5 and
      // gets 6.
      for (int k = 1, side = 256; k <= 6 && x < side && y < side; ++k, side /= 2) expected = k + 1;
      ASSERT_EQ(map_at(x, y), expected) << x << "," << y;
    }
  }
  EXPECT_EQ(map_at(7, 7), 7);
  EXPECT_EQ(map_at(8, 7), 6);
  EXPECT_EQ(map_at(255, 255), 2);
  EXPECT_EQ(map_at(256, 0), 1);
}

TEST_F(Dwt2d, FirstLevelIsRowsThenColumnsOfForward1d) {
  make_image(9, 6);
  Processing_Options.levels = 1;
  auto w = wavelet(18);
  std::vector<float> manual = image_, line(9);
  // Rows first, in place, each row 9 samples long starting at y * 9.
  for (int y = 0; y < 6; ++y) w->forward_1d(&manual[y * 9], &manual[y * 9], 9, 1);
  for (int x = 0; x < 9; ++x) {
    // Column x is gathered with stride 9 into a contiguous line, transformed and scattered back.
    Filter_Bank_Wavelet::copy_from_strided(&manual[x], 9, line.data(), 6);
    w->forward_1d(line.data(), line.data(), 6, 1);
    Filter_Bank_Wavelet::copy_to_strided(line.data(), &manual[x], 9, 6);
  }
  dwt2d_forward(rows(), w.get());
  // Exact equality: dwt2d_forward must apply the same 1D steps in the same order, rows before
  // columns.
  EXPECT_EQ(image_, manual);
}

TEST_F(Dwt2d, RoundTripForEveryReconstructingBank) {
  for (int codec = 1; codec <= 59; ++codec) {
    if (!reconstructs(codec)) continue;
    const Filter_Bank& bank = *filter_bank_catalogue().codec_bank(codec);
    // Periodic banks need even lengths at every level; symmetric ones take any (100 wide: 100, 50, 25, 13).
    const bool periodic = bank.kind == 0;
    // Periodic banks get 64 x 48, which halves evenly through all three levels.
    make_image(periodic ? 64 : 100, periodic ? 48 : 37, false, static_cast<unsigned>(codec));
    Processing_Options.levels = 3;
    auto w = wavelet(codec);
    // Whatever the transforms print is captured and thrown away, to keep the test log quiet.
    testing::internal::CaptureStdout();
    dwt2d_forward(rows(), w.get());
    dwt2d_inverse(rows(), w.get());
    testing::internal::GetCapturedStdout();
    // codec_names is indexed from 0, so the name of codec n is entry n - 1.
    EXPECT_LT(max_error(), 2e-2) << filter_bank_catalogue().codec_names[static_cast<std::size_t>(codec - 1)];
  }
}

TEST_F(Dwt2d, DeepLevelsOnShortLinesStayInside) {
  // 512 wide at 10 levels: the last levels split lines of 2 and 1 samples.
  make_image(512, 8);
  Processing_Options.levels = 10;
  auto w = wavelet(12);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  dwt2d_forward(rows(), w.get());
  dwt2d_inverse(rows(), w.get());
  testing::internal::GetCapturedStdout();
  testing::internal::GetCapturedStderr();
  EXPECT_LT(max_error(), 2e-2);
  // The deepest low cell is marked levels + 1 = 11 in the map.
  EXPECT_EQ(map_at(0, 0), 11);
}

TEST_F(Dwt2d, NullObjectChangesNothing) {
  make_image(8, 8);
  dwt2d_forward(rows(), nullptr);
  dwt2d_inverse(rows(), nullptr);
  // Neither image nor map is touched, so the map cell keeps the value the fixture put there.
  EXPECT_EQ(image_, original_);
  EXPECT_EQ(map_at(0, 0), 0xEE);
}

TEST_F(Dwt2d, CodecDyadicEqualsDwtWithoutTheMap) {
  make_image(6, 4);
  Processing_Options.levels = 2;
  Processing_Options.decomposition = 0;
  auto w = wavelet(12);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  // The codec path with decomposition 0 leaves the level map alone, hence the unchanged cell
  // below.
  ASSERT_TRUE(mbwt_dwt2d_forward(rows(), w.get()));
  const std::vector<float> codec_result = image_;
  EXPECT_EQ(map_at(0, 0), 0xEE);
  // Restore the input so that dwt2d_forward starts from the same pixels.
  image_ = original_;
  dwt2d_forward(rows(), w.get());
  testing::internal::GetCapturedStdout();
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(image_, codec_result);
}

class Uwt2d : public Work_Image_Test {
 protected:
  void TearDown() override {
    // Bands are freed even when a test fails before its inverse, so no allocation carries over to
    // the next test through Pipeline_Buffers.
    uwt2d_release_bands();
    Work_Image_Test::TearDown();
  }
};

TEST_F(Uwt2d, BandsLiveFromForwardToInverse) {
  make_image(16, 12);
  Processing_Options.levels = 3;
  auto w = wavelet(3);  // Daub4, periodic
  uwt2d_forward(rows(), w.get());
  std::set<float*> bands;
  for (int k = 0; k < 3; ++k) {
    bands.insert(Pipeline_Buffers.uwt_hl_levels[k]);
    bands.insert(Pipeline_Buffers.uwt_lh_levels[k]);
    bands.insert(Pipeline_Buffers.uwt_hh_levels[k]);
  }
  // Nine distinct non-null pointers mean hl, lh and hh exist for each of the three levels and none
  // is shared.
  bands.erase(nullptr);
  EXPECT_EQ(bands.size(), 9u);
  // uwt_band_hl points at the deepest level's hl band, and the fourth level slot stays unused.
  EXPECT_EQ(Pipeline_Buffers.uwt_band_hl, Pipeline_Buffers.uwt_hl_levels[2]);
  EXPECT_EQ(Pipeline_Buffers.uwt_hl_levels[3], nullptr);
  const std::vector<std::uint8_t> inside(image_.size(), 1);
  // With a mask of ones throughout, the inverse releases every level's bands, as checked below.
  uwt2d_inverse(rows(), w.get(), inside.data(), nullptr, nullptr, 0);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(Pipeline_Buffers.uwt_hl_levels[k], nullptr);
    EXPECT_EQ(Pipeline_Buffers.uwt_lh_levels[k], nullptr);
    EXPECT_EQ(Pipeline_Buffers.uwt_hh_levels[k], nullptr);
  }
  EXPECT_LT(max_error(), 2e-2);
}

TEST_F(Uwt2d, RoundTripForEveryPeriodicBank) {
  // Periodic extension (the orthogonal banks' own) restores every pixel.
  for (int codec = 1; codec <= 59; ++codec) {
    if (!reconstructs(codec) || filter_bank_catalogue().codec_bank(codec)->kind != 0) continue;
    make_image(24, 20, false, static_cast<unsigned>(codec));
    Processing_Options.levels = 2;
    auto w = wavelet(codec);
    uwt2d_forward(rows(), w.get());
    uwt2d_inverse(rows(), w.get(), nullptr, nullptr, nullptr, 0);
    EXPECT_LT(max_error(), 2e-2) << filter_bank_catalogue().codec_names[static_cast<std::size_t>(codec - 1)];
  }
}

TEST_F(Uwt2d, OneLevelBandsAreTheFilteredRowsAndColumns) {
  make_image(8, 6);
  Processing_Options.levels = 1;
  auto w = wavelet(44);
  // The rows' high halves, before any column pass, make up hl.
  std::vector<float> hl_rows(48), split(16);
  for (int y = 0; y < 6; ++y) {
    // forward_undecimated writes 2n samples, low half then high half; only the high half of each
    // row is kept.
    w->forward_undecimated(&original_[static_cast<std::size_t>(y) * 8], split.data(), 8);
    std::copy_n(split.data() + 8, 8, &hl_rows[static_cast<std::size_t>(y) * 8]);
  }
  uwt2d_forward(rows(), w.get());
  // Column 3 of hl through the undecimated analysis: low half stays in hl, high half is hh.
  std::vector<float> column(6);
  Filter_Bank_Wavelet::copy_from_strided(&hl_rows[3], 8, column.data(), 6);
  w->forward_undecimated(column.data(), split.data(), 6);
  for (int y = 0; y < 6; ++y) {
    // After the column pass, hl holds the low half of the column analysis and hh holds the high
    // half, both exactly.
    EXPECT_EQ(Pipeline_Buffers.uwt_hl_levels[0][y * 8 + 3], split[static_cast<std::size_t>(y)]);
    EXPECT_EQ(Pipeline_Buffers.uwt_hh_levels[0][y * 8 + 3], split[static_cast<std::size_t>(6 + y)]);
  }
}

TEST_F(Uwt2d, PixelsOutsideTheMaskTakeTheSourceMinusOffset) {
  make_image(8, 8);
  Processing_Options.levels = 2;
  auto w = wavelet(44);
  std::vector<std::uint16_t> source(64);
  // Source values of 1000 + 3i give each pixel a distinct expected value.
  for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<std::uint16_t>(1000 + 3 * i);
  std::vector<std::uint8_t> mask(64, 0);
  mask[9] = 1;
  mask[10] = 2;
  uwt2d_forward(rows(), w.get());
  // Whatever the bands hold, masked-out pixels come from the source.
  for (int i = 0; i < 64; ++i) Pipeline_Buffers.uwt_hh_levels[1][i] = 1e6f;
  uwt2d_inverse(rows(), w.get(), mask.data(), nullptr, source.data(), 1024);
  for (int i = 0; i < 64; ++i) {
    if (mask[i] == 0) {
      // For i = 0 this is 1000 - 1024 = -24.
      EXPECT_EQ(image_[i], static_cast<float>(1000 + 3 * i - 1024)) << i;
    }
  }
  EXPECT_NE(image_[9], original_[9]);  // the changed band reached the kept pixels
}

}  // namespace
