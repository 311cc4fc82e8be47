// The monitor window: results shown, saved as a series or a study, rated into the log.
#include "shell/monitor_window.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/dialog.h"
#include "platform/menu.h"
#include "platform/message_box.h"
#include "platform/paint.h"
#include "tests/images/analyze_files.h"
#include "tests/shell/shell_fixture.h"
#include "tests/support/file_size_limit.h"

namespace {

using namespace platform;
namespace headless = platform::headless;
namespace act = platform::headless::act;
using shell_test::Shell;

// Counts overlapping matches, because each search restarts one character past the start of the
// last match. For example, "aaa" holds "aa" twice. The log checks below rely on this to count
// repeated headers.
int count_of(const std::string& text, const std::string& needle) {
  int n = 0;
  for (std::size_t p = text.find(needle); p != std::string::npos; p = text.find(needle, p + 1)) ++n;
  return n;
}

// Gives each pixel a byte from its slice, column and row: slice 1, x 5, y 2 gives 40 + 15 + 2 =
// 57. The uint8_t cast wraps larger sums modulo 256, which matters only for the 64-pixel slices of
// the full-disk test.
std::uint8_t result_value(int slice, int x, int y) { return std::uint8_t(slice * 40 + x * 3 + y); }

// Adds a temporary study folder and a headless session to the shell fixture. Scripts queued with
// session.then answer the program's dialogs, message boxes and file pickers in the order they are
// queued.
class Monitor_Window : public Shell {
 protected:
  // A study of two 6 x 6 slices IM1.dcm and IM2.dcm in dir.
  Window open(const std::vector<std::string>& names = {"IM1.dcm", "IM2.dcm"}, int side = 6) {
    // Writes the slices, then scripts the file picker to return the first slice before command
    // 40078 runs. The new study window is the active child that open returns, and later series
    // monitors are built against it.
    write_study(dir, names, side);
    session.then(headless::Script{}.open_file(dir.file(names.front())));
    command(frame, 40078);
    return active_child();
  }
  // Holds the study slices; the tests also expect enhance_proc.log and the result folders to
  // appear here.
  test_support::Temp_Dir dir;
  headless::Session session;
};

// The command sent to the frame closes the active child, so the monitor must still be the active
// window at this point.
TEST_F(Monitor_Window, SeriesMonitorDrawsEachResultAndTakesTheRecentMenu) {
  open();
  const Window monitor = series_monitor("MU-SE 1 : IM1.dcm", result_value);
  ASSERT_TRUE(monitor);
  // An empty pending8 shows the monitor has taken over the pending per-slice results.
  EXPECT_TRUE(Study_State.pending8.empty());
  // There is one entry per series monitor, and each entry holds one Monitor_Slice per study slice.
  ASSERT_EQ(Study_State.monitors.size(), 1u);
  const auto& slices = Study_State.monitors[0];
  ASSERT_EQ(slices.size(), 2u);
  // The window's record is the first slice, so drawing starts from slice 0.
  EXPECT_EQ(window_record(monitor), &slices[0]);
  EXPECT_EQ(slices[1].monitor_number, 1);
  EXPECT_EQ(slices[1].pixel_offset, 1024);
  // Six one-byte pixels are padded to 8 bytes per row, so row 2, column 5 sits at 2 * 8 + 5 = 21.
  EXPECT_EQ(slices[1].dib_bits[2 * 8 + 5], result_value(1, 5, 2));  // rows are 8 bytes long
  EXPECT_EQ(get_menu(frame), Shell_Windows.menu_recon);
  update_window(monitor);
  // The raster is read at the same (x, y) as the buffer, so rows are not shown upside down.
  EXPECT_EQ(window_raster(monitor)->grey(5, 2), result_value(0, 5, 2));
  // Closing asks nothing; the last series monitor leaves none behind.
  command(frame, 12);
  EXPECT_FALSE(is_window(monitor));
  EXPECT_TRUE(Study_State.monitors.empty());
}

// Three slices but only two pending buffers: the first is 36 bytes (6 x 6) of 200, the second is
// null and the third is absent. Each missing result must become an all-zero slice rather than a
// failure.
TEST_F(Monitor_Window, MissingResultsShowEmptySlices) {
  open({"IM1.dcm", "IM2.dcm", "IM3.dcm"});
  Study_State.pending8 = {static_cast<std::uint8_t*>(std::calloc(36, 1)), nullptr};  // one short, one missing
  std::fill_n(Study_State.pending8[0], 36, std::uint8_t(200));
  Study_State.pending_is_series = 1;
  // Set by hand because open_monitor_window is called directly here, without series_monitor.
  Display_State.result_high_bit = 8;
  const Window monitor = open_monitor_window("MU-SE 1 : IM1.dcm");
  ASSERT_TRUE(monitor);
  const auto& slices = Study_State.monitors.at(0);
  EXPECT_EQ(slices[0].dib_bits[0], 200);
  EXPECT_EQ(slices[1].dib_bits[7], 0);
  EXPECT_EQ(slices[2].dib_bits[7], 0);
}

// The slices differ in width, 6 and 12, so the test checks that every per-slice stride, draw and
// save uses that slice's own size and not the study's.
TEST_F(Monitor_Window, EachSliceKeepsItsOwnSize) {
  shell_test::write_ct_slice(dir.file("IM1.dcm"), 6, [](int x, int) { return std::uint16_t(1000 + x); });
  shell_test::write_ct_slice(dir.file("IM2.dcm"), 12, [](int x, int) { return std::uint16_t(1000 + x); });
  session.then(headless::Script{}.open_file(dir.file("IM2.dcm")));
  command(frame, 40078);
  const Window study = active_child();
  EXPECT_EQ(client_rect(study).width(), 12 + 2);  // the study window fits its own slice, plus 2
  const Window monitor = series_monitor("MU-SE 1 : IM2.dcm", result_value);
  const auto& slices = Study_State.monitors.at(0);
  EXPECT_EQ(slices[0].width, 6);
  EXPECT_EQ(slices[1].width, 12);
  // A 12-pixel row is already a multiple of 4 bytes, so there is no padding and row 3, column 11
  // is at 3 * 12 + 11 = 47.
  EXPECT_EQ(slices[1].dib_bits[3 * 12 + 11], result_value(1, 11, 3));
  update_window(monitor);
  EXPECT_EQ(window_raster(monitor)->grey(11, 3), result_value(1, 11, 3));
  session.then(headless::Script{}.box(box_ok, "Saved in:"));
  send_message(monitor, msg_command, make_wparam(40106, 0), 0);
  int width = 0, height = 0;
  // The saved PGMs hold 6 * 6 = 36 and 12 * 12 = 144 samples, one per pixel of each slice.
  EXPECT_EQ(shell_test::read_pgm(dir.file("segm/segm_IM1.pgm"), &width, &height).size(), 36u);
  EXPECT_EQ(shell_test::read_pgm(dir.file("segm/segm_IM2.pgm"), &width, &height).size(), 144u);
}

// Five series monitors are saved from the third one, which shows that the save walks every monitor
// and not just the one that got the command.
TEST_F(Monitor_Window, SaveStudyWritesFiveFoldersAndAppendsTheLog) {
  open();
  shell_test::write_text(dir.file("enhance_proc.log"), "EARLIER RUN\n");
  std::vector<Window> monitors;
  for (int m = 0; m < 5; ++m) monitors.push_back(series_monitor("segm 1 : IM1.dcm", result_value));
  session.then(headless::Script{}.box(box_ok, "Saved in:", dir.path().string()));
  send_message(monitors[2], msg_command, make_wparam(40106, 0), 0);
  // Each result folder gets one file per slice, named folder/folder_IMn.pgm, and each file is
  // checked for size and for one known pixel.
  for (const char* folder : result_folders) {
    for (int slice = 0; slice < 2; ++slice) {
      const std::string path =
          dir.file(std::string(folder) + "/" + folder + "_IM" + std::to_string(slice + 1) + ".pgm");
      int width = 0, height = 0;
      const std::vector<std::uint8_t> samples = shell_test::read_pgm(path, &width, &height);
      ASSERT_EQ(width, 6) << path;
      ASSERT_EQ(height, 6) << path;
      ASSERT_FALSE(samples.empty()) << path;
      EXPECT_EQ(samples[4 * 6 + 5], result_value(slice, 5, 4)) << path;
    }
  }
  const std::string log = shell_test::read_text(dir.file("enhance_proc.log"));
  // The earlier text must still open the log, so the save appends rather than rewriting.
  EXPECT_EQ(log.rfind("EARLIER RUN\n", 0), 0u);
  // The header is six backslashes and a newline, and it appears once per monitor saved.
  EXPECT_EQ(count_of(log, "\\\\\\\\\\\\\nZapis Monitora - "), 5);
  for (int m = 1; m <= 5; ++m) EXPECT_EQ(count_of(log, "Multiscale monitor nr : " + std::to_string(m) + ".\n"), 1);
  EXPECT_EQ(count_of(log, "zapis zakończony\n----------------\n"), 1);
}

// A sixth monitor exists, yet only five are written; the message box saying so comes before the
// "Saved in:" box.
TEST_F(Monitor_Window, SaveStudyOfSixMonitorsSavesFiveAndSaysSo) {
  open();
  std::vector<Window> monitors;
  for (int m = 0; m < 6; ++m) monitors.push_back(series_monitor("segm 1 : IM1.dcm", result_value));
  session.then(headless::Script{}
                   .box(box_ok, "Kestrova 1.0", "Only the first five series monitors were saved")
                   .box(box_ok, "Saved in:"));
  send_message(monitors[5], msg_command, make_wparam(40106, 0), 0);
  EXPECT_TRUE(std::filesystem::exists(dir.file("MUDD/MUDD_IM2.pgm")));
  const std::string log = shell_test::read_text(dir.file("enhance_proc.log"));
  EXPECT_EQ(count_of(log, "Zapis Monitora"), 5);
}

// A plain file named segm stands where the result folder should be, so creating that folder fails.
// The script then expects the failure box, the study-folder box and a file picker that moves the
// save elsewhere.
TEST_F(Monitor_Window, SaveStudyOffersAnotherFolderWhenTheStudyFolderFails) {
  open();
  const Window monitor = series_monitor("segm 1 : IM1.dcm", result_value);
  test_support::Temp_Dir elsewhere;
  // A file where the result folder should be makes the first write fail.
  shell_test::write_text(dir.file("segm"), "in the way");
  session.then(headless::Script{}
                   .box(box_ok, "Kestrova 1.0", "Could not write file segm_IM1.pgm\n Already saved")
                   .box(box_ok, "Can not save study", "Can not write in study directory")
                   .save_file(elsewhere.file("save_here.pgm"))
                   .box(box_ok, "Saved in:", elsewhere.path().string()));
  send_message(monitor, msg_command, make_wparam(40106, 0), 0);
  EXPECT_TRUE(std::filesystem::exists(elsewhere.file("segm/segm_IM2.pgm")));
  EXPECT_FALSE(std::filesystem::exists(elsewhere.file("enhance_proc.log")));  // logging is off there
  // The failure goes to the study's own log even though the results end up in the other folder.
  EXPECT_EQ(count_of(shell_test::read_text(dir.file("enhance_proc.log")), "Błąd zapisu - "), 1);
}

// Save_Study with no series monitor, only a single image's result (with a study open or
// none), has nothing to write: it says so and logs no save.
TEST_F(Monitor_Window, SaveStudyWithNothingToSaveSaysSo) {
  // Both passes use one fixture, so the second pass opens the study in the same dir; the checks on
  // dir hold only because the first pass wrote nothing there.
  for (bool study_open : {false, true}) {
    SCOPED_TRACE(study_open ? "a study open" : "no study open");
    test_support::Temp_Dir folder;
    if (study_open) open();
    const Window monitor = single_monitor_16(5, 3, folder.path().string());
    session.then(
        headless::Script{}.box(box_ok, "Kestrova 1.0", "Nothing was saved: no series monitor holds a result."));
    send_message(monitor, msg_command, make_wparam(40106, 0), 0);
    // Zero steps left proves that the scripted box was actually shown.
    EXPECT_EQ(headless::steps_left(), 0u);
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
    EXPECT_FALSE(std::filesystem::exists(dir.file("enhance_proc.log")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("segm")));
    // Destroys every MDI child, so the next pass starts with no windows left over.
    for (Window w : children_of(client)) send_message(client, msg_mdi_destroy, to_wparam(w));
  }
}

// The chosen name has two dots, yet only the final extension is replaced: res.v2.pgm gives
// res.v2_IM1.pgm and res.v2_IM2.pgm.
TEST_F(Monitor_Window, SaveSeriesNamesEachSliceAfterTheChosenFile) {
  open({"IM1.dcm", "IM2.dcm"});
  const Window monitor = series_monitor("MU-SE 1 : IM1.dcm", result_value);
  test_support::Temp_Dir out;
  session.then(headless::Script{}.save_file(out.file("res.v2.pgm")));
  send_message(monitor, msg_command, make_wparam(40012, 0), 0);
  for (int slice = 0; slice < 2; ++slice) {
    int width = 0, height = 0;
    const auto samples =
        shell_test::read_pgm(out.file("res.v2_IM" + std::to_string(slice + 1) + ".pgm"), &width, &height);
    ASSERT_EQ(samples.size(), 36u);
    EXPECT_EQ(samples[3 * 6 + 2], result_value(slice, 2, 3));
  }
  const std::string log = shell_test::read_text(dir.file("enhance_proc.log"));
  EXPECT_NE(log.find("Zapis RECON - "), std::string::npos);
  // The log names the chosen file and, right after it, the monitor number.
  EXPECT_NE(log.find(out.file("res.v2.pgm") + "\nMultiscale monitor nr : 1.\n"), std::string::npos);
  EXPECT_NE(log.find("zapis zakończony powodzeniem\n----------------\n"), std::string::npos);
}

// A series monitor whose slices have no source to name their files by writes nothing: it
// says so before asking for a name, and the log records no save.
TEST_F(Monitor_Window, SaveSeriesWithNothingToSaveSaysSo) {
  open({"IM1.dcm", "IM2.dcm"});
  const Window monitor = series_monitor("MU-SE 1 : IM1.dcm", result_value);
  // Clearing every slice's file name leaves nothing to derive output names from.
  for (Monitor_Slice& slice : Study_State.monitors.at(0)) slice.file.clear();
  // Only a message box is queued and no file picker, so asking for a name first would leave a step
  // unused.
  session.then(headless::Script{}.box(box_ok, "Kestrova 1.0", "Nothing was saved: the monitor holds no result."));
  send_message(monitor, msg_command, make_wparam(40012, 0), 0);
  EXPECT_EQ(headless::steps_left(), 0u);
  EXPECT_FALSE(std::filesystem::exists(dir.file("enhance_proc.log")));
}

// A slice that cannot be written (a folder at its name, which stops root too) is reported,
// the others are still written, and the log does not call the save a success.
TEST_F(Monitor_Window, SaveSeriesWithAFailedSliceIsNotLoggedAsASuccess) {
  open({"IM1.dcm", "IM2.dcm"});
  const Window monitor = series_monitor("MU-SE 1 : IM1.dcm", result_value);
  test_support::Temp_Dir out;
  // A directory at the first slice's output name makes that write fail whatever the process's
  // privileges.
  std::filesystem::create_directory(out.file("r_IM1.pgm"));
  session.then(
      headless::Script{}.save_file(out.file("r.pgm")).box(box_ok, "Kestrova 1.0", "Could not write file r.pgm"));
  send_message(monitor, msg_command, make_wparam(40012, 0), 0);
  EXPECT_EQ(headless::steps_left(), 0u);
  EXPECT_TRUE(std::filesystem::is_directory(out.file("r_IM1.pgm")));
  int width = 0, height = 0;
  EXPECT_EQ(shell_test::read_pgm(out.file("r_IM2.pgm"), &width, &height).size(), 36u);
  const std::string log = shell_test::read_text(dir.file("enhance_proc.log"));
  EXPECT_NE(log.find("Multiscale monitor nr : 1.\nBłąd zapisu - " + out.file("r_IM1.pgm") + "\n----------------\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("powodzeniem"), std::string::npos) << log;
}

// Save_Study on a full disk (a file-size limit, which stops root too): the first slice
// fails, the user is offered another folder, and the results saved before stay exactly
// as they were. Runs in a death test's child, which the limit ends with.
TEST_F(Monitor_Window, SaveStudyOnAFullDiskKeepsTheOlderResults) {
  // With 64 x 64 slices, each result PGM carries 4096 samples, which is more than the 2048-byte
  // limit set below, so the first slice write must fail.
  open({"IM1.dcm", "IM2.dcm"}, 64);
  const Window monitor = series_monitor("segm 1 : IM1.dcm", result_value);
  std::filesystem::create_directory(dir.file("segm"));
  // A tiny 1 x 1 PGM whose bytes must survive unchanged.
  const std::string older = "P5\n1 1\n255\n\x07";
  for (const char* name : {"segm/segm_IM1.pgm", "segm/segm_IM2.pgm"}) shell_test::write_text(dir.file(name), older);
  const auto save_on_full_disk = [&] {
    session.then(headless::Script{}
                     .box(box_ok, "Kestrova 1.0", "Could not write file segm_IM1.pgm\n Already saved")
                     .box(box_ok, "Can not save study", "Can not write in study directory")
                     .cancel_file());
    // The limit applies only in the death test's child, so the parent process keeps writing
    // normally; failing to set it counts as a failure.
    if (!test_support::limit_file_size(2048)) return 1;
    send_message(monitor, msg_command, make_wparam(40106, 0), 0);
    // A failed expectation in the child does not reach the parent, so it is folded into the exit
    // code with the scripted steps.
    bool failed = HasFailure() || headless::steps_left() != 0;
    for (const char* name : {"segm/segm_IM1.pgm", "segm/segm_IM2.pgm"}) {
      if (shell_test::read_text(dir.file(name)) == older) continue;
      std::fprintf(stderr, "%s changed\n", name);
      failed = true;
    }
    // Exactly two entries must remain, so no partial or temporary file may be left beside the
    // older results.
    if (std::distance(std::filesystem::directory_iterator(dir.file("segm")), {}) != 2) {
      std::fprintf(stderr, "files left beside the results\n");
      failed = true;
    }
    return failed ? 1 : 0;
  };
  // _Exit ends the child without running destructors, and the parent sees only the returned code.
  EXPECT_EXIT(std::_Exit(save_on_full_disk()), testing::ExitedWithCode(0), "");
}

TEST_F(Monitor_Window, SingleSixteenBitResultShowsSavesAndCloses) {
  // Without a study open, this is a lone 16-bit result window rather than a series.
  const Window monitor = single_monitor_16(5, 3);
  ASSERT_TRUE(monitor);
  EXPECT_EQ(Pipeline_Buffers.output_image16, nullptr);  // the window owns it now
  const auto* slice = static_cast<const Monitor_Slice*>(window_record(monitor));
  EXPECT_EQ(slice->is_series, 0);
  EXPECT_EQ(slice->high_bit, 12);
  update_window(monitor);
  // The expected grey works out to (1 * 5 + 3) * 16 = 128, shifted right by 4 gives 8.
  EXPECT_EQ(window_raster(monitor)->grey(3, 1), (((1 * 5 + 3) * 16) >> 4) & 255);
  session.then(headless::Script{}.save_file(dir.file("single.pgm")));
  // The command returns 1 once the file picker has supplied a name and the file has been written.
  EXPECT_EQ(send_message(monitor, msg_command, make_wparam(40012, 0), 0), 1);
  EXPECT_TRUE(std::filesystem::exists(dir.file("single.pgm")));
  // Paging does nothing here.
  send_message(monitor, msg_char, 'x');
  EXPECT_EQ(Study_State.slice_index, 0);
  command(frame, 12);
  EXPECT_FALSE(is_window(monitor));
}

// The three scripted dialogs answer 'u', 'o' and 'u' in turn. The last 'u' reopens dialog 138 with
// the earlier checks still set and is cancelled with control 2.
TEST_F(Monitor_Window, RatingsGoToTheStudyLog) {
  open();
  const Window monitor = series_monitor("MU-SE 1 : IM1.dcm", result_value);
  session.then(headless::Script{}
                   .dialog(138, {act::check(1046), act::check(1164), act::set_text(1157, "lewa"), act::click(1)})
                   .dialog(137, {act::click(1117), act::click(1155), act::click(1)})
                   .dialog(138, {act::expect_checked(1046, true), act::expect_checked(1164, true), act::click(2)}));
  send_message(monitor, msg_char, 'u');
  send_message(monitor, msg_char, 'o');
  send_message(monitor, msg_char, 'u');
  // The value 9 comes from the two boxes checked in the first dialog.
  EXPECT_EQ(Study_State.monitors[0][0].stroke_sites, 9);
  const std::string log = shell_test::read_text(dir.file("enhance_proc.log"));
  EXPECT_NE(log.find("WSKAZANIE UDARU - "), std::string::npos);
  EXPECT_NE(log.find("BADANIE NR 1\ndla pliku " + dir.file("IM1.dcm") + " miejsca z udarem :  LG  PG \nlewa\n"),
            std::string::npos);
  EXPECT_NE(log.find("dla pliku " + dir.file("IM1.dcm") +
                     " : ocena segmentacji 1  , ocena jakości -1 .\n\n\n"
                     "---------------------\n"),
            std::string::npos);
  // Only two separators appear, one per accepted dialog, so the cancelled third dialog logs
  // nothing.
  EXPECT_EQ(count_of(log, "\n---------------------\n"), 2);
  // After logging, both comment flags are expected to be cleared.
  EXPECT_FALSE(Observer_Rating.stroke_comment);
  EXPECT_FALSE(Observer_Rating.quality_comment);
}

// The ratings of an Analyze volume's slices, which share the volume's file, name the
// slice too: its number from 1, the one its saved results carry. A one-slice volume's
// ratings and results take the file alone.
TEST_F(Monitor_Window, RatingsOfAVolumeNameTheSliceAsItsResultsAre) {
  // Each case opens an Analyze volume, pages to the rated slice, rates it in both dialogs and then
  // saves as r.pgm.
  struct Case {
    const char* what;
    int slices;
    int rated;          // the slice rated, from 0
    const char* named;  // what the rating lines name
    const char* saved;  // the rated slice's file when saved as "r.pgm"
  };
  const Case cases[] = {
      {"first slice of three", 3, 0, "head.hdr, warstwa 1", "r_head_1.pgm"},
      {"third slice of three", 3, 2, "head.hdr, warstwa 3", "r_head_3.pgm"},
      {"one-slice volume", 1, 0, "head.hdr", "r_head.pgm"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test_support::Temp_Dir folder, out;
    const std::vector<std::uint16_t> words(std::size_t(6 * 6 * c.slices), 1000);
    const std::string volume =
        analyze_files::write(folder.path(), "head", 6, 6, c.slices, analyze_files::int16, false, words);
    session.then(headless::Script{}.open_file(volume));
    command(frame, 40078);
    ASSERT_EQ(Study_State.slices.size(), std::size_t(c.slices));
    const Window monitor = series_monitor("MU 1 : head.hdr", result_value);
    // Each 'x' pages forward one slice, so pressing it c.rated times lands on the zero-based slice
    // named in the case.
    for (int k = 0; k < c.rated; ++k) send_message(monitor, msg_char, 'x');
    session.then(headless::Script{}
                     .dialog(137, {act::click(1117), act::click(1155), act::click(1)})
                     .dialog(138, {act::check(1046), act::click(1)})
                     .save_file(out.file("r.pgm")));
    send_message(monitor, msg_char, 'o');
    send_message(monitor, msg_char, 'u');
    send_message(monitor, msg_command, make_wparam(40012, 0), 0);
    EXPECT_EQ(headless::steps_left(), 0u);
    const std::string log = shell_test::read_text(folder.file("enhance_proc.log"));
    EXPECT_NE(log.find(std::string("\ndla pliku ") + c.named + " : ocena segmentacji "), std::string::npos) << log;
    EXPECT_NE(log.find(std::string("\ndla pliku ") + c.named + " miejsca z udarem :  LG \n"), std::string::npos) << log;
    // The two ratings each write exactly one "dla pliku " line, and the save adds none.
    EXPECT_EQ(count_of(log, "dla pliku "), 2) << log;
    EXPECT_TRUE(std::filesystem::is_regular_file(out.file(c.saved)));
    // Closes every child so the next case opens its volume into an empty client.
    for (Window w : children_of(client)) send_message(client, msg_mdi_destroy, to_wparam(w));
  }
}

TEST_F(Monitor_Window, SeriesWithoutAStudyIsRefusedAndReleasesItsResults) {
  // A pending result with no study open must be refused and its buffer released, not handed to a
  // monitor.
  Study_State.pending8 = {static_cast<std::uint8_t*>(std::malloc(4))};
  Study_State.pending_is_series = 1;
  EXPECT_FALSE(open_monitor_window("MU-SE 1 : none"));
  EXPECT_TRUE(Study_State.pending8.empty());  // the sanitizer build checks they were freed
  EXPECT_TRUE(Study_State.monitors.empty());
}

TEST_F(Monitor_Window, ActivationRetitlesTheFrame) {
  open();
  const Window monitor = series_monitor("MU-SE 1 : IM1.dcm", result_value);
  // The frame title carries the study folder while the monitor is active.
  EXPECT_EQ(get_window_text(frame), "Kestrova 1.0 - " + dir.path().string());
  const Window study = children_of_class("MdiOpenChild").at(0);
  // Activating the study window switches the frame to the open-study menu, and reactivating the
  // monitor switches it back.
  send_message(client, msg_mdi_activate, to_wparam(study));
  EXPECT_EQ(get_menu(frame), Shell_Windows.menu_open);
  send_message(client, msg_mdi_activate, to_wparam(monitor));
  EXPECT_EQ(get_menu(frame), Shell_Windows.menu_recon);
}

TEST_F(Monitor_Window, NewStudyStartsTheProgramFromItsFolder) {
  std::vector<std::vector<std::string>> started;
  // The hook records the argument vector and reports exit code 0 instead of starting a process; it
  // is cleared before the asserts so later tests spawn normally.
  set_spawn_hook([&](const std::vector<std::string>& argv, bool) -> std::optional<int> {
    started.push_back(argv);
    return 0;
  });
  const Window monitor = single_monitor_16(4, 4);
  send_message(monitor, msg_command, make_wparam(40105, 0), 0);
  set_spawn_hook({});
  ASSERT_EQ(started.size(), 1u);
  // The single argument is the program path inside program_folder, with no study arguments.
  EXPECT_EQ(started[0], std::vector<std::string>{Shell_Windows.program_folder + "kestrova"});
}

}  // namespace
