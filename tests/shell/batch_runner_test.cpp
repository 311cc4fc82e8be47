// The batch runner: its command texts, filter numbers, output names and a real run.
#include "shell/batch_runner.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>

#include "pipeline/processing_chain.h"
#include "pipeline/processing_options.h"
#include "platform/message_box.h"
#include "tests/images/ct_encodings.h"
#include "tests/pipeline/ct_phantom.h"
#include "tests/shell/run_fixture.h"

namespace {

using namespace platform;
namespace headless = platform::headless;

// Each test gets a fresh temporary folder and a headless session. Expected message boxes are
// queued with session.then, and headless::steps_left() of 0 shows that all of them appeared.
class Batch_Runner : public run_test::Run_Fixture {
 protected:
  test_support::Temp_Dir dir;
  headless::Session session;
};

// filter_number_map(0, n) maps n through a table chosen by Processing_Options.reversible: plain
// 1→13 and 5→48, reversible 1→15 and 5→18. Values outside a table (plain 0 and 60, reversible 25
// and -3) come back unchanged.
TEST_F(Batch_Runner, FilterNumbersMapThroughTheirTables) {
  struct Case {
    int reversible, n, expected;
  };
  for (const Case c : {Case{0, 1, 13}, Case{0, 5, 48}, Case{0, 37, 1}, Case{0, 59, 21}, Case{0, 0, 0}, Case{0, 60, 60},
                       Case{1, 1, 15}, Case{1, 5, 18}, Case{1, 24, 3}, Case{1, 25, 25}, Case{1, -3, -3}}) {
    // The table is chosen from this option at call time, so it is set before each call.
    Processing_Options.reversible = c.reversible;
    EXPECT_EQ(filter_number_map(0, c.n), c.expected) << c.reversible << " " << c.n;
  }
}

// What a command text sets (the input is missing, so the run stops after parsing).
TEST_F(Batch_Runner, CommandTextSetsTheOptions) {
  // A reference, so every lambda reads the options as the run left them.
  const auto& o = Processing_Options;
  struct Case {
    std::string text;
    std::function<bool()> holds;
  };
  // Order matters: "Reversible=Y;Wavff=5" gives 18 from the reversible table, while
  // "Wavff=5;Reversible=y" gives the plain 48. So Wavff is mapped with the reversibility in force
  // when it is parsed. HistEq=N gives adaptive_histogram 1, Levels=261 gives 5, Dyadic=N with
  // levels=3 gives 6, and a non-numeric Levels gives 0.
  const std::vector<Case> cases = {
      {"Reversible=Y;Wavff=5", [&] { return o.filter_type == 18 && o.reversible == 1 && o.hexagonal == 0; }},
      {"Wavff=5;Reversible=y", [&] { return o.filter_type == 48 && o.reversible == 1; }},
      {"Reversible=H;Wavff=3", [&] { return o.filter_type == 3 && o.hexagonal == 1 && o.reversible == 0; }},
      {"Reversible=N;Wavff=2", [&] { return o.filter_type == 12 && o.hexagonal == 0 && o.reversible == 0; }},
      {"HistEq=N", [&] { return o.adaptive_histogram == 1; }},
      {"HistEq=Y;AdptHistEq=yes", [&] { return o.adaptive_histogram == 0 && o.adaptive_hist_correction == 1; }},
      {"Dyadic=y;Levels=261", [&] { return o.decomposition == 0 && o.levels == 5; }},
      {"Dyadic=N;levels=3", [&] { return o.decomposition == 1 && o.levels == 6; }},
      {"Levels=abc;EnhLevL=2;EnhLevH=5",
       [&] { return o.levels == 0 && o.contrast_level_low == 2 && o.contrast_level_high == 5; }},
      {"NonLinear=0.75;OuterROI=9", [&] { return o.nonlinearity == 0.75f && o.outer_roi == 9; }},
      {"Experiment=1",
       [&] {
         return o.brain_high_threshold == 46 && o.brain_low_threshold == 8 && o.stroke_segmentation == 0 &&
                o.denoise_power == 0.7f && o.contrast_method == 7;
       }},
      {"", [&] { return o.filter_type == 1 && o.levels == 6 && o.brain_method == 2 && o.contrast_level_high == 6; }},
  };
  // Each case starts from reset options, then levels and brain_method are changed. The empty
  // command must still end with 6 and 2, so the run sets those values itself.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    reset_processing_options();
    Processing_Options.levels = 2;
    Processing_Options.brain_method = 0;
    // The input does not exist, so one error box naming it is queued; steps_left() then confirms
    // it was shown.
    session.then(headless::Script{}.box(box_ok, "ERR", dir.file("missing.dcm")));
    run_batch_command(c.text + ";in=" + dir.file("missing.dcm") + ";out=" + dir.file("x.pgm"));
    EXPECT_TRUE(c.holds());
    EXPECT_EQ(headless::steps_left(), 0u);
  }
}

// Without out= the runner reports the missing key and writes nothing, so the folder keeps only its
// input image.
TEST_F(Batch_Runner, CommandWithoutOutputIsReported) {
  shell_test::write_pgm(dir.file("im012.pgm"), 64, 64, [](int x, int y) { return std::uint8_t(x + y); });
  session.then(headless::Script{}.box(box_ok, "ERR", "out="));
  run_batch_command("in=" + dir.file("im012.pgm"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

// The output name takes the input's name for its last '*'; an 8-bit input runs on its
// 8-bit samples.
TEST_F(Batch_Runner, OutputNamesAndEightBitInput) {
  // 2*x + y peaks at 2*63 + 63 = 189, so the ramp fits 8-bit samples without wrapping.
  shell_test::write_pgm(dir.file("im012.pgm"), 64, 64, [](int x, int y) { return std::uint8_t(2 * x + y); });
  struct Case {
    std::string out, written;
  };
  // Only the last '*' is replaced by the input's stem: "a*b*.pgm" keeps its first '*' and becomes
  // "a*bim012.pgm". A name without '*' is used as given.
  for (const Case& c : {Case{"*_enh.pgm", "im012_enh.pgm"}, Case{"*.pgm", "im012.pgm"},
                        Case{"a*b*.pgm", "a*bim012.pgm"}, Case{"plain.pgm", "plain.pgm"}}) {
    SCOPED_TRACE(c.out);
    // Each case writes into its own folder, so an earlier case's file cannot satisfy a later
    // check.
    test_support::Temp_Dir out;
    run_batch_command("in=" + dir.file("im012.pgm") + ";Levels=3;out=" + out.file(c.out));
    EXPECT_TRUE(std::filesystem::exists(out.file(c.written)));
  }
  // After the runs the runner leaves its output buffer and ROI mask null.
  EXPECT_EQ(Pipeline_Buffers.output_image, nullptr);
  EXPECT_EQ(Pipeline_Buffers.roi_mask, nullptr);
}

// An output that cannot be written is reported with its path, like the runner's other
// failures: a folder at the path (which stops root too), and PGX, which the writer
// refuses without 16-bit samples.
TEST_F(Batch_Runner, OutputThatCannotBeWrittenIsReported) {
  shell_test::write_pgm(dir.file("im012.pgm"), 64, 64, [](int x, int y) { return std::uint8_t(2 * x + y); });
  std::filesystem::create_directory(dir.file("folder.pgm"));
  for (const std::string& out : {dir.file("folder.pgm"), dir.file("im012_enh.pgx")}) {
    SCOPED_TRACE(out);
    // Each failing output must bring exactly one error box naming its path.
    session.then(headless::Script{}.box(box_ok, "ERR", out));
    run_batch_command("in=" + dir.file("im012.pgm") + ";Levels=3;out=" + out);
    EXPECT_EQ(headless::steps_left(), 0u);
  }
  // The folder stays empty and no .pgx appears, so neither failure wrote anything.
  EXPECT_TRUE(std::filesystem::is_empty(dir.file("folder.pgm")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("im012_enh.pgx")));
  EXPECT_EQ(Pipeline_Buffers.output_image, nullptr);
}

// Hexagonal filter sets are listed in HEXfilterSet.ini in the program folder. With no file, the
// runner reports it cannot be read. With a one-line list, Wavff=2 is reported as naming no set.
// Neither run writes o.pgm.
TEST_F(Batch_Runner, HexagonalFilterSetsComeFromTheList) {
  shell_test::write_pgm(dir.file("im.pgm"), 64, 64, [](int x, int y) { return std::uint8_t(x + y); });
  test_support::Temp_Dir program;
  // The trailing '/' is needed because file names are appended directly to program_folder.
  Shell_Windows.program_folder = program.path().string() + "/";
  session.then(headless::Script{}.box(box_ok, program.file("HEXfilterSet.ini").c_str(), "Can't read file!!!"));
  run_batch_command("in=" + dir.file("im.pgm") + ";out=" + dir.file("o.pgm") + ";Reversible=H;Wavff=1");
  shell_test::write_text(program.file("HEXfilterSet.ini"), "HEXdefault.txt\n");
  session.then(headless::Script{}.box(box_ok, "ERR", "Wavff=2 names no filter set"));
  run_batch_command("in=" + dir.file("im.pgm") + ";out=" + dir.file("o.pgm") + ";Reversible=H;Wavff=2");
  EXPECT_FALSE(std::filesystem::exists(dir.file("o.pgm")));
}

// The pixel lambda passed to write_ct_slice reads the phantom through this pointer instead of
// capturing it.
const ct_phantom::Phantom* written_phantom = nullptr;

// A real run writes exactly what the chain makes of the image under the command's settings.
TEST_F(Batch_Runner, RunWritesTheChainsResult) {
  const auto p = ct_phantom::make({.size = 128});
  written_phantom = &p;
  shell_test::write_ct_slice(dir.file("im012.dcm"), 128,
                             [](int x, int y) { return written_phantom->pixels[written_phantom->at(x, y)]; });
  // The run leaves levels 4 and adaptive_histogram 1, which process_image below then uses as well.
  run_batch_command("in=" + dir.file("im012.dcm") + ";out=" + dir.file("*_enh.pgm") + ";Levels=4;HistEq=N");
  int w = 0, h = 0;
  const auto written = shell_test::read_pgm(dir.file("im012_enh.pgm"), &w, &h);
  ASSERT_EQ(w, 128);
  ASSERT_EQ(h, 128);
  EXPECT_EQ(Processing_Options.levels, 4);
  EXPECT_EQ(Processing_Options.adaptive_histogram, 1);

  // Recomputes the result by setting Pipeline_Buffers by hand: a float working copy, an 8-bit
  // output, width 128, 16384 pixels, 12 source bits and the water level as reference.
  std::vector<float> work(p.pixels.begin(), p.pixels.end());
  std::vector<std::uint8_t> out(p.pixels.size()), view(p.pixels.size());
  auto& b = Pipeline_Buffers;
  b.work_image = work.data();
  b.output_image = out.data();
  b.width = 128;
  b.pixel_count = 128 * 128;
  b.source_bits = 12;
  b.reference_level = ct_phantom::water;
  b.roi_mask = nullptr;
  process_image({}, 128, view.data(), p.pixels.data(), 0, 1);
  // The chain may leave a mask allocated, so it is freed with delete[], and every pointer is
  // cleared so later tests see null buffers.
  delete[] b.roi_mask;
  b.roi_mask = nullptr;
  b.work_image = nullptr;
  b.output_image = nullptr;
  EXPECT_EQ(written, out);
  // More than 50 distinct grey levels shows real processing rather than a blank or flat image.
  EXPECT_GT(std::set<std::uint8_t>(out.begin(), out.end()).size(), 50u);  // a processed image, not a blank
}

// The signed copies of one real head slice (smallest stored value below, at and above 0,
// intercepts of either sign; make_encodings.py) lowered to the same samples: with the water
// level at the same sample the runner writes the same result for each.
TEST_F(Batch_Runner, SignedEncodingsOfOneSliceGiveOneResult) {
  // The encodings are built from test data by an external Python script; a run without that
  // interpreter and its modules is skipped, not failed.
  KESTROVA_REQUIRE_DATA();
  const int code = ct_encodings::write(ct_encodings::head_slice(), dir.path());
  if (ct_encodings::python_missing(code)) GTEST_SKIP() << "python3 with pydicom and numpy not available";
  ASSERT_EQ(code, 0);
  std::vector<std::uint8_t> first;
  for (const std::string& name : ct_encodings::names) {
    // Only the names starting with 's', the signed copies, are run.
    if (name[0] != 's') continue;
    SCOPED_TRACE(name);
    // "*.pgm" names each output after its input, which read_pgm then opens by that name.
    run_batch_command("in=" + ct_encodings::file(dir.path(), name) + ";out=" + dir.file("*.pgm"));
    int w = 0, h = 0;
    const auto written = shell_test::read_pgm(dir.file(name + ".pgm"), &w, &h);
    ASSERT_EQ(w, 512);
    ASSERT_EQ(h, 512);
    // The first result becomes the reference and must itself show more than 50 levels; every later
    // copy must match it byte for byte.
    if (first.empty()) {
      first = written;
      EXPECT_GT(std::set<std::uint8_t>(first.begin(), first.end()).size(), 50u);
    }
    EXPECT_EQ(written, first);
  }
}

// The study automation opens the folder's study, runs the chain and saves every run.
TEST_F(Batch_Runner, StudyCommandsOpenRunAndSave) {
  // Writes a two-slice study at size 64 into the folder, and one "Saved in:" box naming the folder
  // is queued.
  write_study(dir, {"IM1.dcm", "IM2.dcm"}, 64);
  session.then(headless::Script{}.box(box_ok, "Saved in:", dir.path().string()));
  // A return of 0 means the automation completed; it leaves five monitors and one open study
  // child, which must be marked processed.
  EXPECT_EQ(run_study_commands(dir.path().string(), frame), 0);
  EXPECT_EQ(Study_State.monitors.size(), 5u);
  const auto studies = children_of_class("MdiOpenChild");
  ASSERT_EQ(studies.size(), 1u);
  EXPECT_TRUE(study_processed(studies.front()));
  // Each result folder must hold one output per slice, named after the folder and the slice.
  for (const char* name : result_folders) {
    EXPECT_TRUE(std::filesystem::exists(dir.file(std::string(name) + "/" + name + "_IM1.pgm")));
    EXPECT_TRUE(std::filesystem::exists(dir.file(std::string(name) + "/" + name + "_IM2.pgm")));
  }
}

}  // namespace
