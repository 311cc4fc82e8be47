/*
 * Checks the histogram, equalisation and power helpers used on hex transform output. Integer
 * histograms run from 0 to the largest value. Equalisation remaps an image through a table built
 * from those counts. hex_power_enhance raises detail coefficients to a power, keeping their signs,
 * and leaves the low band alone.
 */
#include "transforms/hex_enhance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

TEST(HexEnhance, Histograms) {
  const std::int32_t ints[] = {2, 0, 2, -1};
  // Negative values are not counted: counts run for 0, 1 and 2, and an all-negative input gives no
  // bins.
  EXPECT_EQ(int_histogram(ints, 4), (std::vector<std::int32_t>{1, 0, 2}));
  const std::int32_t negative[] = {-3, -1};
  EXPECT_TRUE(int_histogram(negative, 2).empty());
  const float floats[] = {1.5f, 2.2f, 3.9f, 1.0f};
  // Bins are offset from the minimum 1.0 with width 1: 1.0 and 1.5 fall in bin 0, 2.2 in bin 1,
  // 3.9 in bin 2.
  EXPECT_EQ(float_histogram(floats, 4, 1.0f), (std::vector<std::int32_t>{2, 1, 1}));
}

TEST(HexEnhance, Equalisation) {
  struct Case {
    std::vector<std::int32_t> image, expected;
  };
  const Case cases[] = {
      // cdf 0.5, 0.75, 0.75, 1 with c0 = 0.5 onto 0 .. 3.
      {{0, 0, 1, 3}, {0, 0, 2, 3}},
      {{5, 5, 5}, {5, 5, 5}},  // one value: unchanged, no division by zero
      {{1, 2, 3, 4}, {0, 1, 3, 4}},
  };
  for (const Case& c : cases) {
    std::vector<std::int32_t> image = c.image, table;
    equalize_int_map(image.data(), static_cast<int>(image.size()), &table);
    EXPECT_EQ(image, c.expected);
    // The returned table has one entry per value from 0 to the image's maximum.
    EXPECT_EQ(table.size(), static_cast<std::size_t>(*std::max_element(c.image.begin(), c.image.end()) + 1));
  }
  std::vector<float> flat(6, 2.5f);
  equalize_float(flat.data(), 6);
  for (float v : flat) EXPECT_EQ(v, 2.5f);
  std::vector<float> ramp = {0.0f, 1.0f, 2.0f, 10.0f};
  equalize_float(ramp.data(), 4);
  EXPECT_FLOAT_EQ(ramp.front(), 0.0f);
  EXPECT_FLOAT_EQ(ramp.back(), 10.0f);
  EXPECT_GT(ramp[2], 5.0f);  // equalised: the three low values spread out
}

TEST(HexEnhance, PowerEnhancement) {
  EXPECT_FLOAT_EQ(signed_power(-8.0f, 1.0f / 3.0f), -2.0f);
  EXPECT_FLOAT_EQ(signed_power(4.0f, 0.5f), 2.0f);
  const float values[] = {1.0f, -7.0f, 3.0f};
  EXPECT_EQ(max_abs_value(values, 3), 7.0f);

  Hex_Filter_Set set;
  hex_default_filter_set(set);
  std::vector<float> image(32 * 32);
  for (int k = 0; k < 32 * 32; ++k) image[k] = static_cast<float>((k * 37) % 101) - 50.0f;
  for (int kind = 0; kind <= 3; ++kind) {
    SCOPED_TRACE(kind);
    auto t = hex_forward(32, 32, image.data(), 3, set);
    // The records are copied before any enhancement, and both later checks compare with this copy.
    auto before = t->level_records;
    hex_power_enhance(*t, 1.0f, kind);  // exponent 1 changes nothing
    for (std::size_t l = 0; l < before.size(); ++l)
      for (std::size_t k = 0; k < before[l].detail2.size(); ++k)
        EXPECT_NEAR(t->level_records[l].detail2[k], before[l].detail2[k], 1e-3f * (1 + std::fabs(before[l].detail2[k])));
    hex_power_enhance(*t, 0.5f, kind);
    for (std::size_t l = 0; l < before.size(); ++l) {
      for (std::size_t k = 0; k < before[l].detail1.size(); ++k) {
        const float old_value = before[l].detail1[k], new_value = t->level_records[l].detail1[k];
        if (old_value == 0.0f) {
          EXPECT_EQ(new_value, 0.0f);
        } else {
          EXPECT_EQ(old_value > 0.0f, new_value > 0.0f);  // signs kept
        }
      }
      // Exact equality: the low band must be bit for bit unchanged.
      EXPECT_EQ(t->level_records[l].low, before[l].low);  // the low band is not touched
    }
  }
}

}  // namespace
