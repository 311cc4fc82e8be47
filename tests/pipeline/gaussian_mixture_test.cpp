// Gaussian mixtures fitted by expectation maximisation, and the chain's
// two-stage classification of a slice.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pipeline/gaussian_mixture.h"
#include "pipeline/processing_options.h"
#include "pipeline/services.h"
#include "platform/headless_gtest.h"
#include "platform/message_box.h"
#include "platform/trace.h"
#include "tests/pipeline/ct_phantom.h"
#include "tests/pipeline/slice_buffers.h"

namespace {

// Console output from the pipeline is appended to `console` so tests can search it. TearDown
// clears the hook, because the lambda captures this.
class GaussianMixture : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_processing_options();
    set_pipeline_console_hook([this](const std::string& text) { console += text; });
  }
  void TearDown() override {
    set_pipeline_console_hook({});
    reset_processing_options();
  }
  std::string console;
};

TEST_F(GaussianMixture, DensityMatchesTheNormalCurve) {
  // 1 / sqrt(2 pi) and exp(-1/2) / sqrt(2 pi); the routine's 6.283186 is within 1e-7 of 2 pi.
  EXPECT_NEAR(gaussian_pdf(0.0f, 0.0f, 1.0f), 0.3989422804f, 1e-6);
  EXPECT_NEAR(gaussian_pdf(1.0f, 0.0f, 1.0f), 0.2419707245f, 1e-6);
  EXPECT_NEAR(gaussian_pdf(130.0f, 100.0f, 10.0f), 0.000443184841f, 1e-8);  // 3 sigma, sigma 10
}

// Samples drawn from known mixtures (values 0 and 255 included so that the
// normalisation leaves them as they are) give back their means.
TEST_F(GaussianMixture, RecoversTheMeansOfAKnownMixture) {
  // Each case gives the means, sigmas and mixture shares of the classes.
  struct Case {
    std::vector<double> means, sigmas, shares;
  };
  const Case cases[] = {{{60, 170}, {8, 12}, {0.4, 0.6}}, {{40, 120, 200}, {6, 9, 7}, {0.3, 0.4, 0.3}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.means.size());
    ct_phantom::Noise noise(7);
    // The two end values are assigned to the first and the last class; the accuracy count skips
    // them by starting at index 2.
    std::vector<std::uint8_t> samples = {0, 255};
    std::vector<int> truth = {0, int(c.means.size()) - 1};
    const int total = 30000;
    for (std::size_t q = 0; q < c.means.size(); ++q)
      for (int i = 0; i < int(c.shares[q] * total); ++i) {
        const double v = std::round(c.means[q] + c.sigmas[q] * noise.next());
        // Drawn values are clamped to 1..254, so only the two fixed samples sit at 0 and 255.
        samples.push_back(std::uint8_t(std::clamp(v, 1.0, 254.0)));
        truth.push_back(int(q));
      }
    Processing_Options.gmm_classes = int(c.means.size());
    Gmm_Fit fit;
    platform::headless::Session session;  // no box expected
    // The fit is expected to find every class and to overwrite the samples in place with class
    // labels.
    ASSERT_EQ(gmm_classify(samples.data(), samples.size(), {}, true, &fit), int(c.means.size()));
    std::size_t right = 0;
    for (std::size_t q = 0; q < c.means.size(); ++q) {
      EXPECT_NEAR(fit.mean[q], c.means[q], 2.0);
      EXPECT_NEAR(fit.sigma[q], c.sigmas[q], 1.5);
      EXPECT_NEAR(fit.weight[q], c.shares[q], 0.03);
    }
    // Labels are expected to start at 1, so the true class q must read as q + 1; more than 97%
    // must match.
    for (std::size_t i = 2; i < samples.size(); ++i) right += samples[i] == truth[i] + 1;
    EXPECT_GT(double(right) / double(samples.size() - 2), 0.97);
    // The printed convergence line must match this exact formatting, including its spacing and the
    // trailing space.
    EXPECT_NE(console.find("Convergence criterion  0.300020 \n"), std::string::npos);
    console.clear();
  }
}

TEST_F(GaussianMixture, EmptyAndFlatListsGiveNoClasses) {
  std::vector<std::uint8_t> none;
  std::vector<std::uint8_t> flat(500, 42);
  {
    platform::headless::Session session(
        platform::headless::Script().box(platform::box_ok, "Error", "Pathological case in histogram. Stopping.\n"));
    // Neither an empty list nor one with a single value yields a class. The script holds one error
    // box for the two calls.
    EXPECT_EQ(gmm_classify(none.data(), 0, {}, false), 0);
    EXPECT_EQ(gmm_classify(flat.data(), flat.size(), {}, false), 0);
  }
  // A failed fit leaves the samples unchanged.
  for (auto v : flat) ASSERT_EQ(v, 42);

  // Quiet: no box, a console line instead.
  platform::headless::Session session;
  // In quiet mode the same failure shows no box and writes the message to the console hook
  // instead.
  EXPECT_EQ(gmm_classify(flat.data(), flat.size(), {}, true), 0);
  EXPECT_NE(console.find("Pathological case"), std::string::npos);
}

TEST_F(GaussianMixture, ClassCountIsHeldToItsTables) {
  std::vector<std::uint8_t> samples(5000);
  // Samples cycle through 0..255, so every value is present and the fit has a spread to work on.
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = std::uint8_t(i % 256);
  auto copy = samples;
  Processing_Options.gmm_classes = 1;
  // A single class labels every sample 1.
  EXPECT_EQ(gmm_classify(copy.data(), copy.size()), 1);
  for (auto v : copy) ASSERT_EQ(v, 1);
  copy = samples;
  Processing_Options.gmm_classes = 100;
  // A request for 100 classes is cut to gmm_max_classes, and every label stays within
  // 1..gmm_max_classes.
  EXPECT_EQ(gmm_classify(copy.data(), copy.size()), gmm_max_classes);
  for (auto v : copy) ASSERT_TRUE(v >= 1 && v <= gmm_max_classes);
}

TEST_F(GaussianMixture, RunTimeErrorEndsTheProcess) {
  // EXPECT_EXIT runs the call in a child process, which must exit with code 1; its output is not
  // checked.
  EXPECT_EXIT(run_time_error("Cluster empty. BIC: NA"), ::testing::ExitedWithCode(1), "");
}

// Runs the slice path once in quiet mode and once with boxes. The loud pass expects three OK boxes
// in the scripted order.
TEST_F(GaussianMixture, SlicePathClassifiesTheBrainAndSwitchesStagesOff) {
  const auto p = ct_phantom::make();
  for (bool quiet : {true, false}) {
    SCOPED_TRACE(quiet);
    // gmm_segment switches stages off in the settings, so each pass starts again from the
    // defaults.
    reset_processing_options();
    platform::headless::Script script;
    if (!quiet)
      script.box(platform::box_ok, "woda w GMM", "1024").box(platform::box_ok, "do gmma", "xmnin ")
          .box(platform::box_ok, "0", "Kategoria bruzd");
    platform::headless::Session session(script);
    Slice_Buffers b(p);
    // The mask comes from the slice buffers and is detached at the end of each pass, before `b`
    // goes out of scope.
    Pipeline_Buffers.roi_mask = b.mask();
    EXPECT_TRUE(gmm_segment({}, p.height, b.source(), quiet));
    EXPECT_EQ(Processing_Options.multiscale_on, 0);
    EXPECT_EQ(Processing_Options.predecomposition, 0);
    EXPECT_EQ(Processing_Options.histogram_equalization, 0);
    EXPECT_EQ(Processing_Options.gmm_classes, 4);
    EXPECT_GT(Pipeline_Buffers.roi_mean, ct_phantom::water + 20);
    std::size_t brain_marked = 0, outside_marked = 0;
    for (std::size_t i = 0; i < p.pixels.size(); ++i) {
      const int v = b.output()[i];
      // Output pixels may only take the values 0, 30 or 255. More than 1000 brain pixels must be
      // marked, and nothing outside the brain.
      ASSERT_TRUE(v == 0 || v == 30 || v == 255);
      if (p.brain[i]) brain_marked += v != 0;
      if (!p.brain[i]) outside_marked += v != 0;
    }
    EXPECT_GT(brain_marked, 1000u);
    EXPECT_EQ(outside_marked, 0u);
    Pipeline_Buffers.roi_mask = nullptr;
  }
}

TEST_F(GaussianMixture, SliceWithoutSeedIsLeftUnclassified) {
  std::vector<std::uint16_t> air(64 * 64, 24);
  // Raw 24 is water - 1000, that is air, so the slice offers no brain seed.
  Slice_Buffers b(air, 64, 64, ct_phantom::water);
  Pipeline_Buffers.roi_mask = b.mask();
  // A preset nonzero value checks that a failed segmentation also clears the output.
  b.output()[5] = 9;
  platform::headless::Session session;
  EXPECT_FALSE(gmm_segment({}, 64, b.source(), true));
  for (auto v : b.output()) ASSERT_EQ(v, 0);
  Pipeline_Buffers.roi_mask = nullptr;
}

}  // namespace
