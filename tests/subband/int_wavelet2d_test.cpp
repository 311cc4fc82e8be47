/*
 * Round-trip and edge-case tests for int_wavelet2d_forward and int_wavelet2d_inverse. These
 * transform, in place, the 16-bit image that Codec_Buffers.work_image16 and work_stride describe,
 * using the filter type, decomposition layout and level count in Processing_Options. Each test
 * points those globals at a local vector through use and settings, then calls forward, inverse or
 * both. The fixture resets both global records before and after every test, so no setting carries
 * into the next one. The cases cover exact reconstruction, known coefficient layouts, refused
 * layouts and types, the fatal end on 16-bit overflow and saturation in the inverse.
 */
#include "subband/int_wavelet2d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "experiments/codec_state.h"
#include "pipeline/processing_options.h"
#include "subband/fatal_error.h"
#include "transforms/integer_lifting_steps.h"

namespace {

class IntWavelet2d : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_codec_state();
    reset_processing_options();
  }
  void TearDown() override {
    // The pointer is cleared because the vector it points into belongs to the test and is gone
    // once the test ends.
    Codec_Buffers.work_image16 = nullptr;
    reset_codec_state();
    reset_processing_options();
  }

  // The stride is a row length in samples; every caller here passes the image width, so rows are
  // packed.
  void use(std::vector<std::int16_t>& image, int stride) {
    Codec_Buffers.work_image16 = image.data();
    Codec_Buffers.work_stride = static_cast<std::uint16_t>(stride);
  }
  // Values are narrowed to 8 bits as stored; the refused-layout test relies on 200 staying 200.
  static void settings(int type, int layout, int levels) {
    Processing_Options.filter_type = static_cast<std::uint8_t>(type);
    Processing_Options.decomposition = static_cast<std::uint8_t>(layout);
    Processing_Options.levels = static_cast<std::uint8_t>(levels);
  }
};

// The same seed gives the same pixels, so failures reproduce; samples lie in [low, high] inclusive
// and must fit int16_t, as the full -32768..32767 range does.
std::vector<std::int16_t> random_image(int width, int height, int low, int high, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> sample(low, high);
  std::vector<std::int16_t> image(static_cast<std::size_t>(width) * height);
  for (auto& v : image) v = static_cast<std::int16_t>(sample(random));
  return image;
}

// A smooth image over a wide range (the 16-bit case): its details stay small.
std::vector<std::int16_t> smooth_image(int width, int height, int amplitude) {
  std::vector<std::int16_t> image(static_cast<std::size_t>(width) * height);
  // Every value lies within ±amplitude, so 14000 fits 16 bits while neighbouring samples differ
  // only a little.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      image[y * width + x] = static_cast<std::int16_t>(
          std::lround(amplitude * std::sin(x * 0.05) * std::cos(y * 0.043 + 0.3)));
  return image;
}

TEST_F(IntWavelet2d, EveryTypeAndLayoutRoundTrips) {
  // A fatal end becomes a failure of the case that caused it.
  struct Throwing_Hook {
    // Fatal errors are routed to an exception so ASSERT_NO_THROW can report them, and the
    // destructor puts back the previous hook even when an ASSERT leaves the test early.
    Fatal_Hook previous = set_fatal_hook([](const char* message) { throw std::runtime_error(message); });
    ~Throwing_Hook() { set_fatal_hook(previous); }
  } hook;
  // Factors of a 5/3-like shape for the two TRIAL types (the defaults amplify far beyond 16 bits).
  Codec_Settings.test_factor1 = -0.5f;
  Codec_Settings.test_factor2 = 0.25f;
  Codec_Settings.test_factor3 = 0.0625f;
  Codec_Settings.test_factor4 = 0.0f;
  struct Image_Case {
    const char* name;
    int width, height, levels;
    std::vector<std::int16_t> pixels;
  };
  // The sizes make halving reach odd lines, e.g. 104 → 52 → 26 → 13 and 72 → 36 → 18 → 9 by the
  // fourth level, and 8 levels on 24 × 20 reach lines of a single sample.
  const std::vector<Image_Case> images = {
      {"8-bit 64x64", 64, 64, 4, random_image(64, 64, 0, 255, 1)},
      {"12-bit 104x72 (odd lines)", 104, 72, 4, random_image(104, 72, 0, 4095, 2)},
      {"12-bit signed CT range 40x56", 40, 56, 3, random_image(40, 56, -1024, 3071, 3)},
      {"16-bit smooth 96x64", 96, 64, 2, smooth_image(96, 64, 14000)},
      {"8-bit 24x20 down to single samples", 24, 20, 8, random_image(24, 20, 0, 255, 4)},
  };
  for (const Image_Case& c : images) {
    // Layouts 0, 1 and 5 are the accepted ones; the refused-layout test lists others.
    for (int layout : {0, 1, 5}) {
      for (int type = 1; type <= lifting_filter_type_count; ++type) {
        SCOPED_TRACE(std::string(c.name) + ", layout " + std::to_string(layout) + ", type " + std::to_string(type));
        // A fresh copy for every combination, so each transform starts from the same pixels.
        std::vector<std::int16_t> image = c.pixels;
        use(image, c.width);
        settings(type, layout, c.levels);
        ASSERT_NO_THROW(ASSERT_TRUE(int_wavelet2d_forward(static_cast<std::uint16_t>(c.height), 0)));
        if (c.levels > 0) {
          // Rules out a forward call that returns true without touching the image, which would
          // make the round trip trivially exact.
          EXPECT_NE(image, c.pixels);
        }
        ASSERT_TRUE(int_wavelet2d_inverse(static_cast<std::uint16_t>(c.height), 0));
        // Exact equality: the pair is lossless for every type, layout and image here.
        ASSERT_EQ(image, c.pixels);
      }
    }
  }
}

// 512 x 512 with 6 levels: a constant image leaves its value in the 8 x 8 low
// band and zeros in every detail band.
TEST_F(IntWavelet2d, DyadicLowBandOfAConstantImage) {
  // 512 halved 6 times is 8, hence the 8 × 8 low band.
  std::vector<std::int16_t> image(512 * 512, 1000);
  use(image, 512);
  // Type 4 is the 5/3 filter of the lifting tests: a constant line has zero prediction errors, and
  // the update adds floor((0 + 0 + 2) / 4) = 0, so 1000 stays unchanged in the low band.
  settings(4, 0, 6);
  ASSERT_TRUE(int_wavelet2d_forward(512, 512));
  for (int y = 0; y < 512; ++y)
    for (int x = 0; x < 512; ++x) ASSERT_EQ(image[y * 512 + x], (x < 8 && y < 8) ? 1000 : 0) << x << "," << y;
}

// Quincunx: the horizontal high part of a level is split only horizontally.
TEST_F(IntWavelet2d, QuincunxLeavesRightHalfRowTransformedOnly) {
  const int w = 16, h = 8;
  std::vector<std::int16_t> source = random_image(w, h, 0, 255, 9);
  std::vector<std::int16_t> image = source;
  use(image, w);
  // Layout 5 with a single level on a 16 × 8 image.
  settings(4, 5, 1);
  ASSERT_TRUE(int_wavelet2d_forward(h, w));
  for (int y = 0; y < h; ++y) {
    std::vector<int> row(source.begin() + y * w, source.begin() + (y + 1) * w), bands(w);
    // The one-dimensional reference splits each original row into 8 low samples in bands[0..8) and
    // 8 high samples in bands[8..16); the final 0 marks an even line.
    lifting_filter_forward_wavelet2d(4)(w / 2, row.data(), bands.data(), bands.data() + w / 2, 0);
    // Only the high half, x from 8 to 15, must equal the reference.
    for (int x = w / 2; x < w; ++x) EXPECT_EQ(image[y * w + x], bands[x]) << x << "," << y;
  }
}

TEST_F(IntWavelet2d, OtherLayoutsAreRefusedAndLeaveTheImage) {
  const std::vector<std::int16_t> source = random_image(32, 32, 0, 255, 5);
  for (int layout : {2, 3, 4, 6, 7, 8, 9, 200}) {
    std::vector<std::int16_t> image = source;
    use(image, 32);
    settings(4, layout, 3);
    // Both directions return false and leave every pixel as it was.
    EXPECT_FALSE(int_wavelet2d_forward(32, 32)) << layout;
    EXPECT_FALSE(int_wavelet2d_inverse(32, 32)) << layout;
    EXPECT_EQ(image, source) << layout;
  }
  // A null work image is refused even with an accepted layout and type.
  Codec_Buffers.work_image16 = nullptr;
  settings(4, 0, 3);
  EXPECT_FALSE(int_wavelet2d_forward(32, 32));
}

// A type outside 1..24 keeps the step chosen by the previous call.
TEST_F(IntWavelet2d, UnknownTypeKeepsPreviousChoice) {
  const std::vector<std::int16_t> source = random_image(32, 32, 0, 255, 6);
  std::vector<std::int16_t> kept = source, fresh = source;
  use(kept, 32);
  // Type 7 becomes the remembered choice.
  settings(7, 0, 3);
  ASSERT_TRUE(int_wavelet2d_forward(32, 32));
  // The round trip restores kept to source before the second forward call.
  ASSERT_TRUE(int_wavelet2d_inverse(32, 32));
  settings(7, 0, 3);
  // kept now holds a type-7 forward transform of source.
  ASSERT_TRUE(int_wavelet2d_forward(32, 32));
  use(fresh, 32);
  // Type 0 is outside the range, so this forward call must reuse type 7 and give the same
  // coefficients.
  settings(0, 0, 3);
  ASSERT_TRUE(int_wavelet2d_forward(32, 32));
  EXPECT_EQ(fresh, kept);
}

TEST_F(IntWavelet2d, UnknownTypeBeforeAnyChoiceIsRefused) {
  // The threadsafe style starts the child by re-running the test binary rather than forking the
  // current process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A fresh process, so that no earlier call has chosen a step.
  EXPECT_EXIT(
      {
        std::vector<std::int16_t> image(32 * 32, 5);
        Codec_Buffers.work_image16 = image.data();
        Codec_Buffers.work_stride = 32;
        Processing_Options.filter_type = 0;
        Processing_Options.decomposition = 0;
        const bool forward = int_wavelet2d_forward(32, 32);
        const bool inverse = int_wavelet2d_inverse(32, 32);
        std::exit(!forward && !inverse && image[0] == 5 ? 0 : 2);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(IntWavelet2d, CoefficientBeyond16BitsIsFatal) {
  // With type 2 a horizontal difference such as 30000 − (−30000) = 60000 does not fit 16 bits, and
  // the call ends the process with fatal_exit_code.
  std::vector<std::int16_t> image = random_image(32, 32, -32768, 32767, 8);
  use(image, 32);
  settings(2, 0, 2);
  EXPECT_EXIT(int_wavelet2d_forward(32, 32), ::testing::ExitedWithCode(fatal_exit_code),
              "coefficient does not fit 16 bits");
}

// A lossy pyramid whose inverse overshoots saturates instead of wrapping.
TEST_F(IntWavelet2d, InverseSaturates) {
  // One level on 8 × 8 puts the low band in x < 4 and the horizontal high band from x = 4.
  std::vector<std::int16_t> image(8 * 8, 0);
  image[0] = 32000;           // low band
  image[4] = 32000;           // horizontal high band next to it
  use(image, 8);
  settings(2, 0, 1);
  // Using the type-2 rule of the lifting tests (high = first − second, low = second + floor(high /
  // 2)), low 32000 and high 32000 give second = 32000 − 16000 = 16000 and first = 16000 + 32000 =
  // 48000, which clamps to 32767.
  ASSERT_TRUE(int_wavelet2d_inverse(8, 8));
  EXPECT_EQ(image[0], 32767);
  EXPECT_EQ(image[1], 16000);
}

}  // namespace
