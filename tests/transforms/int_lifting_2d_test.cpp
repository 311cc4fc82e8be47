/*
 * Tests the integer lifting wavelet, which works in place on the shared work image and level map
 * that the fixture sets up. Filter type, levels and layout are chosen through the global
 * Processing_Options and Codec_Settings. The tests check exact round trips for each filter type
 * and layout, one JPEG 2000 5/3 line, truncation of fractional input, and the level map. They also
 * check how unknown types and structures are handled. The transform keeps the last chosen lifting
 * step between calls, so one test runs in a fresh process.
 */
#include "transforms/int_lifting_2d.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "tests/transforms/work_image_fixture.h"
#include "transforms/filter_bank_catalogue.h"
#include "transforms/filter_bank_wavelet.h"

namespace {

class IntLifting2d : public Work_Image_Test {};

TEST_F(IntLifting2d, EveryTypeRestoresIntegerImagesExactly) {
  struct Size {
    int width, height, levels;
  } sizes[] = {{64, 32, 5}, {32, 64, 3}, {37, 21, 3}, {16, 16, 4}, {512, 4, 10}};
  // Types 1 to 24, each with its own random image seeded by the type number.
  for (int type = 1; type <= 24; ++type) {
    // With the default test factors the experimental type 13 grows its
    // coefficients past the float image's exact integer range.
    if (type == 13) continue;
    for (const Size& s : sizes) {
      make_image(s.width, s.height, true, static_cast<unsigned>(type));
      Processing_Options.filter_type = static_cast<std::uint8_t>(type);
      Processing_Options.levels = static_cast<std::uint8_t>(s.levels);
      // The second argument is the larger side, e.g. 512 for 512 x 4.
      ASSERT_TRUE(int_wavelet_forward(rows(), static_cast<std::uint16_t>(std::max(s.width, s.height))));
      // The forward pass must change the image; otherwise the exact match after the inverse would
      // prove nothing.
      EXPECT_NE(image_, original_) << type;
      ASSERT_TRUE(int_wavelet_inverse(rows(), static_cast<std::uint16_t>(std::max(s.width, s.height))));
      EXPECT_EQ(image_, original_) << "type " << type << " " << s.width << "x" << s.height << " L" << s.levels;
    }
  }
}

// Type 4 on one row is the reversible 5/3 lifting of JPEG 2000 Part 1
// (Annex F): values worked out from the standard's equations with whole-sample
// symmetric extension, low band then high band.
TEST_F(IntLifting2d, FiveThreeMatchesTheJpeg2000ReversibleFilter) {
  struct Case {
    std::vector<float> line, expected;
  } cases[] = {
      {{12, -7, 30, 5, 5, -100, 64, 3}, {-2, 20, -31, 15, -28, -12, -134, -61}},
      {{3, 8, -2, -9, 41, 17, 0, -5, 22, 6}, {7, -7, 33, -5, 14, 8, -28, -3, -16, -16}},
  };
  for (const Case& c : cases) {
    make_image(static_cast<int>(c.line.size()), 1);
    image_ = c.line;
    // Assigning the line may move image_'s storage, so the shared pointer is set again.
    Pipeline_Buffers.work_image = image_.data();
    Processing_Options.filter_type = 4;
    Processing_Options.levels = 1;
    ASSERT_TRUE(int_wavelet_forward(1, static_cast<std::uint16_t>(c.line.size())));
    EXPECT_EQ(image_, c.expected);
  }
}

TEST_F(IntLifting2d, FractionalSamplesAreTruncatedTowardsZero) {
  make_image(8, 8, true);
  at(0, 0) = -1.7f;
  at(1, 0) = 2.9f;
  original_ = image_;
  Processing_Options.filter_type = 2;
  Processing_Options.levels = 1;
  int_wavelet_forward(rows(), 8);
  int_wavelet_inverse(rows(), 8);
  // -1.7 comes back as -1 and 2.9 as 2, truncated toward zero, while integral samples return
  // unchanged.
  EXPECT_EQ(at(0, 0), -1.0f);
  EXPECT_EQ(at(1, 0), 2.0f);
  EXPECT_EQ(at(2, 0), original_[2]);
}

TEST_F(IntLifting2d, LevelMapLayout) {
  make_image(8, 8, true);
  Processing_Options.filter_type = 4;
  Processing_Options.levels = 1;
  int_wavelet_forward(rows(), 8);
  for (int y = 0; y < 8; ++y) {
    // One level: the low quadrant is marked 2 and the detail bands 1.
    for (int x = 0; x < 8; ++x) EXPECT_EQ(map_at(x, y), x < 4 && y < 4 ? 2 : 1) << x << "," << y;
  }
  // 512 x 256 at 3 levels: low band [0, 64) x [0, 32).
  make_image(512, 256, true);
  Processing_Options.levels = 3;
  int_wavelet_forward(rows(), 512);
  // Marks count up from 1 in the finest details to levels + 1 = 4 in the low band; 64 and 32 are
  // 512 and 256 divided by 2³.
  EXPECT_EQ(map_at(63, 31), 4);
  EXPECT_EQ(map_at(64, 31), 3);
  EXPECT_EQ(map_at(63, 32), 3);
  EXPECT_EQ(map_at(127, 63), 3);
  EXPECT_EQ(map_at(128, 0), 2);
  EXPECT_EQ(map_at(256, 0), 1);
  EXPECT_EQ(map_at(0, 128), 1);
}

TEST_F(IntLifting2d, UnknownTypeKeepsTheLastStep) {
  make_image(16, 16, true);
  Processing_Options.levels = 2;
  Processing_Options.filter_type = 4;
  int_wavelet_forward(rows(), 16);
  const std::vector<float> with_five_three = image_;
  image_ = original_;
  Processing_Options.filter_type = 0;  // no type: the 5/3 step chosen above stays
  int_wavelet_forward(rows(), 16);
  EXPECT_EQ(image_, with_five_three);
  // Type 200 is unknown too, so the inverse also uses the 5/3 step and undoes the forward pass
  // exactly.
  Processing_Options.filter_type = 200;
  int_wavelet_inverse(rows(), 16);
  EXPECT_EQ(image_, original_);
}

// Before any step was chosen, an unknown type refuses (no null step is called),
// leaves the image and clears the map. Runs in a fresh process.
TEST_F(IntLifting2d, NoStepChosenYetRefuses) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // re-executes: no step chosen by earlier tests
  EXPECT_EXIT(
      {
        make_image(8, 8, true);
        Processing_Options.filter_type = 99;
        const bool forward = int_wavelet_forward(rows(), 8);
        const bool inverse = int_wavelet_inverse(rows(), 8);
        bool zero_map = true;
        for (std::uint8_t v : map_) zero_map = zero_map && v == 0;
        std::exit(!forward && !inverse && zero_map && image_ == original_ ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

class IntLiftingLayouts : public Work_Image_Test {};

TEST_F(IntLiftingLayouts, EveryStructureRoundTripsAndRestoresTheLevels) {
  // Structures 0 to 8, each run once as integer and once as float.
  for (int structure = 0; structure <= 8; ++structure) {
    for (int reversible : {1, 0}) {
      SCOPED_TRACE("structure " + std::to_string(structure) + (reversible ? " integer" : " float"));
      make_image(64, 64, true, static_cast<unsigned>(structure));
      Processing_Options.decomposition = static_cast<std::uint8_t>(structure);
      Processing_Options.reversible = reversible;
      Processing_Options.filter_type = 7;
      Processing_Options.levels = 2;
      // Structures 4, 6 and 7 add these two levels during the forward pass, and the inverse sets
      // the count back to 2.
      Codec_Settings.additional_levels = 2;
      auto* w = new Filter_Bank_Wavelet(*filter_bank_catalogue().codec_bank(12));
      ASSERT_TRUE(int_wavelet_forward_layouts(rows(), 64, w));
      EXPECT_NE(image_, original_);
      const bool adds = structure == 4 || structure == 6 || structure == 7;
      EXPECT_EQ(Processing_Options.levels, adds ? 4 : 2);
      ASSERT_TRUE(int_wavelet_inverse_layouts(rows(), 64, w));  // deletes w on the float path
      if (reversible) {
        EXPECT_EQ(image_, original_);
        delete w;
      } else {
        // Float lifting is checked within 2e-2 rather than exactly.
        EXPECT_LT(max_error(), 2e-2);
      }
      EXPECT_EQ(Processing_Options.levels, 2);
    }
  }
}

TEST_F(IntLiftingLayouts, StructuresNineAndAboveAreReportedAndChangeNothing) {
  for (int structure : {9, 10, 255}) {
    make_image(16, 16, true);
    Processing_Options.decomposition = static_cast<std::uint8_t>(structure);
    Processing_Options.reversible = 1;
    Processing_Options.filter_type = 4;
    Processing_Options.levels = 2;
    EXPECT_FALSE(int_wavelet_forward_layouts(rows(), 16, nullptr));
    EXPECT_FALSE(int_wavelet_inverse_layouts(rows(), 16, nullptr));
    // Refusal leaves both the image and the level count untouched.
    EXPECT_EQ(image_, original_);
    EXPECT_EQ(Processing_Options.levels, 2);
  }
}

TEST_F(IntLiftingLayouts, FloatPathWithoutObjectRefuses) {
  make_image(16, 16, true);
  Processing_Options.decomposition = 0;
  Processing_Options.reversible = 0;
  // Structure 0 on the float path needs a wavelet object; without one both directions refuse.
  EXPECT_FALSE(int_wavelet_forward_layouts(rows(), 16, nullptr));
  EXPECT_FALSE(int_wavelet_inverse_layouts(rows(), 16, nullptr));
  EXPECT_EQ(image_, original_);
}

TEST_F(IntLiftingLayouts, DyadicLayoutEqualsTheProcessingTransform) {
  make_image(32, 16, true);
  Processing_Options.decomposition = 0;
  Processing_Options.reversible = 1;
  Processing_Options.filter_type = 1;
  Processing_Options.levels = 3;
  int_wavelet_forward_layouts(rows(), 32, nullptr);
  const std::vector<float> layout = image_;
  image_ = original_;
  int_wavelet_forward(rows(), 32);
  // The integer dyadic layout and the plain processing transform give identical coefficients.
  EXPECT_EQ(image_, layout);
}

}  // namespace
