/*
 * Tests the picture quality scale measurement. Each case points the shared Pipeline_Buffers and
 * Image_Comparison globals at a float reference and calls pqs_measure, passing 1 with an 8-bit
 * test image or 2 with a 16-bit one. It then checks the five factors and the combined score left
 * in Image_Comparison. The fixture resets codec state before each case and clears the borrowed
 * work image pointer after, so no reference outlives its test. The weighted-sum case shows the
 * score as 5.797 plus weighted factors, so a perfect match scores exactly that constant.
 */
#include "experiments/pqs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "experiments/codec_state.h"
#include "images/dicom/dicom_image.h"
#include "pipeline/pipeline_buffers.h"
#include "tests/support/test_support.h"

namespace {

// Each case owns its reference vector, and the fixture only lends it to the globals for the
// duration of the test.
class PictureQualityScale : public ::testing::Test {
 protected:
  void SetUp() override { reset_codec_state(); }
  void TearDown() override { Pipeline_Buffers.work_image = nullptr; }
  // Call only after reference has its final size, because this stores its data pointer and a later
  // resize would leave the globals pointing at freed memory. Width and height are narrowed to 16
  // bits.
  void use_reference(int width, int height) {
    Pipeline_Buffers.work_image = reference.data();
    Pipeline_Buffers.width = static_cast<std::uint16_t>(width);
    Image_Comparison.reference_height = static_cast<std::uint16_t>(height);
  }
  std::vector<float> reference;
};

// A smooth ramp with one bright square: it has edges of strength 400 and more.
void square_on_ramp(std::vector<float>& reference, std::vector<std::uint8_t>& test, int width, int height) {
  reference.resize(static_cast<std::size_t>(width) * height);
  test.resize(reference.size());
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // The square spans columns width/4 up to width/2 and rows height/4 up to height/2; for 24 x
      // 20 that is x 6..11 and y 5..9.
      const bool inside = x >= width / 4 && x < width / 2 && y >= height / 4 && y < height / 2;
      // Outside the square the ramp starts at 20 and rises by 1 per step in each direction; at 24
      // x 20 its top is 20 + 23 + 19 = 62, so every value, the square's 200 included, fits in a
      // byte.
      const int v = inside ? 200 : 20 + x + y;
      reference[x + y * width] = static_cast<float>(v);
      test[x + y * width] = static_cast<std::uint8_t>(v);
    }
  }
}

// With test equal to reference every factor is exactly 0, so only the constant term is left.
TEST_F(PictureQualityScale, IdenticalImagesScoreTheConstantTerm) {
  std::vector<std::uint8_t> test;
  square_on_ramp(reference, test, 24, 20);
  use_reference(24, 20);
  // The 16-bit pointer is null because the 8-bit test image is the one being measured.
  pqs_measure(1, test.data(), nullptr, 0);
  for (double f : {Image_Comparison.pqs_factor1, Image_Comparison.pqs_factor2, Image_Comparison.pqs_factor3,
                   Image_Comparison.pqs_factor4, Image_Comparison.pqs_factor5})
    EXPECT_EQ(f, 0.0);
  EXPECT_DOUBLE_EQ(Image_Comparison.pqs, 5.797);
}

TEST_F(PictureQualityScale, UniformOffsetPassesTheLowPassWhole) {
  // An error of -1 everywhere lies at frequency 0, where the low-pass weight is 1:
  // F1 = W H / (sum of the reference squared).
  std::vector<std::uint8_t> test;
  square_on_ramp(reference, test, 24, 20);
  double d1 = 0.0;
  for (std::size_t i = 0; i < test.size(); ++i) {
    // The largest sample is 200, so adding 1 never wraps the byte.
    test[i] = static_cast<std::uint8_t>(test[i] + 1);
    // The reference energy is summed in double so the expected value is precise enough for the
    // 1e-15 tolerance.
    d1 += static_cast<double>(reference[i]) * reference[i];
  }
  use_reference(24, 20);
  pqs_measure(1, test.data(), nullptr, 0);
  // For 24 x 20 the numerator is 480.
  EXPECT_NEAR(Image_Comparison.pqs_factor1, 24.0 * 20 / d1, 1e-15);
}

TEST_F(PictureQualityScale, EdgeStrengthIsTheCompassGradient) {
  // Top row bright: the best three neighbours are the top three, 8 x 300 - 3 x 300.
  const std::vector<std::uint16_t> top = {100, 100, 100, 0, 0, 0, 0, 0, 0};
  // A flat patch has no gradient in any direction, so the centre is 0.
  const std::vector<std::uint16_t> flat = {7, 7, 7, 7, 7, 7, 7, 7, 7};
  // Only one neighbour is bright, so the expected 450 is five times that neighbour, as in the top
  // case where 5 x 300 gives 1500.
  const std::vector<std::uint16_t> corner = {0, 0, 0, 0, 0, 0, 0, 0, 90};
  struct Case {
    const std::vector<std::uint16_t>& image;
    double centre;
  } cases[] = {{top, 1500.0}, {flat, 0.0}, {corner, 8 * 90.0 - 3 * 90.0}};
  for (const Case& c : cases) {
    // Pre-filled with -1 so the border checks prove the map writes zeros rather than leaving
    // memory untouched.
    std::vector<double> k(9, -1.0);
    // On a 3 x 3 image only the centre, index 4, has a full neighbourhood.
    pqs_edge_map(c.image.data(), 3, 3, k.data());
    EXPECT_EQ(k[4], c.centre);
    EXPECT_EQ(k[0], 0.0);  // the border stays 0
    EXPECT_EQ(k[8], 0.0);
  }
}

TEST_F(PictureQualityScale, FactorsWithNothingToMeasure) {
  // 8 x 8: no block boundary (factor 3 is 0); a flat reference: no edge (factor 5 is 0);
  // a reference of zeros: factors 1 and 2 and the scale are not available (NaN).
  struct Case {
    float reference_value;
    bool zero_reference;
  } cases[] = {{50.0f, false}, {0.0f, true}};
  for (const Case& c : cases) {
    reference.assign(64, c.reference_value);
    std::vector<std::uint8_t> test(64);
    // Because 37 leaves 1 modulo 9, the offset is i % 9, a repeating 0..8 pattern. The test
    // therefore differs from the reference at most pixels, and factor 4 stays above 0.
    for (int i = 0; i < 64; ++i) test[i] = static_cast<std::uint8_t>(c.reference_value + (i * 37) % 9);
    use_reference(8, 8);
    // Any warning pqs_measure prints, as the zero reference may cause, is captured and thrown
    // away.
    testing::internal::CaptureStderr();
    pqs_measure(1, test.data(), nullptr, 0);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(Image_Comparison.pqs_factor3, 0.0);
    EXPECT_EQ(Image_Comparison.pqs_factor5, 0.0);
    EXPECT_GT(Image_Comparison.pqs_factor4, 0.0);
    EXPECT_EQ(std::isnan(Image_Comparison.pqs_factor1), c.zero_reference);
    EXPECT_EQ(std::isnan(Image_Comparison.pqs_factor2), c.zero_reference);
    EXPECT_EQ(std::isnan(Image_Comparison.pqs), c.zero_reference);
  }
}

// An all-1 reference against a test image of 250 drives factor 1 out of its range and makes the
// warning appear.
TEST_F(PictureQualityScale, WeightedFactorOutOfItsDesignRangeIsReported) {
  reference.assign(16 * 16, 1.0f);
  std::vector<std::uint8_t> test(reference.size(), 250);
  use_reference(16, 16);
  testing::internal::CaptureStderr();
  pqs_measure(1, test.data(), nullptr, 0);
  const std::string err = testing::internal::GetCapturedStderr();
  // The message is matched in two halves because the factor's value is printed between them.
  EXPECT_NE(err.find("Warning: the weighted factor1 ("), std::string::npos) << err;
  EXPECT_NE(err.find(") is out of it design range.\n"), std::string::npos);
  // The factor still counts in full.
  EXPECT_NEAR(Image_Comparison.pqs,
              5.797 + 0.035 * Image_Comparison.pqs_factor1 + 0.044 * Image_Comparison.pqs_factor2 +
                  0.01 * Image_Comparison.pqs_factor3 - 0.132 * Image_Comparison.pqs_factor4 -
                  0.135 * Image_Comparison.pqs_factor5,
              1e-9);
}

TEST_F(PictureQualityScale, ScoreFallsAsNoiseGrowsOnACtSlice) {
  KESTROVA_REQUIRE_DATA();
  const std::string path = (test_support::data_dir() / "ct-head" / "14.dcm").string();
  Dicom_Image* images = nullptr;
  int count = 0;
  // A return of 0 is required, and the returned array is released with dicom_free once the crop
  // has been copied out.
  ASSERT_EQ(dicom_read(path.c_str(), &images, &count, 1), 0);
  ASSERT_GE(count, 1);
  const Dicom_Image& slice = images[0];
  // The middle 128 x 128 of the slice keeps the test quick.
  const int size = 128;
  // The crop is centred, so the slice must be at least 128 in each direction.
  const int x0 = (slice.width - size) / 2, y0 = (slice.height - size) / 2;
  const auto* pixels = static_cast<const std::uint16_t*>(slice.data);
  reference.resize(size * size);
  std::vector<std::uint16_t> clean(reference.size());
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      clean[x + y * size] = pixels[(x0 + x) + (y0 + y) * slice.width];
      // The float reference and the 16-bit clean copy hold the same samples, so the amplitude 0
      // pass measures no error.
      reference[x + y * size] = clean[x + y * size];
    }
  }
  // Released before measuring, since every sample needed has already been copied.
  dicom_free(images, count);
  use_reference(size, size);

  double previous = 0.0;
  // A fixed seed makes the noise identical on every run.
  std::uint32_t state = 12345;
  for (int amplitude : {0, 4, 16, 64}) {
    std::vector<std::uint16_t> noisy = clean;
    for (auto& v : noisy) {
      // A linear congruential step, taken modulo 2^32 by unsigned wraparound.
      state = state * 1664525u + 1013904223u;
      // The top 16 bits give 0..65535, and the modulo maps them to -amplitude..amplitude;
      // amplitude 4 gives -4..4.
      const int noise = amplitude ? static_cast<int>(state >> 16) % (2 * amplitude + 1) - amplitude : 0;
      // Clamped at 0 so dark pixels do not wrap to large values in the cast.
      v = static_cast<std::uint16_t>(std::max(0, static_cast<int>(v) + noise));
    }
    testing::internal::CaptureStderr();
    pqs_measure(2, nullptr, noisy.data(), 0);
    testing::internal::GetCapturedStderr();
    // Amplitude 0 leaves the image exact and scores the constant; each larger amplitude must score
    // below the previous one.
    if (amplitude == 0) {
      EXPECT_DOUBLE_EQ(Image_Comparison.pqs, 5.797);
    } else {
      EXPECT_LT(Image_Comparison.pqs, previous) << "noise amplitude " << amplitude;
      EXPECT_GT(Image_Comparison.pqs_factor1, 0.0);
    }
    previous = Image_Comparison.pqs;
  }
}

}  // namespace
