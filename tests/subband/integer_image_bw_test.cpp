/*
 * Tests for Integer_Image_BW and its helpers subband_padded_side and subband_side_levels. An image
 * is read from the 8-bit or 16-bit source pointers in Codec_Buffers. When
 * Codec_Buffers.precomputed is set, it is instead taken as coefficients from the work image. It is
 * padded, transformed into a pyramid, recovered and compared against the source, and compare also
 * writes the result to Pipeline_Buffers.output_image. The fixture resets codec state,
 * Processing_Options and Pipeline_Buffers around each test. The helpers source8 and source16 set
 * the source pointer, pixel count and width, and several calls out of the order read, transform,
 * recover, compare end the process with a message.
 */
#include "subband/integer_image_bw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "experiments/codec_state.h"
#include "pipeline/pipeline_buffers.h"
#include "pipeline/processing_options.h"
#include "subband/fatal_error.h"
#include "transforms/integer_lifting_steps.h"

namespace {

class IntegerImageBw : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_codec_state();
    reset_processing_options();
    // Pipeline_Buffers is replaced by a default record so no pointer or size from an earlier test
    // remains.
    Pipeline_Buffers = Pipeline_Buffers_Record{};
  }
  void TearDown() override {
    reset_codec_state();
    reset_processing_options();
    // The output pointers are cleared because they point into vectors local to the test.
    Pipeline_Buffers.output_image = nullptr;
    Pipeline_Buffers.output_image16 = nullptr;
  }

  // Source pixels as the experiments hand them down.
  void source16(std::vector<std::uint16_t>& pixels, int width) {
    Codec_Buffers.original16 = pixels.data();
    // The count is the whole vector length, width × height for every caller here.
    Pipeline_Buffers.pixel_count = static_cast<std::int32_t>(pixels.size());
    Pipeline_Buffers.width = static_cast<std::uint16_t>(width);
  }
  void source8(std::vector<std::uint8_t>& pixels, int width) {
    Codec_Buffers.original8 = pixels.data();
    Pipeline_Buffers.pixel_count = static_cast<std::int32_t>(pixels.size());
    Pipeline_Buffers.width = static_cast<std::uint16_t>(width);
  }
};

// Deterministic samples in [0, high]; 65535 uses the full unsigned range.
std::vector<std::uint16_t> random16(int w, int h, int high, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> sample(0, high);
  std::vector<std::uint16_t> p(static_cast<std::size_t>(w) * h);
  for (auto& v : p) v = static_cast<std::uint16_t>(sample(random));
  return p;
}

TEST_F(IntegerImageBw, PaddedSidesAndLevelCounts) {
  struct Case {
    int side, padded;
  };
  // Pairs of side and expected padded side; a side already padded, like 64 or 256, stays as it is.
  for (const Case& c : {Case{100, 104}, Case{255, 256}, Case{256, 256}, Case{300, 304}, Case{513, 528}, Case{64, 64}})
    EXPECT_EQ(subband_padded_side(c.side), c.padded) << c.side;

  struct Levels {
    int padded, integer, floating;
  };
  // For a power of two 2^k the table expects k − 2 levels with argument 3 and k − 3 with argument
  // 4, e.g. 512 = 2^9 gives 7 and 6; other sides stop at their count of even halvings, e.g. 104 →
  // 52 → 26 → 13 gives 3, and 528 → 264 → 132 → 66 → 33 gives 4.
  const Levels table[] = {{64, 4, 3}, {104, 3, 3}, {256, 6, 5}, {304, 4, 4}, {512, 7, 6}, {528, 4, 4},
                          // Small sides: the count is clamped at 0.
                          {16, 2, 1}, {8, 1, 0}, {4, 0, 0}, {1, 0, 0}};
  for (const Levels& l : table) {
    EXPECT_EQ(subband_side_levels(l.padded, 3), l.integer) << l.padded;
    EXPECT_EQ(subband_side_levels(l.padded, 4), l.floating) << l.padded;
    // levels_for_side uses the count for argument 3 and also stores it in
    // Processing_Options.levels, as the next check shows.
    EXPECT_EQ(Integer_Image_BW::levels_for_side(l.padded), l.integer);
    EXPECT_EQ(Processing_Options.levels, l.integer);
  }
  // A side of 0 is fatal.
  EXPECT_EXIT(Integer_Image_BW::levels_for_side(0), ::testing::ExitedWithCode(fatal_exit_code),
              "dimension is too small");

  // With precomputed coefficients the setting is kept and returned.
  Codec_Buffers.precomputed = 1;
  Processing_Options.levels = 5;
  EXPECT_EQ(Integer_Image_BW::levels_for_side(512), 5);
  EXPECT_EQ(Processing_Options.levels, 5);
}

TEST_F(IntegerImageBw, PyramidAndBackIsExactForEveryType) {
  struct Image_Case {
    const char* name;
    int width, height, bytes, high;
  };
  const Image_Case images[] = {
      {"8-bit 64x64", 64, 64, 1, 255},
      {"12-bit 100x70 (padded 104x72)", 100, 70, 2, 4095},
      {"16-bit 72x96", 72, 96, 2, 65535},
  };
  for (const Image_Case& c : images) {
    std::vector<std::uint16_t> pixels16 = random16(c.width, c.height, c.high, 3);
    // The 8-bit copy is exact only for the 8-bit case, whose samples are at most 255; the other
    // cases read the 16-bit vector.
    std::vector<std::uint8_t> pixels8(pixels16.begin(), pixels16.end());
    if (c.bytes == 1) {
      source8(pixels8, c.width);
    } else {
      source16(pixels16, c.width);
    }
    for (int type = 1; type <= lifting_filter_type_count; ++type) {
      SCOPED_TRACE(std::string(c.name) + ", type " + std::to_string(type));
      Processing_Options.filter_type = static_cast<std::uint8_t>(type);
      // A new image for each type, so no state carries between types.
      Integer_Image_BW image;
      image.read(c.width, c.height, "ignored", c.bytes);
      std::vector<int> spatial;
      // Samples are collected over the padded area, padding included, so the round trip must
      // restore the padding too.
      for (int x = 0; x < image.padded_width; ++x)
        for (int y = 0; y < image.padded_height; ++y) spatial.push_back(image.at(x, y));
      // The argument is the smoothing factor; 0 is accepted here, while 8 is refused in the misuse
      // test.
      image.transform(0);
      EXPECT_GT(image.levels, 0);
      image.recover();
      // recover takes levels back to 0, the spatial state; release sets it to −1.
      EXPECT_EQ(image.levels, 0);
      std::vector<int> back;
      for (int x = 0; x < image.padded_width; ++x)
        for (int y = 0; y < image.padded_height; ++y) back.push_back(image.at(x, y));
      ASSERT_EQ(back, spatial);
      // Preset to a nonzero value, so the check proves that compare writes it.
      std::uint16_t max_error = 99;
      // compare returns the mean squared error, 0 when the recovered pixels equal the source
      // exactly.
      EXPECT_EQ(image.compare("ignored", &max_error), 0.0f);
      EXPECT_EQ(max_error, 0);
    }
  }
}

TEST_F(IntegerImageBw, LevelsOf512SquareAndTheMean) {
  std::vector<std::uint16_t> pixels(512 * 512, 5000);
  source16(pixels, 512);
  Processing_Options.filter_type = 2;  // the S transform keeps a constant in the low band
  Integer_Image_BW image;
  image.read(512, 512, "", 2);
  image.transform(0);
  // 7 levels matches the table entry for side 512; 512 / 2^7 = 4 gives the 4 × 4 low band.
  EXPECT_EQ(image.levels, 7);
  EXPECT_EQ(Processing_Options.levels, 7);
  EXPECT_EQ(image.get_mean(), 313);
  EXPECT_EQ(image.get_mean_shift(), 2);
  EXPECT_EQ(image.at(3, 3), 5000 - 5008);  // low band 4 x 4
  // x = 4 is the first column past the low band, a detail coefficient of a constant image, hence
  // 0.
  EXPECT_EQ(image.at(4, 0), 0);
  image.recover();
  // recover adds back what transform took out of the low band, so the constant returns exactly.
  EXPECT_EQ(image.at(3, 3), 5000);
}

TEST_F(IntegerImageBw, ComparisonErrorSumsAndResultBuffer) {
  std::vector<std::uint8_t> pixels(64 * 64, 100);
  std::vector<std::uint8_t> result(64 * 64, 0);
  source8(pixels, 64);
  // compare copies the recovered pixels into this buffer, clamped to the 1-byte range.
  Pipeline_Buffers.output_image = result.data();
  Integer_Image_BW image;
  image.read(64, 64, "", 1);
  image.at(10, 20) = 103;
  std::uint16_t max_error = 0;
  // One error of 3 over 64 × 64 pixels: 3² / 4096.
  EXPECT_FLOAT_EQ(image.compare("", &max_error), 9.0f / 4096.0f);
  EXPECT_EQ(max_error, 3);
  EXPECT_EQ(result[10 + 20 * 64], 103);
  // Clamps of a 1-byte image.
  image.at(0, 0) = -4;
  image.at(1, 0) = 300;
  // Only the clamped output and the maximum error are checked here, not the return value.
  image.compare("", &max_error);
  EXPECT_EQ(result[0], 0);
  EXPECT_EQ(result[1], 255);
  // The maximum error is taken after clamping: 300 becomes 255 and 255 − 100 = 155, which is
  // larger than the 100 left by the −4 pixel clamped to 0.
  EXPECT_EQ(max_error, 155);
}

TEST_F(IntegerImageBw, PrecomputedCoefficientsComeFromAndGoBackToTheWorkImage) {
  const int side = 64;
  // With 4 levels on side 64, 64 / 2^4 = 4, so the low band is the 4 × 4 corner.
  std::vector<std::int16_t> work(side * side, 0);
  work[3 + 5 * side] = -5;  // a detail coefficient
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) work[x + y * side] = 400;  // 4 x 4 low band of 4 levels
  Codec_Buffers.work_image16 = work.data();
  Pipeline_Buffers.pixel_count = static_cast<std::int32_t>(work.size());
  Pipeline_Buffers.width = side;
  Codec_Buffers.work_stride = side;
  // With precomputed set, read takes nothing from the source pointers and transform takes the work
  // image as the pyramid, with the level count from Processing_Options.
  Codec_Buffers.precomputed = 1;
  Processing_Options.levels = 4;
  Integer_Image_BW image;
  image.read(side, side, "", 1);  // loads nothing
  image.transform(0);
  EXPECT_EQ(image.levels, 4);
  EXPECT_EQ(Processing_Options.levels, 4);
  EXPECT_EQ(image.at(3, 5), -5);
  // The low-band mean 400 is split off, leaving 0 at (0, 0), while the detail −5 at (3, 5) is
  // untouched.
  EXPECT_EQ(image.get_mean(), 400);
  EXPECT_EQ(image.at(0, 0), 0);
  image.at(9, 9) = 70000;  // beyond 16 bits: saturated on the way back
  image.at(10, 9) = -40000;
  // recover writes back into work, adding the mean to the low band and clamping to the int16_t
  // range.
  image.recover();
  EXPECT_EQ(work[0], 400);
  EXPECT_EQ(work[3 + 5 * side], -5);
  EXPECT_EQ(work[9 + 9 * side], 32767);
  EXPECT_EQ(work[10 + 9 * side], -32768);
  // An image taller than the caller's work image (a decoder's header said so) never
  // reaches past it.
  image.transform(0);
  // Half the rows, 32 rows of 64, with pixel_count halved to match.
  std::vector<std::int16_t> half(side * side / 2, 0);
  Codec_Buffers.work_image16 = half.data();
  Pipeline_Buffers.pixel_count = static_cast<std::int32_t>(half.size());
  // recover ends with a fatal error rather than writing 64 rows into a buffer of 32.
  EXPECT_EXIT(image.recover(), ::testing::ExitedWithCode(fatal_exit_code), "has no precomputed coefficients");
  // The pointer into the local vector is dropped before the test ends.
  Codec_Buffers.work_image16 = nullptr;
}

TEST_F(IntegerImageBw, ResizeKeepsAnUnchangedSize) {
  std::vector<std::uint8_t> pixels(80 * 70, 7);
  source8(pixels, 80);
  Integer_Image_BW image;
  image.read(80, 70, "", 1);
  image.at(5, 5) = 42;
  // The same size keeps the content.
  image.resize(80, 70, 1);
  EXPECT_EQ(image.at(5, 5), 42);
  // A new width is taken as given; 96 needs no padding.
  image.resize(96, 70, 1);
  EXPECT_EQ(image.width, 96);
  EXPECT_EQ(image.padded_width, 96);
  // release leaves levels at −1 and width at 0.
  image.release();
  EXPECT_EQ(image.levels, -1);
  EXPECT_EQ(image.width, 0);
}

// The padding continues the image by means of its neighbours, truncated.
TEST_F(IntegerImageBw, PaddingFromNeighbourMeans) {
  // Values follow (7x + 3y) mod 256, so neighbouring columns and rows differ.
  std::vector<std::uint8_t> pixels(100 * 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 100; ++x) pixels[x + y * 100] = static_cast<std::uint8_t>((x * 7 + y * 3) % 256);
  source8(pixels, 100);
  Integer_Image_BW image;
  image.read(100, 64, "", 1);
  // 100 pads to 104, giving four padding columns, 100 to 103.
  ASSERT_EQ(image.padded_width, 104);
  // Each padding column comes from the column to its left: at row y it is the integer mean of rows
  // y − 1, y and y + 1 of that column, with only two rows at the top and bottom edges; all samples
  // are non-negative, so truncation equals floor.
  for (int x = 99; x < 103; ++x) {
    EXPECT_EQ(image.at(x + 1, 0), (image.at(x, 0) + image.at(x, 1)) / 2);
    EXPECT_EQ(image.at(x + 1, 10), (image.at(x, 9) + image.at(x, 10) + image.at(x, 11)) / 3);
    EXPECT_EQ(image.at(x + 1, 63), (image.at(x, 63) + image.at(x, 62)) / 2);
  }
}

TEST_F(IntegerImageBw, MisuseIsFatalWithItsMessage) {
  std::vector<std::uint8_t> pixels(64 * 64, 1);
  source8(pixels, 64);
  struct Case {
    const char* message;
    std::function<void()> action;
  };
  // Each action runs in its own child process, so one fatal end does not stop the others; note
  // that 63 fails where 64 × 64 works elsewhere, that compare is refused on an image still
  // transformed, and that write is refused after reset alone.
  const std::vector<Case> cases = {
      {"Invalid number of < Image_BW > bytes", [] { Integer_Image_BW i; i.resize(64, 64, 3); }},
      {"< Image_BW > dimension is too small or negative", [] { Integer_Image_BW i; i.resize(63, 64, 1); }},
      {"< Image_BW > dimension is too large", [] { Integer_Image_BW i; i.resize(64, 16369, 1); }},
      {"cannot transform < Image_BW >", [] { Integer_Image_BW i; i.read(64, 64, "", 1); i.transform(0); i.transform(0); }},
      {"invalid < Image_BW > smoothing factor", [] { Integer_Image_BW i; i.read(64, 64, "", 1); i.transform(8); }},
      {"cannot recover < Image_BW >", [] { Integer_Image_BW i; i.read(64, 64, "", 1); i.recover(); }},
      {"cannot compare < Image_BW >", [] { Integer_Image_BW i; i.read(64, 64, "", 1); i.transform(0); i.compare("", nullptr); }},
      {"cannot write < Image_BW >", [] { Integer_Image_BW i; i.reset(64, 64); i.write("x"); }},
      {"< Image_BW > cannot write to file", [] { Integer_Image_BW i; i.read(64, 64, "", 1); i.write("/nonexistent/folder/x"); }},
      {"< Image_BW > has no source pixels", [] { Codec_Buffers.original8 = nullptr; Integer_Image_BW i; i.read(64, 64, "", 1); }},
  };
  // The message is also matched as a regular expression against the child's standard error.
  for (const Case& c : cases)
    EXPECT_EXIT(c.action(), ::testing::ExitedWithCode(fatal_exit_code), c.message) << c.message;
}

}  // namespace
