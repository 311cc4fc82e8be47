// Gaussian mixtures fitted by expectation maximisation, and the chain's
// two-stage classification of a slice.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pipeline/gaussian_mixture.h"
#include "pipeline/processing_options.h"
#include "pipeline/services.h"
#include "tests/pipeline/ct_phantom.h"
#include "tests/pipeline/slice_buffers.h"

namespace {

struct Box {
  std::string text, caption;
};

class GaussianMixture : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_processing_options();
    Pipeline_Services.message_box = [this](Owner_Window, const std::string& text, const std::string& caption) {
      boxes.push_back({text, caption});
      return message_box_ok;
    };
    Pipeline_Services.console = [this](const std::string& text) { console += text; };
  }
  void TearDown() override {
    Pipeline_Services = Pipeline_Services_Record{};
    reset_processing_options();
  }
  std::vector<Box> boxes;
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
  struct Case {
    std::vector<double> means, sigmas, shares;
  };
  const Case cases[] = {{{60, 170}, {8, 12}, {0.4, 0.6}}, {{40, 120, 200}, {6, 9, 7}, {0.3, 0.4, 0.3}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.means.size());
    ct_phantom::Noise noise(7);
    std::vector<std::uint8_t> samples = {0, 255};
    std::vector<int> truth = {0, int(c.means.size()) - 1};
    const int total = 30000;
    for (std::size_t q = 0; q < c.means.size(); ++q)
      for (int i = 0; i < int(c.shares[q] * total); ++i) {
        const double v = std::round(c.means[q] + c.sigmas[q] * noise.next());
        samples.push_back(std::uint8_t(std::clamp(v, 1.0, 254.0)));
        truth.push_back(int(q));
      }
    Processing_Options.gmm_classes = int(c.means.size());
    Gmm_Fit fit;
    ASSERT_EQ(gmm_classify(samples.data(), samples.size(), nullptr, true, &fit), int(c.means.size()));
    std::size_t right = 0;
    for (std::size_t q = 0; q < c.means.size(); ++q) {
      EXPECT_NEAR(fit.mean[q], c.means[q], 2.0);
      EXPECT_NEAR(fit.sigma[q], c.sigmas[q], 1.5);
      EXPECT_NEAR(fit.weight[q], c.shares[q], 0.03);
    }
    for (std::size_t i = 2; i < samples.size(); ++i) right += samples[i] == truth[i] + 1;
    EXPECT_GT(double(right) / double(samples.size() - 2), 0.97);
    EXPECT_NE(console.find("Convergence criterion  0.300020 \n"), std::string::npos);
    console.clear();
  }
  EXPECT_TRUE(boxes.empty());
}

TEST_F(GaussianMixture, EmptyAndFlatListsGiveNoClasses) {
  std::vector<std::uint8_t> none;
  EXPECT_EQ(gmm_classify(none.data(), 0, nullptr, false), 0);
  EXPECT_TRUE(boxes.empty());

  std::vector<std::uint8_t> flat(500, 42);
  EXPECT_EQ(gmm_classify(flat.data(), flat.size(), nullptr, false), 0);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Pathological case in histogram. Stopping.\n");
  EXPECT_EQ(boxes[0].caption, "Error");
  for (auto v : flat) ASSERT_EQ(v, 42);

  // Quiet: no box, a console line instead.
  EXPECT_EQ(gmm_classify(flat.data(), flat.size(), nullptr, true), 0);
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_NE(console.find("Pathological case"), std::string::npos);
}

TEST_F(GaussianMixture, ClassCountIsHeldToItsTables) {
  std::vector<std::uint8_t> samples(5000);
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = std::uint8_t(i % 256);
  auto copy = samples;
  Processing_Options.gmm_classes = 1;
  EXPECT_EQ(gmm_classify(copy.data(), copy.size()), 1);
  for (auto v : copy) ASSERT_EQ(v, 1);
  copy = samples;
  Processing_Options.gmm_classes = 100;
  EXPECT_EQ(gmm_classify(copy.data(), copy.size()), gmm_max_classes);
  for (auto v : copy) ASSERT_TRUE(v >= 1 && v <= gmm_max_classes);
}

TEST_F(GaussianMixture, RunTimeErrorEndsTheProcess) {
  EXPECT_EXIT(run_time_error("Cluster empty. BIC: NA"), ::testing::ExitedWithCode(1), "");
}

TEST_F(GaussianMixture, SlicePathClassifiesTheBrainAndSwitchesStagesOff) {
  const auto p = ct_phantom::make();
  for (bool quiet : {true, false}) {
    SCOPED_TRACE(quiet);
    reset_processing_options();
    boxes.clear();
    Slice_Buffers b(p);
    Pipeline_Buffers.roi_mask = b.mask();
    EXPECT_TRUE(gmm_segment(nullptr, p.height, b.source(), quiet));
    EXPECT_EQ(Processing_Options.multiscale_on, 0);
    EXPECT_EQ(Processing_Options.predecomposition, 0);
    EXPECT_EQ(Processing_Options.histogram_equalization, 0);
    EXPECT_EQ(Processing_Options.gmm_classes, 4);
    EXPECT_GT(Pipeline_Buffers.roi_mean, ct_phantom::water + 20);
    std::size_t brain_marked = 0, outside_marked = 0;
    for (std::size_t i = 0; i < p.pixels.size(); ++i) {
      const int v = b.output()[i];
      ASSERT_TRUE(v == 0 || v == 30 || v == 255);
      if (p.brain[i]) brain_marked += v != 0;
      if (!p.brain[i]) outside_marked += v != 0;
    }
    EXPECT_GT(brain_marked, 1000u);
    EXPECT_EQ(outside_marked, 0u);
    if (quiet) {
      EXPECT_TRUE(boxes.empty());
    } else {
      ASSERT_EQ(boxes.size(), 3u);
      EXPECT_EQ(boxes[0].text, "1024");
      EXPECT_EQ(boxes[0].caption, "woda w GMM");
      EXPECT_EQ(boxes[1].caption, "do gmma");
      EXPECT_EQ(boxes[1].text.rfind("xmnin ", 0), 0u);
      EXPECT_EQ(boxes[2].text, "Kategoria bruzd");
      EXPECT_EQ(boxes[2].caption, "0");
    }
    Pipeline_Buffers.roi_mask = nullptr;
  }
}

TEST_F(GaussianMixture, SliceWithoutSeedIsLeftUnclassified) {
  std::vector<std::uint16_t> air(64 * 64, 24);
  Slice_Buffers b(air, 64, 64, ct_phantom::water);
  Pipeline_Buffers.roi_mask = b.mask();
  b.output()[5] = 9;
  EXPECT_FALSE(gmm_segment(nullptr, 64, b.source(), true));
  for (auto v : b.output()) ASSERT_EQ(v, 0);
  Pipeline_Buffers.roi_mask = nullptr;
}

}  // namespace
