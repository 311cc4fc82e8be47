/*
 * Checks a hexagonal-lattice lifting transform from its geometry up to full round trips. It covers
 * the tap rings of three geometries, position folding and padding, band sizes per level, the coset
 * split and merge, and the predict and update steps. It also runs the forward transform and
 * compares its padded reconstruction and its cropped, rescaled inverse with the mirrored input.
 * Helpers build a deterministic test image and the filter sets: the built-in default, an empty set
 * that leaves cosets unfiltered, and every set file that loads from the program folder. The step
 * tests call the building blocks directly and compare them with what hex_forward stores.
 */
#include "transforms/hex_transform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "platform/system.h"

namespace {

// Smooth sinusoid with a (7i + 13j) mod 11 ripple added, so the image is neither constant nor a
// plane; its values stay within 60 to 150.
std::vector<float> test_image(int width, int height) {
  // Widening to size_t before multiplying keeps width * height from overflowing int.
  std::vector<float> image(static_cast<std::size_t>(width) * height);
  for (int i = 0; i < height; ++i)
    for (int j = 0; j < width; ++j)
      image[static_cast<std::size_t>(i) * width + j] =
          100.0f + 40.0f * std::sin(0.3f * j) * std::cos(0.2f * i) + static_cast<float>((i * 7 + j * 13) % 11);
  return image;
}

Hex_Filter_Set default_set() {
  Hex_Filter_Set set;
  hex_default_filter_set(set);
  return set;
}

// Named set with no weight lists; with it the forward transform leaves each band equal to its raw
// coset, as EmptySetKeepsTheCosets checks.
Hex_Filter_Set empty_set() { return Hex_Filter_Set{"empty", {}, {}}; }

// The installed sets (HEXfilterSet.ini beside the program), and the built-in one.
std::vector<Hex_Filter_Set> shipped_sets() {
  // The built-in set comes first, so the list is never empty even when the folder holds no set
  // files.
  std::vector<Hex_Filter_Set> sets{default_set()};
  Hex_Set_List_Record list;
  // A failed list rebuild, or a file whose load status is not loaded, is skipped without error,
  // leaving only the sets that did load.
  if (hex_set_list_rebuild(platform::program_folder(), list))
    for (const std::string& path : list.paths) {
      Hex_Filter_Set set;
      if (hex_load_filter_set(path, set) == Hex_Load_Status::loaded) sets.push_back(set);
    }
  return sets;
}

using Offsets = std::set<std::pair<int, int>>;

// Gathers a ring's taps as (x, y) pairs in a set, so comparisons ignore tap order; duplicate taps
// would collapse, which the tap_count check beside it catches.
Offsets offsets_of(const Hex_Tap_Ring& ring) {
  Offsets o;
  for (int t = 0; t < ring.tap_count; ++t) o.emplace(ring.x_offsets[t], ring.y_offsets[t]);
  return o;
}

TEST(HexTransformGeometry, FirstSixRingsOfEachGeometry) {
  struct Ring {
    int squared;
    Offsets taps;
  };
  // Geometry A uses even offsets; each entry pairs a ring's squared radius with its taps, e.g.
  // ring 5 has 2² + 8² = 68.
  const std::vector<Ring> a = {
      {4, {{2, 0}, {-2, 0}}},
      {16, {{0, 4}, {0, -4}}},
      {32, {{4, 4}, {4, -4}, {-4, 4}, {-4, -4}}},
      {36, {{6, 0}, {-6, 0}}},
      {68, {{2, 8}, {2, -8}, {-2, 8}, {-2, -8}}},
      {80, {{8, 4}, {8, -4}, {-8, 4}, {-8, -4}}},
  };
  // Geometries B and C have two point-symmetric taps per ring, and C is B with x negated, e.g. B's
  // ring 1 (-1, 2), (1, -2) against C's (1, 2), (-1, -2).
  const std::vector<Ring> b = {
      {5, {{-1, 2}, {1, -2}}}, {13, {{3, 2}, {-3, -2}}},  {29, {{5, -2}, {-5, 2}}},
      {37, {{1, 6}, {-1, -6}}}, {45, {{3, -6}, {-3, 6}}}, {53, {{7, 2}, {-7, -2}}},
  };
  const std::vector<Ring> c = {
      {5, {{1, 2}, {-1, -2}}}, {13, {{3, -2}, {-3, 2}}},  {29, {{5, 2}, {-5, -2}}},
      {37, {{1, -6}, {-1, 6}}}, {45, {{3, 6}, {-3, -6}}}, {53, {{7, -2}, {-7, 2}}},
  };
  const std::pair<std::vector<Hex_Tap_Ring>, const std::vector<Ring>*> tables[] = {
      {hex_tap_rings_a(6), &a}, {hex_tap_rings_b(6), &b}, {hex_tap_rings_c(6), &c}};
  for (const auto& [rings, expected] : tables) {
    ASSERT_EQ(rings.size(), 6u);
    for (std::size_t r = 0; r < 6; ++r) {
      SCOPED_TRACE(r + 1);
      EXPECT_EQ(offsets_of(rings[r]), (*expected)[r].taps);
      EXPECT_EQ(rings[r].tap_count, static_cast<int>((*expected)[r].taps.size()));
      // Radius is the square root of the squared distance, e.g. ring 6 of geometry B: sqrt(7² +
      // 2²) = sqrt(53).
      EXPECT_FLOAT_EQ(rings[r].radius, std::sqrt(static_cast<float>((*expected)[r].squared)));
    }
  }
  // Asking for zero rings gives an empty list rather than a failure.
  EXPECT_TRUE(hex_tap_rings_a(0).empty());
  EXPECT_EQ(hex_tap_rings_b(40).size(), 40u);  // lists have no upper bound
}

TEST(HexTransformGeometry, PositionsFoldsAndPadding) {
  // Folding in a band 4 wide: -1, 4 and 5 read columns 1, 0 and 1.
  for (auto [in, out] : {std::pair{-1, 1}, {4, 0}, {5, 1}, {-6, 2}, {2, 2}})
    EXPECT_EQ(hex_fold_position({in, 0}, 4, 1).x, out) << in;
  // With the same arguments, y = 3 folds back to row 0.
  EXPECT_EQ(hex_fold_position({0, 3}, 4, 1).y, 0);
  // Coset-0 lattice positions map back to their band positions.
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x) {
      // Each coset-0 position of a 5 x 5 grid of band samples, converted back by
      // hex_lattice_to_band, must give the same band coordinates.
      Hex_Band_Position p = hex_coset_position(0, x, y);
      Hex_Band_Position back = hex_lattice_to_band(p.x, p.y);
      EXPECT_EQ(back.x, x);
      EXPECT_EQ(back.y, y);
    }
  EXPECT_EQ(hex_lattice_to_band(-2, -4).y, -1);
  EXPECT_EQ(hex_lattice_to_band(-2, -4).x, 0);  // r = -1 for a negative odd row
  // 104 is the smallest multiple of 8 = 2³ not below 100, and 96 already is one.
  EXPECT_EQ(hex_pad_size(100, 3), 104);
  EXPECT_EQ(hex_pad_size(96, 3), 96);
}

TEST(HexTransform, BandSizesPerLevel) {
  struct Case {
    int width, height, levels, padded_width, padded_height;
    std::vector<std::pair<int, int>> bands;
  };
  // Each level halves the band: 5 x 3 pads to 8 x 4, then bands of 4 x 2 and 2 x 1; 4 x 4 at three
  // levels pads up to 8 x 8 so the third level still has a 1 x 1 band.
  const Case cases[] = {
      {5, 3, 2, 8, 4, {{4, 2}, {2, 1}}},
      {512, 512, 6, 512, 512, {{256, 256}, {128, 128}, {64, 64}, {32, 32}, {16, 16}, {8, 8}}},
      {4, 4, 3, 8, 8, {{4, 4}, {2, 2}, {1, 1}}},
  };
  const Hex_Filter_Set set = default_set();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    std::vector<float> image = test_image(c.width, c.height);
    auto t = hex_forward(c.width, c.height, image.data(), c.levels, set);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->padded_width, c.padded_width);
    EXPECT_EQ(t->padded_height, c.padded_height);
    ASSERT_EQ(t->level_records.size(), c.bands.size());
    for (std::size_t l = 0; l < c.bands.size(); ++l) {
      const Hex_Level& level = t->level_records[l];
      const std::size_t n = static_cast<std::size_t>(c.bands[l].first) * c.bands[l].second;
      EXPECT_EQ(level.band_width, c.bands[l].first);
      EXPECT_EQ(level.band_height, c.bands[l].second);
      // Level records are stored finest first, with level_index equal to their position.
      EXPECT_EQ(level.level_index, static_cast<int>(l));
      EXPECT_EQ(level.detail1.size(), n);
      EXPECT_EQ(level.detail3.size(), n);
      // Only the coarsest level keeps a low band.
      EXPECT_EQ(level.low.size(), l + 1 == c.bands.size() ? n : 0u);
    }
  }
}

TEST(HexTransform, RefusesImagesTooSmallForTheLevels) {
  const Hex_Filter_Set set = default_set();
  // One 16 x 16 buffer serves every call below and is large enough for each requested size.
  std::vector<float> image = test_image(16, 16);
  EXPECT_EQ(hex_forward(3, 16, image.data(), 4, set), nullptr);  // 3 < 2^3
  // Height 7 is below 2³ as well.
  EXPECT_EQ(hex_forward(16, 7, image.data(), 4, set), nullptr);
  // Zero levels is refused outright.
  EXPECT_EQ(hex_forward(16, 16, image.data(), 0, set), nullptr);
  EXPECT_NE(hex_forward(8, 8, image.data(), 4, set), nullptr);  // 8 = 2^3: reflected once
  // A 1 x 1 image supports one level but not two.
  EXPECT_FALSE(hex_size_supported(1, 1, 2));
  EXPECT_TRUE(hex_size_supported(1, 1, 1));
}

TEST(HexTransform, EmptySetKeepsTheCosets) {
  const Hex_Filter_Set set = empty_set();
  const int w = 6, h = 4;
  std::vector<float> image = test_image(w, h);
  // One level with the empty set, so the bands should hold the input samples unchanged.
  auto t = hex_forward(w, h, image.data(), 1, set);
  ASSERT_NE(t, nullptr);
  const Hex_Level& level = t->level_records[0];
  // Sample (j, i) is in coset 0/1 on even rows and 3/2 on odd rows by the parity of j + i/2.
  for (int i = 0; i < h; ++i)
    for (int j = 0; j < w; ++j) {
      const bool odd = ((j + i / 2) & 1) != 0;
      const int coset = (i % 2 == 0) ? (odd ? 1 : 0) : (odd ? 2 : 3);
      const std::vector<float>* bands[4] = {&level.low, &level.detail1, &level.detail2, &level.detail3};
      // Band index is (i / 2) * (w / 2) + j / 2: sample j = 3, i = 2 has (3 + 1) & 1 = 0, so it is
      // coset 0 and lands in low at 1 * 3 + 1 = 4.
      EXPECT_EQ((*bands[coset])[static_cast<std::size_t>(i / 2) * (w / 2) + j / 2], image[i * w + j]);
    }
  std::vector<float> extended = hex_extend_image(image.data(), w, h, t->padded_width, t->padded_height);
  // Exact equality: with no weights no rounding is expected, so the padded reconstruction is the
  // mirrored extension itself.
  EXPECT_EQ(t->reconstruct_padded(), extended);
}

TEST(HexTransform, ExtensionMirrorsColumnsAndRows) {
  const float image[] = {1, 2, 3, 4, 5, 6};  // 3 x 2
  std::vector<float> e = hex_extend_image(image, 3, 2, 4, 4);
  // Column 3 repeats column 2, and rows 2 and 3 repeat rows 1 and 0 in reverse order, so the edge
  // sample is duplicated at each mirror.
  EXPECT_EQ(e, (std::vector<float>{1, 2, 3, 3, 4, 5, 6, 6, 4, 5, 6, 6, 1, 2, 3, 3}));
}

// Details vanish away from the border for a plane in lattice coordinates: every list's
// weights sum to 1 and the rings are point-symmetric.
TEST(HexTransform, DefaultSetPredictsPlanesExactly) {
  const int w = 32, h = 32;
  std::vector<float> image(w * h);
  for (int i = 0; i < h; ++i)
    for (int j = 0; j < w; ++j) image[i * w + j] = 3.0f * (2 * j + (i & 1)) - 2.0f * (2 * i);
  const Hex_Filter_Set set = default_set();
  auto t = hex_forward(w, h, image.data(), 1, set);
  ASSERT_NE(t, nullptr);
  const Hex_Level& level = t->level_records[0];
  // Three band samples are skipped at each edge, where rings reach folded positions and the plane
  // no longer holds.
  for (int y = 3; y < level.band_height - 3; ++y)
    for (int x = 3; x < level.band_width - 3; ++x) {
      const std::size_t b = static_cast<std::size_t>(y) * level.band_width + x;
      EXPECT_NEAR(level.detail1[b], 0.0f, 1e-3f);
      EXPECT_NEAR(level.detail2[b], 0.0f, 1e-3f);
      EXPECT_NEAR(level.detail3[b], 0.0f, 1e-3f);
    }
}

// The crop and rescale of the inverse, written out from their description.
std::vector<float> expected_output(const std::vector<float>& padded, int pw, int w, int h, float lo, float hi) {
  std::vector<float> out(static_cast<std::size_t>(w) * h);
  for (int i = 0; i < h; ++i)
    for (int j = 0; j < w; ++j) {
      const float* row = &padded[static_cast<std::size_t>(i) * pw];
      out[i * w + j] = (i % 2 == 0) ? row[j] : (j == 0 ? (row[0] + row[pw - 1]) / 2 : (row[j] + row[j - 1]) / 2);
    }
  auto [m, big_m] = std::minmax_element(out.begin(), out.end());
  const float mn = *m, mx = *big_m;
  for (float& v : out) v = (hi - lo) * (v - mn) / (mx - mn) + lo;
  return out;
}

TEST(HexTransform, ReconstructsOddAndEvenSizesWithTheShippedSets) {
  struct Case {
    int width, height, levels;
  };
  // Odd widths and heights, sizes already a multiple of 2^levels (64 x 48 at 4) and a size that
  // needs padding (100 x 96 at 3 pads to 104 x 96) run with every set.
  const Case cases[] = {{5, 3, 2}, {64, 48, 4}, {37, 29, 3}, {100, 96, 3}, {33, 65, 6}};
  for (const Hex_Filter_Set& set : shipped_sets()) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << set.name << " " << c.width << "x" << c.height << " levels " << c.levels);
      std::vector<float> image = test_image(c.width, c.height);
      auto t = hex_forward(c.width, c.height, image.data(), c.levels, set);
      ASSERT_NE(t, nullptr);
      auto [lo, hi] = std::minmax_element(image.begin(), image.end());
      // The forward pass records the input's exact minimum and maximum, the range the inverse
      // rescales to.
      EXPECT_EQ(t->float_minimum, *lo);
      EXPECT_EQ(t->float_maximum, *hi);
      std::vector<float> extended = hex_extend_image(image.data(), c.width, c.height, t->padded_width, t->padded_height);
      std::vector<float> padded = t->reconstruct_padded();
      ASSERT_EQ(padded.size(), extended.size());
      // The 2e-3 tolerance is absolute, on samples between 60 and 150.
      for (std::size_t k = 0; k < padded.size(); ++k) ASSERT_NEAR(padded[k], extended[k], 2e-3f) << k;

      std::vector<float> output(image.size());
      // hex_inverse writes width * height samples: the padded reconstruction cropped and rescaled
      // as expected_output describes.
      t->hex_inverse(output.data());
      std::vector<float> expected = expected_output(extended, t->padded_width, c.width, c.height, *lo, *hi);
      for (std::size_t k = 0; k < output.size(); ++k) ASSERT_NEAR(output[k], expected[k], 2e-3f) << k;

      // The level records stay: a second inverse gives the same image.
      std::vector<float> again(image.size());
      t->hex_inverse(again.data());
      EXPECT_EQ(again, output);
    }
  }
}

TEST(HexTransform, ConstantImageRescalesWithoutDividingByZero) {
  const Hex_Filter_Set set = default_set();
  std::vector<float> image(20 * 12, 42.0f);
  auto t = hex_forward(20, 12, image.data(), 2, set);
  ASSERT_NE(t, nullptr);
  // The output starts at -1 so any sample left unwritten would fail the check.
  std::vector<float> output(image.size(), -1.0f);
  t->hex_inverse(output.data());
  // With minimum equal to maximum the rescale has no range; the constant itself must come back,
  // not NaN.
  for (float v : output) EXPECT_EQ(v, 42.0f);

  // Coefficients zeroed by an enhancement: a constant reconstruction of a varied input
  // lands in the middle of the input's range.
  std::vector<float> ramp(16 * 16);
  // Each row ramps 0 to 15, so the input's range midpoint is (0 + 15) / 2 = 7.5.
  for (std::size_t k = 0; k < ramp.size(); ++k) ramp[k] = static_cast<float>(k % 16);
  auto r = hex_forward(16, 16, ramp.data(), 2, set);
  // Zeroing every detail band and setting every low band to 5 makes the reconstruction flat.
  for (Hex_Level& level : r->level_records) {
    std::fill(level.detail1.begin(), level.detail1.end(), 0.0f);
    std::fill(level.detail2.begin(), level.detail2.end(), 0.0f);
    std::fill(level.detail3.begin(), level.detail3.end(), 0.0f);
    std::fill(level.low.begin(), level.low.end(), 5.0f);
  }
  std::vector<float> flat(ramp.size());
  r->hex_inverse(flat.data());
  for (float v : flat) EXPECT_EQ(v, 7.5f);
}

TEST(HexTransform, IntegerVariantKeepsTheIntegerRange) {
  const Hex_Filter_Set set = default_set();
  const int w = 24, h = 18;
  std::vector<std::int32_t> image(w * h);
  // Values stay within 1000 to 3999, so the u16 output below can hold them unchanged.
  for (int k = 0; k < w * h; ++k) image[k] = 1000 + (k * 37) % 3000;
  auto t = hex_forward_int(w, h, image.data(), 3, set);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->integer_minimum, *std::min_element(image.begin(), image.end()));
  EXPECT_EQ(t->integer_maximum, *std::max_element(image.begin(), image.end()));
  std::vector<std::int32_t> out(image.size());
  t->hex_inverse_int(out.data());
  // The integer inverse reaches exactly the recorded minimum and maximum.
  EXPECT_EQ(*std::min_element(out.begin(), out.end()), t->integer_minimum);
  EXPECT_EQ(*std::max_element(out.begin(), out.end()), t->integer_maximum);
  std::vector<std::uint16_t> out16(image.size());
  t->hex_inverse_u16(out16.data());
  // Within 16-bit range the u16 inverse equals the int32 one, sample for sample.
  for (std::size_t k = 0; k < out.size(); ++k) EXPECT_EQ(out16[k], out[k]);

  std::vector<std::uint16_t> samples(w * h, 7);
  EXPECT_TRUE(hex_forward_u16(w, h, samples.data(), 3, set));
  // 2 x 2 is too small for three levels, as with the float forward.
  EXPECT_FALSE(hex_forward_u16(2, 2, samples.data(), 3, set));
}

TEST(HexTransform, ReleaseDropsBandsAndRings) {
  const Hex_Filter_Set set = default_set();
  std::vector<float> image = test_image(16, 16);
  auto t = hex_forward(16, 16, image.data(), 2, set);
  // After release the transform holds no bands or rings, and reconstruct_padded then yields an
  // empty vector.
  t->hex_release();
  EXPECT_TRUE(t->level_records.empty());
  EXPECT_TRUE(t->tap_rings[hex_predict1_rings].empty());
  EXPECT_TRUE(t->reconstruct_padded().empty());
}

TEST(HexTransform, MinMaxLeavesOutputsForNoValues) {
  float lo = 1.0f, hi = 2.0f;
  const float v[] = {5.0f, -3.0f};
  // A count of zero leaves lo and hi at the caller's starting values.
  hex_min_max_float(v, 0, lo, hi);
  EXPECT_EQ(lo, 1.0f);
  EXPECT_EQ(hi, 2.0f);
  hex_min_max_float(v, 2, lo, hi);
  EXPECT_EQ(lo, -3.0f);
  EXPECT_EQ(hi, 5.0f);
}

TEST(HexTransform, MinAndMaxAlone) {
  const std::int32_t ints[] = {3, -7, 5, 0};
  const float floats[] = {2.5f, -0.5f, 9.25f};
  EXPECT_EQ(hex_min_int(ints, 4), -7);
  EXPECT_EQ(hex_max_int(ints, 4), 5);
  EXPECT_EQ(hex_min_float(floats, 3), -0.5f);
  EXPECT_EQ(hex_max_float(floats, 3), 9.25f);
  // With no values the single min and max helpers return 0, also for a negative count.
  EXPECT_EQ(hex_min_int(ints, 0), 0);
  EXPECT_EQ(hex_max_float(floats, -1), 0.0f);
}

// In these cases coset 1 sits at x = 4 * band_x + 2 on even band rows and 4 * band_x on odd ones,
// with y = 4 * band_y. Coset 2 is coset 1 plus (1, 2); coset 3 is coset 1 plus (-1, 2) on even
// band rows and plus (3, 2) on odd ones.
TEST(HexTransformSteps, CosetPositionsOfEachBand) {
  struct Case {
    int band_x, band_y;
    Hex_Band_Position p1, p2, p3;
  };
  const Case cases[] = {
      {0, 0, {2, 0}, {3, 2}, {1, 2}},
      {1, 0, {6, 0}, {7, 2}, {5, 2}},
      {1, 1, {4, 4}, {5, 6}, {7, 6}},
      {2, 3, {8, 12}, {9, 14}, {11, 14}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.band_x << "," << c.band_y);
    const Hex_Band_Position p1 = hex_pos1(c.band_x, c.band_y), p2 = hex_pos2(c.band_x, c.band_y),
                            p3 = hex_pos3(c.band_x, c.band_y);
    EXPECT_EQ(std::make_pair(p1.x, p1.y), std::make_pair(c.p1.x, c.p1.y));
    EXPECT_EQ(std::make_pair(p2.x, p2.y), std::make_pair(c.p2.x, c.p2.y));
    EXPECT_EQ(std::make_pair(p3.x, p3.y), std::make_pair(c.p3.x, c.p3.y));
  }
}

// Rows read by coset 0101, 3232, 1010, 2323; sample (j, i) goes to (j / 2, i / 2).
TEST(HexTransformSteps, SplitAndMergeCosets) {
  // 4 x 4 ramp 0 to 15: row 0 (cosets 0101) puts 0 and 2 in coset 0 and 1 and 3 in coset 1; row 2
  // (1010) puts 9 and 11 in coset 0.
  std::vector<float> image(16);
  for (int k = 0; k < 16; ++k) image[k] = static_cast<float>(k);
  std::array<std::vector<float>, 4> c;
  hex_split_cosets(image, 2, 2, c);
  EXPECT_EQ(c[0], (std::vector<float>{0, 2, 9, 11}));
  EXPECT_EQ(c[1], (std::vector<float>{1, 3, 8, 10}));
  EXPECT_EQ(c[2], (std::vector<float>{5, 7, 12, 14}));
  EXPECT_EQ(c[3], (std::vector<float>{4, 6, 13, 15}));
  // Merging the four bands back in order 0 to 3 reproduces the image exactly.
  EXPECT_EQ(hex_merge_cosets({&c[0], &c[1], &c[2], &c[3]}, 2, 2), image);

  std::vector<float> sum, difference;
  hex_add_bands(c[0], c[1], sum);
  hex_subtract_bands(c[0], c[1], difference);
  // Element-wise: 0 + 1, 2 + 3, 9 + 8, 11 + 10.
  EXPECT_EQ(sum, (std::vector<float>{1, 5, 17, 21}));
  EXPECT_EQ(difference, (std::vector<float>{-1, -1, 1, 1}));
}

// One weight on ring 1 of each step: the prediction is the mean of the two nearest coset-0
// samples, positions folded at the band's edges.
TEST(HexTransformSteps, PredictAndUpdateOfSingleRings) {
  const Hex_Filter_Set set{"ring1", {{{1.0f}, {1.0f}, {1.0f}}}, {{{1.0f}, {}, {}}}};
  const std::vector<float> image(16, 0.0f);
  // The zero image only serves to get the rings hex_forward builds from the set; the steps below
  // are fed their own bands.
  auto t = hex_forward(4, 4, image.data(), 1, set);
  ASSERT_TRUE(t);
  const std::vector<float> c0{10, 20, 30, 40};
  // Coset 1, row 0: taps (X, 0) and (X + 1, 0), 2 folding to 0; row 1: (X - 1, 1) and (X, 1).
  EXPECT_EQ(hex_predict1(*t, c0, 2, 2), (std::vector<float>{15, 15, 35, 35}));
  // Coset 2 (geometry B, taps (-1, 2) and (1, -2)): (0, 0) at lattice (3, 2) reads band
  // (0, 1) and (1, 0); row 1 reads row 2, folded to row 0. Coset 3 mirrors the taps.
  EXPECT_EQ(hex_predict2(*t, c0, 2, 2), (std::vector<float>{25, 25, 20, 30}));
  EXPECT_EQ(hex_predict3(*t, c0, 2, 2), (std::vector<float>{20, 30, 25, 25}));
  // The update term of detail band 1 alone takes the same ring-1 means over it.
  const std::vector<float> zero(4, 0.0f);
  EXPECT_EQ(hex_update(*t, c0, zero, zero, 2, 2), (std::vector<float>{15, 15, 35, 35}));
}

// A level is the split, the three predictions subtracted, and the update added; its
// inverse gives the input back.
TEST(HexTransformSteps, LevelIsComposedOfItsSteps) {
  const Hex_Filter_Set set = default_set();
  const std::vector<float> image = test_image(16, 8);
  auto t = hex_forward(16, 8, image.data(), 1, set);
  ASSERT_TRUE(t);
  // A fresh level sized for one level of a 16 x 8 image; hex_forward_level fills its four bands.
  Hex_Level level;
  level.band_width = 8;
  level.band_height = 4;
  hex_forward_level(*t, image, level);
  std::array<std::vector<float>, 4> c;
  hex_split_cosets(image, 8, 4, c);
  std::vector<float> d1, d2, d3, low;
  hex_subtract_bands(c[1], hex_predict1(*t, c[0], 8, 4), d1);
  hex_subtract_bands(c[2], hex_predict2(*t, c[0], 8, 4), d2);
  hex_subtract_bands(c[3], hex_predict3(*t, c[0], 8, 4), d3);
  // The update is built from the three detail bands, so it follows all three predictions, and it
  // is added to coset 0 to give the low band.
  hex_add_bands(c[0], hex_update(*t, d1, d2, d3, 8, 4), low);
  EXPECT_EQ(level.detail1, d1);
  EXPECT_EQ(level.detail2, d2);
  EXPECT_EQ(level.detail3, d3);
  EXPECT_EQ(level.low, low);
  // hex_forward's own first level matches the step-by-step one.
  EXPECT_EQ(level.detail1, t->level_records[0].detail1);
  // The inverse takes the low band as a separate argument alongside the level's details.
  const std::vector<float> back = hex_inverse_level(*t, level, level.low);
  ASSERT_EQ(back.size(), image.size());
  for (std::size_t k = 0; k < image.size(); ++k) EXPECT_NEAR(back[k], image[k], 1e-3f) << k;
}

TEST(HexTransformSteps, CropAveragesOddRowsAndIntegerExtension) {
  const std::vector<float> padded{1, 2, 3, 4, 5, 6, 7, -8};
  std::vector<float> out(6);
  // Rows of 4 cropped to 3 x 2: row 1 averages 5 with -8 (wrapping to the last column), then 6
  // with 5 and 7 with 6.
  hex_crop_image(padded, 4, 3, 2, out.data());
  EXPECT_EQ(out, (std::vector<float>{1, 2, 3, -1.5f, 5.5f, 6.5f}));
  std::vector<std::int32_t> out_int(6);
  hex_crop_image_int(padded, 4, 3, 2, out_int.data());
  // The integer crop truncates toward zero: -1.5 gives -1, 5.5 gives 5 and 6.5 gives 6.
  EXPECT_EQ(out_int, (std::vector<std::int32_t>{1, 2, 3, -1, 5, 6}));

  const std::int32_t image[] = {1, 2, 3, 4, 5, 6};
  EXPECT_EQ(hex_extend_image_int(image, 3, 2, 4, 4),
            (std::vector<std::int32_t>{1, 2, 3, 3, 4, 5, 6, 6, 4, 5, 6, 6, 1, 2, 3, 3}));
}

}  // namespace
