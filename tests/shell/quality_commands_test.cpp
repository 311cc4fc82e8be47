// "Image Quality Comparison" and "Diagnostic Accuracy Measure" from the study window.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "experiments/codec_state.h"
#include "experiments/spiht_experiment.h"
#include "experiments/tools/common/sample_files.h"
#include "experiments/vam_plot.h"
#include "pipeline/processing_options.h"
#include "platform/message_box.h"
#include "platform/paint.h"
#include "tests/coding/spiht_test_images.h"
#include "tests/shell/shell_fixture.h"

namespace {

using namespace platform;
namespace headless = platform::headless;
namespace act = platform::headless::act;
using shell_test::Shell;

// The last trace line of a message box with that caption ("" when none was shown).
std::string box_line(const std::string& caption) {
  // Scans the trace from its newest line backwards, so when several boxes with the same caption
  // were shown the last one wins; rfind(head, 0) == 0 is a starts-with test.
  const std::string head = "message_box caption=\"" + caption + "\" text=\"";
  const auto& lines = trace_lines();
  for (auto it = lines.rbegin(); it != lines.rend(); ++it)
    if (it->rfind(head, 0) == 0) return *it;
  return {};
}
// Takes the text between ` text="` (7 characters, hence + 7) and the last `" buttons=`, so quotes
// inside the text do not cut it short; start and end are only used when a line was found,
// otherwise "" is returned.
std::string box_text(const std::string& caption) {
  const std::string line = box_line(caption);
  const std::size_t start = line.find(" text=\"") + 7, end = line.rfind("\" buttons=");
  return line.empty() ? std::string() : line.substr(start, end - start);
}

// "\t<label>  <value>\n" of a report, or "" when the line is missing.
std::string report_value(const std::string& report, const std::string& label) {
  // The label must be followed by a space after a tab; at + label.size() + 1 is the character just
  // after the label, and the spaces from there are skipped, so "\tAD:  0.200\n" with label "AD:"
  // gives "0.200"; a last line without '\n' runs to the report's end.
  const std::size_t at = report.find("\t" + label + " ");
  if (at == std::string::npos) return "";
  const std::size_t start = report.find_first_not_of(' ', at + label.size() + 1);
  return report.substr(start, report.find('\n', start) - start);
}

// Codec state is reset both after the shell is set up and after it is torn down, and processing
// options at tear-down, so one test's globals never reach the next.
class Quality_Commands : public Shell {
 protected:
  void SetUp() override {
    Shell::SetUp();
    reset_codec_state();
  }
  void TearDown() override {
    Shell::TearDown();
    reset_codec_state();
    reset_processing_options();
  }

  // Samples are stored row by row, x fastest, each value cast to 16 bits.
  static Sample_Image image_of(int width, int height, int (*value)(int x, int y)) {
    Sample_Image image;
    image.width = width;
    image.height = height;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) image.samples.push_back(static_cast<std::uint16_t>(value(x, y)));
    return image;
  }
  // EXPECT rather than ASSERT, so the path is still returned when saving failed and the test goes
  // on to report later failures.
  std::string write(const std::string& name, const Sample_Image& image) {
    std::string error;
    EXPECT_TRUE(save_sample_image(dir.file(name), image, error)) << error;
    return dir.file(name);
  }
  // The script answers the file dialog that command 40005 on the frame shows with path; the child
  // that is active afterwards is taken as the opened window.
  Window open(const std::string& path) {
    headless::Session session(headless::Script{}.open_file(path));
    command(frame, 40005);
    return active_child();
  }
  std::vector<Window> study_windows() { return children_of_class("MdiOpenChild"); }

  // Declared before in_dir, so it is built first and its path exists when the guard takes it.
  test_support::Temp_Dir dir;
  test_support::Current_Dir_Guard in_dir{dir.path()};  // the file dialog moves the current folder
};

// A diagonal ramp (0..199) plus 40 on alternate 8 x 8 squares, values 0..239: (0,0) gives 0, (8,0)
// gives 56 + 40 = 96.
int textured(int x, int y) { return (x * 7 + y * 13) % 200 + ((x / 8 + y / 8) % 2) * 40; }

// A reference compared with a test image read from the same file.
TEST_F(Quality_Commands, ImageComparedWithItselfReportsNoError) {
  const std::string path = write("self.pgm", image_of(64, 48, textured));
  const Window reference = open(path);
  {
    // The script accepts dialog 118 as it comes, picks the same file as the test image and answers
    // the "Results" box with OK.
    headless::Session session(headless::Script{}.dialog(118, {act::enter()}).open_file(path).box(box_ok, "Results"));
    command(reference, 40030);
  }
  // CQ: the sum of t x l over the sum of l, for t = l the weighted mean of the samples.
  double squares = 0, sum = 0;
  // With t = l the CQ is the sum of l squared over the sum of l, computed here in double over the
  // whole 64 x 48 image.
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) squares += double(textured(x, y)) * textured(x, y), sum += textured(x, y);
  char cq[32];
  // Formatted with three decimals, as the report prints it, so the strings can be compared
  // exactly.
  std::snprintf(cq, sizeof cq, "%.3f", squares / sum);
  EXPECT_EQ(box_text("Results"),
            "\tComparison of images !!!\n\n"
            "\tMean Square Error:  0.000\n"
            "\tMaximum Error:  0\n"
            "\tAD:  0.000\n"
            "\tIF:  1.000\n"
            "\tCQ:  " +
                std::string(cq) +
                "\n"
                "\tChi kwadrat:  0.000\n\n"
                "\tPQS-factor1:  0.000000\n"
                "\tPQS-factor2:  0.000000\n"
                "\tPQS-factor3:  0.000000\n"
                "\tPQS-factor4:  0.000000\n"
                "\tPQS-factor5:  0.000000\n"
                "\tPQS:  5.797\n\n"
                "\tVQM:  0.000\n");
  // The results box carries the question icon.
  EXPECT_NE(box_line("Results").find(" icon=question"), std::string::npos);
  const std::vector<Window> windows = study_windows();
  // The reference window and the new comparison window, which becomes active and takes run number
  // 2.
  ASSERT_EQ(windows.size(), 2u);
  EXPECT_EQ(get_window_text(active_child()), "Comparison 1 : self.pgm");
  EXPECT_EQ(Study_State.run_number, 2);
  // After the run the work image is released and neither comparison nor accuracy is left pending.
  EXPECT_EQ(Pipeline_Buffers.work_image, nullptr);
  EXPECT_EQ(Study_State.comparison_pending, 0);
  EXPECT_EQ(Study_State.accuracy_pending, 0);
}

// The same self-comparison on a 16-bit DICOM slice: zero error and no Peak Signal line in the
// report.
TEST_F(Quality_Commands, SixteenBitSliceComparedWithItself) {
  shell_test::write_ct_slice(dir.file("IM1.dcm"), 16, [](int x, int y) { return std::uint16_t(1000 + 9 * x + y); });
  const Window reference = open(dir.file("IM1.dcm"));
  {
    headless::Session session(
        headless::Script{}.dialog(118, {act::enter()}).open_file(dir.file("IM1.dcm")).box(box_ok, "Results"));
    command(reference, 40030);
  }
  const std::string report = box_text("Results");
  EXPECT_EQ(report_value(report, "Mean Square Error:"), "0.000") << report;
  EXPECT_EQ(report_value(report, "IF:"), "1.000") << report;
  EXPECT_EQ(report.find("Peak Signal"), std::string::npos) << report;
  // The pixel count the comparison recorded for this slice.
  EXPECT_EQ(Pipeline_Buffers.pixel_count, 256);
}

// The region is typed into edits 1140 and 1141 as 100 x 50, so 5000 pixels are measured: 500
// differ by 2, MSE = 500 x 4 / 5000 = 0.4 and AD = 500 x 2 / 5000 = 0.2.
TEST_F(Quality_Commands, RegionSetsThePixelCount) {
  // The test image is 2 higher in the ten leftmost columns: 500 of the region's 5000
  // pixels differ.
  const std::string reference_path = write("reference.pgm", image_of(200, 100, textured));
  const std::string test_path =
      write("test.pgm", image_of(200, 100, [](int x, int y) { return textured(x, y) + (x < 10 ? 2 : 0); }));
  const Window reference = open(reference_path);
  {
    headless::Session session(headless::Script{}
                                  .dialog(118, {act::set_text(1140, "100"), act::set_text(1141, "50"), act::enter()})
                                  .open_file(test_path)
                                  .box(box_ok, "Results"));
    command(reference, 40030);
  }
  const std::string report = box_text("Results");
  EXPECT_EQ(Pipeline_Buffers.pixel_count, 5000);
  // The squared errors sum to 500 x 4 = 2000, the divisor in the PSNR below.
  EXPECT_EQ(report_value(report, "Mean Square Error:"), "0.400") << report;
  EXPECT_EQ(report_value(report, "AD:"), "0.200") << report;
  EXPECT_EQ(report_value(report, "Maximum Error:"), "2") << report;
  // 10 log10(255^2 x 5000 / 2000)
  EXPECT_EQ(report_value(report, "Peak Signal to Noise Ratio:"), "52.110") << report;

  // The comparison window keeps the region: the next comparison starts with it.
  headless::Session session(
      headless::Script{}
          .dialog(118, {act::expect_text(1140, "100"), act::expect_text(1141, "50"), act::escape()})
          .cancel_file());
  // The dialog shows the kept 100 and 50 before it is escaped and the file dialog cancelled;
  // nothing is left in the work image.
  command(reference, 40030);
  EXPECT_EQ(Pipeline_Buffers.work_image, nullptr);
}

// After dialog 118 and the test file, dialog 119 comes back after each OK until it is escaped: two
// accepted, two plots; the first sets edit 1081 to 10.
TEST_F(Quality_Commands, DiagnosticAccuracyOpensOnePlotPerAcceptedDialog) {
  const std::string reference_path = write("reference.pgm", image_of(64, 64, textured));
  const std::string test_path =
      write("test.pgm", image_of(64, 64, [](int x, int y) { return textured(x, y) + (x + y) % 3; }));
  const Window reference = open(reference_path);
  {
    headless::Session session(headless::Script{}
                                  .dialog(118, {act::enter()})
                                  .open_file(test_path)
                                  .dialog(119, {act::set_text(1081, "10"), act::enter()})
                                  .dialog(119, {act::enter()})
                                  .dialog(119, {act::escape()})
                                  .box(box_ok, "Results"));
    command(reference, 40031);
  }
  // The expected text is built from the vqm the command left in Image_Comparison, so the box must
  // print that same value with three decimals.
  char vam[128];
  std::snprintf(vam, sizeof vam, "Vector Measure of Diagnostic Accuracy:  graphics and scalar equivalent VAM=%.3f",
                static_cast<double>(Image_Comparison.vqm));
  EXPECT_EQ(box_text("Results"), vam);
  EXPECT_GT(Image_Comparison.vam_v1, 0.0f);
  const std::vector<Window> plots = children_of_class("MdiRectChild");
  ASSERT_EQ(plots.size(), 2u);
  // Both plots are titled after the test file, and the frame's title follows the active plot.
  for (Window plot : plots) EXPECT_EQ(get_window_text(plot), "VAM plots : test.pgm");
  EXPECT_TRUE(trace_contains("Kestrova 1.0 - VAM plots : test.pgm"));
  // The plot draws the components: the red bar (maximum error 2 wide, scaled by 10)
  // starts at the box's top left.
  invalidate_window(plots[0], true);
  update_window(plots[0]);
  const Raster* raster = window_raster(plots[0]);
  ASSERT_NE(raster, nullptr);
  const Rect client = client_rect(plots[0]);
  // The box's corner lies a tenth of the client size in from the top left; the sample is taken 5
  // pixels inside it.
  EXPECT_EQ(raster->pixel(client.width() / 10 + 5, client.height() / 10 + 5), rgb(255, 0, 0));

  // Cancelled at once: the comparison's head and the VQM line, no plot.
  {
    // Escaping dialog 119 at once still shows a results box, but with the head and the VQM line
    // only.
    headless::Session session(headless::Script{}
                                  .dialog(118, {act::enter()})
                                  .open_file(test_path)
                                  .dialog(119, {act::escape()})
                                  .box(box_ok, "Results"));
    command(reference, 40031);
  }
  char text[128];
  std::snprintf(text, sizeof text, "\tComparison of images !!!\n\n\tVQM:  %.3f\n",
                static_cast<double>(Image_Comparison.vqm));
  EXPECT_EQ(box_text("Results"), text);
  // The two plots from the first run remain and no new one is added.
  EXPECT_EQ(children_of_class("MdiRectChild").size(), 2u);
}

// Neither a cancelled file dialog nor an unreadable file makes a window or leaves a comparison
// pending.
TEST_F(Quality_Commands, NoTestImageCreatesNothing) {
  const Window reference = open(write("reference.pgm", image_of(32, 32, textured)));
  // A PGM header whose samples are missing, so reading it fails.
  shell_test::write_text(dir.file("broken.pgm"), "P5\n32 32\n255\n");  // no samples
  {
    headless::Session session(headless::Script{}.dialog(118, {act::enter()}).cancel_file());
    command(reference, 40030);
  }
  {
    headless::Session session(headless::Script{}
                                  .dialog(118, {act::enter()})
                                  .open_file(dir.file("broken.pgm"))
                                  .box(box_ok, "Kestrova 1.0", "Could not read file broken.pgm!"));
    command(reference, 40031);
  }
  EXPECT_EQ(study_windows().size(), 1u);
  EXPECT_EQ(Pipeline_Buffers.work_image, nullptr);
  EXPECT_EQ(Study_State.comparison_pending, 0);
}

// Sizes are checked after the test image is read: the error box is shown and no results box
// follows.
TEST_F(Quality_Commands, TestImageOfAnotherSizeIsRefused) {
  const Window reference = open(write("reference.pgm", image_of(32, 32, textured)));
  const std::string other = write("other.pgm", image_of(40, 32, textured));
  {
    headless::Session session(
        headless::Script{}
            .dialog(118, {act::enter()})
            .open_file(other)
            .box(box_ok, "Kestrova 1.0",
                 "The test image (40 x 32) must have the size of the reference image (32 x 32)!"));
    command(reference, 40030);
  }
  EXPECT_EQ(box_line("Results"), "");
  EXPECT_EQ(Pipeline_Buffers.work_image, nullptr);
  // The comparison window already exists, titled after the refused file, and stays active.
  EXPECT_EQ(get_window_text(active_child()), "Comparison 1 : other.pgm");
}

// Command 40078 on the frame opens the two-slice study through IM1.dcm; the comparison is then run
// from the study window.
TEST_F(Quality_Commands, WithAStudyOpenTheChosenImageIsTheTestImage) {
  write_study(dir, {"IM1.dcm", "IM2.dcm"});
  headless::Session session(headless::Script{}.open_file(dir.file("IM1.dcm")));
  command(frame, 40078);
  const Window study = active_child();
  const std::string test_path = write("test.pgm", image_of(8, 8, [](int x, int y) { return 100 + x + y; }));
  // then adds the next script to the same session, which is still open.
  session.then(headless::Script{}.dialog(118, {act::enter()}).open_file(test_path).box(box_ok, "Results"));
  command(study, 40030);
  // The active child after the comparison shows the 8 x 8 test image in 8-bit pixels: index 9 is x
  // = 1, y = 1, so 100 + 1 + 1 = 102.
  const auto* shown = static_cast<const Slice_View*>(window_record(active_child()));
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->pixels16, nullptr);
  EXPECT_EQ(shown->pixels8[9], 102);
  // The study keeps both of its slices after the comparison.
  EXPECT_EQ(Study_State.slices.size(), 2u);
  EXPECT_EQ(Pipeline_Buffers.slice_count, 2);
}

// Pairs made from a real head CT slice by make_comparison_pairs.py, with what numpy
// measures on their stored values; "" when python3 with pydicom and numpy or the
// OpenJPEG tools are missing.
class Real_Pairs {
 public:
  using Figures = std::map<std::string, std::string>;
  // Runs the script on the slice into dir_; on a nonzero exit nothing is read and made() stays
  // false. Each line of truth.txt is a pair name followed by key=value fields.
  explicit Real_Pairs(const std::filesystem::path& slice) {
    const auto script = test_support::fixture_dir().parent_path() / "shell" / "make_comparison_pairs.py";
    if (platform::run_program({test_support::python(), script.string(), slice.string(), dir_.path().string()}) != 0)
      return;
    std::ifstream truth(dir_.file("truth.txt"));
    std::string line;
    while (std::getline(truth, line)) {
      std::istringstream fields(line);
      std::string name, field;
      fields >> name;
      while (fields >> field) {
        const std::size_t eq = field.find('=');
        figures_[name][field.substr(0, eq)] = field.substr(eq + 1);
      }
    }
  }
  // True only when exactly four pairs were read, one for each case of the test below.
  bool made() const { return figures_.size() == 4; }
  std::string file(const std::string& name) const { return dir_.file(name); }
  // at throws for a pair that truth.txt did not list.
  const Figures& truth(const std::string& pair) const { return figures_.at(pair); }

 private:
  // Holds the generated files for as long as the object lives; file() names paths inside it.
  test_support::Temp_Dir dir_;
  std::map<std::string, Figures> figures_;
};

// Both images on one scale whatever their encodings: a signed slice against a copy whose
// minimum moved (one pixel lowered by 100, or a lossy JPEG 2000 copy with its ringing),
// a 12-bit image against a 10-bit one (a quarter of it) after an 8-bit image was opened,
// and a slice against itself. MSE, maximum error, PSNR (peak from the reference's own
// samples), AD, IF, CQ, chi-square and PQS factor 1 as numpy gives them.
TEST_F(Quality_Commands, RealPairsAreMeasuredOnTheirStoredValues) {
  KESTROVA_REQUIRE_DATA();
  const Real_Pairs pairs(test_support::data_dir() / "ct-head" / "15.dcm");
  if (!pairs.made()) GTEST_SKIP() << "python3 with pydicom and numpy, or opj_compress, is missing";
  struct Case {
    const char* name;
    const char* reference;
    const char* test;
  };
  // Each name must match a pair name in truth.txt, since truth() looks it up.
  const Case cases[] = {
      {"lowered", "reference.dcm", "lowered.dcm"},
      {"lossy", "reference.dcm", "lossy.dcm"},
      {"mixed", "ref12.pgx", "test10.pgx"},
      {"self", "reference.dcm", "reference.dcm"},
  };
  // Opened between the reference and the command in every case; the explicit 512 x 512 region
  // overrides the size this image leaves as the region.
  const std::string eight_bit = write("other.pgm", image_of(32, 32, textured));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Window reference = open(pairs.file(c.reference));
    open(eight_bit);  // leaves its own peak in Codec_Buffers, and its size as the region
    {
      headless::Session session(headless::Script{}
                                    .dialog(118, {act::set_text(1140, "512"), act::set_text(1141, "512"), act::enter()})
                                    .open_file(pairs.file(c.test))
                                    .box(box_ok, "Results"));
      command(reference, 40030);
    }
    const std::string report = box_text("Results");
    const Real_Pairs::Figures& truth = pairs.truth(c.name);
    // stod throws when the label is missing from the report, which fails the test there.
    auto number = [&](const char* label) { return std::stod(report_value(report, label)); };
    const double mse = std::stod(truth.at("mse"));
    // An absolute 1e-3 plus a relative 1e-6 tolerance, so large MSEs need not agree to three
    // decimals.
    EXPECT_NEAR(number("Mean Square Error:"), mse, 1e-3 + mse * 1e-6) << report;
    EXPECT_EQ(report_value(report, "Maximum Error:"), truth.at("max")) << report;
    // "none" in truth.txt means no PSNR is expected, and the report must then have no Peak Signal
    // line at all.
    if (truth.at("psnr") == "none")
      EXPECT_EQ(report.find("Peak Signal"), std::string::npos) << report;
    else
      EXPECT_NEAR(number("Peak Signal to Noise Ratio:"), std::stod(truth.at("psnr")), 1e-3) << report;
    EXPECT_NEAR(number("AD:"), std::stod(truth.at("ad")), 1e-3) << report;
    EXPECT_NEAR(number("IF:"), std::stod(truth.at("if")), 1e-3) << report;
    EXPECT_NEAR(number("CQ:"), std::stod(truth.at("cq")), 1e-3) << report;
    EXPECT_NEAR(number("Chi kwadrat:"), std::stod(truth.at("chi")), 1e-3) << report;
    const double f1 = std::stod(truth.at("f1"));
    // Factor 1 is read from Image_Comparison rather than the report, with a relative tolerance.
    EXPECT_NEAR(Image_Comparison.pqs_factor1, f1, 1e-12 + f1 * 1e-6);
    // VAM takes the same figures.
    EXPECT_FLOAT_EQ(Image_Comparison.vam_v2, std::stof(truth.at("max")));
    EXPECT_NEAR(Image_Comparison.vam_v5, f1, 1e-12 + f1 * 1e-5);
  }
}

// A real head CT slice as an 8-bit PGM: coded by SPIHT at 0.5 bpp from the menu, its
// reconstruction compared with the original gives the PSNR the SPIHT report gave.
TEST_F(Quality_Commands, SpihtReconstructionOfARealSliceComparesAtTheReportedPsnr) {
  KESTROVA_REQUIRE_DATA();
  // Decoded to its samples and written out as an 8-bit PGM before any coding.
  const std::string dicom = (test_support::data_dir() / "ct-head" / "05.dcm").string();
  ASSERT_NE(open_image_file(dicom.c_str()), 0);
  // The stored height may be negative, so its magnitude is the row count.
  const int width = Current_Image.width, height = std::abs(Current_Image.height);
  Sample_Image slice;
  slice.width = width;
  slice.height = height;
  // Keeps the top 8 bits: high_bit 11 gives a shift of 3, samples up to 4095 end up at most 511 >>
  // 1... no wider than the 8-bit high part; high_bit 8 or less leaves the samples as they are.
  const int shift = Current_Image.high_bit > 8 ? Current_Image.high_bit - 8 : 0;
  for (int i = 0; i < width * height; ++i) slice.samples.push_back(Current_Image.pixels16[i] >> shift);
  // The test takes over the decoded buffer: it is freed and the record cleared so nothing later
  // sees the freed pointer.
  std::free(Current_Image.pixels16);
  Current_Image = Current_Image_Record{};
  const Window original = open(write("slice.pgm", slice));

  {
    // Dialog 115 is given 0.5 bpp in its bit-rate edit; the box with caption "RESULTS" holds the
    // report whose PSNR is kept.
    headless::Session session(headless::Script{}
                                  .dialog(115, {act::set_text(spiht_bit_rate_edit, "0.5"), act::enter()})
                                  .box(box_ok, "RESULTS", "\tBit rate:  0.50"));
    command(original, 40018);
  }
  const std::string spiht_psnr = report_value(box_text("RESULTS"), "Peak Signal to Noise Ratio:");
  ASSERT_NE(spiht_psnr, "");
  // After coding, the active child holds the reconstruction in its 8-bit pixels.
  const auto* monitor = static_cast<const Monitor_Slice*>(window_record(active_child()));
  ASSERT_TRUE(monitor && monitor->pixels8);
  // A copy of the slice keeps its width and height; only the samples are replaced by the
  // reconstruction's.
  Sample_Image reconstruction = slice;
  for (std::size_t i = 0; i < reconstruction.samples.size(); ++i) reconstruction.samples[i] = monitor->pixels8[i];
  const std::string reconstruction_path = write("reconstruction.pgm", reconstruction);

  {
    headless::Session session(
        headless::Script{}.dialog(118, {act::enter()}).open_file(reconstruction_path).box(box_ok, "Results"));
    command(original, 40030);
  }
  // The comparison must print exactly the same PSNR text as the coding report.
  EXPECT_EQ(report_value(box_text("Results"), "Peak Signal to Noise Ratio:"), spiht_psnr) << box_text("Results");
}

}  // namespace
