/*
 * Checks the JPEG-LS experiment from its settings to the external programs it calls. It covers the
 * command lines and report heads built from Codec_Settings and the input path, the OK rule of its
 * dialog, and the dialog's boxes and edits as a script drives them. It also makes whole runs
 * through the two program pairs, which are found on the search path and leave comp.qrn and rec.pgm
 * in the working folder. Runs are judged by the reconstruction left in the slice, by the report
 * text, and by which files remain after a failure.
 */
#include "experiments/jpegls_experiment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "images/current_image.h"
#include "tests/experiments/outside_coder_fixture.h"

namespace {

using namespace experiment_test;
using namespace outside_test;
namespace act = platform::headless::act;
using platform::headless::Script;
using platform::headless::Session;

class JpeglsArguments : public Experiment_Test {};

// Each case sets every field that the argument builder and the report head read, so no case
// depends on the one before. The decoder line is checked once at the end, with the last case's
// settings still in place.
TEST_F(JpeglsArguments, GoldenVectorsAndHeads) {
  struct Case {
    int reset, loss;
    bool thresholds;
    int ta, tb, tc;
    const char* path;
    const char* encoder;
    const char* head;
  };
  // The vectors show options only for non-defaults. -e appears only for a non-zero loss, and -r
  // only when the reset differs from 64, so 0 gives -r0. The -Ta/-Tb/-Tc trio appears only with
  // the thresholds flag set, so the third case's 4, 8 and 30 are left out. The head repeats each
  // choice.
  const Case cases[] = {
      {64, 0, false, 3, 7, 21, "/s/a.pgm", "jpegls /s/a.pgm -ocomp.qrn",
       "\tJPEG-LS Compression is FINISHED !!!\n\tLossless option\n\tDefault threholds\n\tDefault reset interval\n"},
      {32, 2, true, 3, 7, 21, "/s/a.pgm", "jpegls -r32 -e2 -Ta3 -Tb7 -Tc21 /s/a.pgm -ocomp.qrn",
       "\tJPEG-LS Compression is FINISHED !!!\n\tLossy option: max loss=2\n\tTa=3, Tb=7, Tc=21\n\tReset interval=32\n"},
      {64, 5, false, 4, 8, 30, "/s/b.pgx", "jpegls -e5 /s/b.pgx -ocomp.qrn",
       "\tJPEG-LS Compression is FINISHED !!!\n\tLossy option: max loss=5\n\tDefault threholds\n\tDefault reset "
       "interval\n"},
      {0, 0, true, 3, 3, 3, "/s/b.pgx", "jpegls -r0 -Ta3 -Tb3 -Tc3 /s/b.pgx -ocomp.qrn",
       "\tJPEG-LS Compression is FINISHED !!!\n\tLossless option\n\tTa=3, Tb=3, Tc=3\n\tReset interval=0\n"},
      // A relative file name that looks like an option is passed as a path.
      {64, 0, false, 3, 7, 21, "-ofoo.pgm", "jpegls ./-ofoo.pgm -ocomp.qrn",
       "\tJPEG-LS Compression is FINISHED !!!\n\tLossless option\n\tDefault threholds\n\tDefault reset interval\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.encoder);
    Codec_Settings.jpegls_reset = c.reset;
    Codec_Settings.jpegls_loss = c.loss;
    Codec_Settings.jpegls_thresholds = c.thresholds;
    Codec_Settings.jpegls_ta = c.ta;
    Codec_Settings.jpegls_tb = c.tb;
    Codec_Settings.jpegls_tc = c.tc;
    Codec_Buffers.input_path = c.path;
    EXPECT_EQ(joined(jpegls_encoder_arguments()), c.encoder);
    EXPECT_EQ(jpegls_report_head(), c.head);
  }
  // The decoder line takes no options: it always reads comp.qrn and writes rec.pgm.
  EXPECT_EQ(joined(jpegls_decoder_arguments()), "jpeglsd comp.qrn rec.pgm");
}

// An empty result means the entries are refused; otherwise it carries the loss and reset to store.
TEST(JpeglsDialogOk, ThresholdOrderAndLimits) {
  struct Case {
    Jpegls_Dialog_Entries entries;
    bool accepted;
    int loss, reset;
  };
  // By the expected choices, the fourth and fifth entries are loss and reset. With their boxes
  // unticked they become 0 and 64 whatever was typed, as in the first case's 9 and 9. A ticked row
  // of 7, 3, 21 is refused, while 3, 3, 3 passes. A loss of 2^31 is refused, but a reset of
  // 0x7fffffff is kept.
  const Case cases[] = {
      {{false, false, false, 9, 9, 3, 7, 21}, true, 0, 64},  // unticked boxes store 0 and 64
      {{true, true, false, 2, 32, 0, 0, 0}, true, 2, 32},    // thresholds unticked are not tested
      {{false, false, true, 0, 64, 7, 3, 21}, false, 0, 0},
      {{false, false, true, 0, 64, 3, 3, 3}, true, 0, 64},
      {{true, false, false, 1u << 31, 64, 3, 7, 21}, false, 0, 0},
      {{false, true, false, 0, 0x7fffffff, 3, 7, 21}, true, 0, 0x7fffffff},
  };
  for (const Case& c : cases) {
    const auto choice = jpegls_dialog_ok(c.entries);
    // ASSERT stops on a wrong verdict, so an empty choice is never dereferenced below.
    ASSERT_EQ(choice.has_value(), c.accepted);
    if (!choice) continue;
    EXPECT_EQ(choice->loss, c.loss);
    EXPECT_EQ(choice->reset, c.reset);
  }
}

class JpeglsDialog : public Experiment_Test {};

TEST_F(JpeglsDialog, BoxesResetTheirEditsAndUntickedThresholdsStay) {
  // The stored values 4, 9 and 30 differ from what the unticked box later shows, and the first
  // session expects the ta edit to open with the stored 4.
  Codec_Settings.jpegls_ta = 4;
  Codec_Settings.jpegls_tb = 9;
  Codec_Settings.jpegls_tc = 30;
  {
    // The first Enter comes with ta 7 above tb 3, which the OK rule refuses, so the dialog stays
    // open. The second Enter, after 3, 3 and 3, closes it with 1.
    Session session(Script().dialog(
        124,
        {act::expect_checked(jpegls_lossy_box, false), act::expect_enabled(jpegls_loss_edit, false),
         act::expect_text(jpegls_reset_edit, "64"), act::expect_text(jpegls_ta_edit, "4"), act::check(jpegls_lossy_box),
         act::set_text(jpegls_loss_edit, "2"), act::check(jpegls_reset_box), act::set_text(jpegls_reset_edit, "32"),
         act::check(jpegls_thresholds_box), act::set_text(jpegls_ta_edit, "7"), act::set_text(jpegls_tb_edit, "3"),
         act::enter(), act::set_text(jpegls_ta_edit, "3"), act::set_text(jpegls_tb_edit, "3"),
         act::set_text(jpegls_tc_edit, "3"), act::enter()}));
    EXPECT_EQ(run_jpegls_dialog({}), 1);
  }
  EXPECT_EQ(Codec_Settings.jpegls_loss, 2);
  EXPECT_EQ(Codec_Settings.jpegls_reset, 32);
  EXPECT_EQ(Codec_Settings.jpegls_thresholds, 1);
  EXPECT_EQ(Codec_Settings.jpegls_ta + Codec_Settings.jpegls_tb + Codec_Settings.jpegls_tc, 9);
  {
    // Unticking a box resets its edit. The reset edit returns to 64 and is disabled, the threshold
    // edits show 3, 7 and 21, and the loss edit shows 0.
    Session session(Script().dialog(
        124, {act::expect_checked(jpegls_lossy_box, true), act::expect_checked(jpegls_reset_box, true),
              act::expect_enabled(jpegls_reset_edit, true), act::check(jpegls_reset_box, false),
              act::expect_text(jpegls_reset_edit, "64"), act::expect_enabled(jpegls_reset_edit, false),
              act::check(jpegls_thresholds_box, false), act::expect_text(jpegls_ta_edit, "3"),
              act::expect_text(jpegls_tb_edit, "7"), act::expect_text(jpegls_tc_edit, "21"),
              act::check(jpegls_lossy_box, false), act::expect_text(jpegls_loss_edit, "0"), act::enter()}));
    EXPECT_EQ(run_jpegls_dialog({}), 1);
  }
  EXPECT_EQ(Codec_Settings.jpegls_loss, 0);
  EXPECT_EQ(Codec_Settings.jpegls_reset, 64);
  EXPECT_EQ(Codec_Settings.jpegls_thresholds, 0);
  // Unticking the thresholds box changes only what the edits show, so the values stored by the
  // first session stay. With every flag cleared, none of them reaches the command line below.
  EXPECT_EQ(Codec_Settings.jpegls_tc, 3);  // the stored thresholds stay
  Codec_Buffers.input_path = "/s/a.pgm";
  EXPECT_EQ(joined(jpegls_encoder_arguments()), "jpegls /s/a.pgm -ocomp.qrn");
}

class JpeglsRun : public Outside_Test {
 protected:
  // Feeds the slice in as the input image and runs one program pair while expecting the results
  // box. It requires a return of 1 and hands back the report. true selects run_jpegls_external,
  // which the failure test pairs with programs named jpegls and jpeglsd; false selects
  // run_jpegls_external_s with jpegls_s and jpeglsd_s.
  std::string run(Slice& slice, bool extension_pair) {
    use_as_input(slice);
    slice.prepare();
    Session session(results_box());
    const auto rows = static_cast<std::uint16_t>(slice.height);
    EXPECT_EQ(extension_pair ? run_jpegls_external({}, rows, slice.pixels8.data(), slice.source16())
                             : run_jpegls_external_s({}, rows, slice.pixels8.data(), slice.source16()),
              1);
    return last_report();
  }
};

TEST_F(JpeglsRun, LosslessOn8And12BitsThroughBothPairs) {
  struct Case {
    const char* name;
    int width, height, bits;
    bool extension_pair;
  };
  // 8 and 12 bits go through the _s pair, 12 and 16 through the other; 131 × 97 gives odd sides.
  const Case cases[] = {{"8-bit JPEG-LS", 131, 97, 8, false},
                        {"12-bit JPEG-LS", 160, 120, 12, false},
                        {"12-bit JPEG-LS_e", 90, 70, 12, true},
                        {"16-bit JPEG-LS_e", 64, 48, 16, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Slice slice(spiht_test::natural_image(c.width, c.height, (1 << c.bits) - 1), c.width, c.height, c.bits);
    // A stale reconstruction of the right size is never what gets measured.
    std::ofstream("rec.pgm") << "P5 " << c.width << " " << c.height << " 255\n" << std::string(c.width * c.height, 'x');
    const std::string report = run(slice, c.extension_pair);
    // An 8-bit slice is compared in its byte buffers, a deeper one in its 16-bit buffers.
    if (slice.eight_bit())
      EXPECT_EQ(slice.result8, slice.pixels8);
    else
      EXPECT_EQ(slice.result16, slice.pixels16);
    // The lossless head must be followed directly by the Output section. The maximum error must be
    // zero, and with no error no PSNR line is printed.
    EXPECT_NE(report.find("\tLossless option\n\tDefault threholds\n\tDefault reset interval\n\tOutput:\n"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("\tMaximum Error:  0\n"), std::string::npos);
    EXPECT_EQ(report.find("Peak Signal"), std::string::npos);
  }
}

TEST_F(JpeglsRun, NearLosslessBoundTwoHoldsOnEveryPixel) {
  for (int bits : {8, 12}) {
    SCOPED_TRACE(bits);
    Slice slice(spiht_test::natural_image(128, 100, (1 << bits) - 1, 7), 128, 100, bits);
    // These settings become -e2 and -r32, which the head line checked at the end confirms.
    Codec_Settings.jpegls_loss = 2;
    Codec_Settings.jpegls_reset = 32;
    const std::string report = run(slice, false);
    int largest = 0;
    for (std::size_t i = 0; i < slice.pixels16.size(); ++i) {
      const int d = slice.eight_bit() ? slice.result8[i] - slice.pixels8[i] : slice.result16[i] - slice.pixels16[i];
      largest = std::max(largest, std::abs(d));
    }
    EXPECT_LE(largest, 2);
    // A non-zero MSE shows the run really lost something, so the bound of 2 is tested on a lossy
    // output rather than an exact copy.
    EXPECT_GT(slice.mse(), 0.0);
    // The reported maximum error must equal the one measured here, not merely stay within 2.
    EXPECT_NE(report.find("\tMaximum Error:  " + std::to_string(largest) + "\n"), std::string::npos) << report;
    EXPECT_NE(report.find("\tLossy option: max loss=2\n\tDefault threholds\n\tReset interval=32\n"), std::string::npos);
  }
}

TEST_F(JpeglsRun, FailingProgramsShowTheBoxAndLeaveNoStaleFile) {
  const test_support::Temp_Dir fakes;
  Slice slice(spiht_test::natural_image(64, 64, 255), 64, 64, 8);
  struct Case {
    const char* name;
    const char* encoder_body;  // null: no such program
    const char* decoder_body;
    bool extension_pair;
    const char* box;
  };
  // Each case fails at another step: no encoder, an encoder that exits with 1, one that exits 0
  // without writing comp.qrn, one that leaves garbage in comp.qrn, and a decoder that exits 0
  // without writing rec.pgm. The last still ends the run with 0 but shows no box.
  const Case cases[] = {
      {"missing encoder", nullptr, nullptr, false, "Problems with external coding program"},
      {"encoder exits with 1", "exit 1", nullptr, true, "Problems with external coding program"},
      {"encoder leaves nothing", "exit 0", nullptr, false, "Problems with external coding program"},
      {"corrupt comp.qrn", "echo garbage > comp.qrn", nullptr, false, "Problems with external decoding program"},
      {"decoder writes nothing and exits 0", nullptr, "exit 0", true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const test_support::Temp_Dir folder;
    const std::string encoder = c.extension_pair ? "jpegls" : "jpegls_s";
    const std::string decoder = c.extension_pair ? "jpeglsd" : "jpeglsd_s";
    if (c.encoder_body) stand_in_program(folder.path(), encoder, c.encoder_body);
    if (c.decoder_body) stand_in_program(folder.path(), decoder, c.decoder_body);
    // Without a stand-in encoder the first case finds none at all.
    Search_Path path(c.encoder_body || c.decoder_body ? Search_Path::with_tools(folder.path().string())
                                                      : folder.path().string());
    // Stale outputs are written before every run. The result must not be read from them, and
    // rec.pgm must be gone afterwards even though it existed before.
    std::ofstream("comp.qrn") << "stale";
    std::ofstream("rec.pgm") << "P5 64 64 255\n" << std::string(64 * 64, '\x7f');
    use_as_input(slice);
    slice.prepare();
    // Only the cases with a box text script a box; the silent decoder case scripts none.
    Session session(c.box ? Script().box(platform::box_ok, "Error", c.box) : Script());
    platform::clear_trace();
    // The source is 8-bit, so no 16-bit buffer is passed.
    const int result = c.extension_pair ? run_jpegls_external({}, 64, slice.pixels8.data(), nullptr)
                                        : run_jpegls_external_s({}, 64, slice.pixels8.data(), nullptr);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(last_report(), "");
    EXPECT_FALSE(std::filesystem::exists("rec.pgm"));
  }
}

TEST_F(JpeglsRun, RealCtSliceLosslessAndNearLossless) {
  KESTROVA_REQUIRE_DATA();
  // A slice of the head study as the PGX of its significant bits that the window would code.
  const std::string path = (test_support::data_dir() / "ct-head" / "05.dcm").string();
  ASSERT_NE(open_image_file(path.c_str()), 0);
  ASSERT_NE(Current_Image.pixels16, nullptr);
  const int w = Current_Image.width, h = Current_Image.height;
  const std::vector<std::uint16_t> pixels(Current_Image.pixels16, Current_Image.pixels16 + std::size_t(w) * h);
  // The depth given to the slice is the image's high_bit, raised to 9 when smaller.
  Slice slice(pixels, w, h, std::max(9, int(Current_Image.high_bit)));
  run(slice, false);
  EXPECT_EQ(slice.result16, slice.pixels16);
  // The lossless size is kept so the near-lossless run can be shown to write less.
  const auto lossless_size = std::filesystem::file_size("comp.qrn");
  EXPECT_LT(lossless_size, pixels.size() * 2 / 2);  // better than 2:1 on a head CT
  // A loss of 3 bounds every pixel's error by 3. The check runs one index at a time so that a
  // failure names the pixel.
  Codec_Settings.jpegls_loss = 3;
  run(slice, false);
  EXPECT_LT(std::filesystem::file_size("comp.qrn"), lossless_size);
  for (std::size_t i = 0; i < pixels.size(); ++i) ASSERT_LE(std::abs(int(slice.result16[i]) - int(pixels[i])), 3) << i;
}

}  // namespace
