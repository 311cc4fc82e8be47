// The enhancement comparison: the early and late images, the trials through the option
// and rating dialogs, and "enh_comp.log".
#include "shell/enhancement_comparison.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>

#include "pipeline/processing_options.h"
#include "platform/message_box.h"
#include "platform/paths.h"
#include "shell/image_passes.h"
#include "tests/shell/run_fixture.h"

namespace {

using namespace platform;
namespace headless = platform::headless;
namespace act = headless::act;

// Header row written right after the early image's path and again at the end of each logged trial
// block; the tests compare it byte for byte, so its spacing, such as the two spaces before "-
// KDecom", must stay as the program writes it.
const std::string columns =
    "Typ filtru - Nazwa filtru - ocena - p.p. - f.p - KScale  - KDecom - KDecom2 - multiscale - reversible - UWTDcom "
    "- levels_n - histeq - komentarz\n";

// Whether the text is a time in asctime's form ("Mon Dec 14 18:54:39 2026\n").
bool is_asctime(const std::string& text) {
  // asctime's form has a fixed width of 24 characters plus the line end, so any other length is
  // rejected before the indexes below are read.
  if (text.size() != 25 || text[24] != '\n') return false;
  // The spaces between weekday, month, day, clock and year: in "Mon Dec 14 18:54:39 2026\n" they
  // sit at 3, 7, 10 and 19, and the colons at 13 and 16.
  for (std::size_t i : {3u, 7u, 10u, 19u})
    if (text[i] != ' ') return false;
  // Only the last digit of the year is tested as a digit, so the check holds for whatever time the
  // run logs.
  return text[13] == ':' && text[16] == ':' && std::isdigit(static_cast<unsigned char>(text[23]));
}

// Points the current folder at a temporary folder of its own, so "enh_comp.log" is written where
// log() reads it and runs of different tests do not share a log.
class Enhancement_Comparison : public run_test::Run_Fixture {
 protected:
  void SetUp() override {
    Run_Fixture::SetUp();
    // The log goes to the current folder.
    set_current_folder(logs.path().string());
  }

  // A single image read and shown in a study window, as the frame's Open does.
  Window open_single(const std::string& path) {
    // A zero return fails the expectation, but the window is opened anyway, so the later checks
    // still report what follows.
    EXPECT_NE(open_image_file(path.c_str()), 0);
    // The monitor titles the tests expect carry this run number, as in "wczesnego 1 :
    // slice01.dcm".
    Study_State.run_number = 1;
    return open_image_window(path, Shell_Windows.child_style);
  }
  // Reads the whole file again on each call, so a test that calls it twice reads the file twice.
  std::string log() { return shell_test::read_text(logs.file("enh_comp.log")); }
  // Titles are sorted so the expected lists do not depend on the order in which the windows were
  // made.
  std::vector<std::string> titles_of(const std::string& class_name) {
    std::vector<std::string> out;
    for (Window w : children_of_class(class_name)) out.push_back(get_window_text(w));
    std::sort(out.begin(), out.end());
    return out;
  }
  // Every test's script starts with this OK on the instructions box; returning the script lets
  // further steps be chained onto it.
  static headless::Script& instructions(headless::Script& s) {
    return s.box(box_ok, "Przebieg testu :",
                 "zostanie poddane segmentacji mózgu i oknowaniu.\n\tNastępnie wczytaj badanie późne i ustal rodzaj "
                 "segmentacji, odszumiania, poprawy kontrastu i przetwarzanie dla kolejnych przekształceń - wyniki "
                 "zostaną zapisane w pliku \"enh_comp.log\"");
  }
  // The early image shown, no late image chosen, the first trial's dialog cancelled.
  static headless::Script cancelled_at_once() {
    headless::Script script;
    // The late image's file choice is cancelled, the first trial dialog is escaped, and only the
    // closing box is left to answer.
    instructions(script)
        .box(box_ok, "RESULTS", "PROCESSING OPTIONS")
        .box(box_ok, "Późne", "Wczytaj badanie późnie")
        .cancel_file()
        .dialog(133, {act::escape()})
        .box(box_ok, "Koniec", "Koniec testu");
    return script;
  }

  // Kept as a member so the folder outlives the whole test, and SetUp can make it the current
  // folder.
  test_support::Temp_Dir logs;
};

TEST_F(Enhancement_Comparison, CancelAtOnceLogsOnlyTheFrameOfTheTest) {
  const std::string folder = phantom_study();
  // phantom_study gives an empty folder when the study cannot be generated, and the test is then
  // skipped rather than failed.
  if (folder.empty()) GTEST_SKIP() << "python3 with pydicom and numpy not available";
  const std::string early = join_path(folder, "slice01.dcm");
  const Window study = open_single(early);
  headless::Session session(cancelled_at_once());
  // The whole dialog sequence runs inside this call, each box and dialog answered from the
  // session's script.
  EXPECT_EQ(command(study, 40070), 0);

  const std::string text = log();
  // The first timestamp ends in its own line end, so this part starts with a blank line, then the
  // path, the header and the closing words.
  const std::string middle = "\n" + early + "\n" + columns + "koniec testu ";
  const std::string end = "-------------------\n\n";
  // Each asctime time takes 25 characters, so this size leaves room for no trial rows: start time,
  // middle, end time and separator only.
  ASSERT_EQ(text.size(), 25 + middle.size() + 25 + end.size()) << text;
  EXPECT_TRUE(is_asctime(text.substr(0, 25))) << text;
  EXPECT_EQ(text.substr(25, middle.size()), middle);
  EXPECT_TRUE(is_asctime(text.substr(25 + middle.size(), 25))) << text;
  EXPECT_TRUE(text.ends_with(end));
  // With no late image chosen, only the early image's monitor is created.
  EXPECT_EQ(titles_of("MdiReconChild"),
            std::vector<std::string>{"HistogramMonitor Obraz badania lekarskiego wczesnego 1 : slice01.dcm"});
  EXPECT_TRUE(trace_contains("mdi_tile"));
  // The trials' settings stay.
  EXPECT_EQ(Processing_Options.multiscale_on, 1);
  // The values checked here are those that remain set after the test, even though no trial was
  // accepted.
  EXPECT_EQ(Processing_Options.histogram_equalization, 1);
  EXPECT_EQ(Processing_Options.brain_segmentation, 1);
  EXPECT_EQ(Processing_Options.stroke_segmentation, 0);
}

// On a study paged after its activation, the early image's monitor and the log name the
// slice the window shows.
TEST_F(Enhancement_Comparison, EarlyImageIsTheShownSlice) {
  const std::string folder = phantom_study();
  if (folder.empty()) GTEST_SKIP() << "python3 with pydicom and numpy not available";
  const Window study = open_study(folder);
  ASSERT_EQ(Study_State.slices.size(), 3u);
  // The study is activated first, and a character message then moves it from the first slice to
  // the second, which the titles below require.
  send_message(client, msg_mdi_activate, to_wparam(study));
  send_message(study, msg_char, 'x');
  headless::Session session(cancelled_at_once());
  EXPECT_EQ(command(study, 40070), 0);
  EXPECT_EQ(titles_of("MdiReconChild"),
            std::vector<std::string>{"HistogramMonitor Obraz badania lekarskiego wczesnego 1 : slice02.dcm"});
  const std::string text = log();
  // After the time and its line end, the file line.
  ASSERT_GT(text.size(), 26u);
  // Position 25 is the blank line's line end, so the path starts at 26 and runs to the next line
  // end; the substring is that blank line plus the path line.
  EXPECT_EQ(text.substr(25, text.find('\n', 26) + 1 - 25), "\n" + join_path(folder, "slice02.dcm") + "\n") << text;
}

TEST_F(Enhancement_Comparison, TwoAcceptedTrials) {
  const std::string folder = phantom_study();
  if (folder.empty()) GTEST_SKIP() << "python3 with pydicom and numpy not available";
  const std::string early = join_path(folder, "slice01.dcm"), late = join_path(folder, "slice03.dcm");
  const Window study = open_single(early);
  headless::Script script;
  // The late image is picked from the same phantom folder, and a results box follows its reading.
  instructions(script).box(box_ok, "RESULTS").box(box_ok, "Późne").open_file(late).box(box_ok, "RESULTS");
  // Each trial confirms three dialogs, acknowledges a results box, then fills the rating dialog;
  // judging by the rows below, clicking 1116 logs grade 3 and 1121 logs -2.
  for (const char* grade : {"1116", "1121"}) {
    script.dialog(133, {act::enter()})
        .dialog(132, {act::enter()})
        .dialog(134, {act::enter()})
        .box(box_ok, "RESULTS")
        .dialog(125, {act::click(std::stoi(grade)), act::set_text(1003, "2"), act::set_text(1004, "1"),
                      act::set_text(1012, std::string("uwagi ") + grade), act::enter()});
  }
  // The third trial is left at the second dialog, so it logs its segmentation line but no row
  // before "koniec testu".
  script.dialog(133, {act::enter()}).dialog(132, {act::escape()}).box(box_ok, "Koniec", "Koniec testu");
  headless::Session session(script);
  EXPECT_EQ(command(study, 40070), 0);

  // The kernel name is read after the run, so the titles and rows use whatever kernel the trials
  // left in the options.
  const std::string kernel = Processing_Options.kernel_name;
  // Monitors are numbered in order of creation: early 1, late 2, then one transformed monitor per
  // accepted trial, 3 and 4.
  EXPECT_EQ(titles_of("MdiReconChild"),
            (std::vector<std::string>{"HistogramMonitor Badanie lekarskie późne 2 : slice03.dcm",
                                      "HistogramMonitor Obraz badania lekarskiego wczesnego 1 : slice01.dcm",
                                      "MultiscaleMonitor 3 : przekształcony przez " + kernel,
                                      "MultiscaleMonitor 4 : przekształcony przez " + kernel}));
  // The late image's window is minimised; the early image's stays.
  Window late_window;
  // The late image's window is taken to be the only other study-class child; if none is found,
  // late_window stays default and the checks below fail.
  for (Window w : children_of_class("MdiOpenChild"))
    if (w != study) late_window = w;
  EXPECT_EQ(get_window_text(late_window), "Obraz badania późnego  1 : slice03.dcm");
  EXPECT_TRUE(is_iconic(late_window));

  const auto& o = Processing_Options;
  const std::string segmentation = "Stosowana segmentacja : BRAIN - Thresholding ,bez segmentacji udaru\n";
  const std::string enhancement =
      "Parametry MultiscaleDenoising : LocPowerLaw\npower=0.500000 , contextSize=2 , threshold=0.400000 , "
      "flexibility=0.600000. Denoise levels (low-high) : 1 - 6 ; Differnece view : 0; LLBand - 0 \nParametry "
      "LocalContrastEn : LocPowerLaw\npower=1.000000 contextSize=2, range1=0.100000,range2=0.900000, "
      "range3=0.500000,power2=0.500000, flexibility=0.500000\n";
  // The expected text is the header, then per accepted trial a segmentation line, the enhancement
  // parameters and a row, then a final segmentation line before the closing words.
  std::string expected = columns;
  for (const char* grade : {"3", "-2"}) {
    char row[512];
    // The fields follow the columns: filter type 0, kernel name, grade, the two texts typed into
    // the dialog (2 and 1), the kernel options, multiscale and histogram equalization as 1, and
    // the comment.
    std::snprintf(row, sizeof row, "0 - %15s - %5s - %4d - %3d - %4d - %4d - %4d - %8d - %10d - %8d - %5d - %5d - %s\n",
                  kernel.c_str(), grade, 2, 1, o.kernel_kind, o.decomposition, o.kernel_2d, 1, o.reversible, o.uwt,
                  o.levels, 1, grade[0] == '3' ? "uwagi 1116" : "uwagi 1121");
    expected += segmentation + enhancement + row;
  }
  expected += segmentation + "koniec testu ";
  // find rather than equality, because the timestamps and the path come before this part.
  EXPECT_NE(log().find(expected), std::string::npos) << log();
}

TEST_F(Enhancement_Comparison, EightBitImageEndsTheTest) {
  // An 8-bit image makes the comparison stop after its warning box; no monitor is made, but the
  // log still gets its closing words.
  shell_test::write_pgm(logs.file("a.pgm"), 16, 16, [](int x, int y) { return std::uint8_t(x + y); });
  const Window study = open_single(logs.file("a.pgm"));
  headless::Script script;
  instructions(script).box(box_ok, "(null)", "Not avaliable for 8bit images").box(box_ok, "Koniec", "Koniec testu");
  headless::Session session(script);
  EXPECT_EQ(command(study, 40070), 0);
  EXPECT_TRUE(children_of_class("MdiReconChild").empty());
  EXPECT_NE(log().find("koniec testu"), std::string::npos);
}

TEST_F(Enhancement_Comparison, LogThatCannotBeOpened) {
  // A folder sitting at the log's path makes opening the log fail, which ends the test after the
  // error box, with no closing box and no monitor.
  std::filesystem::create_directory(logs.file("enh_comp.log"));
  shell_test::write_pgm(logs.file("a.pgm"), 16, 16, [](int x, int y) { return std::uint8_t(x + y); });
  const Window study = open_single(logs.file("a.pgm"));
  headless::Script script;
  instructions(script).box(box_ok, "blad", "nie moge otworzyc pliku enh_comp.log");
  headless::Session session(script);
  EXPECT_EQ(command(study, 40070), 0);
  EXPECT_TRUE(children_of_class("MdiReconChild").empty());
}

TEST_F(Enhancement_Comparison, LevelsCheck) {
  struct Case {
    int levels, denoise_low, denoise_high, denoise_method, contrast_low, contrast_method;
    bool accepted;
    int levels_after;
  };
  // Levels are rejected when below the low level of a stage whose method is not 7; a rejection
  // puts levels back to denoise_level_high (case 1: 4 < 5 gives 6), an acceptance copies levels
  // into both high levels, and equal values pass (case 5).
  const Case cases[] = {
      {4, 5, 6, 0, 1, 7, false, 6},  // below the denoising levels
      {4, 5, 6, 7, 1, 7, true, 4},   // denoising skipped
      {3, 1, 5, 7, 4, 1, false, 5},  // below the contrast levels
      {3, 1, 5, 0, 4, 7, true, 3},   // contrast skipped
      {6, 6, 6, 0, 6, 0, true, 6},
  };
  for (const Case& c : cases) {
    auto& o = Processing_Options;
    o.levels = std::uint8_t(c.levels);
    o.denoise_level_low = c.denoise_low;
    o.denoise_level_high = c.denoise_high;
    o.denoise_method = std::uint8_t(c.denoise_method);
    o.contrast_level_low = std::uint8_t(c.contrast_low);
    // 9 is a value no case uses, so it shows whether an acceptance overwrote the contrast high
    // level.
    o.contrast_level_high = 9;
    o.contrast_method = std::uint8_t(c.contrast_method);
    headless::Script script;
    // The warning box is scripted only for rejected cases; accepted ones run with an empty script.
    if (!c.accepted)
      script.box(box_ok, "Parametry segmentacji",
                 "Nie uwzględniam zmiany : Levels (Levels < DenoiseLevels Low lub ContrastEnhLevels Low)");
    headless::Session session(script);
    EXPECT_EQ(check_trial_levels(frame), c.accepted) << c.levels;
    EXPECT_EQ(o.levels, c.levels_after);
    EXPECT_EQ(o.denoise_level_high, c.accepted ? c.levels : c.denoise_high);
    EXPECT_EQ(o.contrast_level_high, c.accepted ? c.levels : 9);
  }
}

}  // namespace
