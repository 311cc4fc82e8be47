/*
 * Tests the experimental SPIHT_E path from its helpers up to complete runs. It covers the padded
 * side and level count, the border fill and clamped reconstruction on the shared Codec_Buffers and
 * Pipeline_Buffers, and the checks in spiht_e_dialog_ok. It also drives the dialog under a
 * scripted headless session and calls run_spiht_experimental on generated images. Helper tests
 * point the globals at local vectors and set the work image pointer back to null before the
 * vectors die. Run tests go through SpihtERun::run, which answers the results box, drops standard
 * output and requires the work image and wavelet buffers to be released.
 */
#include "experiments/spiht_e_experiment.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "experiments/spiht_experiment.h"
#include "tests/coding/spiht_test_images.h"
#include "tests/experiments/experiment_fixture.h"
#include "transforms/filter_bank_catalogue.h"

namespace {

using namespace experiment_test;
namespace act = platform::headless::act;
using platform::headless::Script;
using platform::headless::Session;

TEST(SpihtEPadding, SidesAndLevelCounts) {
  struct Side {
    int side, padded;
  };
  // A padded side of 0 means refused: 0, 16369 and 65535 all give 0, while a side already padded,
  // such as 256 or 16368, stays as it is.
  const Side sides[] = {{250, 256},     {260, 272}, {256, 256}, {1, 8},    {121, 128},
                        {16368, 16368}, {16369, 0}, {0, 0},     {65535, 0}};
  for (const Side& s : sides) EXPECT_EQ(spiht_e_padded_side(s.side), s.padded) << s.side;

  struct Levels {
    int width, rows, levels;
  };
  // A width past the padding limit, such as 20000, gives 0 levels.
  const Levels levels[] = {{512, 512, 7}, {250, 260, 4}, {131, 121, 3}, {256, 256, 6}, {20000, 512, 0}};
  for (const Levels& l : levels) EXPECT_EQ(spiht_e_level_count(l.width, l.rows), l.levels) << l.width << "x" << l.rows;
}

class SpihtEBuffers : public Experiment_Test {};

TEST_F(SpihtEBuffers, BorderMeansTruncateTowardZero) {
  // 3 x 2 image in a 5 x 4 work image.
  std::vector<std::int16_t> work = {-5, 4,  -7, 99, 99,  //
                                    3,  -8, 6,  99, 99,  //
                                    99, 99, 99, 99, 99,  //
                                    99, 99, 99, 99, 99};
  Codec_Buffers.work_image16 = work.data();
  Codec_Buffers.work_stride = 5;
  Pipeline_Buffers.width = 3;
  // The 99s stand for work memory outside the image. The expected grid shows every one replaced
  // while the 3 x 2 samples stay as they were.
  extend_to_padded_size(2, 4);
  const std::vector<std::int16_t> expected = {-5, 4,  -7, 0, 0,  //
                                              3,  -8, 6,  0, 0,  //
                                              -2, 0,  -1, 1, 0,  //
                                              -1, -1, 0,  0, 0};
  EXPECT_EQ(work, expected);

  // Nothing to fill when the image already has the padded size.
  std::vector<std::int16_t> full = {1, 2, 3, 4};
  Codec_Buffers.work_image16 = full.data();
  Codec_Buffers.work_stride = 2;
  Pipeline_Buffers.width = 2;
  extend_to_padded_size(2, 2);
  EXPECT_EQ(full, (std::vector<std::int16_t>{1, 2, 3, 4}));

  // A single column repeats its last sample down; the means then spread it right.
  std::vector<std::int16_t> column = {7, 0, -3, 0, 0, 0};
  // work_stride is still 2 from the previous case, so the six values form three rows of two.
  Codec_Buffers.work_image16 = column.data();
  Pipeline_Buffers.width = 1;
  extend_to_padded_size(2, 3);
  EXPECT_EQ(column, (std::vector<std::int16_t>{7, 2, -3, 0, -3, -3}));
  // Cleared so nothing later follows a pointer into this local vector.
  Codec_Buffers.work_image16 = nullptr;
}

TEST_F(SpihtEBuffers, ReconstructionClampsToThisImage) {
  std::vector<std::int16_t> work = {-3,  300,  100, 0,  //
                                    255, 5000, -1,  0};
  Codec_Buffers.work_image16 = work.data();
  Codec_Buffers.work_stride = 4;
  Pipeline_Buffers.width = 3;

  const std::vector<std::uint8_t> source8 = {0, 250, 90, 255, 255, 1};
  std::vector<std::uint8_t> out8(6, 77);
  std::uint16_t dummy16 = 0;
  Pipeline_Buffers.output_image = out8.data();
  Pipeline_Buffers.output_image16 = &dummy16;
  float sum = -1;
  std::uint16_t largest = 0;
  // With no 16-bit source the 8-bit output is written, clamped to 0..255. sum receives the squared
  // errors against source8 and largest the biggest absolute error.
  int_reconstruct(source8.data(), nullptr, 2, &sum, &largest);
  EXPECT_EQ(out8, (std::vector<std::uint8_t>{0, 255, 100, 255, 255, 0}));
  // The squared errors come from 255 against 250 (25), 100 against 90 (100) and 0 against 1 (1);
  // the largest absolute error is 10.
  EXPECT_FLOAT_EQ(sum, 0 + 25 + 100 + 0 + 0 + 1);
  EXPECT_EQ(largest, 10);
  // The call sets the unused 16-bit output pointer to null.
  EXPECT_EQ(Pipeline_Buffers.output_image16, nullptr);

  // A 12-bit image clamps at 4095 whatever another window left in max_sample.
  Codec_Buffers.max_sample = 255.0f;
  Codec_Buffers.peak_bits = 12;
  const std::vector<std::uint16_t> source16 = {0, 300, 100, 255, 4095, 0};
  std::vector<std::uint16_t> out16(6, 77);
  Pipeline_Buffers.output_image = out8.data();
  Pipeline_Buffers.output_image16 = out16.data();
  // Given the 16-bit source, 5000 clamps to 4095 and -3 and -1 to 0. Every output then equals
  // source16, so sum and largest are both 0, and the 8-bit output pointer is set to null.
  int_reconstruct(source8.data(), source16.data(), 2, &sum, &largest);
  EXPECT_EQ(out16, (std::vector<std::uint16_t>{0, 300, 100, 255, 4095, 0}));
  EXPECT_FLOAT_EQ(sum, 0.0f);
  EXPECT_EQ(largest, 0);
  EXPECT_EQ(Pipeline_Buffers.output_image, nullptr);
  Codec_Buffers.work_image16 = nullptr;
}

// Entries that pass every check; each case in TestsInOrder changes just one of them.
Spiht_E_Dialog_Entries good_entries() {
  Spiht_E_Dialog_Entries e;
  e.levels = 5;
  e.additional_levels = 1;
  e.bit_rate = "0.5";
  e.irreversible_filter = "Antonini ";
  e.reversible_filter = "5/3-Trans";
  e.test_factors = {"0.0", "1.2", "16", "128"};
  e.decomposition_radio = 1062;
  e.adaptive = {-1, 8, -39, 64, 1, -8, 39, 128};
  return e;
}

TEST(SpihtEDialogOk, TestsInOrder) {
  struct Case {
    const char* name;
    void (*change)(Spiht_E_Dialog_Entries&);
    bool accepted;
  };
  // The accepted ranges are levels 1 to 12, additional levels up to 255 and a rate up to 16. A
  // non-numeric rate is accepted but a blank one is not. The irreversible filter name must match
  // exactly, and the reversible name is checked only when reversible_setting is set.
  const Case cases[] = {
      {"defaults", [](Spiht_E_Dialog_Entries&) {}, true},
      {"levels 0", [](Spiht_E_Dialog_Entries& e) { e.levels = 0; }, false},
      {"levels 12", [](Spiht_E_Dialog_Entries& e) { e.levels = 12; }, true},
      {"levels 13", [](Spiht_E_Dialog_Entries& e) { e.levels = 13; }, false},
      {"additional 255", [](Spiht_E_Dialog_Entries& e) { e.additional_levels = 255; }, true},
      {"additional 256 does not fit", [](Spiht_E_Dialog_Entries& e) { e.additional_levels = 256; }, false},
      {"rate blank", [](Spiht_E_Dialog_Entries& e) { e.bit_rate = "  "; }, false},
      {"rate 16", [](Spiht_E_Dialog_Entries& e) { e.bit_rate = "16"; }, true},
      {"rate 17", [](Spiht_E_Dialog_Entries& e) { e.bit_rate = "17"; }, false},
      {"rate without number", [](Spiht_E_Dialog_Entries& e) { e.bit_rate = "x"; }, true},
      {"unknown codec filter", [](Spiht_E_Dialog_Entries& e) { e.irreversible_filter = "Antonini"; }, false},
      {"unknown lifting filter ignored on the float path",
       [](Spiht_E_Dialog_Entries& e) { e.reversible_filter = "nothing"; }, true},
      {"unknown lifting filter",
       [](Spiht_E_Dialog_Entries& e) {
         e.reversible_setting = true;
         e.reversible_filter = "nothing";
       },
       false},
      {"blank test factor 3", [](Spiht_E_Dialog_Entries& e) { e.test_factors[2] = ""; }, false},
      {"no radio", [](Spiht_E_Dialog_Entries& e) { e.decomposition_radio = 0; }, true},
  };
  // The default record supplies the values kept for entries that do not parse.
  Codec_Settings_Record current;
  for (const Case& c : cases) {
    Spiht_E_Dialog_Entries e = good_entries();
    c.change(e);
    EXPECT_EQ(spiht_e_dialog_ok(e, current).has_value(), c.accepted) << c.name;
  }
}

TEST(SpihtEDialogOk, ChoiceFollowsTheLists) {
  Codec_Settings_Record current;
  current.bit_rate = 2.0f;
  current.test_factor2 = 3.5f;
  Spiht_E_Dialog_Entries e = good_entries();
  // Neither entry parses, so the choice takes 2.0 and 3.5 from the current record.
  e.bit_rate = "no";
  e.test_factors[1] = "?";
  e.decomposition_radio = 1163;
  e.lossless_box = true;
  e.reversible_box = true;
  auto c = spiht_e_dialog_ok(e, current);
  ASSERT_TRUE(c);
  EXPECT_FLOAT_EQ(c->bit_rate, 2.0f);
  EXPECT_FLOAT_EQ(c->test_factors[1], 3.5f);
  // Without reversible_setting, the irreversible list decides the kernel and bank even though
  // reversible_box is checked.
  EXPECT_FALSE(c->reversible_list);
  EXPECT_EQ(c->kernel_name, "Antonini ");
  EXPECT_EQ(c->filter_type, 12);  // the bank of the "9/7 Transform"
  EXPECT_EQ(c->decomposition, 9);
  EXPECT_TRUE(c->lossless && c->reversible);

  // With reversible_setting the reversible list decides instead: kernel 21/11ad and bank 24.
  e.reversible_setting = true;
  e.reversible_filter = "21/11ad";
  c = spiht_e_dialog_ok(e, current);
  ASSERT_TRUE(c);
  EXPECT_TRUE(c->reversible_list);
  EXPECT_EQ(c->filter_type, 24);
  EXPECT_EQ(c->kernel_name, "21/11ad");
}

class SpihtEDialog : public Experiment_Test {};

TEST_F(SpihtEDialog, ImmediateControlsAndOk) {
  Processing_Options.levels = 4;
  // The script checks the opening texts and enabled states, clicks layout controls, and checks
  // lossless, which forces and locks the reversible box. It then chooses a lifting filter and
  // presses Enter with levels 13, which keeps the dialog open, and again with levels 3.
  Session session(Script().dialog(120, {act::expect_text(spiht_e_levels_edit, "4"),
                                        act::expect_text(spiht_e_bit_rate_edit, "0.500000"),
                                        act::expect_text(spiht_e_irreversible_list, "Antonini "),
                                        act::expect_text(spiht_e_reversible_list, "S+P      "),
                                        act::expect_enabled(spiht_e_reversible_list, false),
                                        act::expect_enabled(spiht_e_additional_levels_edit, false),
                                        act::expect_enabled(1159, false),
                                        act::click(1073),
                                        act::expect_enabled(spiht_e_levels_edit, false),
                                        act::click(1066),
                                        act::expect_enabled(spiht_e_levels_edit, true),
                                        act::expect_enabled(spiht_e_additional_levels_edit, true),
                                        act::click(1062),
                                        act::check(spiht_e_lossless_box),
                                        act::expect_checked(spiht_e_reversible_box, true),
                                        act::expect_enabled(spiht_e_reversible_box, false),
                                        act::expect_enabled(spiht_e_irreversible_list, false),
                                        act::choose(spiht_e_reversible_list, "21/11ad"),
                                        act::expect_enabled(1170, true),
                                        act::set_text(1170, "-256"),
                                        act::set_text(spiht_e_levels_edit, "13"),
                                        act::enter(),
                                        act::set_text(spiht_e_levels_edit, "3"),
                                        act::enter()}));
  // A result of 1 means OK, after which the chosen values are written to Processing_Options and
  // Codec_Settings.
  EXPECT_EQ(run_spiht_e_dialog({}), 1);
  EXPECT_EQ(Processing_Options.levels, 3);
  EXPECT_EQ(Processing_Options.reversible, 1);
  EXPECT_EQ(Codec_Settings.spiht_lossless, 1);
  EXPECT_EQ(Processing_Options.filter_type, 24);
  EXPECT_EQ(Processing_Options.kernel_name, "21/11ad");
  EXPECT_EQ(Codec_Settings.spiht_reversible_filter_name, "21/11ad");
  // The -256 typed into control 1170 arrives as adaptive_p2.
  EXPECT_EQ(Codec_Settings.adaptive_p2, -256);
  EXPECT_EQ(Processing_Options.decomposition, 0);
  EXPECT_EQ(Processing_Options.decomposition_radio, 1062);
}

TEST_F(SpihtEDialog, CancelGivesBackWhatTheControlsChanged) {
  Processing_Options.kernel_name = "9/7 Transform";
  Codec_Settings.spiht_reversible_filter_name = "21/11ad";
  Session session(
      Script().dialog(120, {act::expect_enabled(1159, true), act::check(spiht_e_lossless_box),
                            act::choose(spiht_e_reversible_list, "5/3-Trans"), act::expect_enabled(1159, false),
                            act::set_text(spiht_e_bit_rate_edit, "3"), act::escape()}));
  // Escape returns 0, and every global keeps its value from before the dialog, even though the
  // controls changed state while it was open.
  EXPECT_EQ(run_spiht_e_dialog({}), 0);
  EXPECT_EQ(Processing_Options.reversible, 0);
  EXPECT_EQ(Processing_Options.kernel_name, "9/7 Transform");
  EXPECT_EQ(Codec_Settings.spiht_lossless, 0);
  // The rate from before the dialog is kept, and the typed 3 is discarded.
  EXPECT_FLOAT_EQ(Codec_Settings.bit_rate, 0.5f);
  EXPECT_EQ(Codec_Settings.spiht_reversible_filter_name, "21/11ad");
}

class SpihtERun : public Experiment_Test {
 protected:
  std::string run(Slice& slice, int expected_result = 1) {
    // Prepared first, because the run reads the slice's 8-bit pixels and 16-bit source.
    slice.prepare();
    Session session(results_box());
    testing::internal::CaptureStdout();
    const int result =
        run_spiht_experimental({}, static_cast<std::uint16_t>(slice.height), slice.pixels8.data(), slice.source16());
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, expected_result);
    // Whatever the result, the run must have released both buffers before returning.
    EXPECT_EQ(Codec_Buffers.work_image16, nullptr);
    EXPECT_EQ(Codec_Buffers.wavelet, nullptr);
    return last_report();
  }
};

TEST_F(SpihtERun, ReversiblePathIsLossless) {
  struct Image {
    const char* name;
    int width, height, bits;
  };
  const Image images[] = {{"8-bit 131 x 121", 131, 121, 8}, {"12-bit 260 x 130", 260, 130, 12}};
  // Lifting names are looked up at type - 1 in the catalogue.
  const int types[] = {1, 4, 8, 12, 24};
  const int layouts[] = {0, 1, 5};
  for (const Image& image : images) {
    const std::vector<std::uint16_t> pixels =
        spiht_test::natural_image(image.width, image.height, (1 << image.bits) - 1);
    for (int type : types)
      for (int layout : layouts) {
        SCOPED_TRACE(std::string(image.name) + " type " + std::to_string(type) + " layout " + std::to_string(layout));
        // Each combination starts from reset globals so one run's settings do not carry into the
        // next.
        reset_all();
        Slice slice(pixels, image.width, image.height, image.bits);
        Processing_Options.reversible = 1;
        Codec_Settings.spiht_lossless = 1;
        Processing_Options.filter_type = static_cast<std::uint8_t>(type);
        Processing_Options.kernel_name = Filter_Bank_Catalogue.lifting_names[type - 1];
        Processing_Options.decomposition = static_cast<std::uint8_t>(layout);
        Processing_Options.levels = static_cast<std::uint8_t>(spiht_e_level_count(image.width, image.height));
        const std::string report = run(slice);
        EXPECT_EQ(slice.mse(), 0.0);
        // A lossless report shows the default parameters 0.0 and 1.2 and, with an MSE of 0, no
        // PSNR line.
        EXPECT_NE(report.find("\tMean Square Error:  0.000\n\tMaximum Error:  0\n\tParameter 0:  0.0000\n"
                              "\tParameter 1:  1.20\n"),
                  std::string::npos)
            << report;
        EXPECT_EQ(report.find("Peak Signal"), std::string::npos);
        // A lossless run leaves the rate at 8 for 8-bit images and at 16 for deeper ones.
        EXPECT_FLOAT_EQ(Codec_Settings.bit_rate, image.bits <= 8 ? 8.0f : 16.0f);
      }
  }
}

TEST_F(SpihtERun, StandardLayoutCodesTheUntransformedImage) {
  Slice slice(spiht_test::natural_image(136, 128, 255), 136, 128, 8);
  // Both come back exact at 16 bits per pixel; the untransformed samples cost more.
  std::uintmax_t sizes[2] = {};
  for (int layout : {2, 0}) {
    reset_all();
    Processing_Options.reversible = 1;
    Processing_Options.decomposition = static_cast<std::uint8_t>(layout);
    Processing_Options.levels = 3;
    Codec_Settings.bit_rate = 16.0f;
    run(slice);
    EXPECT_EQ(slice.result8, slice.pixels8) << layout;
    // sizes[0] holds the layout 2 file and sizes[1] the layout 0 file, so the final check requires
    // layout 2 to write more bytes. Each file is read before the next run writes comp.qrn again.
    sizes[layout == 0] = std::filesystem::file_size("comp.qrn");
  }
  EXPECT_GT(sizes[0], sizes[1]);
}

TEST_F(SpihtERun, FloatPathSetsItsOwnLevels) {
  Slice slice(spiht_test::natural_image(256, 256, 255), 256, 256, 8);
  Processing_Options.filter_type = 12;
  Processing_Options.kernel_name = "Antonini ";
  // Eleven levels are requested, but for 256 x 256 the run uses and stores 5.
  Processing_Options.levels = 11;
  Codec_Settings.bit_rate = 1.0f;
  const std::string report = run(slice);
  EXPECT_NE(report.find("Filters: Antonini , Levels: 5\n"), std::string::npos) << report;
  EXPECT_EQ(Processing_Options.levels, 5);
  // At rate 1 the file may hold at most 256 x 256 / 8 = 8192 bytes, plus 4.
  EXPECT_LE(std::filesystem::file_size("comp.qrn"), 256u * 256u / 8u + 4u);
  char line[64];
  // The report's MSE must match the slice's own MSE to three decimals.
  std::snprintf(line, sizeof line, "\tMean Square Error:  %.3f\n", slice.mse());
  EXPECT_NE(report.find(line), std::string::npos) << report;
  EXPECT_NE(report.find("Peak Signal to Noise Ratio"), std::string::npos);
}

TEST_F(SpihtERun, RefusesWhatTheWorkImageCannotHold) {
  Processing_Options.reversible = 1;
  std::vector<std::uint16_t> pixels = spiht_test::natural_image(136, 128, 4095);
  // A single sample of 40000 is enough for the run to refuse the image with a box that quotes
  // 32768.
  pixels[5] = 40000;
  Slice slice(pixels, 136, 128, 16);
  slice.prepare();
  {
    Session session(Script().box(platform::box_ok, "SPIHT_E", "32768"));
    EXPECT_EQ(run_spiht_experimental({}, 128, slice.pixels8.data(), slice.source16()), 0);
  }
  // A width of 16369 is one past the largest padded side.
  Slice wide(std::vector<std::uint16_t>(16369, 0), 16369, 1, 8);
  wide.prepare();
  {
    Session session(Script().box(platform::box_ok, "SPIHT_E", "16368"));
    EXPECT_EQ(run_spiht_experimental({}, 1, wide.pixels8.data(), nullptr), 0);
  }
  // Neither refused run leaves a compressed file.
  EXPECT_FALSE(std::filesystem::exists("comp.qrn"));
}

}  // namespace

namespace {

// As the study window runs the command: width and levels before the dialog, the
// run after OK, then the report; the rate a lossless run forced shows in the next dialog.
TEST_F(SpihtERun, FromTheDialogToTheReport) {
  Slice slice(spiht_test::natural_image(200, 130, 255), 200, 130, 8);
  slice.prepare();
  // For 200 x 130 the level count is 3, which the dialog's first check expects.
  Processing_Options.levels = static_cast<std::uint8_t>(spiht_e_level_count(slice.width, slice.height));
  // The steps follow call order: the SPIHT_E dialog, then the results box, then dialog 115 showing
  // the rate of 8 that the lossless run left.
  Session session(Script()
                      .dialog(120, {act::expect_text(spiht_e_levels_edit, "3"), act::check(spiht_e_lossless_box),
                                    act::choose(spiht_e_reversible_list, "5/3-Trans"), act::enter()})
                      .box(platform::box_ok, "RESULTS", "\tMaximum Error:  0\n")
                      .dialog(115, {act::expect_text(1043, "8.000000"), act::escape()}));
  ASSERT_EQ(run_spiht_e_dialog({}), 1);
  testing::internal::CaptureStdout();
  // With no 16-bit source the run codes the 8-bit pixels.
  EXPECT_EQ(run_spiht_experimental({}, static_cast<std::uint16_t>(slice.height), slice.pixels8.data(), nullptr), 1);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(slice.result8, slice.pixels8);
  EXPECT_NE(last_report().find("Filters: 5/3-Trans, Levels: 3\n"), std::string::npos) << last_report();
  // Escaping that later dialog returns 0.
  EXPECT_EQ(run_spiht_dialog({}), 0);
}

}  // namespace
