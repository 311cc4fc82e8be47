// Global equalisation inside the mask and CLAHE of 8- and 16-bit images.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "pipeline/histogram_stage.h"
#include "pipeline/pipeline_buffers.h"

namespace {

struct Output_Guard {
  explicit Output_Guard(std::vector<std::uint8_t>& out, int width) {
    Pipeline_Buffers.output_image = out.data();
    Pipeline_Buffers.width = std::uint16_t(width);
  }
  ~Output_Guard() { Pipeline_Buffers.output_image = nullptr; }
};

// Gonzalez and Woods, Digital Image Processing, the 64 x 64 3-bit equalisation
// example: counts n_k of grey levels 0..7, the cumulative fractions and the
// equalised levels s_k = round(7 x cdf).
TEST(HistogramStage, EqualisationFollowsTheTextbookExample) {
  const int counts[8] = {790, 1023, 850, 656, 329, 245, 122, 81};
  const double cdf[8] = {0.19, 0.44, 0.65, 0.81, 0.89, 0.95, 0.98, 1.00};
  const int levels[8] = {1, 3, 5, 6, 6, 7, 7, 7};
  std::vector<std::uint8_t> out, mask;
  for (int g = 0; g < 8; ++g) out.insert(out.end(), counts[g], std::uint8_t(g));
  ASSERT_EQ(out.size(), 4096u);
  mask.assign(out.size(), 1);
  mask[0] = 2;  // excluded pixels of the stroke count as mask pixels too
  Output_Guard guard(out, 64);
  equalize_output_in_mask(64, mask.data());
  std::size_t i = 0;
  for (int g = 0; g < 8; ++g) {
    SCOPED_TRACE(g);
    EXPECT_NEAR(out[i] / 255.0, cdf[g], 0.01);
    EXPECT_EQ(std::lround(out[i] * 7.0 / 255.0), levels[g]);
    i += counts[g];
  }
}

TEST(HistogramStage, EqualisationTouchesOnlyTheMask) {
  std::vector<std::uint8_t> out = {10, 10, 10, 10, 77, 99};
  std::vector<std::uint8_t> mask = {1, 1, 1, 1, 0, 0};
  Output_Guard guard(out, 3);
  equalize_output_in_mask(2, mask.data());
  EXPECT_EQ(out, (std::vector<std::uint8_t>{255, 255, 255, 255, 77, 99}));
  // An empty mask changes nothing.
  std::fill(mask.begin(), mask.end(), 0);
  equalize_output_in_mask(2, mask.data());
  EXPECT_EQ(out[0], 255);
}

TEST(HistogramStage, ClaheRefusesBadParametersInOrder) {
  struct Case {
    unsigned w, h, min, max, nx, ny;
    bool sixteen;
    int code;
  };
  const Case cases[] = {
      {512, 512, 0, 255, 17, 4, false, clahe_too_many_regions_x},
      {512, 512, 0, 255, 4, 17, false, clahe_too_many_regions_y},
      {510, 512, 0, 255, 4, 4, false, clahe_width_not_multiple},
      {512, 510, 0, 4095, 4, 4, true, clahe_height_not_multiple},
      {512, 512, 0, 4096, 4, 4, true, clahe_max_too_large},
      {512, 512, 100, 100, 4, 4, false, clahe_min_not_below_max},
      {512, 512, 0, 255, 1, 1, false, clahe_too_few_regions},
      {512, 512, 0, 255, 0, 4, false, clahe_too_few_regions},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    std::vector<std::uint8_t> image8(std::size_t(c.w) * c.h, 7);
    std::vector<std::uint16_t> image16(std::size_t(c.w) * c.h, 7);
    const int code = c.sixteen ? clahe_u16(image16.data(), c.w, c.h, c.min, c.max, c.nx, c.ny, 256, 30.0f)
                               : clahe_u8(image8.data(), c.w, c.h, c.min, c.max, c.nx, c.ny, 256, 30.0f);
    EXPECT_EQ(code, c.code);
    for (auto v : image8) ASSERT_EQ(v, 7);
    for (auto v : image16) ASSERT_EQ(v, 7);
  }
}

TEST(HistogramStage, ClaheClipLimit) {
  // 512 x 512 with 4 x 4 regions: 128 x 128 pixels per region, 256 bins.
  EXPECT_EQ(clahe_clip_limit(30.0f, 128 * 128, 256), 1920u);
  EXPECT_EQ(clahe_clip_limit(0.0f, 128 * 128, 256), 16384u);
  // Factors that would leave the excess nowhere to go are raised to the mean count per bin.
  EXPECT_EQ(clahe_clip_limit(0.45f, 128 * 128, 256), 64u);
  EXPECT_EQ(clahe_clip_limit(1.001f, 100, 256), 1u);
  EXPECT_EQ(clahe_clip_limit(1.001f, 1000, 256), 4u);
}

TEST(HistogramStage, ClaheClipOfOneLeavesTheImage) {
  std::vector<std::uint8_t> image(64 * 64);
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = std::uint8_t(i * 7);
  const auto before = image;
  EXPECT_EQ(clahe_u8(image.data(), 64, 64, 0, 255, 4, 4, 256, 1.0f), 0);
  EXPECT_EQ(image, before);
}

// Every region holding every grey value equally often is already equalised:
// each region's mapping is the identity and so is the interpolation.
TEST(HistogramStage, ClaheKeepsAnEqualisedImage) {
  std::vector<std::uint8_t> image(512 * 512);
  for (int y = 0; y < 512; ++y)
    for (int x = 0; x < 512; ++x) image[std::size_t(y) * 512 + x] = std::uint8_t((x % 16) + 16 * (y % 16));
  const auto before = image;
  ASSERT_EQ(clahe_u8(image.data(), 512, 512, 0, 255, 4, 4, 256, 30.0f), 0);
  EXPECT_EQ(image, before);
}

// Values are reconstructed from the four region mappings: in the corner
// sub-blocks only one region counts, inside the image the mapping of a grey
// value changes bilinearly between the region centres.
TEST(HistogramStage, ClaheInterpolatesBetweenRegions) {
  const unsigned size = 64;
  std::vector<std::uint8_t> image(size * size, 100);
  // Brighter pixels, a different number per region, give each region its own
  // mapping of 100; they lie in rows the probes below do not read.
  const unsigned bright[2][2] = {{0, 100}, {200, 400}};
  for (unsigned ry = 0; ry < 2; ++ry)
    for (unsigned rx = 0; rx < 2; ++rx)
      for (unsigned k = 0; k < bright[ry][rx]; ++k) {
        const unsigned x = rx * 32 + k % 32, row = k / 32;
        const unsigned y = ry == 0 ? row : 63 - row;
        image[y * size + x] = 200;
      }
  ASSERT_EQ(clahe_u8(image.data(), size, size, 0, 255, 2, 2, 256, 0.0f), 0);
  auto at = [&](unsigned x, unsigned y) { return int(image[y * size + x]); };
  const int lu = at(2, 15), ru = at(61, 15), lb = at(2, 50), rb = at(61, 50);
  EXPECT_NE(lu, rb);
  // Pixel (c, r) of the central sub-block (16..47 x 16..47, 32 x 32 pixels).
  for (unsigned r : {0u, 9u, 16u, 31u})
    for (unsigned c : {0u, 9u, 31u}) {
      const int expected = int(((32 - r) * ((32 - c) * lu + c * ru) + r * ((32 - c) * lb + c * rb)) / (32 * 32));
      EXPECT_EQ(at(16 + c, 16 + r), expected) << c << "," << r;
    }
}

// A clip factor below 1 would leave the excess nowhere to go; the limit is raised to the
// mean count per bin, so every region's clipped histogram comes out flat (4 per bin of
// 1024 pixels over 256 bins, 8 per bin over 128) and maps each value to the top of its
// bin's share: v -> trunc((v + 1) x 4 x 255 / 1024), which keeps 90 and 150. The 16-bit
// image's 2000 lies in bin 62 of 32 values: 63 x 8 x 4095 / 1024 = 2015.5, so 2015.
TEST(HistogramStage, ClaheWithASmallClipFactorEnds) {
  std::vector<std::uint8_t> image(128 * 128, 90);
  for (std::size_t i = 0; i < image.size(); i += 3) image[i] = 150;
  const auto before = image;
  EXPECT_EQ(clahe_u8(image.data(), 128, 128, 0, 255, 4, 4, 256, 0.45f), 0);
  EXPECT_EQ(image, before);
  // Clip 2 keeps 8 per bin: bins 90 and 150 hold 8, the 1008 excess gives every other bin 3
  // and then one more, bin by bin from 0, to bins 0 .. 247: 90 -> 368 x 255 / 1024 = 91.6
  // and 150 -> 612 x 255 / 1024 = 152.4.
  image = before;
  EXPECT_EQ(clahe_u8(image.data(), 128, 128, 0, 255, 4, 4, 256, 2.0f), 0);
  for (std::size_t i = 0; i < image.size(); ++i) ASSERT_EQ(image[i], before[i] == 90 ? 91 : 152) << i;
  std::vector<std::uint16_t> coefficients(128 * 128, 2000);
  EXPECT_EQ(clahe_u16(coefficients.data(), 128, 128, 0, 4095, 4, 4, 0, 0.2f), 0);
  for (auto v : coefficients) ASSERT_EQ(v, 2015);
}

// A constant region maps its value through a clipped histogram: the contrast
// limit keeps it far from the 255 that plain equalisation would give.
TEST(HistogramStage, ClaheLimitsTheContrastOfFlatRegions) {
  std::vector<std::uint8_t> image(512 * 512, 128);
  ASSERT_EQ(clahe_u8(image.data(), 512, 512, 0, 255, 4, 4, 256, 30.0f), 0);
  for (auto v : image) ASSERT_LT(v, 200);
  for (auto v : image) ASSERT_GT(v, 100);
}

TEST(HistogramStage, ClaheOddRegionSizesLeaveTheLastColumnAndRow) {
  // 510 / 2 = 255 pixels per region: the half-size border sub-blocks are 127 wide.
  std::vector<std::uint16_t> image(510 * 510);
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = std::uint16_t((i * 13) % 4000);
  const auto before = image;
  ASSERT_EQ(clahe_u16(image.data(), 510, 510, 0, 4095, 2, 2, 256, 3.0f), 0);
  for (int i = 0; i < 510; ++i) {
    EXPECT_EQ(image[std::size_t(i) * 510 + 509], before[std::size_t(i) * 510 + 509]);
    EXPECT_EQ(image[std::size_t(509) * 510 + i], before[std::size_t(509) * 510 + i]);
  }
  EXPECT_NE(image, before);
}

TEST(HistogramStage, ClaheU16ClampsValuesOutsideItsRange) {
  std::vector<std::uint16_t> image(64 * 64, 500);
  image[5] = 4000;  // above the range it was given
  ASSERT_EQ(clahe_u16(image.data(), 64, 64, 100, 1000, 2, 2, 128, 3.0f), 0);
  for (auto v : image) EXPECT_LE(v, 1000);
}

}  // namespace
