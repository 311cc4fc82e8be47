// Stroke exclusion inside the brain mask of the phantom, and the linear map's rules.
#include <gtest/gtest.h>

#include <vector>

#include "pipeline/brain_segmentation.h"
#include "pipeline/pipeline_buffers.h"
#include "pipeline/processing_options.h"
#include "pipeline/stroke_segmentation.h"
#include "tests/pipeline/ct_phantom.h"
#include "tests/pipeline/slice_buffers.h"

namespace {

using ct_phantom::water;

class StrokeSegmentation : public ::testing::Test {
 protected:
  void SetUp() override { reset_processing_options(); }
  void TearDown() override { reset_processing_options(); }
};

// Brain mask by thresholding, then the stroke method; returns the brain mean.
int segment(Slice_Buffers& b, int method) {
  int mean = 0, count = 0;
  brain_segment_threshold(b.source(), b.mask(), mean, count, b.width(), b.height());
  switch (method) {
    case 0: stroke_segment_linear(b.source(), b.mask(), mean, b.width(), b.height()); break;
    case 1: stroke_segment_nonlinear(b.source(), b.mask(), mean, b.width(), b.height(), -20, 3); break;
    default: stroke_segment_adaptive(b.source(), b.mask(), mean, b.width(), b.height()); break;
  }
  return mean;
}

TEST_F(StrokeSegmentation, LinearMapLimits) {
  // Brain mean 30 above water, low limit 10, flexible 3: (v - 10) x 255 / 27. The limits
  // variant divides by P + high limit - R - low limit, with P = R + 24 and the defaults
  // (10, 13) also 27, and its kept pixels lose P from the work image.
  struct Case {
    int hu;
    int mask;
    int output;
  };
  const Case cases[] = {{10, 1, 0}, {9, 2, 255}, {5, 2, 255}, {37, 1, 255}, {38, 2, 255}, {20, 1, 94}};
  std::vector<std::uint16_t> source;
  for (const Case& c : cases) source.push_back(std::uint16_t(water + c.hu));
  source.push_back(std::uint16_t(water + 500));  // outside the brain
  for (const bool limits : {false, true}) {
    SCOPED_TRACE(limits ? "limits variant" : "linear");
    Slice_Buffers b(source, int(source.size()), 1, water);
    b.mask()[source.size() - 1] = 0;
    b.work()[source.size() - 1] = 77.0f;
    const int kept_offset = limits ? water + 24 : 0;
    if (limits)
      stroke_segment_limits(b.source(), b.mask(), kept_offset, b.width(), 1);
    else
      stroke_segment_linear(b.source(), b.mask(), water + 30, b.width(), 1);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
      SCOPED_TRACE(cases[i].hu);
      EXPECT_EQ(b.mask()[i], cases[i].mask);
      EXPECT_EQ(b.output()[i], cases[i].output);
      if (cases[i].mask == 2) {
        EXPECT_EQ(b.work()[i], 0.0f);
      } else {
        EXPECT_EQ(b.work()[i], float(source[i] - kept_offset));  // the chain subtracts the mean later
      }
    }
    EXPECT_EQ(b.work()[source.size() - 1], 0.0f);
  }
}

TEST_F(StrokeSegmentation, LinearMapWithoutSpanExcludesNothing) {
  Processing_Options.stroke_flexible = 30.0f;
  std::vector<std::uint16_t> source = {std::uint16_t(water + 2), std::uint16_t(water + 60)};
  Slice_Buffers b(source, 2, 1, water);
  stroke_segment_linear(b.source(), b.mask(), water + 30, 2, 1);
  EXPECT_EQ(b.mask()[0], 1);
  EXPECT_EQ(b.mask()[1], 1);
  // The limits variant's span is 0 for P = R - 3: every brain pixel stays, previewed as 0.
  Slice_Buffers flat(source, 2, 1, water);
  stroke_segment_limits(flat.source(), flat.mask(), water - 3, 2, 1);
  EXPECT_EQ(flat.mask()[0], 1);
  EXPECT_EQ(flat.mask()[1], 1);
  EXPECT_EQ(flat.output()[1], 0);
}

TEST_F(StrokeSegmentation, EveryMethodMarksTheDarkLesion) {
  const auto phantom = ct_phantom::make();
  std::vector<std::uint8_t> healthy(phantom.brain.size());
  for (std::size_t i = 0; i < healthy.size(); ++i) healthy[i] = phantom.brain[i] && !phantom.lesion[i];
  for (int method = 0; method < 3; ++method) {
    SCOPED_TRACE(method);
    Slice_Buffers b(phantom);
    segment(b, method);
    EXPECT_GT(fraction(b.mask_vector(), phantom.lesion, 2), 0.8);
    EXPECT_LT(fraction(b.mask_vector(), healthy, 2), 0.05);
    for (std::size_t i = 0; i < phantom.lesion.size(); ++i)
      if (b.mask()[i] == 2) {
        ASSERT_EQ(b.output()[i], 255);
        ASSERT_EQ(b.work()[i], 0.0f);
      }
  }
}

// A uniform brain has no stroke. The nonlinear method's erosion still takes
// the ragged corners of the mask's edge, so its check keeps off the edge.
TEST_F(StrokeSegmentation, UniformBrainMarksNothing) {
  ct_phantom::Options o;
  o.uniform_brain = true;
  o.lesion_radius = 0;
  const auto phantom = ct_phantom::make(o);
  std::vector<std::uint8_t> interior(phantom.brain.size(), 0);
  for (int y = 3; y < phantom.height - 3; ++y)
    for (int x = 3; x < phantom.width - 3; ++x) {
      bool all = true;
      for (int dy = -3; dy <= 3 && all; ++dy)
        for (int dx = -3; dx <= 3 && all; ++dx) all = phantom.brain[phantom.at(x + dx, y + dy)];
      interior[phantom.at(x, y)] = all;
    }
  for (int method = 0; method < 3; ++method) {
    SCOPED_TRACE(method);
    Slice_Buffers b(phantom);
    segment(b, method);
    EXPECT_EQ(fraction(b.mask_vector(), method == 1 ? interior : phantom.brain, 2), 0.0);
  }
}

TEST_F(StrokeSegmentation, EmptyMaskChangesNothing) {
  const auto phantom = ct_phantom::make({.size = 64});
  for (int method = 0; method < 3; ++method) {
    SCOPED_TRACE(method);
    Slice_Buffers b(phantom);
    std::fill(b.mask_vector().begin(), b.mask_vector().end(), 0);
    const auto output = b.output();
    if (method == 0) stroke_segment_linear(b.source(), b.mask(), water + 35, 64, 64);
    if (method == 1) stroke_segment_nonlinear(b.source(), b.mask(), water + 35, 64, 64, -20, 3);
    if (method == 2) stroke_segment_adaptive(b.source(), b.mask(), water + 35, 64, 64);
    for (auto m : b.mask_vector()) ASSERT_EQ(m, 0);
    EXPECT_EQ(b.output(), output);
  }
}

TEST_F(StrokeSegmentation, RowFillStaysOffColumnZeroOnItsWay) {
  // 0 fillable, 5 a wall. The seed in row 1 extends left only to column 1.
  std::vector<std::uint8_t> image = {
      0, 0, 0, 0,  //
      0, 1, 0, 5,  //
      0, 0, 5, 0,  //
      0, 0, 0, 0,  //
  };
  stroke_row_fill(image.data(), 4, 4, 1, 2, [](std::uint8_t v) { return v == 0; });
  const std::vector<std::uint8_t> expected = {
      0, 0, 0, 0,  // row 1 marks nothing above itself
      0, 2, 2, 5,  //
      0, 2, 5, 0,  // reached from row 1; extends left only to column 1
      0, 0, 0, 0,  // a run below row height - 3 marks nothing under it
  };
  EXPECT_EQ(image, expected);
}

}  // namespace
