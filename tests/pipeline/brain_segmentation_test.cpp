// Brain masks on a synthetic head slice and the rules of each method.
#include <gtest/gtest.h>

#include <vector>

#include "pipeline/brain_segmentation.h"
#include "pipeline/pipeline_buffers.h"
#include "pipeline/processing_options.h"
#include "tests/pipeline/ct_phantom.h"
#include "tests/pipeline/slice_buffers.h"

namespace {

using ct_phantom::water;

class BrainSegmentation : public ::testing::Test {
 protected:
  void SetUp() override { reset_processing_options(); }
  void TearDown() override { reset_processing_options(); }
};

TEST_F(BrainSegmentation, ThresholdKeepsTheWindowAndPreviewsIt) {
  struct Case {
    int hu;
    int mask;
    int preview;
  };
  // Defaults: low -20, high 50 around water.
  const Case cases[] = {{-21, 0, -1}, {-20, 1, 0}, {15, 1, 127}, {50, 1, 255}, {51, 0, -1}, {-1000, 0, -1}};
  std::vector<std::uint16_t> source;
  for (const Case& c : cases) source.push_back(std::uint16_t(water + c.hu));
  Slice_Buffers b(source, int(source.size()), 1, water);
  int mean = -1, count = -1;
  brain_segment_threshold(b.source(), b.mask(), mean, count, b.width(), 1);
  int sum = 0;
  for (std::size_t i = 0; i < source.size(); ++i) {
    SCOPED_TRACE(cases[i].hu);
    EXPECT_EQ(b.mask()[i], cases[i].mask);
    if (cases[i].preview >= 0) {
      EXPECT_EQ(b.output()[i], cases[i].preview);
    }
    if (cases[i].mask) sum += source[i];
  }
  EXPECT_EQ(count, 3);
  EXPECT_EQ(mean, sum / 3);
}

TEST_F(BrainSegmentation, ThresholdWithEqualLimitsPreviewsZero) {
  Processing_Options.brain_low_threshold = Processing_Options.brain_high_threshold = 30;
  std::vector<std::uint16_t> source = {std::uint16_t(water + 30), std::uint16_t(water + 31)};
  Slice_Buffers b(source, 2, 1, water);
  b.output()[0] = 9;
  int mean = 0, count = 0;
  brain_segment_threshold(b.source(), b.mask(), mean, count, 2, 1);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(b.output()[0], 0);
}

// Each method finds the brain of the phantom and leaves the skull and the air out.
TEST_F(BrainSegmentation, EveryMethodFindsThePhantomBrain) {
  const auto phantom = ct_phantom::make();
  for (int method = 0; method < 3; ++method) {
    SCOPED_TRACE(method);
    Slice_Buffers b(phantom);
    int mean = 0, count = 0, largest = 0, smallest = 0;
    if (method == 0) {
      brain_segment_threshold(b.source(), b.mask(), mean, count, b.width(), b.height());
    } else if (method == 1) {
      brain_segment_raytrace(b.source(), b.mask(), mean, count, b.width(), b.height(), largest, smallest);
    } else {
      int search = 1, seeds = 0, regions = 0;
      brain_segment_threshold_fill(b.source(), b.mask(), mean, count, b.width(), b.height(), search, 3, 30, water,
                                   seeds, regions, largest, smallest);
      EXPECT_GE(regions, 1);
      EXPECT_GE(seeds, 1);
    }
    EXPECT_GT(fraction(b.mask_vector(), phantom.brain, 1), 0.97);
    EXPECT_EQ(fraction(b.mask_vector(), phantom.skull, 1), 0.0);
    std::vector<std::uint8_t> air(phantom.brain.size());
    for (std::size_t i = 0; i < air.size(); ++i) air[i] = !phantom.brain[i] && !phantom.skull[i];
    EXPECT_EQ(fraction(b.mask_vector(), air, 1), 0.0);
    EXPECT_GT(mean, water + 20);
    EXPECT_LT(mean, water + 40);
    EXPECT_GT(count, 100000);
  }
}

TEST_F(BrainSegmentation, RaytraceColumnWithoutSkullIsOutside) {
  // Column 0 is soft tissue only; column 1 crosses a skull at rows 2 and 7.
  const int h = 10;
  std::vector<std::uint16_t> source(2 * h, std::uint16_t(water + 30));
  source[2 * 2 + 1] = source[7 * 2 + 1] = 3000;
  Slice_Buffers b(source, 2, h, water);
  brain_mask_raytrace(b.source(), b.mask(), 2, h);
  for (int y = 0; y < h; ++y) {
    SCOPED_TRACE(y);
    EXPECT_EQ(b.mask()[y * 2 + 0], 0);
    // With the default band of -20 pixels nothing is marked as band: inside the
    // skull is brain, the bottom-up pass clears from the bottom edge to the skull.
    EXPECT_EQ(b.mask()[y * 2 + 1], (y > 2 && y < 7) ? 1 : 0);
  }
}

TEST_F(BrainSegmentation, RaytraceMarksTheBandInsideTheSkull) {
  Processing_Options.brain_low_threshold = 2;
  const int h = 12;
  std::vector<std::uint16_t> source(h, std::uint16_t(water + 30));
  source[1] = source[10] = 3000;
  Slice_Buffers b(source, 1, h, water);
  brain_mask_raytrace(b.source(), b.mask(), 1, h);
  // Top-down: rows 2, 3 band (2), then brain (1); bottom-up: rows 9, 8 band.
  // The row pass then marks the first two nonzero pixels of each one-pixel row as band.
  const int expected[h] = {0, 0, 2, 2, 2, 2, 2, 2, 2, 2, 0, 0};
  for (int y = 0; y < h; ++y) EXPECT_EQ(b.mask()[y], expected[y]) << y;
}

// A seed window must lie in the window everywhere; its mean is over all 31 x 31 pixels.
TEST_F(BrainSegmentation, SeedWindowNeedsEveryPixelInTheWindow) {
  struct Case {
    const char* what;
    int outlier_hu;
    int regions;
  };
  const Case cases[] = {{"uniform brain tissue", 35, 1}, {"one pixel of bone", 600, 0}, {"one pixel of air", -900, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::uint16_t> source(31 * 31, std::uint16_t(water + 35));
    source[17 * 31 + 4] = std::uint16_t(water + c.outlier_hu);
    Slice_Buffers b(source, 31, 31, water);
    int mean = 0, count = 0, search = 1, seeds = 0, regions = 0, largest = 0, smallest = 0;
    brain_segment_threshold_fill(b.source(), b.mask(), mean, count, 31, 31, search, 3, 30, water, seeds, regions,
                                 largest, smallest);
    EXPECT_EQ(regions, c.regions);
    EXPECT_EQ(count, c.regions ? 31 * 31 : 0);
  }
}

TEST_F(BrainSegmentation, SmallImagesHaveNoSeedWindow) {
  std::vector<std::uint16_t> source(30 * 60, std::uint16_t(water + 35));
  Slice_Buffers b(source, 30, 60, water);
  int mean = 0, count = 0, search = 1, seeds = 0, regions = 0, largest = 0, smallest = 0;
  brain_segment_threshold_fill(b.source(), b.mask(), mean, count, 30, 60, search, 3, 30, water, seeds, regions,
                               largest, smallest);
  EXPECT_EQ(regions, 0);
  EXPECT_EQ(mean, 0);
  for (auto m : b.mask_vector()) ASSERT_EQ(m, 0);
}

// The second growth admits samples a little above the window only beside more
// than three region pixels.
TEST_F(BrainSegmentation, SecondGrowthAdmitsBrighterPixelsBesideTheRegion) {
  const int w = 60, h = 60;
  std::vector<std::uint16_t> source(w * h, std::uint16_t(water + 35));
  // A short line of pixels at +60 (above the window, below +66) inside the
  // region, with one pixel at +70 (beyond four thirds of the high limit).
  for (int y = 10; y <= 40; ++y) source[y * w + 45] = std::uint16_t(water + 60);
  source[30 * w + 45] = std::uint16_t(water + 70);
  Slice_Buffers b(source, w, h, water);
  int mean = 0, count = 0, search = 1, seeds = 0, regions = 0, largest = 0, smallest = 0;
  brain_segment_threshold_fill(b.source(), b.mask(), mean, count, w, h, search, 3, 30, water, seeds, regions, largest,
                               smallest);
  EXPECT_EQ(b.mask()[20 * w + 45], 1);
  EXPECT_EQ(b.mask()[30 * w + 45], 0);
}

}  // namespace

#include "tests/pipeline/ct_study.h"
#include "tests/support/test_support.h"

namespace {

// A real slice through the middle of the head: every method finds a brain of
// the expected density, and thresholding and seeded growth keep bone out.
TEST_F(BrainSegmentation, RealSliceOfTheHeadStudy) {
  KESTROVA_REQUIRE_DATA();
  const auto files = ct_study::files(test_support::data_dir());
  if (files.size() < 20) GTEST_SKIP() << "head CT study not found";
  ct_study::Slice s;
  ASSERT_TRUE(ct_study::read(files[13], s));
  EXPECT_EQ(s.reference, 1500);
  for (int method = 0; method < 3; ++method) {
    SCOPED_TRACE(method);
    Slice_Buffers b(s.pixels, s.width, s.height, s.reference);
    int mean = 0, count = 0, largest = 0, smallest = 0;
    if (method == 0) brain_segment_threshold(b.source(), b.mask(), mean, count, s.width, s.height);
    if (method == 1) brain_segment_raytrace(b.source(), b.mask(), mean, count, s.width, s.height, largest, smallest);
    if (method == 2) {
      int search = 1, seeds = 0, regions = 0;
      brain_segment_threshold_fill(b.source(), b.mask(), mean, count, s.width, s.height, search, 3, 30, s.reference,
                                   seeds, regions, largest, smallest);
      EXPECT_GE(regions, 1);
    }
    EXPECT_GT(count, 30000);
    EXPECT_GT(mean - s.reference, 10);
    EXPECT_LT(mean - s.reference, 60);
    // Ray tracing keeps everything inside the skull below its threshold (largest / 1.7).
    const int bone_hu = method == 1 ? 500 : 300;
    std::size_t bone = 0;
    for (std::size_t i = 0; i < s.pixels.size(); ++i)
      if (b.mask()[i] == 1 && int(s.pixels[i]) - s.reference > bone_hu) ++bone;
    EXPECT_EQ(bone, 0u);
  }
}

}  // namespace
