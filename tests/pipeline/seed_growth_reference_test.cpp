// Seeded region growth against a plain rendering of its steps: the seed window
// searched through a summed-area table of the qualifying pixels, both growths
// from every pixel they could start from. Same regions, seeds and mask.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "pipeline/brain_segmentation.h"
#include "tests/pipeline/ct_phantom.h"
#include "tests/pipeline/ct_study.h"
#include "tests/support/test_support.h"

namespace {

// Builds a summed-area table of `good` and scans candidate centres row by row, left to right,
// returning the first centre whose whole (2 * half + 1) square holds only good pixels. On success
// it writes that centre to sx, sy; when no square fits or none is full, it returns false and
// leaves sx, sy as they were.
bool plain_seed_window(const std::vector<std::uint8_t>& good, int width, int height, int half, int& sx, int& sy) {
  const int w1 = width + 1;
  // The table has one extra row and column that stay zero. That way entry (y + 1, x + 1) can hold
  // the count of good pixels in columns 0..x and rows 0..y, and the recurrence never reads outside
  // the table.
  std::vector<std::int32_t> table(std::size_t(w1) * (height + 1), 0);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      table[std::size_t(y + 1) * w1 + x + 1] = table[std::size_t(y) * w1 + x + 1] + table[std::size_t(y + 1) * w1 + x] -
                                               table[std::size_t(y) * w1 + x] + good[std::size_t(y) * width + x];
  // With half 0 (window sizes 0 and 1) the side is 1, so any single good pixel away from nothing
  // is a seed.
  const int side = 2 * half + 1;
  // Centres keep half pixels from every edge, so the square always lies inside the image. When
  // width or height is below side, the loops do not run and the search fails.
  for (int y = half; y < height - half; ++y)
    for (int x = half; x < width - half; ++x) {
      // x1 and y1 are one past the square, so the four-corner difference counts exactly the
      // square. For example, half 1 at (1, 1) gives x0 = y0 = 0 and x1 = y1 = 3, and the count
      // must reach 9.
      const int x0 = x - half, y0 = y - half, x1 = x + half + 1, y1 = y + half + 1;
      if (table[std::size_t(y1) * w1 + x1] - table[std::size_t(y0) * w1 + x1] - table[std::size_t(y1) * w1 + x0] +
              table[std::size_t(y0) * w1 + x0] ==
          side * side) {
        sx = x, sy = y;
        return true;
      }
    }
  return false;
}

// Reference growth, written as plain steps. Until no seed square is left, it takes the first full
// square of in-window pixels not yet in the mask and marks it 1. It then runs the first growth to
// a fixed point, then the second growth to a fixed point. It returns the number of regions and
// adds the same number to seeds.
int plain_grow(const std::uint16_t* source, std::uint8_t* mask, int width, int height, int reference, int low, int high,
               const Seed_Growth& growth, int& seeds) {
  const std::size_t n = std::size_t(width) * height;
  // The mask is cleared here, so a caller's prefill never survives. The mask ends holding only 0
  // and 1.
  std::fill(mask, mask + n, std::uint8_t(0));
  const int half = growth.window_size / 2;
  // Inclusive window around the reference. With reference 1000, low -20 and high 50, it accepts
  // 980..1050.
  auto in_window = [&](std::size_t i) { return source[i] >= reference + low && source[i] <= reference + high; };
  // The limit for the second growth: reference plus high times second_growth_factor, truncated
  // toward zero and passed through std::int16_t.
  const int upper = std::int16_t(std::int32_t(std::trunc(reference + high * growth.second_growth_factor)));
  const int m = growth.first_growth_margin;
  // Only mask pixels at least m from every edge spread in the first growth. With m 0, every mask
  // pixel spreads.
  auto is_centre = [&](int x, int y) { return x >= m && x < width - m && y >= m && y < height - m; };
  auto candidate = [&](int x, int y) {
    // The second growth skips the one-pixel border and only takes pixels strictly brighter than
    // the window's top and strictly below `upper`.
    if (x < 1 || y < 1 || x >= width - 1 || y >= height - 1) return false;
    const std::size_t i = std::size_t(y) * width + x;
    return mask[i] != 1 && source[i] > reference + high && source[i] < upper;
  };
  std::vector<std::uint8_t> good(n);
  int regions = 0;
  for (;;) {
    // Recomputed every round, so pixels already taken by a region cannot seed another.
    for (std::size_t i = 0; i < n; ++i) good[i] = in_window(i) && mask[i] != 1;
    int sx = 0, sy = 0;
    if (!plain_seed_window(good, width, height, half, sx, sy)) break;
    for (int y = sy - half; y <= sy + half; ++y)
      for (int x = sx - half; x <= sx + half; ++x) mask[std::size_t(y) * width + x] = 1;
    ++seeds, ++regions;
    // Both growths repeated over the whole image until nothing changes.
    for (bool changed = true; changed;) {
      changed = false;
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
          if (mask[std::size_t(y) * width + x] != 1 || !is_centre(x, y)) continue;
          for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
              if (x + dx < 0 || y + dy < 0 || x + dx >= width || y + dy >= height) continue;
              const std::size_t q = std::size_t(y + dy) * width + x + dx;
              if (mask[q] != 1 && in_window(q)) mask[q] = 1, changed = true;
            }
        }
    }
    // Second growth, run after the first and never followed by it again within a region. Here too
    // the condition only grows with the mask, so repeating passes reaches the same fixed point in
    // any order.
    for (bool changed = true; changed;) {
      changed = false;
      for (int y = 1; y < height - 1; ++y)
        for (int x = 1; x < width - 1; ++x) {
          if (!candidate(x, y)) continue;
          // The 3 x 3 count includes the candidate itself, which is never 1 at this point. So with
          // neighbour_count 4, five of its eight neighbours must already be marked.
          int c = 0;
          for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) c += mask[std::size_t(y + dy) * width + x + dx] == 1;
          if (c > growth.neighbour_count) mask[std::size_t(y) * width + x] = 1, changed = true;
        }
    }
  }
  return regions;
}

// Runs grow_seed_regions and plain_grow on the same slice with window -20..50 and compares region
// count, seed count and every mask byte. Both masks start at 7, so any pixel the fast path leaves
// unwritten differs from the cleared plain mask.
void expect_same_as_plain(const std::vector<std::uint16_t>& source, int width, int height, int reference,
                          const Seed_Growth& growth) {
  SCOPED_TRACE(testing::Message() << width << " x " << height << ", window " << growth.window_size);
  std::vector<std::uint8_t> fast(source.size(), 7), plain(source.size(), 7);
  int fast_seeds = 0, plain_seeds = 0, search = 1;
  const int regions =
      grow_seed_regions(source.data(), fast.data(), width, height, reference, -20, 50, growth, search, fast_seeds);
  EXPECT_EQ(regions, plain_grow(source.data(), plain.data(), width, height, reference, -20, 50, growth, plain_seeds));
  EXPECT_EQ(fast_seeds, plain_seeds);
  EXPECT_TRUE(fast == plain);
}

TEST(SeedGrowth, SameAsThePlainStepsOnThePhantomAndARealSlice) {
  const auto p = ct_phantom::make();
  // The phantom runs with default growth settings. The real slices compare against each slice's
  // own reference value.
  expect_same_as_plain(p.pixels, p.width, p.height, ct_phantom::water, Seed_Growth{});
  KESTROVA_REQUIRE_DATA();
  const auto files = ct_study::files(test_support::data_dir());
  ASSERT_GT(files.size(), 20u);
  for (int k : {3, 14, 20}) {
    ct_study::Slice s;
    ASSERT_TRUE(ct_study::read(files[std::size_t(k)], s));
    expect_same_as_plain(s.pixels, s.width, s.height, s.reference, Seed_Growth{});
  }
}

// Blocks of brain-like, brighter and outside samples on small images of many
// shapes, with small windows: several regions, windows at the edges, none at all.
TEST(SeedGrowth, SameAsThePlainStepsOnRandomBlocks) {
  // A fixed noise seed makes all 40 rounds produce the same images on every run.
  ct_phantom::Noise noise(11);
  const int reference = 1000;
  for (int round = 0; round < 40; ++round) {
    // Width runs 4..26, height 4..22 and block 1..4. For example, round 7 gives an 11 x 20 image
    // in blocks of 4.
    const int width = 4 + round % 23, height = 4 + (round * 5) % 19, block = 1 + round % 4;
    std::vector<std::uint16_t> source(std::size_t(width) * height);
    // One spare block column and row cover the partial blocks at the right and bottom edges. The
    // index below uses the same width / block + 1 stride.
    std::vector<int> kinds(std::size_t((width / block + 1) * (height / block + 1)));
    // The kind is trunc(|noise| x 3). Kind 0 maps to +20, inside the window; kind 1 to +60, above
    // it and so a second-growth candidate; every larger kind to -200, outside both.
    for (int& k : kinds) k = int(std::fabs(noise.next()) * 3.0);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const int k = kinds[std::size_t((y / block) * (width / block + 1) + x / block)];
        source[std::size_t(y) * width + x] = std::uint16_t(reference + (k == 0 ? 20 : k == 1 ? 60 : -200));
      }
    Seed_Growth growth;
    // Window sizes 0..4 give half 0, 0, 1, 1, 2, and margins run 0..2. This covers one-pixel
    // seeds, squares touching the edges and images too small for any square.
    growth.window_size = round % 5;
    growth.first_growth_margin = round % 3;
    expect_same_as_plain(source, width, height, reference, growth);
  }
}

}  // namespace
