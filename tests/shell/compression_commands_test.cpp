// The study window's compression commands, run for real from the menu on image files.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "experiments/jpeg2000_experiment.h"
#include "experiments/spiht_e_experiment.h"
#include "experiments/spiht_experiment.h"
#include "experiments/tools/common/sample_files.h"
#include "pipeline/processing_options.h"
#include "platform/message_box.h"
#include "tests/experiments/outside_coder_fixture.h"
#include "tests/shell/shell_fixture.h"

namespace {

using namespace platform;
namespace headless = platform::headless;
namespace act = platform::headless::act;
using shell_test::Shell;

// Each test gets a fresh shell, and codec and option state are reset at both its ends. The test
// runs inside its own temporary folder, which is also the current folder, with the outside coder
// tools on the search path.
class Compression_Commands : public Shell {
 protected:
  void SetUp() override {
    Shell::SetUp();
    reset_codec_state();
    reset_processing_options();
  }
  void TearDown() override {
    Shell::TearDown();
    reset_codec_state();
    reset_processing_options();
  }

  // Writes the samples as an image file in the temporary folder and opens it from the
  // frame; the study window that shows it.
  Window open_image(const std::string& name, const Sample_Image& image) {
    // The image is saved, then the scripted file dialog answers the frame's command with its path.
    // The active child is returned as the new study window. The session ends with this function,
    // so its script does not reach the caller.
    std::string error;
    EXPECT_TRUE(save_sample_image(dir.file(name), image, error)) << error;
    headless::Session session(headless::Script{}.open_file(dir.file(name)));
    command(frame, 40005);
    return active_child();
  }
  // Every sample has the value 100.
  static Sample_Image flat(int width, int height) {
    Sample_Image image;
    image.width = width;
    image.height = height;
    image.samples.assign(std::size_t(width) * std::size_t(height), 100);
    return image;
  }
  // The depth is left at the Sample_Image default, and samples range up to 255.
  static Sample_Image natural(int width, int height) {
    Sample_Image image;
    image.width = width;
    image.height = height;
    image.samples = spiht_test::natural_image(width, height, 255);
    return image;
  }
  // Both the depth and the samples are replaced, so that samples range up to 4095 in a 12-bit
  // image.
  static Sample_Image natural12(int width, int height) {
    Sample_Image image = natural(width, height);
    image.depth = 12;
    image.samples = spiht_test::natural_image(width, height, 4095);
    return image;
  }
  // Reconstruction monitors are the children of the "MdiReconChild" class, so the count of these
  // windows is the count of runs that opened a monitor.
  std::vector<Window> monitors() { return children_of_class("MdiReconChild"); }

  test_support::Temp_Dir dir;
  // This member is declared after dir because it is built from dir's path. Changing the order
  // would use the folder before it exists.
  test_support::Current_Dir_Guard in_dir{dir.path()};  // the file dialog moves the current folder
  outside_test::Search_Path path{outside_test::Search_Path::with_tools()};
};

// "\t<label>  <value>\n" of a report, or "" when the line is missing.
std::string report_value(const std::string& report, const std::string& label) {
  // The value starts after the tab, the label and two spaces, that is, label.size() + 3 past the
  // match. For example, "\tMaximum Error:  0\n" yields "0". Without a trailing newline, substr
  // takes the rest of the report.
  const std::size_t at = report.find("\t" + label + "  ");
  if (at == std::string::npos) return "";
  const std::size_t start = at + label.size() + 3;
  return report.substr(start, report.find('\n', start) - start);
}

// A command with the actions that answer its dialog.
struct Command_Case {
  // The command number is sent to the study window. The dialog id is the one the script expects
  // that command to open, and the actions are played in that dialog in order.
  int command;
  int dialog;
  std::vector<Dialog_Action> actions;
};

// The monitor shows the buffer the run measured: its errors against the source are the
// report's.
void expect_report_errors(Window monitor, const Sample_Image& image, const std::string& report) {
  // The monitor's record must hold 8-bit samples, and it must hold 16-bit samples exactly when the
  // source is deeper than 8 bits. In that case the wide samples are compared. The mean square
  // error is printed with %.3f so it matches the report's text exactly, and the largest error is
  // compared as an integer.
  const auto* shown = static_cast<const Monitor_Slice*>(window_record(monitor));
  ASSERT_TRUE(shown && shown->pixels8);
  const bool wide = image.depth > 8;
  ASSERT_EQ(shown->pixels16 != nullptr, wide);
  double squares = 0;
  int largest = 0;
  for (std::size_t i = 0; i < image.samples.size(); ++i) {
    const int value = wide ? shown->pixels16[i] : shown->pixels8[i];
    const int d = std::abs(value - int(image.samples[i]));
    squares += double(d) * d;
    largest = std::max(largest, d);
  }
  char mse[32];
  std::snprintf(mse, sizeof mse, "%.3f", squares / double(image.samples.size()));
  EXPECT_EQ(report_value(report, "Mean Square Error:"), mse) << report;
  EXPECT_EQ(report_value(report, "Maximum Error:"), std::to_string(largest)) << report;
}

// All commands run in turn on one study window. Each run opens one more monitor named by its run
// number, advances Study_State.run_number to run + 1, and must release the pipeline's work and
// output buffers.
TEST_F(Compression_Commands, EachCommandShowsItsRunsReconstruction) {
  const Sample_Image image = natural(136, 128);
  const Window study = open_image("slice.pgm", image);
  const Command_Case cases[] = {
      {40018, 115, {act::set_text(spiht_bit_rate_edit, "1"), act::enter()}},
      {40024, 109, {act::set_text(1072, "3"), act::enter()}},
      {40025, 117, {act::set_text(j2k_bit_rate_edit, "1"), act::set_text(j2k_decoding_rate_edit, "1"), act::enter()}},
      {40032, 124, {act::enter()}},
      {40028, 120, {act::set_text(spiht_e_bit_rate_edit, "1"), act::enter()}},
      {40011, 121, {act::set_text(1072, "3"), act::enter()}},
      {40033, 124, {act::enter()}},
  };
  int run = 1;
  for (const Command_Case& c : cases) {
    SCOPED_TRACE(c.command);
    {
      // The session is scoped to this block, so the dialog and the RESULTS box are both consumed
      // before the checks below read the report.
      headless::Session session(headless::Script{}.dialog(c.dialog, c.actions).box(box_ok, "RESULTS"));
      command(study, c.command);
    }
    const std::string report = experiment_test::last_report();
    ASSERT_EQ(monitors().size(), std::size_t(run));
    const Window monitor = active_child();
    EXPECT_EQ(get_window_text(monitor), "Reconstruction " + std::to_string(run) + " : slice.pgm");
    EXPECT_EQ(get_window_text(frame), "Kestrova 1.0 - Reconstruction " + std::to_string(run) + " : slice.pgm");
    EXPECT_EQ(Study_State.run_number, run + 1);

    expect_report_errors(monitor, image, report);
    EXPECT_EQ(Pipeline_Buffers.output_image, nullptr);
    EXPECT_EQ(Pipeline_Buffers.work_image, nullptr);
    ++run;
  }
}

// The Reconstruction monitor and the frame name the slice the study window shows: not
// the slice it was activated on, nor a file that Save as or a failed comparison chose.
TEST_F(Compression_Commands, ReconstructionIsNamedByTheShownSlice) {
  // Each case reopens IM1 through the frame and activates the study window, optionally pages with
  // 'x', and optionally runs a command in between. A run then follows, and its single monitor and
  // the frame must name the slice shown. The first case shows that 'x' moves to IM2.
  write_study(dir, {"IM1.dcm", "IM2.dcm"}, 128);
  struct Case {
    const char* what;
    bool page;
    headless::Script between;
    int between_command;
    const char* shown;
  };
  const Case cases[] = {
      {"paged to the second slice", true, headless::Script{}, 0, "IM2.dcm"},
      {"saved as another file", false, headless::Script{}.save_file(dir.file("copy.pgx")), 40015, "IM1.dcm"},
      {"a comparison with an unreadable file", false,
       headless::Script{}
           .dialog(118, {act::enter()})
           .open_file(dir.file("missing.dcm"))
           .box(box_ok, "Kestrova 1.0", "Could not read file missing.dcm!"),
       40030, "IM1.dcm"},
      {"paged, then saved as another file", true, headless::Script{}.save_file(dir.file("copy2.pgx")), 40015,
       "IM2.dcm"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    headless::Session session(headless::Script{}.open_file(dir.file("IM1.dcm")));
    command(frame, 40078);
    const Window study = active_child();
    send_message(client, msg_mdi_activate, to_wparam(study));
    if (c.page) send_message(study, msg_char, 'x');
    // session.then appends the command's own script to the same session, so its dialogs and boxes
    // are answered in order before the run's script.
    if (c.between_command) {
      session.then(c.between);
      command(study, c.between_command);
    }
    session.then(
        headless::Script{}.dialog(115, {act::set_text(spiht_bit_rate_edit, "1"), act::enter()}).box(box_ok, "RESULTS"));
    command(study, 40018);
    const std::vector<Window> shown = monitors();
    ASSERT_EQ(shown.size(), 1u);
    const std::string title = std::string("Reconstruction 1 : ") + c.shown;
    EXPECT_EQ(get_window_text(shown.front()), title);
    EXPECT_EQ(get_window_text(frame), "Kestrova 1.0 - " + title);
    // Every scripted dialog, box and file answer must have been used. A leftover step would mean
    // the command skipped a prompt.
    EXPECT_EQ(headless::steps_left(), 0u);
    // Every child is closed, so the next case again counts exactly one monitor.
    for (Window w : children_of(client)) send_message(client, msg_mdi_destroy, to_wparam(w));
  }
}

// For a 12-bit PGX the study window holds 16-bit samples. Each coder must record a peak of 12
// bits, give its monitor the view's low and high bits, and release the wide output buffer.
TEST_F(Compression_Commands, SixteenBitImageGetsASixteenBitReconstruction) {
  const Sample_Image image = natural12(136, 128);
  const Window study = open_image("slice.pgx", image);
  const auto* view = static_cast<const Slice_View*>(window_record(study));
  ASSERT_TRUE(view && view->pixels16);
  const Command_Case cases[] = {
      {40018, 115, {act::set_text(spiht_bit_rate_edit, "2"), act::enter()}},
      {40025, 117, {act::set_text(j2k_bit_rate_edit, "2"), act::set_text(j2k_decoding_rate_edit, "2"), act::enter()}},
  };
  for (const Command_Case& c : cases) {
    SCOPED_TRACE(c.command);
    {
      headless::Session session(headless::Script{}.dialog(c.dialog, c.actions).box(box_ok, "RESULTS"));
      command(study, c.command);
    }
    EXPECT_EQ(Codec_Buffers.peak_bits, 12);
    const Window monitor = active_child();
    ASSERT_EQ(class_name_of(monitor), "MdiReconChild");
    expect_report_errors(monitor, image, experiment_test::last_report());
    const auto* shown = static_cast<const Monitor_Slice*>(window_record(monitor));
    EXPECT_EQ(shown->low_bit, view->low_bit);
    EXPECT_EQ(shown->high_bit, view->high_bit);
    EXPECT_EQ(Pipeline_Buffers.output_image16, nullptr);
  }
}

// MBWT clamps its reconstruction at the coded image's own top, whichever window was
// opened last: a 12-bit PGX, then an 8-bit PGM, then MBWT from the 12-bit window twice.
TEST_F(Compression_Commands, MbwtClampsAtTheCodedImagesTopWhateverWindowOpenedLast) {
  // The 8-bit window is opened after the 12-bit one, so that it is the window opened last. Both
  // runs are made from the 12-bit window, and their reports must agree with each other and with
  // the monitor's errors.
  const Sample_Image image = natural12(136, 128);
  const Window twelve_bit = open_image("slice.pgx", image);
  open_image("other.pgm", natural(64, 64));
  std::string reports[2];
  for (std::string& report : reports) {
    {
      headless::Session session(
          headless::Script{}.dialog(109, {act::set_text(1072, "3"), act::enter()}).box(box_ok, "RESULTS"));
      command(twelve_bit, 40024);
    }
    report = experiment_test::last_report();
    const Window monitor = active_child();
    ASSERT_EQ(class_name_of(monitor), "MdiReconChild");
    expect_report_errors(monitor, image, report);
  }
  EXPECT_EQ(report_value(reports[0], "Mean Square Error:"), report_value(reports[1], "Mean Square Error:"));
  EXPECT_LT(std::stod(report_value(reports[0], "Mean Square Error:")), 50.0) << reports[0];
}

// Quantiser "new" with a coding of the byte plane is refused before it runs: no report
// of a file that could not give the reconstruction.
TEST_F(Compression_Commands, MbwtNewQuantiserWithAPlaneCodingIsRefused) {
  const Window study = open_image("slice.pgm", natural(128, 128));
  // Each of these four coding radios is combined with the quantiser button 1056. The script
  // expects the refusal box and then the compression error box. Nothing may be opened, no
  // compressed file may be left in the folder, and the work buffer must be released.
  for (const int coding_radio : {1057, 1058, 1059, 1060}) {
    SCOPED_TRACE(coding_radio);
    headless::Session session(
        headless::Script{}
            .dialog(121, {act::set_text(1072, "3"), act::click(1056), act::click(coding_radio), act::enter()})
            .box(box_ok, "MBWT", "choose the coding \"spiht\"")
            .box(box_ok, "(null)", "Compression Error"));
    command(study, 40011);
    EXPECT_TRUE(monitors().empty());
    EXPECT_FALSE(std::filesystem::exists(dir.file("comp.qrn")) || std::filesystem::exists(dir.file("comp1.zzz")));
    EXPECT_EQ(Pipeline_Buffers.work_image, nullptr);
  }
  // With the spiht coding, which codes the indices themselves, it runs.
  {
    headless::Session session(
        headless::Script{}
            .dialog(121, {act::set_text(1072, "3"), act::click(1056), act::click(1073), act::enter()})
            .box(box_ok, "RESULTS"));
    command(study, 40011);
  }
  ASSERT_EQ(monitors().size(), 1u);
  // The refused runs did not advance the run number, so the one accepted run leaves it at 2.
  EXPECT_EQ(Study_State.run_number, 2);
}

TEST_F(Compression_Commands, CancelOpensNothingAndKeepsNoBuffer) {
  const Window study = open_image("slice.pgm", natural(128, 128));
  // Each command is paired with the dialog it opens. Escape cancels that dialog before any run
  // starts.
  const std::pair<int, int> commands[] = {{40018, 115}, {40024, 109}, {40025, 117}, {40032, 124},
                                          {40028, 120}, {40011, 121}, {40033, 124}};
  for (const auto& [number, dialog] : commands) {
    SCOPED_TRACE(number);
    headless::Session session(headless::Script{}.dialog(dialog, {act::escape()}));
    command(study, number);
    EXPECT_TRUE(monitors().empty());
    EXPECT_EQ(Pipeline_Buffers.output_image, nullptr);
    EXPECT_EQ(Pipeline_Buffers.output_image16, nullptr);
    EXPECT_EQ(Pipeline_Buffers.work_image, nullptr);
  }
  // Seven cancelled commands must leave the run number where a fresh study starts.
  EXPECT_EQ(Study_State.run_number, 1);
}

TEST_F(Compression_Commands, FailedRunShowsCompressionErrorAndOpensNothing) {
  // 96 rows cannot carry the six levels MBWT keeps: the run refuses after its own message.
  const Window study = open_image("slice.pgm", natural(128, 96));
  // This option is set after the image is opened, so the dialog opens with six levels, and Enter
  // accepts them unchanged.
  Processing_Options.levels = 6;
  {
    headless::Session session(
        headless::Script{}.dialog(109, {act::enter()}).box(box_ok).box(box_ok, "(null)", "Compression Error"));
    command(study, 40024);
  }
  EXPECT_TRUE(monitors().empty());
  EXPECT_EQ(Pipeline_Buffers.output_image, nullptr);
  EXPECT_EQ(Pipeline_Buffers.work_image, nullptr);
  EXPECT_EQ(Study_State.run_number, 1);
}

TEST_F(Compression_Commands, OutsideCodersNeedAPgmOrPgxFile) {
  // The slice is a 16-bit CT file with the value 1000 + x + y at each pixel. Its file type is not
  // PGX or PGM.
  shell_test::write_ct_slice(dir.file("IM1.dcm"), 16, [](int x, int y) { return std::uint16_t(1000 + x + y); });
  headless::Session session(headless::Script{}.open_file(dir.file("IM1.dcm")));
  command(frame, 40005);
  const Window study = active_child();
  for (int number : {40025, 40032, 40033}) {
    SCOPED_TRACE(number);
    // No dialog is scripted, so each outside coder must refuse with this box before it asks for
    // any settings.
    session.then(headless::Script{}.box(box_ok, "(null)", "It is not pgx or pgm file"));
    command(study, number);
  }
  EXPECT_TRUE(monitors().empty());
  EXPECT_EQ(Pipeline_Buffers.output_image16, nullptr);
}

// The command goes to the first window while the flat second image is active. An exact match with
// the first image's samples shows that the coder read the first window's file, and that the
// default settings give a lossless result here.
TEST_F(Compression_Commands, OutsideCodersCodeTheWindowsOwnFile) {
  const Sample_Image first = natural(136, 128);
  Sample_Image second = flat(136, 128);
  const Window study = open_image("first.pgm", first);
  open_image("second.pgm", second);  // opened last, active
  {
    headless::Session session(headless::Script{}.dialog(124, {act::enter()}).box(box_ok, "RESULTS"));
    command(study, 40032);
  }
  ASSERT_EQ(monitors().size(), 1u);
  const auto* shown = static_cast<const Monitor_Slice*>(window_record(active_child()));
  ASSERT_TRUE(shown && shown->pixels8);
  for (std::size_t i = 0; i < first.samples.size(); ++i) ASSERT_EQ(shown->pixels8[i], first.samples[i]) << i;
}

// A PGX file's bytes: the header line, then the samples as words in either byte order.
std::string pgx_words(const std::string& header, const std::vector<std::uint16_t>& samples, bool big_endian) {
  // Each sample becomes two bytes, the high byte first when big_endian is set. For example, 0x0123
  // becomes 01 23 in big-endian order and 23 01 in little-endian order.
  std::string out = header;
  for (std::uint16_t v : samples) {
    out += char(big_endian ? v >> 8 : v & 0xFF);
    out += char(big_endian ? v & 0xFF : v >> 8);
  }
  return out;
}

// The outside programs read a PGX as the window does: OpenJPEG's signed files (lowered
// by their smallest sample) and samples of 8 bits or fewer stored as words. A lossless
// run measures no error and gives back the samples the window shows.
TEST_F(Compression_Commands, OutsideCodersCodeThePgxSamplesTheWindowShows) {
  // This reads a stored sample file from the fixture folder's images directory.
  const auto fixture = [](const char* name) {
    return shell_test::read_text((test_support::fixture_dir() / "images" / name).string());
  };
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"signed, 8 bits", fixture("signed_5x3_8bit.pgx")},
      {"signed, 12 bits", fixture("signed_5x3_12bit.pgx")},
      {"signed, 16 bits", fixture("signed_5x3_16bit.pgx")},
      {"8 bits in little-endian words", pgx_words("PG LM  8 40 30\n", spiht_test::natural_image(40, 30, 255), false)},
      {"4 bits in big-endian words", pgx_words("PG ML + 4 40 30\n", spiht_test::natural_image(40, 30, 15), true)},
  };
  // Every file is coded by both commands. The file is rewritten and reopened for each pair, and
  // all windows are closed at the end, so each pair starts from a single study window.
  for (const Case& c : cases)
    for (const int number : {40032, 40033}) {
      SCOPED_TRACE(testing::Message() << c.what << ", command " << number);
      shell_test::write_text(dir.file("slice.pgx"), c.bytes);
      headless::Session session(headless::Script{}.open_file(dir.file("slice.pgx")));
      command(frame, 40005);
      const Window study = active_child();
      const auto* view = static_cast<const Slice_View*>(window_record(study));
      ASSERT_TRUE(view && view->pixels8);
      session.then(headless::Script{}.dialog(124, {act::enter()}).box(box_ok, "RESULTS"));
      command(study, number);
      const std::string report = experiment_test::last_report();
      EXPECT_EQ(report_value(report, "Mean Square Error:"), "0.000") << report;
      EXPECT_EQ(report_value(report, "Maximum Error:"), "0") << report;
      const Window monitor = active_child();
      ASSERT_EQ(class_name_of(monitor), "MdiReconChild");
      const auto* shown = static_cast<const Monitor_Slice*>(window_record(monitor));
      ASSERT_TRUE(shown && shown->pixels8);
      ASSERT_EQ(shown->pixels16 != nullptr, view->pixels16 != nullptr);
      // The sides are taken as absolute values because the view may store them negative. The
      // samples are compared as int vectors so that a failure prints the values.
      const std::size_t n = std::size_t(std::abs(view->width)) * std::size_t(std::abs(view->height));
      if (view->pixels16)
        EXPECT_EQ(std::vector<int>(shown->pixels16, shown->pixels16 + n),
                  std::vector<int>(view->pixels16, view->pixels16 + n));
      else
        EXPECT_EQ(std::vector<int>(shown->pixels8, shown->pixels8 + n),
                  std::vector<int>(view->pixels8, view->pixels8 + n));
      for (Window w : children_of(client)) send_message(client, msg_mdi_destroy, to_wparam(w));
    }
}

// The values fed to opj_compress (-F 5,3,1,<bits>,s -n 1) that OpenJPEG decoded into
// signed_5x3_<bits>bit.pgx.
std::vector<int> signed_pgx_values(int bits) {
  // There are fifteen values for a 5 x 3 image, and two of them depend on the depth. At 8 bits,
  // lowest + 3 is -125 and highest is 127.
  const int lowest = -(1 << (bits - 1)), highest = (1 << (bits - 1)) - 1;
  return {-1, 0, 1, lowest + 3, highest, -2, 5, -7, 9, -11, 13, -15, 17, -19, 21};
}

// A signed PGX laid out as OpenJPEG writes it ("PG ML -", one byte a sample up to 8 bits,
// else big-endian words), width x height samples from the smallest value to the largest.
struct Signed_Pgx {
  std::string bytes;
  std::vector<int> values;
};
Signed_Pgx signed_ramp(int bits, int width, int height) {
  // Each value is lowest + span * (x + y) / last, so (0,0) holds the lowest value and the far
  // corner holds lowest + span, the highest. For example, at 8 bits on a 48 x 40 ramp, last is 86
  // and x + y = 43 gives -128 + 10965 / 86 = -1. Samples above 8 bits are written as big-endian
  // two's-complement words.
  Signed_Pgx pgx;
  pgx.bytes = "PG ML - " + std::to_string(bits) + " " + std::to_string(width) + " " + std::to_string(height) + "\n";
  const long long lowest = -(1LL << (bits - 1)), span = (1LL << bits) - 1, last = (width - 1) + (height - 1);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const int v = static_cast<int>(lowest + span * (x + y) / last);
      pgx.values.push_back(v);
      if (bits <= 8)
        pgx.bytes += char(v & 0xFF);
      else
        pgx.bytes += {char((v >> 8) & 0xFF), char(v & 0xFF)};
    }
  return pgx;
}

// A lossless reconstruction of a signed PGX, saved from its monitor as PGX, is what the
// study window's Save As writes: a signed PGX of as many bits, which reads back as the
// values of the file that was opened (a signed image of 8 bits too, which had no PGX).
// JPEG-LS codes OpenJPEG's files; JPEG 2000, whose codestream needs more than the 16
// bits a sample its rate allows for 15 samples, a 48 x 40 ramp over the whole range.
TEST_F(Compression_Commands, LosslessReconstructionOfASignedPgxSavesItsValues) {
  // The JPEG 2000 dialog is set to the reversible mode with both rates at 16, which the case
  // comment needs for a lossless run.
  const std::vector<Dialog_Action> jpegls = {act::enter()};
  const std::vector<Dialog_Action> jpeg2000 = {act::check(j2k_reversible_box), act::set_text(j2k_bit_rate_edit, "16"),
                                               act::set_text(j2k_decoding_rate_edit, "16"), act::enter()};
  struct Case {
    int bits, command, dialog;
    const std::vector<Dialog_Action>& actions;
  };
  const Case cases[] = {
      {8, 40032, 124, jpegls},   {12, 40032, 124, jpegls},   {16, 40032, 124, jpegls},
      {8, 40033, 124, jpegls},   {12, 40033, 124, jpegls},   {16, 40033, 124, jpegls},
      {8, 40025, 117, jpeg2000}, {12, 40025, 117, jpeg2000}, {16, 40025, 117, jpeg2000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bits << " bits, command " << c.command);
    Signed_Pgx source;
    std::string size;
    // JPEG 2000 codes the 48 x 40 ramp, and the other coders code the stored 5 x 3 file. Each
    // source has the matching size line that the saved header must end with.
    if (c.command == 40025) {
      source = signed_ramp(c.bits, 48, 40);
      size = " 48 40\n";
    } else {
      const std::string name = "signed_5x3_" + std::to_string(c.bits) + "bit.pgx";
      source.bytes = shell_test::read_text((test_support::fixture_dir() / "images" / name).string());
      source.values = signed_pgx_values(c.bits);
      size = " 5 3\n";
    }
    shell_test::write_text(dir.file("slice.pgx"), source.bytes);
    headless::Session session(headless::Script{}.open_file(dir.file("slice.pgx")));
    command(frame, 40005);
    const Window study = active_child();
    session.then(headless::Script{}.dialog(c.dialog, c.actions).box(box_ok, "RESULTS"));
    command(study, c.command);
    const std::string report = experiment_test::last_report();
    EXPECT_EQ(report_value(report, "Maximum Error:"), "0") << report;
    const Window monitor = active_child();
    ASSERT_EQ(class_name_of(monitor), "MdiReconChild");
    test_support::Temp_Dir out;
    session.then(headless::Script{}.save_file(out.file("saved.pgx")));
    // The command sent to the monitor saves through the scripted file dialog and must return 1.
    // Only the first header line is compared, and it has no space between the sign and the bit
    // count.
    EXPECT_EQ(command(monitor, 40012), 1);
    const std::string saved = shell_test::read_text(out.file("saved.pgx"));
    EXPECT_EQ(saved.substr(0, saved.find('\n') + 1), "PG LM -" + std::to_string(c.bits) + size);
    session.then(headless::Script{}.open_file(out.file("saved.pgx")));
    command(frame, 40005);
    const auto* reread = static_cast<const Slice_View*>(window_record(active_child()));
    ASSERT_TRUE(reread && (reread->pixels16 || reread->pixels8));
    std::vector<int> values;
    // Adding the reread view's sign_offset to each stored sample must give back the signed values
    // of the opened file.
    for (std::size_t i = 0; i < source.values.size(); ++i)
      values.push_back((reread->pixels16 ? reread->pixels16[i] : reread->pixels8[i]) + int(reread->sign_offset));
    EXPECT_EQ(values, source.values);
    EXPECT_EQ(headless::steps_left(), 0u);
    for (Window w : children_of(client)) send_message(client, msg_mdi_destroy, to_wparam(w));
  }
}

// A run never removes or writes the image it codes. An image at the name of the run's
// reconstruction, by that name or through a link to it, is refused before anything is
// touched; a 12-bit "rec.pgx" is coded by JPEG-LS, whose reconstruction is "rec.pgm".
TEST_F(Compression_Commands, OutsideCodersKeepAnImageNamedAsTheirOutput) {
  // "rec.pgx" is saved as 12-bit and "rec.pgm" as 8-bit. JPEG-LS is refused only on "rec.pgm",
  // while JPEG 2000 is refused on both names. The last two cases open a link to the file under
  // another name.
  const std::vector<Dialog_Action> jpegls = {act::enter()};
  const std::vector<Dialog_Action> jpeg2000 = {act::set_text(j2k_bit_rate_edit, "2"),
                                               act::set_text(j2k_decoding_rate_edit, "2"), act::enter()};
  struct Case {
    int command, dialog;
    const std::vector<Dialog_Action>& actions;
    const char* file;
    const char* opened;  // the file itself or a link to it
    bool refused;
  };
  const Case cases[] = {
      {40032, 124, jpegls, "rec.pgm", "rec.pgm", true},   {40033, 124, jpegls, "rec.pgm", "rec.pgm", true},
      {40025, 117, jpeg2000, "rec.pgm", "rec.pgm", true}, {40032, 124, jpegls, "rec.pgx", "rec.pgx", false},
      {40033, 124, jpegls, "rec.pgx", "rec.pgx", false},  {40025, 117, jpeg2000, "rec.pgx", "rec.pgx", true},
      {40032, 124, jpegls, "rec.pgm", "image.pgm", true}, {40025, 117, jpeg2000, "rec.pgx", "image.pgx", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "command " << c.command << " on " << c.opened);
    // The opened name from any earlier case is removed first, so create_symlink finds the name
    // free and a plain file is rewritten fresh.
    std::filesystem::remove(dir.file(c.opened));
    const bool wide = std::string(c.file) == "rec.pgx";
    std::string error;
    ASSERT_TRUE(save_sample_image(dir.file(c.file), wide ? natural12(48, 40) : natural(48, 40), error)) << error;
    if (std::string(c.opened) != c.file) std::filesystem::create_symlink(c.file, dir.file(c.opened));
    const std::string before = shell_test::read_text(dir.file(c.file));
    headless::Session session(headless::Script{}.open_file(dir.file(c.opened)));
    command(frame, 40005);
    const Window study = active_child();
    if (c.refused)
      session.then(headless::Script{}
                       .dialog(c.dialog, c.actions)
                       .box(box_ok, "Error", std::string("output file ") + c.file)
                       .box(box_ok, "(null)", "Compression Error"));
    else
      session.then(headless::Script{}.dialog(c.dialog, c.actions).box(box_ok, "RESULTS"));
    command(study, c.command);
    EXPECT_EQ(headless::steps_left(), 0u);
    // The file must keep its bytes whether the run was refused or ran. A link that was opened must
    // still be a link afterwards.
    EXPECT_EQ(shell_test::read_text(dir.file(c.file)), before);
    EXPECT_EQ(std::filesystem::is_symlink(dir.file(c.opened)), std::string(c.opened) != c.file);
    EXPECT_EQ(monitors().size(), c.refused ? 0u : 1u);
    for (Window w : children_of(client)) send_message(client, msg_mdi_destroy, to_wparam(w));
  }
}

TEST_F(Compression_Commands, SpihtELevelsComeFromThePaddedSides) {
  struct Case {
    int width, height;
    const char* levels;
  };
  // 200 and 300 pad to 200 (3 trailing zeros) and 304 (4); 512 gives 7 (bit length 10 - 3).
  const Case cases[] = {{200, 300, "3"}, {512, 512, "7"}, {300, 200, "3"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    // Each case opens a new flat image. The dialog's levels field is checked, and then Escape
    // cancels it without a run.
    const Window study = open_image("flat.pgm", flat(c.width, c.height));
    headless::Session session(
        headless::Script{}.dialog(120, {act::expect_text(spiht_e_levels_edit, c.levels), act::escape()}));
    command(study, 40028);
  }
}

TEST_F(Compression_Commands, SidesTheSpihtCodersCannotHoldAreRefused) {
  struct Case {
    int width, height;
  };
  // A side of 120 is below the lower limit and 16369 is above the upper one, in either position.
  const Case cases[] = {{120, 200}, {200, 120}, {16369, 121}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    const Window study = open_image("side.pgm", flat(c.width, c.height));
    const std::pair<int, std::string> commands[] = {{40018, "SPIHT"}, {40028, "SPIHT_E"}};
    for (const auto& [number, name] : commands) {
      // Both coders refuse with this box before any dialog opens, so no dialog step is scripted.
      headless::Session session(headless::Script{}.box(
          box_ok, "Kestrova 1.0", "The image cannot be coded by " + name + ": its sides must be 121 to 16368 pixels."));
      command(study, number);
    }
  }
  EXPECT_TRUE(monitors().empty());
  EXPECT_EQ(Pipeline_Buffers.output_image, nullptr);

  // The smallest side that pads to 128 is coded.
  const Window study = open_image("side.pgm", natural(121, 121));
  // The smallest allowed side is used here. The script checks that the RESULTS box includes the
  // bit rate that was typed in.
  headless::Session session(headless::Script{}
                                .dialog(115, {act::set_text(spiht_bit_rate_edit, "2"), act::enter()})
                                .box(box_ok, "RESULTS", "\tBit rate:  2.00"));
  command(study, 40018);
  EXPECT_EQ(monitors().size(), 1u);
}

}  // namespace
