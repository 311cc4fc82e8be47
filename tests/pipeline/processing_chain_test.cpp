// The whole chain on a phantom slice and on the real head CT study.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <vector>

#include "pipeline/pipeline_buffers.h"
#include "pipeline/processing_chain.h"
#include "pipeline/processing_options.h"
#include "platform/headless_gtest.h"
#include "platform/message_box.h"
#include "tests/pipeline/ct_phantom.h"
#include "tests/pipeline/run_presets.h"
#include "tests/pipeline/slice_buffers.h"

namespace {

class ProcessingChain : public ::testing::Test {
 protected:
  void SetUp() override { reset_processing_options(); }
  void TearDown() override {
    Pipeline_Buffers.slice_cache.release_all();
    reset_processing_options();
  }
};

std::vector<std::uint8_t> view_of(const std::vector<std::uint16_t>& source, int bits) {
  std::vector<std::uint8_t> v(source.size());
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = std::uint8_t(source[i] >> (bits - 8));
  return v;
}

// Lesion mean against a ring of brain around it, in grey levels of the output.
double lesion_contrast(const std::vector<std::uint8_t>& out, const ct_phantom::Phantom& p) {
  double in = 0, around = 0;
  std::size_t n_in = 0, n_around = 0;
  const double cx = p.width / 2.0 + 50, cy = p.height / 2.0 - 40, r = 32;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      const double d = std::hypot(x - cx, y - cy);
      const std::size_t i = p.at(x, y);
      if (d < r - 4) in += out[i], ++n_in;
      if (d > r + 4 && d < r + 16 && p.brain[i]) around += out[i], ++n_around;
    }
  return std::fabs(around / double(n_around) - in / double(n_in));
}

// Window 90, level 40 on the CT numbers, as a reader would look at the slice.
std::vector<std::uint8_t> window_level(const ct_phantom::Phantom& p) {
  std::vector<std::uint8_t> out(p.pixels.size());
  for (std::size_t i = 0; i < out.size(); ++i) {
    const double hu = double(p.pixels[i]) - ct_phantom::water;
    out[i] = std::uint8_t(std::clamp((hu - (40 - 45)) * 255.0 / 90.0, 0.0, 255.0));
  }
  return out;
}

TEST_F(ProcessingChain, FivePresetsOnAPhantomRaiseTheLesionContrast) {
  ct_phantom::Options o;
  o.lesion_hu = 31.0;  // a faint lesion, 3..5 units below the brain around it
  o.noise_hu = 1.0;
  const auto p = ct_phantom::make(o);
  const auto view = view_of(p.pixels, 12);
  const double reference_contrast = lesion_contrast(window_level(p), p);
  Slice_Buffers b(p);
  for (int step = 0; step < 5; ++step) {
    SCOPED_TRACE(run_presets::names[step]);
    run_presets::apply(step, true);
    std::copy(p.pixels.begin(), p.pixels.end(), b.work().begin());
    std::fill(b.output().begin(), b.output().end(), 0);
    platform::headless::Session session;
    ASSERT_EQ(process_image({}, std::uint16_t(p.height), view.data(), b.source(), 0, 1), 1) << Run_Report.text;
    ASSERT_NE(Pipeline_Buffers.roi_mask, nullptr);
    std::size_t brain_in_mask = 0, brain = 0;
    for (std::size_t i = 0; i < p.pixels.size(); ++i)
      if (p.brain[i]) ++brain, brain_in_mask += Pipeline_Buffers.roi_mask[i] != 0;
    EXPECT_GT(double(brain_in_mask) / double(brain), 0.95);
    EXPECT_GT(lesion_contrast(b.output(), p), reference_contrast) << Run_Report.text;
  }
}

TEST_F(ProcessingChain, ReportOfARunWithoutProcessing) {
  const auto p = ct_phantom::make({.size = 128});
  const auto view = view_of(p.pixels, 12);
  Slice_Buffers b(p);
  Processing_Options.multiscale_on = 0;
  platform::headless::Session session(platform::headless::Script().box(platform::box_ok, "RESULTS", "Mean Square Error:  0.000"));
  EXPECT_EQ(process_image_and_report({}, 128, view.data(), b.source(), 0), 1);
  EXPECT_NE(Run_Report.text.find("\tMaximum Error:  0\n"), std::string::npos);
  EXPECT_EQ(Run_Report.text.find("Peak Signal"), std::string::npos);
  EXPECT_EQ(Run_Report.multiscale, "No multiscale decomposition");
  EXPECT_EQ(Run_Report.segmentation, "Brain thresholding low -20 high 50 Stroke linearthreshold low 10 high 13 flex 3.00");
  EXPECT_EQ(Run_Report.text.rfind("PROCESSING OPTIONS \n\tMultiscale: No multiscale decomposition\n", 0), 0u);
}

// A reference level of 0 switches brain and stroke segmentation off for this
// and later runs; the report says so, and the Gaussian-mixture path runs.
TEST_F(ProcessingChain, ReferenceLevelZeroIsReported) {
  const auto p = ct_phantom::make({.size = 128});
  const auto view = view_of(p.pixels, 12);
  Slice_Buffers b(p.pixels, 128, 128, 0);
  set_pipeline_console_hook([](const std::string&) {});
  platform::headless::Session session;  // quiet: no boxes, the classifier's included
  process_image({}, 128, view.data(), b.source(), 0, 1);
  set_pipeline_console_hook({});
  EXPECT_EQ(Processing_Options.brain_segmentation, 0);
  EXPECT_EQ(Processing_Options.stroke_segmentation, 0);
  EXPECT_EQ(Processing_Options.multiscale_on, 0);
  EXPECT_TRUE(Run_Report.reference_cleared);
  EXPECT_NE(Run_Report.segmentation.find("GMM segmentation (reference level 0"), std::string::npos);
}

// A slice without brain (no seed window, or nothing in the thresholds) fails
// and keeps no all-zero mask for later runs.
TEST_F(ProcessingChain, NoBrainFailsAndKeepsNoMask) {
  std::vector<std::uint16_t> air(128 * 128, 24);
  const auto view = view_of(air, 12);
  for (int method : {0, 2}) {
    SCOPED_TRACE(method);
    Slice_Buffers b(air, 128, 128, ct_phantom::water);
    Processing_Options.brain_method = std::uint8_t(method);
    platform::headless::Session session;  // no report for a run that stops
    EXPECT_EQ(process_image({}, 128, view.data(), b.source(), 0, 0), 0);
    EXPECT_EQ(Pipeline_Buffers.roi_mask, nullptr);
  }
}

TEST_F(ProcessingChain, LiftingFamilyPassesTheImageThrough) {
  const auto p = ct_phantom::make({.size = 128});
  const auto view = view_of(p.pixels, 12);
  Slice_Buffers b(p);
  Processing_Options.kernel_kind = 1;
  Processing_Options.decomposition = 4;
  platform::headless::Session session;
  EXPECT_EQ(process_image({}, 128, view.data(), b.source(), 0, 1), 1);
  EXPECT_EQ(Run_Report.multiscale, "Lifting 1D kernel not implemented");
  EXPECT_EQ(Run_Report.error_sum, 0.0);
}

}  // namespace

#include "tests/pipeline/ct_study.h"
#include "tests/support/test_support.h"

namespace {

// Every fifth slice of the real study through each variant, each run alone
// (fresh mask). Slices showing brain must give a mask; none may fail otherwise.
class RealStudyPreset : public ProcessingChain, public ::testing::WithParamInterface<int> {};

TEST_P(RealStudyPreset, EverySliceRuns) {
  KESTROVA_REQUIRE_DATA();
  const auto files = ct_study::files(test_support::data_dir());
  if (files.size() < 20) GTEST_SKIP() << "head CT study not found";
  const int step = GetParam();
  for (std::size_t k = 0; k < files.size(); k += 5) {
    SCOPED_TRACE(files[k].filename().string());
    ct_study::Slice s;
    ASSERT_TRUE(ct_study::read(files[k], s));
    reset_processing_options();
    run_presets::apply(step, false);
    Slice_Buffers b(s.pixels, s.width, s.height, s.reference);
    const auto view = view_of(s.pixels, 12);
    platform::headless::Session session;
    const int result = process_image({}, std::uint16_t(s.height), view.data(), b.source(), 0, 1);
    if (s.brain_like() > 40000) {  // the slices through the cerebrum
      EXPECT_EQ(result, 1) << Run_Report.text;
      ASSERT_NE(Pipeline_Buffers.roi_mask, nullptr);
      std::size_t in_mask = 0;
      for (std::size_t i = 0; i < s.pixels.size(); ++i) in_mask += Pipeline_Buffers.roi_mask[i] == 1;
      EXPECT_GT(in_mask, 10000u);
    }
    Pipeline_Buffers.slice_cache.release_all();
  }
}

std::string variant_name(const ::testing::TestParamInfo<int>& info) {
  static const char* const names[] = {"segm", "MU_SE", "MU_DE", "MU_PP", "MU_DD"};
  return names[info.param];
}

INSTANTIATE_TEST_SUITE_P(Variants, RealStudyPreset, ::testing::Range(0, 5), variant_name);

}  // namespace

#include "platform/system.h"

namespace {

// The sample study that the phantom script writes (with pydicom, not our own
// writer) reads back through our DICOM reader and runs through the chain.
TEST_F(ProcessingChain, PhantomStudyFromTheScript) {
  test_support::Temp_Dir dir;
  const auto script = test_support::fixture_dir().parent_path() / "pipeline" / "make_phantom_study.py";
  const std::string python = std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
  const int code = platform::run_program({python, script.string(), dir.path().string(), "5"});
  if (code == 77 || code < 0) GTEST_SKIP() << "python3 with pydicom and numpy not available";
  ASSERT_EQ(code, 0);
  std::vector<std::filesystem::path> slices;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) slices.push_back(e.path());
  std::sort(slices.begin(), slices.end());
  ASSERT_EQ(slices.size(), 5u);
  ct_study::Slice s;
  ASSERT_TRUE(ct_study::read(slices[2], s));
  EXPECT_EQ(s.reference, 1024);
  EXPECT_EQ(s.width, 512);
  run_presets::apply(1, false);
  Slice_Buffers b(s.pixels, s.width, s.height, s.reference);
  const auto view = view_of(s.pixels, 12);
  platform::headless::Session session;
  EXPECT_EQ(process_image({}, std::uint16_t(s.height), view.data(), b.source(), 0, 1), 1) << Run_Report.text;
}

}  // namespace
