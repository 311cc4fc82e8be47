/*
 * Tests the JPEG2000 experiment that drives outside coder programs. It covers four things: the
 * command lines built from the shared Processing_Options and Codec_Settings, the checks the dialog
 * makes on OK, a scripted round trip through dialog 117 into those settings, and whole encode and
 * decode runs on synthetic slices. The settings are globals that each test sets before calling the
 * function under test. A Session replays the expected dialogs and boxes and must stay alive while
 * that call shows them. Runs write comp.qrn and rec.pgm or rec.pgx in the working directory, and
 * the tests inspect those files and the last report afterwards.
 */
#include "experiments/jpeg2000_experiment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "experiments/outside_coders.h"
#include "platform/system.h"
#include "tests/experiments/outside_coder_fixture.h"

namespace {

using namespace experiment_test;
using namespace outside_test;
namespace act = platform::headless::act;
using platform::headless::Script;
using platform::headless::Session;

// Empty fixture so the argument tests get Experiment_Test's setup through TEST_F.
class Jpeg2000Arguments : public Experiment_Test {};

TEST_F(Jpeg2000Arguments, GoldenVectorsForEveryOption) {
  // Each case pairs option numbers with the expected vm8_compress tail. Levels map to -Flev.
  // Decompositions 0 to 3 are named, and 4 to 6 add -Fgen_decomp. Quantisation 0 gives -verbose, 1
  // gives -Fimplicit Y, 2 gives -Qnz with the step, and 3 gives -Qtcq. Progressions 0 to 4 give L,
  // RL, RP, PC and CP.
  struct Case {
    int decomposition;
    bool reversible;
    int quantisation;
    float gsq_step;
    int kernel, progression, layers, levels;
    float rate;
    const char* encoder;
  };
  // Expected -Fdir argument, spliced in where each encoder string has its single '#'.
  const char* k = "-Fdir C:\\Bralt\\QUARN\\kernels";
  const Case cases[] = {
      {0, false, 0, 0.0f, 1, 0, 1, 6, 0.5f,
       "-Flev 6 -Fdecomp mallat -Frev N -verbose # -Fkernels 1 -Corder L -o comp.qrn -rate 0.5"},
      {1, false, 1, 0.0f, 2, 1, 0, 5, 1.0f,
       "-Flev 5 -Fdecomp spacl -Frev N -Fimplicit Y # -Fkernels 2 -Corder RL -Clayers -o comp.qrn -rate 1."},
      {2, false, 2, -0.25f, 3, 2, 5, 4, 2.0f,
       "-Flev 4 -Fdecomp packet -Frev N -Qnz -0.25 # -Fkernels 3 -Corder RP -Clayers 0.05 +5 -o comp.qrn -rate 2."},
      {3, false, 3, 0.0f, 5, 3, 2, 3, 0.125f,
       "-Flev 3 -Fdecomp 2321 -Frev N -Qtcq # -Fkernels 5 -Corder PC -Clayers 0.05 +2 -o comp.qrn -rate 0.125"},
      {4, true, 0, 0.0f, 4, 4, 200, 10, 16.0f,
       "-Flev 10 -Fdecomp 2 -Fgen_decomp 1320 -Frev Y -verbose # -Fkernels 4 -Corder CP -Clayers 0.05 +200 -o comp.qrn "
       "-rate 16."},
      {5, true, 2, 1.0f, 13, 0, 1, 1, 0.3f,
       "-Flev 1 -Fdecomp 1 -Fgen_decomp 23 -Frev Y -Qnz 1. # -Fkernels 13 -Corder L -o comp.qrn -rate 0.3"},
      {6, true, 1, 0.0f, 41, 0, 1, 2, 7.5f,
       "-Flev 2 -Fdecomp 21 -Fgen_decomp 13201 -Frev Y -Fimplicit Y # -Fkernels 41 -Corder L -o comp.qrn -rate 7.5"},
  };
  // Settings are not reset between cases, so the last case (rate 7.5, tiles off) is still in force
  // for the tile checks after the loop.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.encoder);
    // Fixed input path so the expected prefix "vm8_compress -i /studies/a/slice.pgm " matches.
    Codec_Buffers.input_path = "/studies/a/slice.pgm";
    // Layer counts print three ways in the cases: 1 adds nothing, 0 adds a bare -Clayers, and 5
    // adds "-Clayers 0.05 +5". Rates print with trailing zeros cut, so 1.0 becomes "1." and 0.125
    // stays "0.125".
    Processing_Options.decomposition = static_cast<std::uint8_t>(c.decomposition);
    Processing_Options.reversible = c.reversible;
    Codec_Settings.jpeg2000_quantisation = static_cast<std::uint8_t>(c.quantisation);
    Codec_Settings.jpeg2000_gsq_step = c.gsq_step;
    Processing_Options.filter_type = static_cast<std::uint8_t>(c.kernel);
    Codec_Settings.jpeg2000_progression = static_cast<std::uint8_t>(c.progression);
    Codec_Settings.jpeg2000_layers = static_cast<std::uint8_t>(c.layers);
    Processing_Options.levels = static_cast<std::uint8_t>(c.levels);
    Codec_Settings.bit_rate = c.rate;
    std::string expected = std::string("vm8_compress -i /studies/a/slice.pgm ") + c.encoder;
    // find('#') is only safe because every encoder string holds exactly one '#'.
    expected.replace(expected.find('#'), 1, k);
    EXPECT_EQ(joined(jpeg2000_encoder_arguments()), expected);
  }
  // Tiles and code blocks other than the coder's own follow the rate, height first.
  Codec_Settings.jpeg2000_tiles = 1;
  // With tiles on, "-Ftiles height width" is appended after the rate, here 96 then 128.
  Codec_Settings.jpeg2000_tile_height = 96;
  Codec_Settings.jpeg2000_tile_width = 128;
  EXPECT_TRUE(joined(jpeg2000_encoder_arguments()).ends_with(" -rate 7.5 -Ftiles 96 128"));
  // Only the block height is set here, so the expected "-Cblk 32 64" shows the block width still
  // at 64.
  Codec_Settings.jpeg2000_block_height = 32;
  EXPECT_TRUE(joined(jpeg2000_encoder_arguments()).ends_with(" -rate 7.5 -Ftiles 96 128 -Cblk 32 64"));
  // Turning tiles off drops -Ftiles but keeps -Cblk, so the two options are independent.
  Codec_Settings.jpeg2000_tiles = 0;
  EXPECT_TRUE(joined(jpeg2000_encoder_arguments()).ends_with(" -rate 7.5 -Cblk 32 64"));

  Codec_Settings.jpeg2000_decoding_rate = 0.25f;
  // The decoder's flag picks the reconstruction name: false writes rec.pgm and true writes
  // rec.pgx. The decoding rate goes out as -trunc.
  EXPECT_EQ(joined(jpeg2000_decoder_arguments(false)), "vm8_expand -i comp.qrn -o rec.pgm -trunc 0.25");
  EXPECT_EQ(joined(jpeg2000_decoder_arguments(true)), "vm8_expand -i comp.qrn -o rec.pgx -trunc 0.25");
}

// jpeg2000_dialog_ok accepts when it returns a value. Each case changes one entry of an accepted
// base. The cases show the accepted ranges: levels 1 to 10, at most 200 layers, rate at most 16,
// decoding rate not above the rate, and a GSQ step of 1.5 refused while -1 passes. Blank or empty
// text is refused, but a non-numeric rate is accepted.
TEST(Jpeg2000DialogOk, RefusesInTheDialogsOrder) {
  Jpeg2000_Dialog_Entries base;
  base.levels = 6;
  base.layers = 1;
  base.block_width = base.block_height = 64;
  base.tile_width = base.tile_height = 128;
  base.bit_rate = "0.5";
  base.decoding_rate = "0.5";
  base.gsq_step = "0.0";
  // The trailing space is part of the list name; the case with "Antonini" and no space is refused.
  base.kernel = "Antonini ";
  struct Case {
    const char* name;
    // Captureless lambdas convert to this plain function pointer.
    void (*change)(Jpeg2000_Dialog_Entries&);
    bool accepted;
  };
  const Case cases[] = {
      {"defaults", [](Jpeg2000_Dialog_Entries&) {}, true},
      {"decoding rate above the rate", [](Jpeg2000_Dialog_Entries& e) { e.decoding_rate = "0.6"; }, false},
      {"GSQ step 1.5", [](Jpeg2000_Dialog_Entries& e) { e.gsq_step = "1.5"; }, false},
      {"GSQ step -1", [](Jpeg2000_Dialog_Entries& e) { e.gsq_step = "-1"; }, true},
      {"11 levels", [](Jpeg2000_Dialog_Entries& e) { e.levels = 11; }, false},
      {"0 levels", [](Jpeg2000_Dialog_Entries& e) { e.levels = 0; }, false},
      {"201 layers", [](Jpeg2000_Dialog_Entries& e) { e.layers = 201; }, false},
      {"200 layers", [](Jpeg2000_Dialog_Entries& e) { e.layers = 200; }, true},
      {"rate 16.5", [](Jpeg2000_Dialog_Entries& e) { e.bit_rate = "16.5"; }, false},
      {"blank decoding rate", [](Jpeg2000_Dialog_Entries& e) { e.decoding_rate = "  "; }, false},
      {"empty GSQ step", [](Jpeg2000_Dialog_Entries& e) { e.gsq_step = ""; }, false},
      {"rate without a number keeps 0.5", [](Jpeg2000_Dialog_Entries& e) { e.bit_rate = "abc"; }, true},
      {"a real name with reversible ticked",
       [](Jpeg2000_Dialog_Entries& e) {
         // A real-list name together with reversible ticked is refused; reversible needs a name
         // from the integer list.
         e.reversible = true;
         e.kernel = "Antonini ";
       },
       false},
      {"a name not in the list", [](Jpeg2000_Dialog_Entries& e) { e.kernel = "Antonini"; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Fresh copy per case so changes never accumulate.
    Jpeg2000_Dialog_Entries e = base;
    c.change(e);
    EXPECT_EQ(jpeg2000_dialog_ok(e, 0.5f, 0.5f, 0.0f).has_value(), c.accepted);
  }
  // Checks how raw radio ids and the integer-kernel name turn into stored numbers: 1094 gives
  // decomposition 5, 1079 gives quantisation 2, 1085 gives progression 4, and "13/7p Tran" gives
  // kernel 13.
  Jpeg2000_Dialog_Entries e = base;
  e.reversible = true;
  e.kernel = "13/7p Tran";
  e.decomposition_radio = 1094;
  e.quantisation_radio = 1079;
  e.progression_radio = 1085;
  const auto choice = jpeg2000_dialog_ok(e, 0.5f, 0.5f, 0.0f);
  ASSERT_TRUE(choice);
  EXPECT_EQ(choice->kernel_number, 13);
  EXPECT_EQ(choice->decomposition, 5);
  EXPECT_EQ(choice->quantisation, 2);
  EXPECT_EQ(choice->progression, 4);
}

class Jpeg2000Dialog : public Experiment_Test {};

// Runs dialog 117 under a script, then checks what OK stored. Pressing Enter with 201 layers must
// leave the dialog open, since the script goes on editing. The kernels folder has no control in
// the dialog and must come through unchanged.
TEST_F(Jpeg2000Dialog, ShowsStoresAndKeepsTheKernelsFolder) {
  Codec_Settings.jpeg2000_kernels_folder = "/opt/kernels";
  {
    // Script steps run in order. The first checks show the initial state: only the real-kernel
    // list is enabled. Clicking 1079 enables the GSQ edit, ticking reversible enables the integer
    // list showing "5/3-Trans", and ticking tiles enables the tile width edit.
    Session session(Script().dialog(117, {act::expect_text(j2k_levels_edit, "6"),
                                          act::expect_text(j2k_bit_rate_edit, "0.500000"),
                                          act::expect_text(j2k_real_list, "Antonini "),
                                          act::expect_enabled(j2k_real_list, true),
                                          act::expect_enabled(j2k_integer_list, false),
                                          act::expect_enabled(j2k_gsq_edit, false),
                                          act::expect_enabled(j2k_tile_width_edit, false),
                                          act::expect_checked(1089, true),
                                          act::click(1079),
                                          act::expect_enabled(j2k_gsq_edit, true),
                                          act::set_text(j2k_gsq_edit, "-0.5"),
                                          act::click(1083),
                                          act::click(1091),
                                          act::check(j2k_reversible_box),
                                          act::expect_enabled(j2k_integer_list, true),
                                          act::expect_text(j2k_integer_list, "5/3-Trans"),
                                          act::choose(j2k_integer_list, "13/7p Tran"),
                                          act::check(j2k_tiles_box),
                                          act::expect_enabled(j2k_tile_width_edit, true),
                                          act::set_text(j2k_layers_edit, "201"),
                                          act::enter(),
                                          act::set_text(j2k_layers_edit, "3"),
                                          act::set_text(j2k_bit_rate_edit, "1"),
                                          act::enter()}));
    // A return of 1 means the second Enter was accepted.
    EXPECT_EQ(run_jpeg2000_dialog({}), 1);
  }
  EXPECT_EQ(Processing_Options.filter_type, 13);
  EXPECT_EQ(Processing_Options.kernel_name, "13/7p Tran");
  EXPECT_EQ(Codec_Settings.jpeg2000_integer_kernel_name, "13/7p Tran");
  EXPECT_EQ(Processing_Options.reversible, 1);
  // The clicks on 1083 and 1091 end up as decomposition 2 and progression 2.
  EXPECT_EQ(Processing_Options.decomposition, 2);
  EXPECT_EQ(Codec_Settings.jpeg2000_quantisation, 2);
  EXPECT_FLOAT_EQ(Codec_Settings.jpeg2000_gsq_step, -0.5f);
  EXPECT_EQ(Codec_Settings.jpeg2000_progression, 2);
  EXPECT_EQ(Codec_Settings.jpeg2000_layers, 3);
  EXPECT_EQ(Codec_Settings.jpeg2000_tiles, 1);
  EXPECT_FLOAT_EQ(Codec_Settings.bit_rate, 1.0f);
  EXPECT_EQ(Codec_Settings.jpeg2000_kernels_folder, "/opt/kernels");

  // Shown back as stored; Cancel keeps everything.
  {
    // The reopened dialog must show the stored choices, with the step formatted as "-0.500000".
    // Escape returns 0 and throws away the levels edit.
    Session session(Script().dialog(
        117, {act::expect_checked(1091, true), act::expect_checked(1079, true), act::expect_checked(1083, true),
              act::expect_checked(j2k_reversible_box, true), act::expect_text(j2k_integer_list, "13/7p Tran"),
              act::expect_text(j2k_gsq_edit, "-0.500000"), act::set_text(j2k_levels_edit, "2"), act::escape()}));
    EXPECT_EQ(run_jpeg2000_dialog({}), 0);
  }
  // Levels keep the earlier 6, not the 2 typed before Escape.
  EXPECT_EQ(Processing_Options.levels, 6);
}

class Jpeg2000Run : public Outside_Test {
 protected:
  // Installs the slice as input and prepares it. The results box is expected only when a report is
  // wanted, and the return is checked as 1 or 0. The Session lives through the call, and the text
  // of the last report is returned.
  std::string run(Slice& slice, bool expect_report = true) {
    use_as_input(slice);
    slice.prepare();
    Session session(expect_report ? results_box() : Script());
    EXPECT_EQ(
        run_jpeg2000_external({}, static_cast<std::uint16_t>(slice.height), slice.pixels8.data(), slice.source16()),
        expect_report ? 1 : 0);
    return last_report();
  }
  // Settings for a reversible run with filter 4, "5/3-Trans", decomposition 0 and 16 bits per
  // pixel both ways. The bits argument is ignored.
  void lossless_settings(int bits) {
    Processing_Options.reversible = 1;
    Processing_Options.filter_type = 4;
    Processing_Options.kernel_name = "5/3-Trans";
    Processing_Options.decomposition = 0;
    Codec_Settings.bit_rate = 16.0f;
    Codec_Settings.jpeg2000_decoding_rate = 16.0f;
    (void)bits;
  }
};

// Each depth must come back sample-exact, and the report must state zero error and the expected
// settings block. The reported size must match comp.qrn, and the reconstruction is rec.pgx above 8
// bits.
TEST_F(Jpeg2000Run, ReversibleRunsAreLosslessOn8To16Bits) {
  struct Case {
    const char* name;
    int width, height, bits;
    int first_sample = -1;  // the image's own when -1
  };
  // A first sample 0x23xx starts the PGX image and reconstruction files with '#'.
  const Case cases[] = {{"8-bit 131 x 97", 131, 97, 8},
                        {"12-bit 160 x 120", 160, 120, 12},
                        {"16-bit 64 x 48, first sample 0x2345", 64, 48, 16, 0x2345}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The maximum sample is (1 << bits) - 1, for example 4095 at 12 bits.
    std::vector<std::uint16_t> pixels = spiht_test::natural_image(c.width, c.height, (1 << c.bits) - 1);
    if (c.first_sample >= 0) pixels[0] = static_cast<std::uint16_t>(c.first_sample);
    Slice slice(std::move(pixels), c.width, c.height, c.bits);
    lossless_settings(c.bits);
    const std::string report = run(slice);
    EXPECT_EQ(slice.mse(), 0.0);
    // Compare the buffer that matches the slice's depth.
    if (slice.eight_bit())
      EXPECT_EQ(slice.result8, slice.pixels8);
    else
      EXPECT_EQ(slice.result16, slice.pixels16);
    EXPECT_NE(report.find("\tMean Square Error:  0.000\n\tMaximum Error:  0\n"), std::string::npos) << report;
    EXPECT_NE(report.find("\tJPEG2000 Compression is FINISHED !!!\n\tFilters: 5/3-Trans, Levels: 6\n"
                          "\tDecomposition scheme: mallat\n\tReversible compression\n\tProgression: LRCP\n"
                          "\tNo tiles\n\tCoding blocks (hxw): 64x64\n\n\tOutput:\n"),
              std::string::npos)
        << report;
    // Size is read after the run, so the report must give the size of the file actually left.
    const auto size = std::filesystem::file_size("comp.qrn");
    EXPECT_NE(report.find("\tSize of Output File: " + std::to_string(size) + "\n"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(c.bits > 8 ? "rec.pgx" : "rec.pgm"));
  }
}

// A tiled run with 16x32 blocks must stay lossless and report those sizes. It must also give a
// file of a different size from the untiled run.
TEST_F(Jpeg2000Run, TilesAndCodeBlocksAreCodedAsReported) {
  Slice slice(spiht_test::natural_image(100, 90, 255), 100, 90, 8);
  lossless_settings(8);
  run(slice);
  const auto untiled = std::filesystem::file_size("comp.qrn");
  Codec_Settings.jpeg2000_tiles = 1;
  Codec_Settings.jpeg2000_tile_height = 64;
  Codec_Settings.jpeg2000_tile_width = 32;
  Codec_Settings.jpeg2000_block_height = 16;
  Codec_Settings.jpeg2000_block_width = 32;
  const std::string report = run(slice);
  EXPECT_EQ(slice.result8, slice.pixels8);
  EXPECT_NE(report.find("\tTiles (hxw): 64x32\n\tCoding blocks (hxw): 16x32\n"), std::string::npos) << report;
  EXPECT_NE(std::filesystem::file_size("comp.qrn"), untiled);
}

// PSNR of an 8-bit PGM against the samples.
double psnr_of(const std::string& pgm, const std::vector<std::uint8_t>& source) {
  // Loading failure is reported but not fatal, so an empty image yields a PSNR built from a zero
  // sum.
  Sample_Image image;
  std::string error;
  EXPECT_TRUE(load_sample_image(pgm, image, error)) << error;
  double sum = 0.0;
  // Bounded by both sizes so a short image cannot be overrun, though the mean still divides by the
  // source size.
  for (std::size_t i = 0; i < source.size() && i < image.samples.size(); ++i) {
    const double d = double(image.samples[i]) - source[i];
    sum += d * d;
  }
  // 65025 is 255 squared. For example, a mean squared error of 65.025 gives 30 dB, and an exact
  // match gives infinity.
  return 10.0 * std::log10(65025.0 / (sum / double(source.size())));
}

// A 0.5 bpp budget on 256x192 allows at most 3072 bytes. The PSNR must appear in the report and
// lie within 0.1 dB of an OpenJPEG encode and decode at ratio 16.
TEST_F(Jpeg2000Run, HalfABitPerPixelKeepsTheBudgetAndMatchesOpenJpegsOwnTools) {
  Slice slice(spiht_test::natural_image(256, 192, 255), 256, 192, 8);
  Processing_Options.decomposition = 0;
  Processing_Options.kernel_name = "Antonini ";
  Codec_Settings.bit_rate = 0.5f;
  Codec_Settings.jpeg2000_decoding_rate = 0.5f;
  const std::string report = run(slice);
  EXPECT_LE(std::filesystem::file_size("comp.qrn"), 256u * 192u / 16u);
  const double ours = 10.0 * std::log10(65025.0 / slice.mse());
  char line[64];
  // The report prints PSNR with three decimals, so the line must match this formatting exactly.
  std::snprintf(line, sizeof line, "\tPeak Signal to Noise Ratio: %.3f\n", ours);
  EXPECT_NE(report.find(line), std::string::npos) << report;

  // Debian's opj_compress at the same rate (ratio 16 of 8 bits) and levels (7 resolutions).
  ASSERT_EQ(
      platform::run_program(
          {"opj_compress", "-i", Codec_Buffers.input_path, "-o", "peer.j2k", "-r", "16", "-n", "7", "-I"}, "peer.log"),
      0);
  // Both peer runs write into peer.log and must exit 0 before the PSNRs are compared.
  ASSERT_EQ(platform::run_program({"opj_decompress", "-i", "peer.j2k", "-o", "peer.pgm"}, "peer.log"), 0);
  EXPECT_NEAR(ours, psnr_of("peer.pgm", slice.pixels8), 0.1);
}

// With five layers at 2 bpp, truncating decoding to 0.25 must more than double the error. The file
// stays within 192*160*2/8 = 7680 bytes.
TEST_F(Jpeg2000Run, DecodingRateBelowTheRateDecodesLess) {
  Slice slice(spiht_test::natural_image(192, 160, 255), 192, 160, 8);
  Processing_Options.decomposition = 0;
  Codec_Settings.bit_rate = 2.0f;
  Codec_Settings.jpeg2000_layers = 5;
  Codec_Settings.jpeg2000_decoding_rate = 2.0f;
  run(slice);
  const double full = slice.mse();
  Codec_Settings.jpeg2000_decoding_rate = 0.25f;
  run(slice);
  EXPECT_GT(slice.mse(), full * 2.0);
  EXPECT_LE(std::filesystem::file_size("comp.qrn"), 192u * 160u * 2u / 8u);
}

TEST_F(Jpeg2000Run, FailingProgramsShowTheBoxAndLeaveNoStaleFile) {
  const test_support::Temp_Dir fakes;
  stand_in_program(fakes.path(), "vm8_compress", "echo partial > comp.qrn; exit 3");
  Slice slice(spiht_test::natural_image(64, 64, 255), 64, 64, 8);
  struct Case {
    const char* name;
    std::string path;
    const char* box;
  };
  const Case cases[] = {
      {"missing programs", fakes.path().string() + "/none", "Problems with external coding program"},
      {"an encoder that exits with 3", fakes.path().string(), "Problems with external coding program"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Stale outputs are written before each case, so passing proves the run deletes them.
    std::ofstream("comp.qrn") << "stale";
    std::ofstream("rec.pgm") << "P5 64 64 255\n" << std::string(64 * 64, '\x7f');
    Search_Path path(c.path);
    use_as_input(slice);
    slice.prepare();
    Session session(Script().box(platform::box_ok, "Error", c.box));
    // The trace is cleared so last_report() reflects only this run.
    platform::clear_trace();
    EXPECT_EQ(run_jpeg2000_external({}, 64, slice.pixels8.data(), nullptr), 0);
    EXPECT_EQ(last_report(), "");
    EXPECT_FALSE(std::filesystem::exists("comp.qrn"));
    EXPECT_FALSE(std::filesystem::exists("rec.pgm"));
  }

  // A corrupt "comp.qrn": the real decoder refuses it.
  stand_in_program(fakes.path(), "vm8_compress", "echo not a codestream > comp.qrn");
  // The fake encoder's folder is combined through with_tools, and the corrupt codestream must then
  // fail in the decoding step.
  Search_Path path(Search_Path::with_tools(fakes.path().string()));
  use_as_input(slice);
  slice.prepare();
  Session session(Script().box(platform::box_ok, "Error", "Problems with external decoding program"));
  platform::clear_trace();
  EXPECT_EQ(run_jpeg2000_external({}, 64, slice.pixels8.data(), nullptr), 0);
  EXPECT_EQ(last_report(), "");
  // No reconstruction may appear when decoding fails.
  EXPECT_FALSE(std::filesystem::exists("rec.pgm"));
}

// Dialog OK at rate 1 and then an outside run. The results box must mention explicit quantisation,
// and the report must name the default "Antonini " kernel and mallat decomposition. The error must
// be nonzero but small.
TEST_F(Jpeg2000Run, FromTheDialogToTheReport) {
  Slice slice(spiht_test::natural_image(128, 96, 255), 128, 96, 8);
  use_as_input(slice);
  slice.prepare();
  Session session(Script()
                      .dialog(117, {act::set_text(j2k_bit_rate_edit, "1"), act::set_text(j2k_decoding_rate_edit, "1"),
                                    act::enter()})
                      .box(platform::box_ok, "RESULTS", "\tIrreversible with quantization: explicit\n"));
  ASSERT_EQ(run_jpeg2000_dialog({}), 1);
  EXPECT_EQ(run_jpeg2000_external({}, 96, slice.pixels8.data(), nullptr), 1);
  EXPECT_NE(last_report().find("Filters: Antonini , Levels: 6\n\tDecomposition scheme: mallat\n"), std::string::npos)
      << last_report();
  EXPECT_GT(slice.mse(), 0.0);
  EXPECT_LT(slice.mse(), 100.0);  // above 28 dB on this textured image
}

}  // namespace
