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

// TearDown releases the slice cache, so buffers made by one test's runs are not reused by the
// next.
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
  // The value is shifted down to its top 8 bits: with 12 bits, 1040 >> 4 = 65.
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = std::uint8_t(source[i] >> (bits - 8));
  return v;
}

// Lesion mean against a ring of brain around it, in grey levels of the output.
double lesion_contrast(const std::vector<std::uint8_t>& out, const ct_phantom::Phantom& p) {
  double in = 0, around = 0;
  std::size_t n_in = 0, n_around = 0;
  // The lesion centre is 50 right of and 40 above the image centre, with radius 32. "In" takes
  // distances under 28, and the ring takes 36 .. 48 inside the brain, so the 4-pixel gaps keep
  // edge pixels out of both.
  const double cx = p.width / 2.0 + 50, cy = p.height / 2.0 - 40, r = 32;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      const double d = std::hypot(x - cx, y - cy);
      const std::size_t i = p.at(x, y);
      if (d < r - 4) in += out[i], ++n_in;
      if (d > r + 4 && d < r + 16 && p.brain[i]) around += out[i], ++n_around;
    }
  // The absolute difference counts a lesion darker or brighter than its surroundings alike.
  return std::fabs(around / double(n_around) - in / double(n_in));
}

// Window 90, level 40 on the CT numbers, as a reader would look at the slice.
std::vector<std::uint8_t> window_level(const ct_phantom::Phantom& p) {
  std::vector<std::uint8_t> out(p.pixels.size());
  for (std::size_t i = 0; i < out.size(); ++i) {
    const double hu = double(p.pixels[i]) - ct_phantom::water;
    // The lower edge is 40 - 45 = -5 units, which maps to 0, and +85 maps to 255. For example, 40
    // units gives 45 x 255 / 90 = 127.5, stored as 127.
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
  // This is the contrast that a plain window and level gives, which each preset must beat.
  const double reference_contrast = lesion_contrast(window_level(p), p);
  Slice_Buffers b(p);
  for (int step = 0; step < 5; ++step) {
    SCOPED_TRACE(run_presets::names[step]);
    run_presets::apply(step, true);
    // The work image is refilled from the slice before each preset, because a run overwrites it,
    // and the output is zeroed so that pixels no stage writes show as 0.
    std::copy(p.pixels.begin(), p.pixels.end(), b.work().begin());
    std::fill(b.output().begin(), b.output().end(), 0);
    platform::headless::Session session;
    // A return of 1 means the run finished; on failure the report text is printed.
    ASSERT_EQ(process_image({}, std::uint16_t(p.height), view.data(), b.source(), 0, 1), 1) << Run_Report.text;
    ASSERT_NE(Pipeline_Buffers.roi_mask, nullptr);
    std::size_t brain_in_mask = 0, brain = 0;
    for (std::size_t i = 0; i < p.pixels.size(); ++i)
      if (p.brain[i]) ++brain, brain_in_mask += Pipeline_Buffers.roi_mask[i] != 0;
    // At least 95% of the phantom's true brain must lie inside the mask the run kept.
    EXPECT_GT(double(brain_in_mask) / double(brain), 0.95);
    EXPECT_GT(lesion_contrast(b.output(), p), reference_contrast) << Run_Report.text;
  }
}

TEST_F(ProcessingChain, ReportOfARunWithoutProcessing) {
  const auto p = ct_phantom::make({.size = 128});
  const auto view = view_of(p.pixels, 12);
  Slice_Buffers b(p);
  Processing_Options.multiscale_on = 0;
  // The scripted headless session answers OK to a RESULTS box whose text holds a zero mean square
  // error.
  platform::headless::Session session(platform::headless::Script().box(platform::box_ok, "RESULTS", "Mean Square Error:  0.000"));
  EXPECT_EQ(process_image_and_report({}, 128, view.data(), b.source(), 0), 1);
  EXPECT_NE(Run_Report.text.find("\tMaximum Error:  0\n"), std::string::npos);
  // With a zero mean square error no PSNR line is written; its ratio would divide by zero.
  EXPECT_EQ(Run_Report.text.find("Peak Signal"), std::string::npos);
  EXPECT_EQ(Run_Report.multiscale, "No multiscale decomposition");
  EXPECT_EQ(Run_Report.segmentation, "Brain thresholding low -20 high 50 Stroke linearthreshold low 10 high 13 flex 3.00");
  // rfind from position 0 returning 0 means the report text starts with this heading.
  EXPECT_EQ(Run_Report.text.rfind("PROCESSING OPTIONS \n\tMultiscale: No multiscale decomposition\n", 0), 0u);
}

// A reference level of 0 switches brain and stroke segmentation off for this
// and later runs; the report says so, and the Gaussian-mixture path runs.
TEST_F(ProcessingChain, ReferenceLevelZeroIsReported) {
  const auto p = ct_phantom::make({.size = 128});
  const auto view = view_of(p.pixels, 12);
  // A slice with reference level 0.
  Slice_Buffers b(p.pixels, 128, 128, 0);
  // The console hook is silenced for this run and set back to empty afterwards, so later tests
  // print again.
  set_pipeline_console_hook([](const std::string&) {});
  platform::headless::Session session;  // quiet: no boxes, the classifier's included
  process_image({}, 128, view.data(), b.source(), 0, 1);
  set_pipeline_console_hook({});
  // The options are changed by the run itself and stay changed, which the fixture's TearDown
  // undoes.
  EXPECT_EQ(Processing_Options.brain_segmentation, 0);
  EXPECT_EQ(Processing_Options.stroke_segmentation, 0);
  EXPECT_EQ(Processing_Options.multiscale_on, 0);
  EXPECT_TRUE(Run_Report.reference_cleared);
  EXPECT_NE(Run_Report.segmentation.find("GMM segmentation (reference level 0"), std::string::npos);
}

// A slice without brain (no seed window, or nothing in the thresholds) fails
// and keeps no all-zero mask for later runs.
TEST_F(ProcessingChain, NoBrainFailsAndKeepsNoMask) {
  // A uniform slice of value 24, far below any brain threshold.
  std::vector<std::uint16_t> air(128 * 128, 24);
  const auto view = view_of(air, 12);
  for (int method : {0, 2}) {
    SCOPED_TRACE(method);
    Slice_Buffers b(air, 128, 128, ct_phantom::water);
    Processing_Options.brain_method = std::uint8_t(method);
    platform::headless::Session session;  // no report for a run that stops
    EXPECT_EQ(process_image({}, 128, view.data(), b.source(), 0, 0), 0);
    // After the failure no mask is left behind for later runs.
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
  // The image passes through unchanged, so the measured error sum is exactly zero.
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
  // Fewer than 20 files means the study is absent or incomplete, so the test is skipped rather
  // than failed.
  if (files.size() < 20) GTEST_SKIP() << "head CT study not found";
  const int step = GetParam();
  for (std::size_t k = 0; k < files.size(); k += 5) {
    SCOPED_TRACE(files[k].filename().string());
    ct_study::Slice s;
    ASSERT_TRUE(ct_study::read(files[k], s));
    // Options are reset before each slice, so one slice's run cannot change the settings of the
    // next.
    reset_processing_options();
    run_presets::apply(step, false);
    Slice_Buffers b(s.pixels, s.width, s.height, s.reference);
    const auto view = view_of(s.pixels, 12);
    platform::headless::Session session;
    const int result = process_image({}, std::uint16_t(s.height), view.data(), b.source(), 0, 1);
    // Only slices with more than 40000 brain-like pixels must succeed and give a mask; the others
    // must only run.
    if (s.brain_like() > 40000) {  // the slices through the cerebrum
      EXPECT_EQ(result, 1) << Run_Report.text;
      ASSERT_NE(Pipeline_Buffers.roi_mask, nullptr);
      std::size_t in_mask = 0;
      // Only label 1, brain kept, is counted; excluded pixels labelled 2 are not.
      for (std::size_t i = 0; i < s.pixels.size(); ++i) in_mask += Pipeline_Buffers.roi_mask[i] == 1;
      EXPECT_GT(in_mask, 10000u);
    }
    // Released after each slice, so the next slice builds its own buffers and mask.
    Pipeline_Buffers.slice_cache.release_all();
  }
}

std::string variant_name(const ::testing::TestParamInfo<int>& info) {
  static const char* const names[] = {"segm", "MU_SE", "MU_DE", "MU_PP", "MU_DD"};
  // The five names follow the preset indices 0 .. 4 that Range(0, 5) gives.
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
  const int code = platform::run_program({test_support::python(), script.string(), dir.path().string(), "5"});
  // An exit code of 77, or a negative code when the program could not start at all, means the
  // script's environment is missing.
  if (code == 77 || code < 0) GTEST_SKIP() << "python3 with pydicom and numpy not available";
  ASSERT_EQ(code, 0);
  std::vector<std::filesystem::path> slices;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) slices.push_back(e.path());
  // Sorted by name, so slices[2] is the middle one of the five.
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

#include <functional>

#include "pipeline/histogram_stage.h"
#include "pipeline/region_growing.h"

namespace {

// The report's texts for each choice, one run per row on a small phantom: the settings a
// row changes, which text it reads and what that text must say.
TEST_F(ProcessingChain, ReportTextsForEveryChoice) {
  const auto p = ct_phantom::make({.size = 128});
  const auto view = view_of(p.pixels, 12);
  using Text = std::string Run_Report_Record::*;
  struct Case {
    std::function<void(Processing_Options_Record&)> set;
    Text text;
    const char* expected;
  };
  // Builds a row setter for the 1D kernel family with the given decomposition and UWT flag.
  auto family = [](int decomposition, int uwt) {
    return [=](Processing_Options_Record& o) {
      o.kernel_kind = 1, o.decomposition = std::uint8_t(decomposition), o.uwt = uwt;
    };
  };
  const Case cases[] = {
      {[](auto& o) { o.multiscale_on = 0; }, &Run_Report_Record::multiscale, "No multiscale decomposition"},
      {family(0, 0), &Run_Report_Record::multiscale, "Orthogonal 1D kernel Daub4 levels 2"},
      {family(0, 1), &Run_Report_Record::multiscale, "Orthogonal UWT 1D kernel Daub4 levels 2"},
      {family(1, 0), &Run_Report_Record::multiscale, "Biorthogonal 1D kernel Daub4 levels 2"},
      {family(1, 1), &Run_Report_Record::multiscale, "Biorthogonal UWT 1D kernel Daub4 levels 2"},
      {family(2, 0), &Run_Report_Record::multiscale, "Experimental 1D kernel Daub4 levels 2"},
      {family(2, 1), &Run_Report_Record::multiscale, "Experimental UWT 1D kernel Daub4 levels 2"},
      {family(3, 0), &Run_Report_Record::multiscale, "Integer 1D kernel Daub4 levels 2"},
      {family(4, 0), &Run_Report_Record::multiscale, "Lifting 1D kernel not implemented"},
      {[](auto& o) { o.kernel_kind = 2, o.hexagonal = 1, o.decomposition = 255; }, &Run_Report_Record::multiscale,
       "HEX 2D kernel Daub4 levels 2"},
      {[](auto& o) { o.kernel_kind = 2, o.kernel_2d = 3, o.decomposition = 255, o.curvelet_threshold = 0.5f; },
       &Run_Report_Record::multiscale, "Curvelets angles 8 threshold 0.50 levels 2"},
      {[](auto& o) { o.kernel_kind = 2, o.kernel_2d = 1, o.decomposition = 255; }, &Run_Report_Record::multiscale,
       "2D kernel not implemented"},
      {[](auto& o) { o.kernel_kind = 0, o.decomposition = 0; }, &Run_Report_Record::multiscale,
       "Dyadic kernel Daub4 levels 2"},
      {[](auto& o) { o.kernel_kind = 0, o.decomposition = 0, o.reversible = 1; }, &Run_Report_Record::multiscale,
       "DyadicRev kernel Daub4 levels 2"},

      {[](auto& o) { o.denoise_method = 0; }, &Run_Report_Record::denoising,
       "LowLev 1 HighLev 2 LocPowerLaw power 0.75"},
      {[](auto& o) { o.denoise_method = 1; }, &Run_Report_Record::denoising,
       "LowLev 1 HighLev 2 ContextPowerLaw power 0.75 context 3"},
      {[](auto& o) { o.denoise_method = 2; }, &Run_Report_Record::denoising,
       "LowLev 1 HighLev 2 SoftThresholding threshold 0.25"},
      {[](auto& o) { o.denoise_method = 3; }, &Run_Report_Record::denoising,
       "LowLev 1 HighLev 2 SemiSoftThresholding threshold 0.25 flexibility 0.60"},
      {[](auto& o) { o.denoise_method = 4; }, &Run_Report_Record::denoising,
       "LowLev 1 HighLev 2 Garrot threshold 0.25 flexibility 0.60"},
      {[](auto& o) { o.denoise_method = 5; }, &Run_Report_Record::denoising,
       "LowLev 1 HighLev 2 Adaptive power 0.75 threshold 0.25"},
      {[](auto& o) { o.denoise_method = 6; }, &Run_Report_Record::denoising,
       "LowLev 1 HighLev 2 Flexible flexibility 0.60"},
      {[](auto& o) { o.denoise_method = 7; }, &Run_Report_Record::denoising, "No denoising"},

      {[](auto& o) { o.contrast_method = 0; }, &Run_Report_Record::contrast,
       "LowLev 2 HighLev 1 LocPowerLaw power 1.50"},
      {[](auto& o) { o.contrast_method = 1; }, &Run_Report_Record::contrast,
       "LowLev 2 HighLev 1 ContextPowerLaw power 1.50 context 5"},
      {[](auto& o) { o.contrast_method = 2; }, &Run_Report_Record::contrast,
       "LowLev 2 HighLev 1 LowEnh power 1.50 range1 0.10 range2 0.20 range3 0.30"},
      {[](auto& o) { o.contrast_method = 3; }, &Run_Report_Record::contrast,
       "LowLev 2 HighLev 1 MiddleEnh power 1.50 range1 0.10 range2 0.20 range3 0.30"},
      {[](auto& o) { o.contrast_method = 4; }, &Run_Report_Record::contrast,
       "LowLev 2 HighLev 1 HighEnh power 1.50 range1 0.10 range2 0.20 range3 0.30"},
      {[](auto& o) { o.contrast_method = 5; }, &Run_Report_Record::contrast,
       "LowLev 2 HighLev 1 Adaptive power 1.50 power2 2.50"},
      {[](auto& o) { o.contrast_method = 6; }, &Run_Report_Record::contrast,
       "LowLev 2 HighLev 1 MultiScaleAHE power 1.50"},
      {[](auto& o) { o.contrast_method = 7; }, &Run_Report_Record::contrast, "No contrast enhancement"},

      {[](auto& o) { o.histogram_equalization = 0, o.adaptive_histogram = 0; }, &Run_Report_Record::visualisation,
       "No histogram corrections"},
      {[](auto& o) { o.histogram_equalization = 0, o.adaptive_histogram = 1; }, &Run_Report_Record::visualisation,
       "CLAHE contex 4 out 128 clip 2.50"},
      {[](auto& o) { o.histogram_equalization = 0, o.adaptive_histogram = 2; }, &Run_Report_Record::visualisation,
       "AHE contex 4 out 128 clip 2.50"},
      {[](auto& o) { o.histogram_equalization = 0, o.adaptive_histogram = 3; }, &Run_Report_Record::visualisation,
       "PAHE contex 4 out 128 clip 2.50"},
      {[](auto& o) { o.histogram_equalization = 1, o.adaptive_histogram = 0; }, &Run_Report_Record::visualisation,
       "GlobalHistEqual"},
      {[](auto& o) { o.histogram_equalization = 1, o.adaptive_histogram = 1; }, &Run_Report_Record::visualisation,
       "GlobalHistEqual & CLAHE contex 4 out 128 clip 2.50"},
      {[](auto& o) { o.histogram_equalization = 1, o.adaptive_histogram = 2; }, &Run_Report_Record::visualisation,
       "GlobalHistEqual & AHE contex 4 out 128 clip 2.50"},
      {[](auto& o) { o.histogram_equalization = 1, o.adaptive_histogram = 3; }, &Run_Report_Record::visualisation,
       "GlobalHistEqual & PAHE contex 4 out 128 clip 2.50"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    reset_processing_options();
    auto& o = Processing_Options;
    // Every row starts from this common baseline; only the row's own setter changes it, so each
    // expected text depends on that one choice.
    o.segmentation_on = o.brain_segmentation = o.stroke_segmentation = 0;
    o.kernel_name = "Daub4", o.levels = 2;
    o.decomposition = 255;  // no decomposition unless a row asks for one
    // Both methods are skipped unless a row chooses one, so only the text under test varies.
    o.denoise_method = o.contrast_method = method_skipped;
    o.denoise_level_low = 1, o.denoise_level_high = 2, o.denoise_power = 0.75f, o.denoise_threshold = 0.25f;
    o.denoise_flexibility = 0.6f, o.denoise_context_size = 3;
    o.contrast_level_low = 2, o.contrast_level_high = 1, o.contrast_power = 1.5f, o.contrast_context_size = 5;
    o.contrast_range1 = 0.1f, o.contrast_range2 = 0.2f, o.contrast_range3 = 0.3f, o.contrast_power2 = 2.5f;
    o.clahe_regions = 4, o.clahe_bins = 128, o.clahe_clip = 2.5f;
    // The row's change is applied last, overriding the baseline.
    c.set(o);
    Slice_Buffers b(p);
    platform::headless::Session session;
    process_image({}, 128, view.data(), b.source(), 0, 1);
    // The field named by the row must equal the expected text and must also appear in the full
    // report as a whole line.
    EXPECT_EQ(Run_Report.*c.text, c.expected);
    EXPECT_NE(Run_Report.text.find(std::string(Run_Report.*c.text) + "\n"), std::string::npos);
  }
}

// The PSNR line against the errors measured here from the reconstruction the run leaves in
// the work image: over the brain mask, against the 12-bit peak.
TEST_F(ProcessingChain, PsnrLineOfTheMeasuredErrors) {
  const auto p = ct_phantom::make({.size = 128});
  const auto view = view_of(p.pixels, 12);
  Slice_Buffers b(p);
  auto& o = Processing_Options;
  o.kernel_kind = 1, o.decomposition = 1, o.levels = 3;
  o.denoise_method = 2, o.denoise_level_low = 1, o.denoise_level_high = 3, o.denoise_threshold = 0.3f;
  platform::headless::Session session;
  ASSERT_EQ(process_image({}, 128, view.data(), b.source(), 0, 1), 1) << Run_Report.text;
  double sum = 0;
  long long count = 0;
  int largest = 0;
  for (std::size_t i = 0; i < p.pixels.size(); ++i) {
    if (Pipeline_Buffers.roi_mask[i] != 1) continue;
    // The reconstruction is trunc(work + 0.5 + roi_mean). For example, work 20.7 with a mean of
    // 1000 gives 1021.2, so 1021, the same rounding the run uses for its report.
    const int r = int(std::trunc(b.work()[i] + 0.5f + float(Pipeline_Buffers.roi_mean)));
    const int e = std::abs(r - int(p.pixels[i]));
    sum += double(e) * e, ++count, largest = std::max(largest, e);
  }
  // A zero error would leave no PSNR line to find, so the settings must produce some error.
  ASSERT_GT(sum, 0.0);
  char line[200];
  std::snprintf(line, sizeof line, "\tMean Square Error:  %.3f\n\tMaximum Error:  %d\n", sum / double(count), largest);
  EXPECT_NE(Run_Report.text.find(line), std::string::npos) << Run_Report.text;
  // PSNR = 10 log10(4095² / MSE). For example, an MSE of 4 gives 10 x log10(4192256.25), about
  // 66.224.
  std::snprintf(line, sizeof line, "\tPeak Signal to Noise Ratio: %.3f (peak 4095)\n",
                10.0 * std::log10(4095.0 * 4095.0 / (sum / double(count))));
  EXPECT_NE(Run_Report.text.find(line), std::string::npos) << Run_Report.text;
}

// A width and height that are not multiples of the CLAHE regions: CLAHE runs on a copy
// widened and heightened to the next multiples, repeating the last column and row, over
// the output's own range, and only the image's area comes back.
TEST_F(ProcessingChain, ClaheRunsOnAWidenedCopy) {
  struct Case {
    int width, height;
  };
  // 130 x 126 needs widening on both sides to fit 4 regions; 128 x 128 already fits and needs no
  // copy.
  for (const Case c : {Case{130, 126}, Case{128, 128}}) {
    SCOPED_TRACE(c.width);
    std::vector<std::uint16_t> source(std::size_t(c.width) * c.height);
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x)
        source[std::size_t(y) * c.width + x] = std::uint16_t(16 * ((x * 3 + y * 5 + (x * y) % 7) % 200) + 200);
    const auto view = view_of(source, 12);
    Slice_Buffers b(source, c.width, c.height, ct_phantom::water);
    auto& o = Processing_Options;
    o.segmentation_on = o.brain_segmentation = o.stroke_segmentation = 0;
    o.multiscale_on = 0, o.histogram_equalization = 0, o.adaptive_histogram = 1;
    o.clahe_regions = 4, o.clahe_bins = 256, o.clahe_clip = 3.0f;
    platform::headless::Session session;
    ASSERT_EQ(process_image({}, std::uint16_t(c.height), view.data(), b.source(), 0, 1), 1);

    // Rounded up to the next multiple of 4: 130 becomes 132, and 126 becomes 128.
    const int w2 = (c.width + 3) / 4 * 4, h2 = (c.height + 3) / 4 * 4;
    std::vector<std::uint8_t> widened(std::size_t(w2) * h2);
    for (int y = 0; y < h2; ++y)
      for (int x = 0; x < w2; ++x)
        widened[std::size_t(y) * w2 + x] =
            view[std::size_t(std::min(y, c.height - 1)) * c.width + std::min(x, c.width - 1)];
    // CLAHE's range is the 8-bit view's own smallest and largest values, not 0 .. 255.
    const auto [low, high] = std::minmax_element(view.begin(), view.end());
    ASSERT_EQ(clahe_u8(widened.data(), w2, h2, *low, *high, 4, 4, 256, 3.0f), 0);
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x)
        ASSERT_EQ(b.output()[std::size_t(y) * c.width + x], widened[std::size_t(y) * w2 + x]) << x << "," << y;
  }
}

// The series path of region growing: with the slices' pixels in Pipeline_Buffers the brain
// and stroke labels come from growths over the whole volume, made once per series and kept
// for its other slices; each slice's mask is its plane of them (labels taken as 1, the
// stroke's label 1 kept inside the brain, every other brain pixel excluded as 2).
TEST_F(ProcessingChain, SeriesRegionGrowingUsesTheVolumeMasks) {
  const int size = 128, slices = 3;
  const std::size_t plane = std::size_t(size) * size;
  std::vector<std::uint16_t> volume;
  for (int z = 0; z < slices; ++z) {
    // Each slice uses its own seed, so the three planes differ.
    const auto p = ct_phantom::make({.size = size, .lesion_hu = 12.0, .seed = 40u + unsigned(z)});
    volume.insert(volume.end(), p.pixels.begin(), p.pixels.end());
  }
  auto& o = Processing_Options;
  o.brain_method = 3, o.stroke_method = 3, o.multiscale_on = 0;
  std::vector<std::uint8_t> brain(volume.size()), stroke(volume.size());
  // The expected brain and stroke labels are grown here directly over the whole volume with the
  // options' default limits.
  region_grow_segment(volume.data(), size, size, slices, ct_phantom::water, 0, o.brain_low_threshold,
                      o.brain_high_threshold, brain.data());
  region_grow_segment(volume.data(), size, size, slices, ct_phantom::water, 0, o.stroke_low_limit, o.stroke_high_limit,
                      stroke.data());

  // Setting volume_pixels, slice_index and slice_count sends process_image down the series path.
  Pipeline_Buffers.volume_pixels = volume.data();
  std::uint8_t *brain_volume = nullptr, *stroke_volume = nullptr;
  std::size_t excluded = 0;
  for (int z = 0; z < slices; ++z) {
    SCOPED_TRACE(z);
    const std::vector<std::uint16_t> pixels(volume.begin() + long(z * plane), volume.begin() + long((z + 1) * plane));
    const auto view = view_of(pixels, 12);
    Slice_Buffers b(pixels, size, size, ct_phantom::water);
    Pipeline_Buffers.slice_index = z;
    Pipeline_Buffers.slice_count = slices;
    platform::headless::Session session;
    ASSERT_EQ(process_image({}, size, view.data(), b.source(), 0, 1), 1) << Run_Report.text;
    ASSERT_NE(Pipeline_Buffers.volume_brain_mask, nullptr);
    ASSERT_NE(Pipeline_Buffers.volume_stroke_mask, nullptr);
    // The masks from the first slice are recorded, and the later slices must reuse the same
    // allocations.
    if (z == 0) brain_volume = Pipeline_Buffers.volume_brain_mask, stroke_volume = Pipeline_Buffers.volume_stroke_mask;
    EXPECT_EQ(Pipeline_Buffers.volume_brain_mask, brain_volume);  // made once per series
    EXPECT_EQ(Pipeline_Buffers.volume_stroke_mask, stroke_volume);
    EXPECT_TRUE(std::equal(brain.begin(), brain.end(), Pipeline_Buffers.volume_brain_mask));
    EXPECT_TRUE(std::equal(stroke.begin(), stroke.end(), Pipeline_Buffers.volume_stroke_mask));
    const std::uint8_t* mask = Pipeline_Buffers.roi_mask;
    for (std::size_t i = 0; i < plane; ++i) {
      const std::size_t v = std::size_t(z) * plane + i;
      // Outside the brain the mask is 0, the stroke label inside the brain is 1, and every other
      // brain pixel is 2.
      const int expected = brain[v] == 0 ? 0 : stroke[v] == 1 ? 1 : 2;
      ASSERT_EQ(mask[i], expected) << i;
      excluded += expected == 2;
      if (expected == 2) {
        // Excluded pixels are written as 255 in the output.
        ASSERT_EQ(b.output()[i], 255);
      }
    }
  }
  // At least one excluded pixel, so the label-2 branch was actually checked.
  EXPECT_GT(excluded, 0u);
  // The volume masks are left in Pipeline_Buffers by the run, so the test frees them with delete[]
  // and clears the pointers and count, so later tests do not take the series path.
  delete[] Pipeline_Buffers.volume_brain_mask;
  delete[] Pipeline_Buffers.volume_stroke_mask;
  Pipeline_Buffers.volume_brain_mask = Pipeline_Buffers.volume_stroke_mask = nullptr;
  Pipeline_Buffers.volume_pixels = nullptr;
  Pipeline_Buffers.slice_count = 0;
}

}  // namespace
