// Coefficient processing through the filter-bank decompositions: the decimated
// transform (level map) and the undecimated one (full-size bands).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "pipeline/coefficient_processing.h"
#include "pipeline/pipeline_buffers.h"
#include "pipeline/processing_options.h"
#include "pipeline/uwt_enhancement.h"
#include "tests/pipeline/ct_phantom.h"
#include "transforms/dwt2d.h"
#include "transforms/filter_bank_selection.h"
#include "transforms/filter_bank_wavelet.h"

namespace {

constexpr int side = 256;

struct Images {
  ct_phantom::Phantom clean, noisy;
  // clean and noisy are made with the same options except noise_hu.
  std::vector<std::uint8_t> interior;  // brain pixels at least 8 pixels from its edge
};

Images images(double noise, double lesion_hu) {
  Images im;
  ct_phantom::Options o;
  o.size = side;
  o.lesion_hu = lesion_hu;
  o.noise_hu = 0.0;
  im.clean = ct_phantom::make(o);
  o.noise_hu = noise;
  im.noisy = ct_phantom::make(o);
  im.interior.assign(im.clean.brain.size(), 0);
  // A pixel is counted as interior when a 5 x 5 grid of samples, 4 pixels apart within ±8, is all
  // brain. Pixels between the samples are not checked.
  for (int y = 8; y < side - 8; ++y)
    for (int x = 8; x < side - 8; ++x) {
      bool all = true;
      for (int d = -8; d <= 8 && all; d += 4)
        for (int e = -8; e <= 8 && all; e += 4) all = im.clean.brain[std::size_t(y + d) * side + x + e];
      im.interior[std::size_t(y) * side + x] = all;
    }
  return im;
}

// The parameter selects the undecimated transform when true and the decimated one when false.
class WaveletDomain : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    reset_processing_options();
    Processing_Options.levels = 4;
    Processing_Options.decomposition = 1;  // biorthogonal bank 1
    Processing_Options.filter_type = 1;
  }
  void TearDown() override {
    Pipeline_Buffers.work_image = nullptr;
    Pipeline_Buffers.level_map = nullptr;
    reset_processing_options();
  }
  bool undecimated() const { return GetParam(); }

  // Decomposes the image, processes the coefficients (unless plain), reconstructs.
  std::vector<float> run(const ct_phantom::Phantom& p, bool process) {
    // The transform works in place on this float copy through Pipeline_Buffers.work_image, so the
    // phantom's pixels are never changed.
    std::vector<float> work(p.pixels.begin(), p.pixels.end());
    std::vector<std::uint8_t> level_map(work.size(), 0);
    Pipeline_Buffers.work_image = work.data();
    Pipeline_Buffers.width = side;
    Filter_Bank_Wavelet* raw = nullptr;
    // The bank is chosen from the decomposition and filter-type options. The raw pointer is handed
    // to a unique_ptr. If it is null, the failure is recorded and the untransformed copy is
    // returned.
    select_filter_bank(&raw);
    std::unique_ptr<Filter_Bank_Wavelet> wavelet(raw);
    EXPECT_TRUE(wavelet);
    if (!wavelet) return work;
    if (undecimated()) {
      uwt2d_forward(side, wavelet.get());
      if (process) extra_enhance_uwt(side, p.brain.data());
      uwt2d_inverse(side, wavelet.get(), nullptr, nullptr, nullptr, 0);
    } else {
      // The level map is plugged in only around the decimated transform and unplugged before the
      // function returns, so it never outlives the local vector.
      Pipeline_Buffers.level_map = level_map.data();
      dwt2d_forward(side, wavelet.get());
      if (process) process_dwt_coefficients(side, p.pixels.data(), p.brain.data(), nullptr);
      dwt2d_inverse(side, wavelet.get());
      Pipeline_Buffers.level_map = nullptr;
    }
    // Unplugging here means no pointer into the returned vector stays in the globals.
    Pipeline_Buffers.work_image = nullptr;
    return work;
  }
};

// The peak is 4095 and the mean squared error is taken only over flagged pixels. For example, an
// error of 1 at every pixel gives 20 log10(4095), about 72.2 dB.
double psnr(const std::vector<float>& a, const ct_phantom::Phantom& clean, const std::vector<std::uint8_t>& where) {
  double sum = 0;
  std::size_t n = 0;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (where[i]) sum += (a[i] - clean.pixels[i]) * (a[i] - clean.pixels[i]), ++n;
  return 10.0 * std::log10(4095.0 * 4095.0 / (sum / double(n)));
}

// Contrast across the lesion's edge: brain just outside against lesion just inside.
double edge_contrast(const std::vector<float>& image, const ct_phantom::Phantom& p) {
  double in = 0, out = 0;
  std::size_t n_in = 0, n_out = 0;
  // The inner and outer rings are each 3 pixels wide around a circle of radius 16. The result,
  // outer mean minus inner mean, is positive when the inside is darker.
  const double cx = side / 2.0 + 25, cy = side / 2.0 - 20, r = 16;
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      const double d = std::hypot(x - cx, y - cy);
      const std::size_t i = p.at(x, y);
      if (d > r - 3 && d < r) in += image[i], ++n_in;
      if (d > r && d < r + 3) out += image[i], ++n_out;
    }
  return out / double(n_out) - in / double(n_in);
}

TEST_P(WaveletDomain, SkippedMethodsGiveTheTransformsOwnReconstruction) {
  const auto im = images(4.0, 25.0);
  Processing_Options.denoise_method = method_skipped;
  Processing_Options.contrast_method = method_skipped;
  Processing_Options.coefficient_method = method_skipped;
  // With every method skipped, the processing path must reproduce the plain forward-and-inverse
  // result bit for bit.
  EXPECT_EQ(run(im.noisy, true), run(im.noisy, false));
}

TEST_P(WaveletDomain, DenoisingRaisesThePsnrInsideTheBrain) {
  const auto im = images(6.0, 25.0);
  // Decimated: soft thresholding of levels 1..4. Undecimated: the power law
  // that shrinks the finest levels (below contrast_level_low).
  Processing_Options.denoise_method = 2;
  Processing_Options.denoise_threshold = 0.005f;
  Processing_Options.denoise_level_high = 4;
  Processing_Options.contrast_method = method_skipped;
  Processing_Options.coefficient_method = 0;
  Processing_Options.contrast_level_low = 3;
  Processing_Options.contrast_level_high = 4;
  Processing_Options.extra_include_ll = 0;
  Processing_Options.nonlinearity = 1.0f;
  const double plain = psnr(run(im.noisy, false), im.clean, im.interior);
  const double denoised = psnr(run(im.noisy, true), im.clean, im.interior);
  // Only the interior pixels are compared, and the processed run must gain more than 1 dB over the
  // plain one.
  EXPECT_GT(denoised, plain + 1.0);
}

TEST_P(WaveletDomain, ContrastEnhancementRaisesTheLesionContrast) {
  const auto im = images(1.0, 31.0);  // a faint lesion, 4 units below its surroundings
  Processing_Options.denoise_method = method_skipped;
  // Decimated: LocPowerLaw on levels 3..4. Undecimated: VarPowerLaw on levels 2..3.
  Processing_Options.contrast_method = 0;
  Processing_Options.contrast_level_low = undecimated() ? 2 : 3;
  Processing_Options.contrast_level_high = undecimated() ? 3 : 4;
  Processing_Options.contrast_power = 0.8f;
  Processing_Options.coefficient_method = 4;
  Processing_Options.extra_include_ll = 0;
  Processing_Options.nonlinearity = 0.5f;
  const auto plain = run(im.noisy, false);
  const auto enhanced = run(im.noisy, true);
  // The processed image must raise the contrast across the ring by at least 20 percent over the
  // plain reconstruction.
  EXPECT_GT(edge_contrast(enhanced, im.clean), edge_contrast(plain, im.clean) * 1.2);
}

std::string domain_name(const ::testing::TestParamInfo<bool>& info) { return info.param ? "Undecimated" : "Decimated"; }

// This runs each test twice, named Decimated and Undecimated.
INSTANTIATE_TEST_SUITE_P(Transforms, WaveletDomain, ::testing::Bool(), domain_name);

}  // namespace
