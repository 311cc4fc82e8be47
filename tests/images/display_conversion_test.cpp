/*
 * Checks the conversions from stored samples to 8-bit display bytes: window/level mapping, bit
 * windows that move chosen bits to the top of a byte, in-place and linear bit windows, DIB
 * geometry padded to multiples of four, and the histogram equalization table. Each call writes
 * into a DIB described by Dib_Geometry (image width and height, then DIB width and height),
 * repeating the last column and row into the padding.
 */
#include "images/display_conversion.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(DisplayConversion, WindowLevelAtTheWindowEdges) {
  // Width 90, level 158 (centre 30): [-15, 75] spans the grey range, 128 at the centre.
  struct Case {
    int sample, offset, width;
    float level;
    int expected;
  } cases[] = {
      {30, 0, 90, 158.0f, 128},      {-15 + 1024, 1024, 90, 158.0f, 0},  // 0.5 truncated
      {75, 0, 90, 158.0f, 255},      {76, 0, 90, 158.0f, 255},
      {0, 0, 90, 158.0f, 43},        {60, 0, 90, 158.0f, 213},
      {1054, 1024, 90, 158.0f, 128}, {1008, 1024, 90, 158.0f, 0},
      {30, 0, 0, 158.0f, 128},       {29, 0, 0, 158.0f, 0},
      {31, 0, 0, 158.0f, 255},  // width 0 as 1
      {40, 0, 1, 168.0f, 128},       {3000, 0, 400, 168.0f, 255},
      {100, 0, 400, 168.0f, 166},
  };
  for (const Case& c : cases) {
    std::uint16_t pixel = static_cast<std::uint16_t>(c.sample);
    std::uint8_t dib[16];
    // A 1 x 1 image inside a 4 x 4 DIB, so every byte but the first is padding.
    Dib_Geometry g{1, 1, 4, 4};
    apply_window_level(&g, dib, &pixel, c.offset, c.width, c.level);
    EXPECT_EQ(dib[0], c.expected) << c.sample << " offset " << c.offset << " width " << c.width;
    EXPECT_EQ(dib[15], c.expected);  // padding repeats the only pixel
  }
}

TEST(DisplayConversion, BitWindowExamples) {
  struct Case {
    std::uint16_t sample;
    std::uint8_t low, high;
    std::uint8_t expected;
  } cases[] = {
      {0x0ABC, 4, 12, 0xAB},  // bits 4..11
      {0xABCD, 8, 16, 0xAB},  // high byte
      {0xABCD, 0, 8, 0xCD},   // low byte
      {0x002D, 0, 6, 0xB4},   // bits 0..5 shifted left by 2
      {0x0FFF, 6, 12, 0xFC},  // span 6 masks the two low bits
      {0xFFFF, 5, 5, 0x00},   // span 0: black
  };
  for (const Case& c : cases) {
    std::uint8_t dib[16] = {};
    Dib_Geometry g{1, 1, 4, 4};
    EXPECT_TRUE(bits_to_dib_16(&g, dib, &c.sample, c.low, c.high));
    EXPECT_EQ(dib[0], c.expected) << std::hex << c.sample;
    std::uint8_t linear = 0;
    // The linear variant writes to a plain array without geometry and must give the same byte.
    EXPECT_TRUE(bit_window_16_linear(1, &linear, &c.sample, c.low, c.high));
    EXPECT_EQ(linear, c.expected);
  }
  std::uint8_t byte = 0x5A, dib[16] = {};
  Dib_Geometry g{1, 1, 4, 4};
  EXPECT_TRUE(bits_to_dib_8(&g, dib, &byte, 0, 8));
  EXPECT_EQ(dib[0], 0x5A);
  EXPECT_TRUE(bits_to_dib_8(&g, dib, &byte, 2, 6));  // bits 2..5 on top, low bits masked
  // (0x5A >> 2) & 0xF is 6, shifted up by 4 to 0x60.
  EXPECT_EQ(dib[0], 0x60);
}

TEST(DisplayConversion, PaddingRepeatsTheLastColumnAndRow) {
  const int w = 510, h = 301;
  std::vector<std::uint16_t> pixels(std::size_t(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) pixels[std::size_t(y) * w + x] = std::uint16_t((x + 3 * y) & 0xFF);
  // 510 x 301 rounds up to 512 x 304.
  Dib_Geometry g = dib_geometry_for(w, h);
  EXPECT_EQ(g.dib_width, 512);
  EXPECT_EQ(g.dib_height, 304);
  g.height = -h;  // as a top-down DIB reports it
  g.dib_height = -304;
  std::vector<std::uint8_t> dib(512 * 304, 0xEE);
  ASSERT_TRUE(bits_to_dib_16(&g, dib.data(), pixels.data(), 0, 8));
  // The negative top-down height comes back as the positive height.
  EXPECT_EQ(g.height, h);
  for (int y = 0; y < 304; ++y) {
    int sy = std::min(y, h - 1);
    EXPECT_EQ(dib[std::size_t(y) * 512 + 510], pixels[std::size_t(sy) * w + 509]);
    EXPECT_EQ(dib[std::size_t(y) * 512 + 511], pixels[std::size_t(sy) * w + 509]);
    EXPECT_EQ(dib[std::size_t(y) * 512 + 7], pixels[std::size_t(sy) * w + 7]);
  }
  std::vector<std::uint8_t> wl(512 * 304, 0xEE);
  // Width 255 and centre 127.5 give sample + 0.5, truncated to the sample itself.
  apply_window_level(&g, wl.data(), pixels.data(), 0, 255, 255.5f);  // identity-like window
  // The bottom-right padding byte repeats the last real pixel at row 300, column 510.
  EXPECT_EQ(wl[303 * 512 + 511], wl[300 * 512 + 510]);
}

TEST(DisplayConversion, RefusesWindowsOutsideTheRange) {
  std::uint16_t sample = 0xFFFF;
  std::uint8_t byte = 0xFF;
  struct Case {
    std::uint8_t low, high;
  } cases[] = {{0, 9}, {8, 4}, {10, 17}};
  for (const Case& c : cases) {
    std::uint8_t dib[16] = {};
    Dib_Geometry g{1, 1, 4, 4};
    EXPECT_FALSE(bits_to_dib_16(&g, dib, &sample, c.low, c.high)) << int(c.low) << ".." << int(c.high);
    EXPECT_FALSE(bits_to_dib_8(&g, dib, &byte, c.low, c.high));
    // A refused window leaves the DIB untouched.
    EXPECT_EQ(dib[0], 0);
  }
  std::uint8_t dib[16] = {};
  Dib_Geometry g{1, 1, 4, 4};
  EXPECT_FALSE(bits_to_dib_8(&g, dib, &byte, 1, 9));  // 8-bit samples have no bit 8
  EXPECT_FALSE(bit_window_8_in_place(1, &byte, 4, 2));
}

TEST(DisplayConversion, WindowedBitsAsNumbers) {
  std::vector<std::uint8_t> samples = {0b10110110, 0xFF, 0x00};
  ASSERT_TRUE(bit_window_8_in_place(3, samples.data(), 2, 6));  // bits 2..5
  // In place the windowed bits become numbers rather than bytes shifted to the top: bits 2..5 of
  // 0b10110110 are 0b1101.
  EXPECT_EQ(samples, (std::vector<std::uint8_t>{0b1101, 15, 0}));
  std::vector<std::uint8_t> image = {0x80, 0x40, 0x7F, 0xFF, 0x01, 0x02};
  // A negative height here as well: a 3 x 2 image stored top-down.
  Dib_Geometry g{3, -2, 4, 4};
  ASSERT_TRUE(bit_window_8_in_place_2d(&g, image.data(), 7, 8));  // the top bit only
  EXPECT_EQ(image, (std::vector<std::uint8_t>{1, 0, 0, 1, 0, 0}));
  std::uint8_t out[3];
  std::uint8_t in[3] = {0x12, 0x34, 0x56};
  ASSERT_TRUE(bit_window_8_linear(3, out, in, 0, 4));  // low nibble on top
  // The low nibble becomes the high one: 0x2 of 0x12 becomes 0x20.
  EXPECT_EQ(std::vector<int>(out, out + 3), (std::vector<int>{0x20, 0x40, 0x60}));
}

TEST(DisplayConversion, EqualizationTable) {
  std::vector<std::uint8_t> single(100, 77);
  auto table = equalize_table(single.data(), int(single.size()));
  // The table is 255 × the share of samples at or below each value: none below 77, all from 77 on.
  for (int k = 0; k < 256; ++k) EXPECT_EQ(table[k], k < 77 ? 0 : 255) << k;
  std::vector<std::uint8_t> halves = {10, 10, 200, 200};
  table = equalize_table(halves.data(), 4);
  EXPECT_EQ(table[9], 0);
  // Half the samples are at or below 10: 127.5, rounded to 128.
  EXPECT_EQ(table[10], 128);
  EXPECT_EQ(table[199], 128);
  EXPECT_EQ(table[200], 255);
  // With no samples every entry is 0.
  table = equalize_table(nullptr, 0);
  for (int k = 0; k < 256; ++k) EXPECT_EQ(table[k], 0);
}

}  // namespace
