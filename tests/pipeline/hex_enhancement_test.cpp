// The hexagonal coefficients in the work image, their processing and reconstruction.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "pipeline/coefficient_processing.h"
#include "pipeline/hex_enhancement.h"
#include "pipeline/histogram_stage.h"
#include "pipeline/pipeline_buffers.h"
#include "pipeline/processing_options.h"
#include "tests/pipeline/ct_phantom.h"
#include "transforms/hex_filter_set.h"
#include "transforms/hex_transform.h"

namespace {

// SetUp loads the default filter set before each test. TearDown detaches the shared buffer
// pointers, which point at vectors local to a test.
class HexEnhancement : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_processing_options();
    hex_default_filter_set(set);
  }
  void TearDown() override {
    Pipeline_Buffers.work_image = nullptr;
    Pipeline_Buffers.level_map = nullptr;
    reset_processing_options();
  }

  // Decomposes, processes with `process` (null: nothing) and reconstructs.
  std::vector<float> run(const std::vector<float>& image, int size, int levels, const std::vector<std::uint8_t>& mask,
                         bool process) {
    // A null result from hex_forward is recorded as a failure and yields an empty image.
    auto hex = hex_forward(size, size, image.data(), levels, set);
    EXPECT_TRUE(hex);
    if (!hex) return {};
    std::vector<float> work(image.size(), 0.0f);
    std::vector<std::uint8_t> level_map(image.size(), 0);
    // The shared buffers point at local vectors here; `run` clears them before returning, because
    // the vectors die with the call.
    Pipeline_Buffers.work_image = work.data();
    Pipeline_Buffers.level_map = level_map.data();
    Pipeline_Buffers.width = std::uint16_t(size);
    Processing_Options.levels = std::uint8_t(levels);
    Processing_Options.hexagonal = 1;
    // The first pointer is passed as nullptr, and only the mask and the hex pyramid are supplied.
    if (process) process_dwt_coefficients(size, nullptr, mask.data(), hex.get());
    std::vector<float> out(image.size());
    // Inverts the bands as they now stand, so an unprocessed run gives the transform's own
    // reconstruction.
    hex->hex_inverse(out.data());
    Pipeline_Buffers.work_image = nullptr;
    Pipeline_Buffers.level_map = nullptr;
    return out;
  }

  Hex_Filter_Set set;
};

TEST_F(HexEnhancement, PyramidLayoutInTheWorkImage) {
  struct Case {
    int size, levels, low_side, uncovered;
  };
  // 500 = 4 x 125: w(3) = 62, so row and column 124 of the 125 x 125 corner carry no band.
  for (const Case c : {Case{512, 3, 64, -1}, Case{500, 3, 62, 124}}) {
    SCOPED_TRACE(c.size);
    // The image is a repeating ramp, (i * 7) mod 100, so the bands are nonzero and the copy back
    // can be told apart from the 12345 fill.
    std::vector<float> image(std::size_t(c.size) * c.size);
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = float((i * 7) % 100);
    auto hex = hex_forward(c.size, c.size, image.data(), c.levels, set);
    ASSERT_TRUE(hex);
    Pipeline_Buffers.width = std::uint16_t(c.size);
    Processing_Options.levels = std::uint8_t(c.levels);
    std::vector<float> work(image.size(), -1.0f);
    std::vector<std::uint8_t> level_map(image.size(), 99);
    // The work image starts at -1 and the level map at 99, so any cell left unwritten stands out.
    hex_pyramid_to_image(c.size, *hex, work.data(), level_map.data());
    auto level_at = [&](int x, int y) { return level_map[std::size_t(y) * c.size + x]; };
    // The low band is marked levels + 1 and fills low_side x low_side; for example, 512 >> 3 = 64.
    // The next band sits at level `levels`, and level 1 begins at size / 2.
    EXPECT_EQ(level_at(0, 0), c.levels + 1);
    EXPECT_EQ(level_at(c.low_side - 1, c.low_side - 1), c.levels + 1);
    EXPECT_EQ(level_at(c.low_side, 0), c.levels);
    EXPECT_EQ(level_at(c.size / 2, 0), 1);
    EXPECT_EQ(level_at(0, c.size / 2), 1);
    EXPECT_EQ(level_at(c.size - 1, c.size - 1), 1);
    EXPECT_EQ(level_at(c.size / 2 - 1, c.size / 2 - 1), 2);
    if (c.uncovered >= 0) {
      // The uncovered row and column must be marked 0.
      EXPECT_EQ(level_at(c.uncovered, 3), 0);
      EXPECT_EQ(level_at(3, c.uncovered), 0);
    }
    // Back into the bands: every band value within the copied regions is unchanged.
    auto copy = hex->level_records;
    // Overwrites every band with 12345, so only values copied back from the work image can match
    // the saved copy.
    for (auto& level : hex->level_records)
      for (auto* band : {&level.detail1, &level.detail2, &level.detail3, &level.low})
        for (auto& v : *band) v = 12345.0f;
    image_to_hex_pyramid(c.size, work.data(), *hex);
    for (int i = 1; i <= c.levels; ++i) {
      const auto& a = copy[i - 1];
      const auto& b = hex->level_records[i - 1];
      // Each level's region has side size >> i, for example 500 >> 3 = 62, and is indexed with the
      // band's own row stride, band_width.
      for (int j = 0; j < (c.size >> i); ++j)
        for (int k = 0; k < (c.size >> i); ++k) {
          const std::size_t at = std::size_t(j) * a.band_width + k;
          ASSERT_EQ(a.detail1[at], b.detail1[at]);
          ASSERT_EQ(a.detail3[at], b.detail3[at]);
          // The low band is compared only at levels where it is stored.
          if (!a.low.empty()) {
            ASSERT_EQ(a.low[at], b.low[at]);
          }
        }
    }
  }
}

// The error is summed over masked pixels only. An empty mask makes n zero.
double psnr(const std::vector<float>& a, const std::vector<float>& b, const std::vector<std::uint8_t>& where) {
  double sum = 0;
  std::size_t n = 0;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (where[i]) sum += (a[i] - b[i]) * (a[i] - b[i]), ++n;
  return 10.0 * std::log10(4095.0 * 4095.0 / (sum / double(n)));
}

// Holds the noise-free and noisy phantoms from one seed, their float copies, and the brain mask of
// the clean one.
struct Noisy_Phantom {
  ct_phantom::Phantom clean, noisy;
  std::vector<float> clean_f, noisy_f;
  std::vector<std::uint8_t> mask;
  int size = 0;
  // Brain pixels at least 8 pixels from its edge.
  std::vector<std::uint8_t> interior() const {
    std::vector<std::uint8_t> in(mask.size(), 0);
    for (int y = 8; y < size - 8; ++y)
      for (int x = 8; x < size - 8; ++x) {
        bool all = true;
        for (int d = -8; d <= 8 && all; d += 4)
          for (int e = -8; e <= 8 && all; e += 4) all = mask[std::size_t(y + d) * size + x + e];
        in[std::size_t(y) * size + x] = all;
      }
    return in;
  }
};

Noisy_Phantom noisy_phantom(int size, double noise, double lesion_hu) {
  Noisy_Phantom p;
  p.size = size;
  ct_phantom::Options o;
  o.size = size;
  o.lesion_hu = lesion_hu;
  o.noise_hu = 0.0;
  p.clean = ct_phantom::make(o);
  o.noise_hu = noise;
  p.noisy = ct_phantom::make(o);
  p.clean_f.assign(p.clean.pixels.begin(), p.clean.pixels.end());
  p.noisy_f.assign(p.noisy.pixels.begin(), p.noisy.pixels.end());
  p.mask = p.clean.brain;
  return p;
}

// With both methods skipped, processing must reproduce the plain reconstruction bitwise.
TEST_F(HexEnhancement, SkippedMethodsGiveTheTransformsOwnReconstruction) {
  const auto p = noisy_phantom(256, 4.0, 25.0);
  const auto plain = run(p.noisy_f, 256, 3, p.mask, false);
  Processing_Options.denoise_method = method_skipped;
  Processing_Options.contrast_method = method_skipped;
  const auto processed = run(p.noisy_f, 256, 3, p.mask, true);
  ASSERT_EQ(plain.size(), processed.size());
  for (std::size_t i = 0; i < plain.size(); ++i) ASSERT_EQ(plain[i], processed[i]) << i;
}

TEST_F(HexEnhancement, DenoisingRaisesThePsnrInsideTheBrain) {
  const auto p = noisy_phantom(256, 6.0, 25.0);
  const auto plain = run(p.noisy_f, 256, 3, p.mask, false);
  Processing_Options.denoise_method = 2;  // soft thresholding of levels 1..3
  // The threshold is given as 0.01 of each level's range.
  Processing_Options.denoise_threshold = 0.01f;
  Processing_Options.contrast_method = method_skipped;
  const auto denoised = run(p.noisy_f, 256, 3, p.mask, true);
  // Away from the skull's edge, whose large coefficients set the levels' ranges.
  const auto inside = p.interior();
  // Requires at least a 1 dB gain on interior brain pixels.
  EXPECT_GT(psnr(denoised, p.clean_f, inside), psnr(plain, p.clean_f, inside) + 1.0);
}

// Lesion mean against the mean of a ring of brain around it, as a share of the
// brain-to-air difference (so that a linear rescale of the output cancels).
double lesion_contrast(const std::vector<float>& image, const ct_phantom::Phantom& p) {
  double in = 0, around = 0, brain = 0, air = 0;
  std::size_t n_in = 0, n_around = 0, n_brain = 0, n_air = 0;
  for (std::size_t i = 0; i < image.size(); ++i) {
    if (p.brain[i]) brain += image[i], ++n_brain;
    if (!p.brain[i] && !p.skull[i]) air += image[i], ++n_air;
  }
  // Recomputes the phantom's lesion centre (cx + 50s, cy - 40s) and radius (32s) with s = width /
  // 512. This assumes a square image and the default lesion radius.
  const double cx = p.width / 2.0 + 50 * p.width / 512.0, cy = p.height / 2.0 - 40 * p.width / 512.0;
  const double r = 32 * p.width / 512.0;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      const double d = std::hypot(x - cx, y - cy);
      const std::size_t i = p.at(x, y);
      // A 3-pixel margin on each side of the lesion edge keeps the blurred border out of both the
      // lesion and the ring. The ring spans 3 to 12 pixels beyond the edge and counts brain pixels
      // only.
      if (d < r - 3) in += image[i], ++n_in;
      if (d > r + 3 && d < r + 12 && p.brain[i]) around += image[i], ++n_around;
    }
  // For the clean phantom, roughly 4 raw units of lesion contrast over a brain-to-air difference
  // near 1035 gives about 0.004.
  return (around / double(n_around) - in / double(n_in)) / (brain / double(n_brain) - air / double(n_air));
}

TEST_F(HexEnhancement, ContrastEnhancementRaisesTheLesionContrast) {
  const auto p = noisy_phantom(256, 1.0, 31.0);  // a faint lesion, 4 units below its surroundings
  const auto plain = run(p.noisy_f, 256, 3, p.mask, false);
  Processing_Options.denoise_method = method_skipped;
  Processing_Options.contrast_method = 0;  // LocPowerLaw on the coarsest details
  Processing_Options.contrast_level_low = 3;
  Processing_Options.contrast_level_high = 3;
  Processing_Options.contrast_power = 0.5f;
  const auto enhanced = run(p.noisy_f, 256, 3, p.mask, true);
  // Enhancement must raise the normalised contrast by at least 20%.
  EXPECT_GT(lesion_contrast(enhanced, p.clean), lesion_contrast(plain, p.clean) * 1.2);
  // Far from the brain the image stays the plain reconstruction, up to the
  // linear rescale to the input's range that the inverse applies.
  std::vector<double> a, b;
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x)
      if (std::hypot(x - 128.0, y - 128.0) >= 125) a.push_back(plain[y * 256 + x]), b.push_back(enhanced[y * 256 + x]);
  // Least-squares line through (plain, enhanced): residuals stay small.
  double ma = 0, mb = 0;
  for (std::size_t i = 0; i < a.size(); ++i) ma += a[i], mb += b[i];
  ma /= double(a.size()), mb /= double(b.size());
  double sab = 0, saa = 0;
  for (std::size_t i = 0; i < a.size(); ++i) sab += (a[i] - ma) * (b[i] - mb), saa += (a[i] - ma) * (a[i] - ma);
  // Ordinary least-squares slope of enhanced against plain.
  const double slope = sab / saa;
  double worst = 0;
  for (std::size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::fabs(mb + slope * (a[i] - ma) - b[i]));
  // After removing the best linear fit, no air pixel may differ by 1 raw unit or more.
  EXPECT_LT(worst, 1.0);
}

// The extra processing's first method keeps its range update in the settings
// (a clip limit of 0.45 with the defaults), and the CLAHE that reads that limit
// later still ends.
TEST_F(HexEnhancement, ExtraProcessingRangeUpdateLeavesAClipThatEnds) {
  const int w = 64;
  std::vector<float> work(w * w);
  // A 64 x 64 work image with values -25..24, all marked level 1 and all inside the mask.
  for (int i = 0; i < w * w; ++i) work[i] = float((i * 13) % 50) - 25.0f;
  std::vector<std::uint8_t> level_map(w * w, 1), mask(w * w, 1);
  Pipeline_Buffers.work_image = work.data();
  Pipeline_Buffers.level_map = level_map.data();
  Pipeline_Buffers.width = w;
  Processing_Options.coefficient_method = 0;
  // Coefficient method 0 is expected to store a clip of 0.45 and a flexibility of 0.9 in the
  // settings.
  extra_enhance_dwt(w, nullptr, mask.data(), nullptr);
  EXPECT_FLOAT_EQ(Processing_Options.extra_contrast_clip, 0.45f);
  EXPECT_FLOAT_EQ(Processing_Options.extra_flexibility, 0.9f);
  Processing_Options.coefficient_method = 6;
  Processing_Options.contrast_level_high = 1;
  // Runs method 6 on level 1 only, after the first method has updated the settings.
  extra_enhance_dwt(w, nullptr, mask.data(), nullptr);
  std::vector<std::uint16_t> image(w * w, 3);
  image[0] = 900;
  // CLAHE on a flat image of 3 with one pixel at 900 must return 0 when it uses the clip stored in
  // the settings.
  EXPECT_EQ(clahe_u16(image.data(), w, w, 0, 1000, 4, 4, 0, Processing_Options.extra_contrast_clip), 0);
}

}  // namespace
