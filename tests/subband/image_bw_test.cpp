/*
 * Tests Image_BW, a grayscale image whose pixels, sizes and options come from the global
 * Codec_Buffers, Pipeline_Buffers and Processing_Options records. The usual path is read, then
 * transform into a wavelet pyramid, then recover, then compare against the source; compare writes
 * rounded samples to the output buffers. The fixture resets every global before and after each
 * test so that state never leaks between tests. use_antonini selects filter type 12: the fixture
 * owns the bank through a unique_ptr, while the global keeps only a raw pointer. Further tests
 * cover the precomputed low-band mean, decoder reset, the fatal missing-bank case and the lifting
 * catalogue.
 */
#include "subband/image_bw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "experiments/codec_state.h"
#include "pipeline/pipeline_buffers.h"
#include "pipeline/processing_options.h"
#include "subband/fatal_error.h"
#include "transforms/filter_bank_catalogue.h"
#include "transforms/filter_bank_selection.h"
#include "transforms/filter_bank_wavelet.h"

namespace {

class ImageBw : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_codec_state();
    reset_processing_options();
    Pipeline_Buffers = Pipeline_Buffers_Record{};
  }
  void TearDown() override {
    // The raw pointer is cleared before wavelet_ frees the bank, because fixture members are
    // destroyed after TearDown, so the global never points at a freed bank.
    Codec_Buffers.wavelet = nullptr;
    reset_codec_state();
    reset_processing_options();
    Pipeline_Buffers = Pipeline_Buffers_Record{};
  }
  // The codec filter bank of the SPIHT experiment's "9/7 Transform".
  void use_antonini() {
    Processing_Options.filter_type = 12;
    Filter_Bank_Wavelet* w = nullptr;
    // A nonzero return means a bank was built.
    ASSERT_NE(select_codec_filter_bank(&w), 0);
    wavelet_.reset(w);
    Codec_Buffers.wavelet = w;
  }
  std::unique_ptr<Filter_Bank_Wavelet> wavelet_;
};

TEST_F(ImageBw, LevelCounts) {
  std::vector<std::uint8_t> pixels(512 * 512, 1);
  Codec_Buffers.original8 = pixels.data();
  Pipeline_Buffers.pixel_count = static_cast<std::int32_t>(pixels.size());
  Pipeline_Buffers.width = 512;
  use_antonini();
  Image_BW image;
  image.read(512, 512, "", 1);
  image.transform(0);
  EXPECT_EQ(image.levels, 6);
  EXPECT_EQ(Processing_Options.levels, 6);

  std::vector<std::uint8_t> small(300 * 100, 1);
  Codec_Buffers.original8 = small.data();
  Pipeline_Buffers.pixel_count = static_cast<std::int32_t>(small.size());
  Pipeline_Buffers.width = 300;
  Image_BW wide;
  wide.read(300, 100, "", 1);
  // Both sides are padded up to a multiple of 8: 300 becomes 304 and 100 becomes 104.
  EXPECT_EQ(wide.padded_size(), (std::pair<int, int>{304, 104}));
  wide.transform(0);
  // 104 is divisible by 8 but not by 16, which matches 3 levels. The global option records a
  // different count.
  EXPECT_EQ(wide.levels, 3);
  EXPECT_EQ(Processing_Options.levels, 4);  // the padded width's count, asked last
}

// Pyramid and back through a reconstructing bank gives the source to float precision.
TEST_F(ImageBw, PyramidAndBackReproducesTheSource) {
  struct Case {
    int width, height, bytes, high;
  };
  for (const Case& c : {Case{64, 64, 1, 255}, Case{100, 70, 2, 4095}, Case{256, 128, 2, 65535}}) {
    // Seeding with the width makes each case reproducible.
    std::mt19937 random(c.width);
    std::uniform_int_distribution<int> sample(0, c.high);
    std::vector<std::uint16_t> p16(static_cast<std::size_t>(c.width) * c.height);
    for (auto& v : p16) v = static_cast<std::uint16_t>(sample(random));
    // The 8-bit copy keeps each value modulo 256, and it is only checked in the one-byte case.
    std::vector<std::uint8_t> p8(p16.begin(), p16.end());
    Codec_Buffers.original8 = p8.data();
    Pipeline_Buffers.pixel_count = static_cast<std::int32_t>(p8.size());
    Codec_Buffers.original16 = p16.data();
    Pipeline_Buffers.width = static_cast<std::uint16_t>(c.width);
    std::vector<std::uint8_t> out8(p8.size());
    std::vector<std::uint16_t> out16(p16.size());
    Pipeline_Buffers.output_image = out8.data();
    Pipeline_Buffers.output_image16 = out16.data();
    use_antonini();
    Image_BW image;
    image.read(c.width, c.height, "", c.bytes);
    // The padded plane is recorded before the transform, x outer and y inner, the same order as
    // the later check.
    std::vector<float> spatial;
    for (int x = 0; x < image.padded_width; ++x)
      for (int y = 0; y < image.padded_height; ++y) spatial.push_back(image.at(x, y));
    image.transform(0);
    image.recover();
    float worst = 0;
    std::size_t i = 0;
    for (int x = 0; x < image.padded_width; ++x)
      for (int y = 0; y < image.padded_height; ++y) worst = std::max(worst, std::fabs(image.at(x, y) - spatial[i++]));
    // The tolerance scales with the sample range: about 0.51 for 8 bits and about 131 for 16 bits.
    EXPECT_LT(worst, 2e-3f * static_cast<float>(c.high)) << c.width << "x" << c.height;
    std::uint16_t max_error = 99;
    // Rounding in compare removes the float drift, so the stored output must equal the source
    // exactly.
    EXPECT_EQ(image.compare("", &max_error), 0.0f);
    EXPECT_EQ(max_error, 0);
    if (c.bytes == 1) {
      EXPECT_EQ(out8, p8);
    } else {
      EXPECT_EQ(out16, p16);
    }
  }
}

// With precomputed coefficients the low-band mean is taken from the plane as it is.
TEST_F(ImageBw, LowBandMean) {
  struct Case {
    float value;
    int mean, shift;
    float remains;
  };
  const Case cases[] = {
      {5000.0f, 313, 2, -8.0f},  // 5000 -> 1250 -> 312.5
      {1000.0f, 1000, 0, 0.0f},
      {-3.7f, -3, 0, -0.7f},
  };
  for (const Case& c : cases) {
    const int side = 64;
    std::vector<float> plane(side * side, 1.0f);
    // With 3 levels on a 64-wide plane, the low band is the top-left 8x8 block.
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) plane[x + y * side] = c.value;
    Pipeline_Buffers.work_image = plane.data();
    Pipeline_Buffers.width = side;
    // The plane is taken as coefficients as they are, so no filter bank is needed and none is run.
    Codec_Buffers.precomputed = 1;
    Processing_Options.levels = 3;
    Image_BW image;
    image.read(side, side, "", 1);
    image.transform(0);
    EXPECT_EQ(image.get_mean(), c.mean) << c.value;
    EXPECT_EQ(image.get_mean_shift(), c.shift) << c.value;
    // The mean times 4^shift is removed from the low band. For 5000: 313 × 16 = 5008, and 5000 −
    // 5008 = −8.
    EXPECT_NEAR(image.at(7, 7), c.remains, 1e-5f) << c.value;
    EXPECT_EQ(image.at(8, 0), 1.0f);
    // The plane is zeroed to show that recover writes the whole image back into it, adding the
    // mean back to the low band and copying samples outside it unchanged.
    std::fill(plane.begin(), plane.end(), 0.0f);
    image.recover();
    EXPECT_NEAR(plane[7 + 7 * side], c.value, 1e-5f);
    EXPECT_EQ(plane[8], 1.0f);
    // The precomputed path keeps the given level count.
    EXPECT_EQ(Processing_Options.levels, 3);
  }
}

TEST_F(ImageBw, CompareRoundsAndClamps) {
  struct Case {
    int bytes;
    float sample;
    int stored;
    int source;
    double squared;
    int max_error;
  };
  // Each case places one sample at index 5, which is at(5, 0); the outputs start at 7 to show they
  // are overwritten. 254.5 stores 254 and 254.502 stores 255. Values are clamped to the sample
  // range: 255.7 stores 255 against a source of 250, giving error 5 and squared error 25. For 16
  // bits, 65536.2 is measured as 65536 against 0, giving squared error 2^32, while the largest
  // error is held at 65535.
  const Case cases[] = {
      {1, 254.5f, 254, 254, 0.0, 0},
      {1, 254.502f, 255, 254, 1.0, 1},
      {1, -0.6f, 0, 0, 0.0, 0},
      {1, 255.7f, 255, 250, 25.0, 5},
      {2, 65536.2f, 0, 0, 65536.0 * 65536.0, 65535},  // stored as its low 16 bits
      {2, 4000.49f, 4000, 4003, 9.0, 3},
  };
  for (const Case& c : cases) {
    const int side = 64;
    std::vector<std::uint8_t> p8(side * side, 0), out8(side * side, 7);
    std::vector<std::uint16_t> p16(side * side, 0), out16(side * side, 7);
    p8[5] = static_cast<std::uint8_t>(c.source);
    p16[5] = static_cast<std::uint16_t>(c.source);
    Codec_Buffers.original8 = p8.data();
    Pipeline_Buffers.pixel_count = static_cast<std::int32_t>(p8.size());
    Codec_Buffers.original16 = p16.data();
    Pipeline_Buffers.output_image = out8.data();
    Pipeline_Buffers.output_image16 = out16.data();
    Pipeline_Buffers.width = side;
    Image_BW image;
    image.read(side, side, "", c.bytes);
    image.at(5, 0) = c.sample;
    std::uint16_t max_error = 0;
    EXPECT_EQ(image.compare("", &max_error), static_cast<float>(c.squared)) << c.sample;
    EXPECT_EQ(max_error, c.max_error) << c.sample;
    EXPECT_EQ(c.bytes == 1 ? out8[5] : out16[5], c.stored) << c.sample;
  }
}

// A wild decode: every sample far beyond the int range is held at its end, and
// the squared errors (each near 2^62) are summed without wrapping.
TEST_F(ImageBw, CompareSumsHugeErrorsWithoutWrapping) {
  const int side = 64;
  std::vector<std::uint16_t> source(side * side, 0), out(side * side, 7);
  Codec_Buffers.original16 = source.data();
  Pipeline_Buffers.output_image16 = out.data();
  Pipeline_Buffers.width = side;
  Pipeline_Buffers.pixel_count = side * side;
  Image_BW image;
  image.read(side, side, "", 2);
  for (int x = 0; x < side; ++x)
    for (int y = 0; y < side; ++y) image.at(x, y) = 3e9f;
  std::uint16_t max_error = 0;
  const long double held = 2147483647.0L;
  // Each sample is held at 2147483647, about 2^31. Its square is near 2^62, and 4096 of them sum
  // to near 2^74, beyond any 64-bit integer, so the expected value is built in long double.
  const auto expected = static_cast<float>(static_cast<double>(held * held * side * side));
  EXPECT_EQ(image.compare("", &max_error), expected);
  EXPECT_EQ(max_error, 65535);
  EXPECT_EQ(out[side * side - 1], 65535);
}

TEST_F(ImageBw, ResetGivesAZeroPyramidForTheDecoder) {
  Image_BW image;
  // The pyramid is rebuilt from header values alone: 300x100 pads to 304x104, so at(303, 103) is
  // its last sample and must start at zero.
  image.reset_with_header(300, 100, 2, 313, 2, 0);
  EXPECT_EQ(image.levels, 3);
  EXPECT_EQ(image.bytes, 2);
  EXPECT_EQ(image.get_mean(), 313);
  EXPECT_EQ(image.get_mean_shift(), 2);
  EXPECT_EQ(image.at(303, 103), 0.0f);
}

TEST_F(ImageBw, TransformWithoutAWaveletIsFatal) {
  std::vector<std::uint8_t> pixels(64 * 64, 1);
  Codec_Buffers.original8 = pixels.data();
  Pipeline_Buffers.pixel_count = static_cast<std::int32_t>(pixels.size());
  Pipeline_Buffers.width = 64;
  // The block runs in the death-test child. No bank was selected, so Codec_Buffers.wavelet is
  // still null after the reset.
  EXPECT_EXIT(
      {
        Image_BW image;
        image.read(64, 64, "", 1);
        image.transform(0);
      },
      ::testing::ExitedWithCode(fatal_exit_code), "< Image_BW > has no wavelet filter bank");
}

// The lifting filter types and the catalogue's lifting names agree in number.
TEST_F(ImageBw, LiftingNamesOfTheCatalogue) {
  EXPECT_EQ(Filter_Bank_Catalogue.lifting_name_count, 24);
  // The names are compared exactly, including the trailing spaces of the first one.
  EXPECT_STREQ(Filter_Bank_Catalogue.lifting_names[0], "S+P      ");
  EXPECT_STREQ(Filter_Bank_Catalogue.lifting_names[3], "5/3-Trans");
  EXPECT_STREQ(Filter_Bank_Catalogue.lifting_names[23], "21/11ad");
}

}  // namespace
