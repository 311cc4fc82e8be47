/*
 * Checks the bitmap helpers. Grey DIBs are created with each side rounded up to a multiple of 4,
 * stored top-down (negative header height), 8 bits per pixel, zero-filled and with a 256-step grey
 * palette. Headers of unusable size or bit depth are refused, pixel_rgb follows each row order and
 * palette, and Raster::fill is clipped to the raster.
 */
#include "platform/dib.h"
#include "platform/paint.h"

#include <gtest/gtest.h>

namespace {

TEST(PlatformDib, GreyDibRoundsSizesAndIsTopDownWithGreyPalette) {
  struct Case {
    int width, height, dib_width, dib_height;
  };
  // Each side rounded up to a multiple of 4: 510 to 512, 301 to 304, 1 to 4, and 5 x 7 to 8 x 8.
  const Case cases[] = {{512, 512, 512, 512}, {510, 300, 512, 300}, {512, 301, 512, 304}, {1, 1, 4, 4}, {5, 7, 8, 8}};
  for (const auto& c : cases) {
    auto dib = platform::create_grey_dib(c.width, c.height);
    ASSERT_TRUE(dib);
    EXPECT_EQ(dib->width(), c.dib_width);
    EXPECT_EQ(dib->height(), c.dib_height);
    // A negative height marks the rows as top-down.
    EXPECT_EQ(dib->header().height, -c.dib_height);
    EXPECT_TRUE(dib->top_down());
    // At one byte per pixel a width that is a multiple of 4 needs no row padding, so the stride
    // equals the width.
    EXPECT_EQ(dib->stride(), static_cast<std::size_t>(c.dib_width));
    EXPECT_EQ(dib->bits_size(), static_cast<std::size_t>(c.dib_width) * c.dib_height);
    EXPECT_EQ(dib->header().bit_count, 8);
    EXPECT_EQ(dib->header().colours_used, 256u);
    EXPECT_EQ(dib->bits()[dib->bits_size() - 1], 0);  // zero-filled
  }
  const auto palette = platform::grey_palette();
  ASSERT_EQ(palette.size(), 256u);
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(palette[i].red, i);
    EXPECT_EQ(palette[i].green, i);
    EXPECT_EQ(palette[i].blue, i);
    EXPECT_EQ(palette[i].reserved, 0);
  }
}

TEST(PlatformDib, RejectsUnusableSizes) {
  EXPECT_FALSE(platform::create_grey_dib(0, 10));
  EXPECT_FALSE(platform::create_grey_dib(10, -1));
  platform::Dib_Header huge;
  huge.width = 1 << 20;
  huge.height = 1 << 20;
  // A 2^20 by 2^20 header is refused by create.
  EXPECT_FALSE(platform::Dib::create(huge, {}));
  platform::Dib_Header odd;
  odd.width = 4;
  odd.height = 4;
  odd.bit_count = 12;
  // 12 bits per pixel is refused.
  EXPECT_FALSE(platform::Dib::create(odd, {}));
}

TEST(PlatformDib, PixelColoursFollowRowOrderAndPalette) {
  auto grey = platform::create_grey_dib(4, 4);
  grey->bits()[1 * 4 + 2] = 200;  // row 1 from the top
  // A grey of 200 (0xC8) maps through the palette to 0xC8C8C8 in 0xRRGGBB form; x = 9 lies past
  // the width of 4 and gives 0.
  EXPECT_EQ(grey->pixel_rgb(2, 1), 0xC8C8C8u);
  EXPECT_EQ(grey->pixel_rgb(9, 1), 0u);

  // A bottom-up 24-bit bitmap as files store it: 3 pixels need 9 bytes, padded to 12.
  platform::Dib_Header h;
  h.width = 3;
  h.height = 2;
  h.bit_count = 24;
  auto colour = platform::Dib::create(h, {});
  ASSERT_TRUE(colour);
  // Rows padded to a multiple of 4 bytes: 9 bytes become 12.
  EXPECT_EQ(colour->stride(), 12u);
  colour->bits()[0] = 0x30;  // blue, green, red of the bottom-left pixel
  colour->bits()[1] = 0x20;
  colour->bits()[2] = 0x10;
  // Bottom-up with height 2, so the first stored row is y = 1; the stored bytes 0x30, 0x20, 0x10
  // read as red 0x10, green 0x20, blue 0x30.
  EXPECT_EQ(colour->pixel_rgb(0, 1), 0x102030u);

  // A 1-bit bitmap with a two-entry palette.
  h.bit_count = 1;
  h.width = 9;
  // Height -1 makes a single top-down row; 9 one-bit pixels need 2 bytes, padded to a stride of 4.
  h.height = -1;
  auto mono = platform::Dib::create(h, {{0, 0, 0, 0}, {255, 255, 255, 0}});
  ASSERT_TRUE(mono);
  EXPECT_EQ(mono->stride(), 4u);
  // The most significant bit comes first, so bit 0x80 of byte 1 is pixel 8; it maps through
  // palette entry 1 to white, and pixel 7 in byte 0 stays entry 0, black.
  mono->bits()[1] = 0x80;  // pixel 8
  EXPECT_EQ(mono->pixel_rgb(8, 0), 0xFFFFFFu);
  EXPECT_EQ(mono->pixel_rgb(7, 0), 0u);
}

}  // namespace

TEST(PlatformRaster, FillsOutsideTheRasterLeaveItUnchanged) {
  platform::Raster raster(8, 4, platform::rgb(0, 0, 0));
  const platform::Colour c = platform::rgb(9, 9, 9);
  // Rects right of, left of and below the raster, plus one whose left lies past its right; none
  // may change a pixel.
  const platform::Rect outside[] = {{10, 0, 20, 4}, {-9, 0, -2, 4}, {0, 5, 8, 9}, {6, 1, 3, 2}};
  for (const platform::Rect& r : outside) raster.fill(r, c);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(raster.pixel(x, y), platform::rgb(0, 0, 0));
  // Only x = 6..7 of row 1 lie inside the 8-wide raster.
  raster.fill({6, 1, 30, 2}, c);  // clipped at the right edge
  EXPECT_EQ(raster.pixel(7, 1), c);
  EXPECT_EQ(raster.pixel(5, 1), platform::rgb(0, 0, 0));
}
