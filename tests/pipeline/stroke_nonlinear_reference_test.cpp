// The nonlinear stroke method against a plain rendering of its steps: every
// pass in its own loop and in its own order (column after column where the
// mask changes as it goes), on the phantom, on cut-outs of other shapes and on
// a real slice, with brain masks from each brain method.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "pipeline/brain_segmentation.h"
#include "pipeline/pipeline_buffers.h"
#include "pipeline/processing_options.h"
#include "pipeline/stroke_segmentation.h"
#include "tests/pipeline/ct_phantom.h"
#include "tests/pipeline/ct_study.h"
#include "tests/pipeline/slice_buffers.h"
#include "tests/support/test_support.h"

namespace {

// Mask values are 1 for brain, 0 for outside and 2 for stroke. c offsets the lower bound of
// candidate values from the reference, and n is the zero-neighbour count that the fourth pass
// needs. Each pass reads the mask as earlier passes left it.
void plain_nonlinear(const std::uint16_t* source, std::uint8_t* mask, int mean, int width, int height, int c, int n) {
  const int reference = Pipeline_Buffers.reference_level;
  // The reference cancels, so g = mean + stroke_low_limit - 30. For example, with mean = reference
  // + 30 and a low limit of 10, g = reference + 10 and the span is [reference - 20, reference +
  // 10].
  const int g = reference + Processing_Options.stroke_low_limit + mean - reference - 30;
  const int lo = reference - 20;
  const std::size_t count = std::size_t(width) * height;
  auto at = [&](int x, int y) { return std::size_t(y) * width + x; };
  auto inner = [&](int x, int y) { return x >= 1 && y >= 1 && x <= width - 2 && y <= height - 2; };
  // The entry copy lets the last step mark as 2 only pixels that came in as 1. Zeros that were
  // already present stay 0.
  const std::vector<std::uint8_t> entry(mask, mask + count);
  std::vector<std::int16_t> s(count);
  // Border pixels keep these starting values, because the first pass visits only the interior.
  for (std::size_t i = 0; i < count; ++i) s[i] = mask[i] == 1 ? std::int16_t(source[i]) : 0;
  // The first pass reads only source, so its order does not matter. In each 3x3 window, l counts
  // pixels at or above the reference and k counts pixels in [lo, g]. h sums the window, but
  // in-span pixels at or above the reference add only the reference. l <= 1 smooths the pixel to h
  // / 9. l > 1 gives reference - k + 1, which lies in reference - 8 .. reference + 1.
  for (int y = 1; y <= height - 2; ++y)
    for (int x = 1; x <= width - 2; ++x) {
      int l = 0, k = 0, h = 0;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const int q = source[at(x + dx, y + dy)];
          const bool in_span = q >= lo && q <= g;
          l += q >= reference;
          k += in_span;
          h += in_span && q >= reference ? reference : q;
        }
      const int p = source[at(x, y)];
      if (p >= lo && p <= g + 10 && l <= 1) s[at(x, y)] = std::int16_t(h / 9);
      if (p >= lo && p <= g && l > 1) s[at(x, y)] = std::int16_t(reference - k + 1);
    }
  // Because s was built from source, the pixels of this pass do not affect one another.
  for (int y = 1; y <= height - 2; ++y)
    for (int x = 1; x <= width - 2; ++x) {
      const std::size_t i = at(x, y);
      if (s[i] >= std::int16_t(lo) && s[i] <= std::int16_t(g) && mask[i] == 1) mask[i] = 0;
    }
  // This pass runs column by column and reads the mask live. A zero set on a pixel that is not yet
  // visited spreads again when that pixel's turn comes, but zeros set behind the sweep do not. It
  // can also clear border pixels and pixels marked 2, because only the centre must be 0.
  for (int x = 1; x <= width - 2; ++x)
    for (int y = 1; y <= height - 2; ++y) {
      if (mask[at(x, y)] != 0) continue;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
          if (source[at(x + dx, y + dy)] <= g + 10) mask[at(x + dx, y + dy)] = 0;
    }
  // The count includes the centre pixel itself.
  auto zeros_around = [&](const std::uint8_t* m, int x, int y) {
    int z = 0;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) z += m[at(x + dx, y + dy)] == 0;
    return z;
  };
  // The mask is read live, so a pixel cleared here counts toward the neighbours visited after it.
  // With c = -20 and n = 3, candidates lie strictly between reference - 20 and g and need at least
  // three zeros around them.
  for (int x = 1; x <= width - 2; ++x)
    for (int y = 1; y <= height - 2; ++y) {
      const std::size_t i = at(x, y);
      const int v = source[i];
      if (v > reference + c && v < g && mask[i] == 1 && zeros_around(mask, x, y) >= n) mask[i] = 0;
    }
  // Only pixels at least 3 from the edge are seeded or queued, so the neighbours of a popped pixel
  // stay inside the image. On images narrower than 7 pixels, no seed exists. The set that is
  // reached follows from adjacency and does not depend on the stack order.
  auto centre = [&](int x, int y) { return x >= 3 && y >= 3 && x <= width - 4 && y <= height - 4; };
  auto grows = [&](std::size_t i) {
    const int v = source[i];
    return mask[i] == 1 && v >= reference + c && v <= g + 10;
  };
  std::vector<int> queue;
  for (int y = 3; y <= height - 4; ++y)
    for (int x = 3; x <= width - 4; ++x)
      if (mask[at(x, y)] == 0) queue.push_back(int(at(x, y)));
  while (!queue.empty()) {
    const int p = queue.back();
    queue.pop_back();
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        const int qx = p % width + dx, qy = p / width + dy;
        if (!grows(at(qx, qy))) continue;
        mask[at(qx, qy)] = 0;
        if (centre(qx, qy)) queue.push_back(int(at(qx, qy)));
      }
  }
  // Each round judges every candidate against the snapshot taken before it, so removals within a
  // round do not cascade. The next round checks only the interior neighbours of this round's
  // removals, with duplicates dropped. The limit is tested only between rounds: starting from 1, a
  // first round that removes 100 pixels reaches 101 and stops, even though it removed all 100.
  int removed_total = 1;
  std::vector<int> check, removed;
  for (int y = 1; y <= height - 2; ++y)
    for (int x = 1; x <= width - 2; ++x) check.push_back(int(at(x, y)));
  do {
    const std::vector<std::uint8_t> before(mask, mask + count);
    std::sort(check.begin(), check.end());
    check.erase(std::unique(check.begin(), check.end()), check.end());
    removed.clear();
    for (int p : check)
      if (before[p] == 1 && zeros_around(before.data(), p % width, p / width) > 3) {
        mask[p] = 0;
        removed.push_back(p);
        ++removed_total;
      }
    check.clear();
    for (int p : removed)
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
          if (inner(p % width + dx, p / width + dy)) check.push_back(int(at(p % width + dx, p / width + dy)));
  } while (removed_total <= 100 && !removed.empty());
  // Pixels that were brain on entry and are now outside become stroke: the work image is set to 0
  // and the output to 255.
  for (std::size_t i = 0; i < count; ++i)
    if (mask[i] == 0 && entry[i] == 1) {
      mask[i] = 2;
      Pipeline_Buffers.work_image[i] = 0.0f;
      Pipeline_Buffers.output_image[i] = 255;
    }
}

// Points the chain's images at the buffers, as the run of each slice does.
void use(Slice_Buffers& b) {
  // Each Slice_Buffers constructor repoints the globals at itself, so the buffer about to run must
  // be plugged in again after any later construction.
  Pipeline_Buffers.work_image = b.work().data();
  Pipeline_Buffers.output_image = b.output().data();
}

struct Image {
  std::vector<std::uint16_t> pixels;
  int width, height, reference;
};

// The caller must keep x0 + width <= im.width and y0 + height <= im.height.
Image cut(const Image& im, int x0, int y0, int width, int height) {
  Image out{{}, width, height, im.reference};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) out.pixels.push_back(im.pixels[std::size_t(y + y0) * im.width + x + x0]);
  return out;
}

// Brain method 0 (threshold), 1 (ray tracing, with band pixels 2) or 2 (seeded growth).
int brain_mask(Slice_Buffers& b, int method) {
  // Only the mean is used. The other outputs are discarded, and search = 1 is passed as an input.
  int mean = 0, count = 0, largest = 0, smallest = 0, search = 1, seeds = 0, regions = 0;
  if (method == 0) brain_segment_threshold(b.source(), b.mask(), mean, count, b.width(), b.height());
  if (method == 1) brain_segment_raytrace(b.source(), b.mask(), mean, count, b.width(), b.height(), largest, smallest);
  if (method == 2)
    brain_segment_threshold_fill(b.source(), b.mask(), mean, count, b.width(), b.height(), search, 3, 30,
                                 Pipeline_Buffers.reference_level, seeds, regions, largest, smallest);
  return mean;
}

void expect_same_as_plain(const Image& im) {
  for (int method = 0; method < 3; ++method) {
    SCOPED_TRACE(testing::Message() << im.width << " x " << im.height << ", brain method " << method);
    reset_processing_options();
    Processing_Options.brain_low_threshold = -20, Processing_Options.brain_high_threshold = 50;
    Processing_Options.stroke_low_limit = 10;
    // fast is the most recently constructed buffer, so the brain method writes through globals
    // that point at it.
    Slice_Buffers fast(im.pixels, im.width, im.height, im.reference);
    const int mean = brain_mask(fast, method);
    Slice_Buffers plain(im.pixels, im.width, im.height, im.reference);
    // Both runs start from the same mask and output that the brain method left, including any band
    // pixels of 2.
    plain.mask_vector() = fast.mask_vector();
    plain.output() = fast.output();
    use(plain);
    plain_nonlinear(plain.source(), plain.mask(), mean, im.width, im.height, -20, 3);
    Slice_Buffers again(im.pixels, im.width, im.height, im.reference);
    again.mask_vector() = fast.mask_vector();
    again.output() = fast.output();
    use(again);
    stroke_segment_nonlinear(again.source(), again.mask(), mean, im.width, im.height, -20, 3);
    EXPECT_TRUE(again.mask_vector() == plain.mask_vector());
    EXPECT_TRUE(again.output() == plain.output());
    EXPECT_TRUE(again.work() == plain.work());
    // Requiring at least one stroke pixel keeps the three equality checks from passing on a run
    // that marks nothing.
    EXPECT_GT(std::count(plain.mask_vector().begin(), plain.mask_vector().end(), 2), 0);
  }
  reset_processing_options();
}

TEST(StrokeNonlinear, SameAsThePlainStepsOnThePhantom) {
  ct_phantom::Options o;
  o.lesion_hu = 20.0;
  const auto p = ct_phantom::make(o);
  const Image im{p.pixels, p.width, p.height, ct_phantom::water};
  expect_same_as_plain(im);
  // Cut-outs give the same content other widths and heights, which changes the column-major
  // visiting order.
  expect_same_as_plain(cut(im, 40, 100, 430, 300));
  expect_same_as_plain(cut(im, 100, 30, 300, 430));
}

TEST(StrokeNonlinear, SameAsThePlainStepsOnARealSlice) {
  KESTROVA_REQUIRE_DATA();
  const auto files = ct_study::files(test_support::data_dir());
  ct_study::Slice s;
  // At least 15 files are needed for index 14.
  ASSERT_GT(files.size(), 14u);
  ASSERT_TRUE(ct_study::read(files[14], s));
  const Image im{s.pixels, s.width, s.height, s.reference};
  expect_same_as_plain(im);
  expect_same_as_plain(cut(im, 20, 60, 470, 400));
}

// The mean is fixed at reference + 30, so g = reference + stroke_low_limit under the reset
// options.
void expect_same_as_plain(const std::vector<std::uint16_t>& pixels, const std::vector<std::uint8_t>& mask, int width,
                          int height, int reference) {
  reset_processing_options();
  Slice_Buffers plain(pixels, width, height, reference), fast(pixels, width, height, reference);
  plain.mask_vector() = mask;
  fast.mask_vector() = mask;
  use(plain);
  plain_nonlinear(plain.source(), plain.mask(), reference + 30, width, height, -20, 3);
  use(fast);
  stroke_segment_nonlinear(fast.source(), fast.mask(), reference + 30, width, height, -20, 3);
  EXPECT_TRUE(fast.mask_vector() == plain.mask_vector());
  EXPECT_TRUE(fast.output() == plain.output());
  EXPECT_TRUE(fast.work() == plain.work());
  reset_processing_options();
}

// Random samples around the limits and random masks (0, 1 and stroke 2) on
// small images of many shapes, down to the narrowest the method takes.
TEST(StrokeNonlinear, SameAsThePlainStepsOnRandomImages) {
  ct_phantom::Noise noise(7);
  const int reference = 1000;
  for (int round = 0; round < 60; ++round) {
    // Sizes range from 3 x 3 (round 0, where the first passes visit only the centre pixel) up to
    // 31 x 33.
    const int width = 3 + round % 29, height = 3 + (round * 7) % 31;
    SCOPED_TRACE(testing::Message() << width << " x " << height);
    std::vector<std::uint16_t> pixels(std::size_t(width) * height);
    std::vector<std::uint8_t> mask(pixels.size());
    for (std::size_t i = 0; i < pixels.size(); ++i) {
      // fabs makes the product non-negative before the int cast, so values fall in reference - 60
      // .. reference + 79.
      pixels[i] = std::uint16_t(reference - 60 + int(std::fabs(noise.next()) * 50.0) % 140);
      const double u = std::fabs(noise.next());
      mask[i] = u < 0.15 ? 0 : (u > 2.2 ? 2 : 1);
    }
    expect_same_as_plain(pixels, mask, width, height, reference);
  }
}

// Zeros along the first column (or row) only, beside a line of pixels a
// little darker than water among much darker ones: the edge is never visited,
// so only the neighbour-count rule can take the line, each pixel of it
// letting the next one in the visiting order fall.
TEST(StrokeNonlinear, SameAsThePlainStepsBesideAZeroEdge) {
  const int reference = 1000, width = 12, height = 9;
  for (const bool column : {true, false}) {
    SCOPED_TRACE(column ? "first column" : "first row");
    std::vector<std::uint16_t> pixels(std::size_t(width) * height);
    std::vector<std::uint8_t> mask(pixels.size(), 1);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const int along = column ? x : y;
        // At x = 1 (reference - 10), the 3x3 mean in the first pass is about reference - 44, which
        // is below lo, so the second pass leaves the line alone. Its value still lies in the
        // fourth pass's open span, with three zeros beside it from the edge.
        pixels[std::size_t(y) * width + x] = std::uint16_t(reference + (along == 1 ? -10 : -60));
        if (along == 0) mask[std::size_t(y) * width + x] = 0;
      }
    expect_same_as_plain(pixels, mask, width, height, reference);
  }
}

}  // namespace
