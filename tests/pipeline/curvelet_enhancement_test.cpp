// Curvelet coefficients under the denoising and contrast settings, and their dump.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "pipeline/curvelet_enhancement.h"
#include "pipeline/processing_options.h"
#include "platform/headless_gtest.h"
#include "platform/message_box.h"
#include "tests/pipeline/ct_phantom.h"
#include "tests/support/test_support.h"
#include "transforms/curvelet_transform.h"

namespace {

using platform::headless::Script;
using platform::headless::Session;

// The curvelet tests decompose a 64 x 64 phantom into 3 scales of 8 angles each. SetUp copies the
// scale count into the settings, so the enhancement walks as many scales as curvelet_forward
// produced.
constexpr int side = 64, scales = 3, angles = 8;

// Every test starts and ends from reset settings, so option changes made by one test cannot leak
// into the next.
class CurveletEnhancement : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_processing_options();
    // Keeps the settings' level count equal to the scale count that `forward` passes to
    // curvelet_forward.
    Processing_Options.levels = scales;
  }
  void TearDown() override { reset_processing_options(); }

  // Copies a row-major n x n sample vector into a matrix addressed as at(x, y); `pixels` must hold
  // at least n * n values.
  static Real_Matrix image_of(const std::vector<std::uint16_t>& pixels, int n) {
    Real_Matrix m(n, n);
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) m.at(x, y) = pixels[std::size_t(y) * n + x];
    return m;
  }
  // A nonzero return from the transform is recorded as a test failure, but the coefficients are
  // still returned so the caller carries on.
  static Curvelet_Coefficients forward(const Real_Matrix& image, int n) {
    Curvelet_Coefficients c;
    EXPECT_EQ(curvelet_forward(n, n, scales, angles, 0, image, c, nullptr), 0);
    return c;
  }
  // The phantom uses its default seed, so every call yields the same coefficients and a processed
  // copy can be compared with a fresh one.
  static Curvelet_Coefficients phantom_coefficients() {
    return forward(image_of(ct_phantom::make({.size = side}).pixels, side), side);
  }
};

// Compares exactly. Only the scale counts of the two sets are checked against each other; the
// matrix counts and extents are taken from `a`, so `b` must have at least as many of each.
bool same(const Curvelet_Coefficients& a, const Curvelet_Coefficients& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t s = 0; s < a.size(); ++s)
    for (std::size_t k = 0; k < a[s].size(); ++k)
      for (std::int32_t i = 0; i < a[s][k].extent_i(); ++i)
        for (std::int32_t j = 0; j < a[s][k].extent_j(); ++j)
          if (a[s][k].at(i, j) != b[s][k].at(i, j)) return false;
  return true;
}

TEST_F(CurveletEnhancement, SkippedMethodsAndLowEnhChangeNothing) {
  const auto before = phantom_coefficients();
  // Denoising is skipped, and both the skipped contrast method and method 2 must leave every
  // coefficient bit-for-bit equal.
  for (int contrast : {int(method_skipped), 2}) {
    Processing_Options.denoise_method = method_skipped;
    Processing_Options.contrast_method = std::uint8_t(contrast);
    auto c = before;
    Session session;  // no box expected
    curvelet_denoise_enhance(c);
    EXPECT_TRUE(same(c, before)) << contrast;
  }
}

TEST_F(CurveletEnhancement, UnimplementedContrastMethodsSaySo) {
  const auto before = phantom_coefficients();
  // Contrast methods 1, 4 and 6 must each raise exactly one OK warning box and leave the
  // coefficients untouched.
  for (int contrast : {1, 4, 6}) {
    Processing_Options.denoise_method = method_skipped;
    Processing_Options.contrast_method = std::uint8_t(contrast);
    auto c = before;
    Session session(Script().box(platform::box_ok, "Warning", "Enhance method not implemented"));
    curvelet_denoise_enhance(c);
    EXPECT_TRUE(same(c, before)) << contrast;
  }
}

// MiddleEnh (contrast method 3) writes its limited ranges back into the settings. In the first
// case range2 1.2 is capped to 1.0. In the second, range1 0.8 exceeds range2 0.5 and is stored as
// 0.25, half of range2.
TEST_F(CurveletEnhancement, MiddleEnhLimitsItsRanges) {
  struct Case {
    float range1, range2, stored1, stored2;
  };
  for (const Case k : {Case{0.9f, 1.2f, 0.9f, 1.0f}, Case{0.8f, 0.5f, 0.25f, 0.5f}}) {
    Processing_Options.denoise_method = method_skipped;
    Processing_Options.contrast_method = 3;
    Processing_Options.contrast_range1 = k.range1;
    Processing_Options.contrast_range2 = k.range2;
    auto c = phantom_coefficients();
    curvelet_denoise_enhance(c);
    EXPECT_FLOAT_EQ(Processing_Options.contrast_range1, k.stored1);
    EXPECT_FLOAT_EQ(Processing_Options.contrast_range2, k.stored2);
  }
}

// Waveshrink with the amplitude mode: every coefficient of modulus up to T
// becomes 0, the others shrink by T along their own direction.
TEST_F(CurveletEnhancement, WaveshrinkInAmplitudeMode) {
  // Waveshrink on the modulus with a threshold of 20; the contrast step is off, so only the
  // thresholding acts.
  Processing_Options.denoise_method = 1;
  Processing_Options.curvelet_mode = 1;
  Processing_Options.curvelet_threshold = 20.0f;
  Processing_Options.denoise_level_low = 1;
  Processing_Options.denoise_level_high = 1;  // the finest scale only
  Processing_Options.contrast_method = method_skipped;
  const auto before = phantom_coefficients();
  auto c = before;
  curvelet_denoise_enhance(c);
  // Level 1 in the settings is expected to address the last scale index, scales - 1 = 2.
  const std::size_t finest = scales - 1;
  std::size_t zeroed = 0, shrunk = 0;
  for (std::size_t k = 0; k < c[finest].size(); ++k)
    for (std::int32_t i = 0; i < c[finest][k].extent_i(); ++i)
      for (std::int32_t j = 0; j < c[finest][k].extent_j(); ++j) {
        const auto z0 = before[finest][k].at(i, j), z = c[finest][k].at(i, j);
        // For example, a modulus of 15 must become exactly 0, while a modulus of 50 must become 30
        // with its argument within 1e-9.
        if (std::abs(z0) <= 20.0) {
          ASSERT_EQ(std::abs(z), 0.0);
          ++zeroed;
        } else {
          ASSERT_NEAR(std::abs(z), std::abs(z0) - 20.0, 1e-9);
          ASSERT_NEAR(std::arg(z), std::arg(z0), 1e-9);
          ++shrunk;
        }
      }
  // Both branches must occur, so the threshold really splits the finest scale rather than zeroing
  // or keeping all of it.
  EXPECT_GT(zeroed, 0u);
  EXPECT_GT(shrunk, 0u);
  // The scales outside the range are left as they were.
  for (std::size_t s = 0; s < finest; ++s)
    for (std::size_t k = 0; k < c[s].size(); ++k) EXPECT_EQ(c[s][k].at(0, 0), before[s][k].at(0, 0));
}

// The enhancing and weighted forms keep each coefficient's phase and give no NaN.
TEST_F(CurveletEnhancement, PhaseIsKept) {
  struct Case {
    const char* what;
    int denoise, mode, contrast;
  };
  // Each case sets the denoising method, the curvelet mode and the contrast method; mode 3 is
  // checked by component signs instead of by argument.
  const Case cases[] = {{"MiddleEnh", 7, 0, 3},
                        {"weighted soft thresholding", 2, 2, 7},
                        {"weighted adaptive", 5, 2, 7},
                        {"real-imaginary power law", 0, 3, 7}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // The fixture's SetUp runs once for the whole loop, so each case resets the settings itself
    // and sets the level count again.
    reset_processing_options();
    Processing_Options.levels = scales;
    Processing_Options.denoise_method = std::uint8_t(k.denoise);
    Processing_Options.curvelet_mode = std::uint8_t(k.mode);
    Processing_Options.denoise_threshold = 0.05f;
    Processing_Options.denoise_level_low = 2;
    Processing_Options.contrast_method = std::uint8_t(k.contrast);
    Processing_Options.contrast_level_low = 1;
    Processing_Options.contrast_range1 = 0.2f;
    Processing_Options.contrast_range2 = 0.6f;
    Processing_Options.contrast_power = 0.7f;
    auto c = phantom_coefficients();
    const auto before = c;
    // Only the MiddleEnh case needs the statistics primed; the other cases run a denoising pass
    // that gathers them.
    if (k.contrast == 3) {
      // The contrast step reads the running statistics that a denoising pass gathers.
      for (auto& scale : c)
        for (auto& m : scale)
          for (std::int32_t i = 0; i < m.extent_i(); ++i)
            for (std::int32_t j = 0; j < m.extent_j(); ++j) m.update_statistics(m.at(i, j));
    }
    curvelet_denoise_enhance(c);
    std::size_t changed = 0;
    for (std::size_t s = 0; s < c.size(); ++s)
      for (std::size_t e = 0; e < c[s].size(); ++e)
        for (std::int32_t i = 0; i < c[s][e].extent_i(); ++i)
          for (std::int32_t j = 0; j < c[s][e].extent_j(); ++j) {
            const auto z0 = before[s][e].at(i, j), z = c[s][e].at(i, j);
            ASSERT_TRUE(std::isfinite(z.real()) && std::isfinite(z.imag()));
            // Unchanged coefficients prove nothing, and zeroed ones have no phase, so both are
            // skipped and not counted.
            if (z == z0 || std::abs(z) == 0.0) continue;
            ++changed;
            if (k.mode == 3) {
              // For the real-imaginary form, each part only has to keep its sign or become zero;
              // the argument itself may move.
              ASSERT_TRUE(std::signbit(z.real()) == std::signbit(z0.real()) || z.real() == 0.0);
              ASSERT_TRUE(std::signbit(z.imag()) == std::signbit(z0.imag()) || z.imag() == 0.0);
            } else {
              // std::remainder folds the difference into [-pi, pi], so arguments on either side of
              // the branch cut, such as pi and -pi, compare as equal.
              ASSERT_NEAR(std::remainder(std::arg(z) - std::arg(z0), 2 * M_PI), 0.0, 1e-6);
            }
          }
    // Every case must change at least one coefficient, so a form that silently did nothing would
    // fail.
    EXPECT_GT(changed, 0u);
  }
}

// Uses the 12-bit peak of 4095 and the mean squared error over all n * n pixels; identical images
// give a zero error and an infinite result.
double psnr(const Real_Matrix& a, const std::vector<std::uint16_t>& clean, int n) {
  double sum = 0;
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const double d = a.at(x, y) - clean[std::size_t(y) * n + x];
      sum += d * d;
    }
  return 10.0 * std::log10(4095.0 * 4095.0 / (sum / (n * n)));
}

TEST_F(CurveletEnhancement, DenoisingRaisesThePsnr) {
  // noise_hu only scales the brain's noise. With the same seed both images draw identical
  // deviates, so air and skull noise match in clean and noisy, and only the brain differs.
  const int n = 128;
  ct_phantom::Options o;
  o.size = n;
  o.noise_hu = 0.0;
  const auto clean = ct_phantom::make(o);
  o.noise_hu = 8.0;
  const auto noisy = ct_phantom::make(o);
  // Four scales here, matching the forward and inverse calls below.
  Processing_Options.levels = 4;
  Processing_Options.denoise_method = 1;  // Waveshrink, amplitude mode
  Processing_Options.curvelet_mode = 1;
  Processing_Options.curvelet_threshold = 4.0f;
  Processing_Options.denoise_level_low = 1;
  Processing_Options.denoise_level_high = 1;  // the finest scale, where the noise is
  Processing_Options.contrast_method = method_skipped;
  Curvelet_Coefficients c;
  ASSERT_EQ(curvelet_forward(n, n, 4, angles, 0, image_of(noisy.pixels, n), c, nullptr), 0);
  Real_Matrix plain, denoised;
  // The unprocessed reconstruction is the baseline, so the comparison measures the thresholding
  // and not the transform's own round-trip error.
  ASSERT_EQ(curvelet_inverse(n, n, 4, angles, 0, c, plain), 0);
  curvelet_denoise_enhance(c);
  ASSERT_EQ(curvelet_inverse(n, n, 4, angles, 0, c, denoised), 0);
  // The denoised image must gain more than 0.5 dB over the plain reconstruction.
  EXPECT_GT(psnr(denoised, clean.pixels, n), psnr(plain, clean.pixels, n) + 0.5);
}

TEST_F(CurveletEnhancement, DumpWritesOnePgmPerMatrix) {
  test_support::Temp_Dir dir;
  const auto c = phantom_coefficients();
  const std::string prefix = dir.file("slice_");
  {
    // The first dump is expected to create the folder prefix + "cs", report it in one OK box, and
    // return the scale count.
    Session session(Script().box(platform::box_ok, "savecoef: Utworzylem katalog:", prefix + "cs"));
    EXPECT_EQ(savecoef(c, prefix.c_str()), scales);
  }
  for (std::size_t s = 0; s < c.size(); ++s)
    for (std::size_t k = 0; k < c[s].size(); ++k) {
      SCOPED_TRACE(std::to_string(s) + "/" + std::to_string(k));
      // Each matrix goes to a file named from its scale index s and angle index k.
      std::ifstream in(prefix + "cs/skala" + std::to_string(s) + "kat" + std::to_string(k) + ".pgm", std::ios::binary);
      ASSERT_TRUE(in);
      std::string magic, comment1, comment2;
      std::getline(in, magic);
      std::getline(in, comment1);
      std::getline(in, comment2);
      int width = 0, height = 0, top = 0;
      in >> width >> height >> top;
      // Consumes the single whitespace byte after the maximum value, so the rest of the stream is
      // the binary raster.
      in.get();
      EXPECT_EQ(magic, "P5");
      EXPECT_EQ(comment1, "# plik ze modulami wspolczynnikow curveletowych na skali i kacie : " + std::to_string(s) +
                              " " + std::to_string(k));
      EXPECT_EQ(comment2[0], '#');
      // Width comes from extent_j and height from extent_i, so rows of the image follow the first
      // index.
      EXPECT_EQ(width, c[s][k].extent_j());
      EXPECT_EQ(height, c[s][k].extent_i());
      EXPECT_EQ(top, 255);
      std::string pixels((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      // With a maximum of 255 each pixel is one byte, so the raster holds exactly width * height
      // bytes.
      EXPECT_EQ(pixels.size(), std::size_t(width) * height);
    }
  // A second dump into the existing folder shows nothing.
  Session quiet;
  // The folder now exists, so the session expects no box, and the return value is again the scale
  // count.
  EXPECT_EQ(savecoef(c, prefix.c_str()), scales);
}

TEST_F(CurveletEnhancement, DumpIntoAMissingPathStops) {
  const auto c = phantom_coefficients();
  Session session(Script()
                      .box(platform::box_ok, "Error", "savecoef: Path not exists")
                      .box(platform::box_ok, "Error", "savecoef: Can not create file"));
  // A missing parent path is expected to raise two error boxes in this order, and savecoef then
  // returns platform::box_ok instead of a scale count.
  EXPECT_EQ(savecoef(c, "/nonexistent/folder/x"), platform::box_ok);
}

}  // namespace
