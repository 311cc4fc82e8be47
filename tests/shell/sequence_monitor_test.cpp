// The sequence monitor: a hidden study window and a hidden pair of monitors per DICOM file
// of the folder, 'm' and 'n' paging through the pairs, CloseAll closing them.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/message_box.h"
#include "platform/paths.h"
#include "shell/image_passes.h"
#include "tests/shell/run_fixture.h"

namespace {

using namespace platform;
namespace headless = platform::headless;

class Sequence_Monitor_Test : public run_test::Run_Fixture {
 protected:
  // A single image of the folder shown in a study window: the launcher of the command.
  Window open_single(const std::string& path) {
    EXPECT_NE(open_image_file(path.c_str()), 0);
    Study_State.run_number = 1;
    return open_image_window(path, Shell_Windows.child_style);
  }
  std::vector<Window> visible(const std::string& class_name) {
    std::vector<Window> out;
    for (Window w : children_of_class(class_name))
      if (is_visible(w)) out.push_back(w);
    return out;
  }
  // The pair of file i shown, and no other monitor.
  void expect_pair_shown(std::size_t i) {
    std::vector<Window> expected = {Sequence_Monitor.histogram_windows[i + 1], Sequence_Monitor.multiscale_windows[i]};
    std::vector<Window> shown = visible("MdiReconChild");
    std::sort(expected.begin(), expected.end(), [](Window a, Window b) { return a.id < b.id; });
    std::sort(shown.begin(), shown.end(), [](Window a, Window b) { return a.id < b.id; });
    EXPECT_EQ(shown, expected) << "file " << i;
  }
  void key(Window w, unsigned character) { send_message(w, msg_char, character); }

  test_support::Temp_Dir dir;
};

TEST_F(Sequence_Monitor_Test, ThreePhantomSlices) {
  const std::string folder = phantom_study();
  if (folder.empty()) GTEST_SKIP() << "python3 with pydicom and numpy not available";
  const Window launcher = open_single(join_path(folder, "slice02.dcm"));
  headless::Session session;
  EXPECT_EQ(command(launcher, 40072), 0);

  EXPECT_TRUE(is_iconic(launcher));
  EXPECT_TRUE(Study_State.slice_files.empty());  // the open study's list is not touched
  ASSERT_EQ(Sequence_Monitor.count, 3);
  EXPECT_EQ(children_of_class("MdiOpenChild").size(), 4u);
  EXPECT_EQ(children_of_class("MdiReconChild").size(), 6u);
  for (int i = 0; i < 3; ++i) {
    const std::string name = "slice0" + std::to_string(i + 1) + ".dcm";
    const Window study = Sequence_Monitor.study_windows[std::size_t(i)];
    EXPECT_EQ(get_window_text(study), join_path(folder, name));
    EXPECT_FALSE(is_visible(study));
    EXPECT_EQ(get_window_text(Sequence_Monitor.histogram_windows[std::size_t(i) + 1]), "HistogramMonitor 1 : " + name);
    EXPECT_EQ(get_window_text(Sequence_Monitor.multiscale_windows[std::size_t(i)]), "MultiscaleMonitor 2 : " + name);
    EXPECT_EQ(window_rect(Sequence_Monitor.multiscale_windows[std::size_t(i)]).left, 520);
  }
  expect_pair_shown(0);
  EXPECT_EQ(current_cursor(), Cursor::arrow);

  // 'n' right after Start shows the last file's pair; 'm' cycles back round.
  key(launcher, 'n');
  expect_pair_shown(2);
  for (std::size_t expected : {0u, 1u, 2u, 0u}) {
    key(launcher, 'm');
    expect_pair_shown(expected);
  }
  key(Sequence_Monitor.multiscale_windows[0], 'n');  // the monitors take the keys too
  expect_pair_shown(2);

  EXPECT_EQ(command(launcher, 40073), 0);
  EXPECT_EQ(children_of_class("MdiOpenChild"), std::vector<Window>{launcher});
  EXPECT_TRUE(children_of_class("MdiReconChild").empty());
  EXPECT_EQ(Sequence_Monitor.count, 0);
  EXPECT_EQ(Sequence_Monitor.position, 0);
  key(launcher, 'm');  // nothing left to page through
  key(launcher, 'n');
  EXPECT_TRUE(children_of_class("MdiReconChild").empty());
}

// With a study open, each hidden window still shows its own file, and closing them leaves
// the study's slices alone.
TEST_F(Sequence_Monitor_Test, StartFromAnOpenStudy) {
  write_study(dir, {"IM1.dcm", "IM2.dcm"}, 16);
  const Window study = open_study(dir.path().string());
  ASSERT_EQ(Study_State.slices.size(), 2u);
  send_message(study, msg_char, 'x');  // the study shows its second slice
  headless::Session session;
  EXPECT_EQ(command(study, 40072), 0);
  ASSERT_EQ(Sequence_Monitor.count, 2);
  EXPECT_EQ(Study_State.slice_files.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    const auto* view = static_cast<const Slice_View*>(window_record(Sequence_Monitor.study_windows[i]));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->is_series, 0);
    EXPECT_NE(view->pixels16, Study_State.slices[i].pixels16);
  }
  EXPECT_EQ(command(study, 40073), 0);
  EXPECT_EQ(children_of_class("MdiOpenChild"), std::vector<Window>{study});
  ASSERT_EQ(Study_State.slices.size(), 2u);
  for (const Slice_View& slice : Study_State.slices) EXPECT_NE(slice.pixels16, nullptr);
}

// The caption of a single image after a window/level preset ends in " W/L 120/40": the
// folder and the monitors' names come from the window's file, not from its caption.
TEST_F(Sequence_Monitor_Test, StartAfterAPresetTakesTheFolderOfTheFile) {
  write_study(dir, {"IM1.dcm", "IM2.dcm"}, 16);
  const Window launcher = open_single(dir.file("IM2.dcm"));
  shell_test::write_pgm(dir.file("other.pgm"), 4, 4, [](int x, int y) { return std::uint8_t(x + y); });
  const Window other = open_single(dir.file("other.pgm"));
  command(launcher, 40095);
  send_message(client, msg_mdi_activate, to_wparam(other));
  send_message(client, msg_mdi_activate, to_wparam(launcher));
  EXPECT_EQ(get_window_text(launcher), "Process : IM2.dcm W/L 120/40");
  EXPECT_EQ(get_window_text(frame), "Kestrova 1.0 - IM2.dcm");
  headless::Session session;
  EXPECT_EQ(command(launcher, 40072), 0);
  ASSERT_EQ(Sequence_Monitor.count, 2);
  EXPECT_EQ(get_window_text(Sequence_Monitor.histogram_windows[1]), "HistogramMonitor 1 : IM1.dcm");
  EXPECT_EQ(get_window_text(Sequence_Monitor.multiscale_windows[1]), "MultiscaleMonitor 2 : IM2.dcm");
  EXPECT_EQ(get_window_text(frame), "Kestrova 1.0 - MultiscaleMonitor 2 : IM2.dcm");
  EXPECT_EQ(command(launcher, 40073), 0);
}

// An 8-bit DICOM file (8 bits allocated and stored) of the folder is read into 16-bit
// samples like every DICOM file: the command does not stop at it, and the files after it
// are processed.
TEST_F(Sequence_Monitor_Test, EightBitDicomFileDoesNotStopTheCommand) {
  write_study(dir, {"IM1.dcm", "IM3.dcm"}, 64);
  {
    Dicom_Builder b;
    b.preamble().meta("1.2.840.10008.1.2.1");
    b.el(0x0028, 0x0002, "US", b.us({1}));
    b.el(0x0028, 0x0004, "CS", Dicom_Builder::text("MONOCHROME2"));
    b.el(0x0028, 0x0010, "US", b.us({64}));
    b.el(0x0028, 0x0011, "US", b.us({64}));
    b.el(0x0028, 0x0100, "US", b.us({8}));
    b.el(0x0028, 0x0101, "US", b.us({8}));
    b.el(0x0028, 0x0102, "US", b.us({7}));
    b.el(0x0028, 0x0103, "US", b.us({0}));
    std::vector<std::uint8_t> pixels;
    for (int i = 0; i < 64 * 64; ++i) pixels.push_back(std::uint8_t(i));
    b.el(0x7FE0, 0x0010, "OB", pixels);
    b.save(dir.file("IM2.dcm"));
  }
  const Window launcher = open_single(dir.file("IM1.dcm"));
  headless::Session session;
  EXPECT_EQ(command(launcher, 40072), 0);
  ASSERT_EQ(Sequence_Monitor.count, 3);
  EXPECT_EQ(children_of_class("MdiOpenChild").size(), 4u);
  const auto* eight = static_cast<const Slice_View*>(window_record(Sequence_Monitor.study_windows[1]));
  ASSERT_NE(eight, nullptr);
  ASSERT_NE(eight->pixels16, nullptr);
  EXPECT_EQ(eight->high_bit, 8);
  EXPECT_EQ(eight->pixels16[255], 255);
  EXPECT_EQ(eight->pixels16[256], 0);
  EXPECT_EQ(get_window_text(Sequence_Monitor.multiscale_windows[0]), "MultiscaleMonitor 2 : IM1.dcm");
  for (std::size_t i : {0u, 2u})
    EXPECT_EQ(get_window_text(Sequence_Monitor.histogram_windows[i + 1]),
              "HistogramMonitor 1 : IM" + std::to_string(i + 1) + ".dcm");
  EXPECT_EQ(command(launcher, 40073), 0);
  EXPECT_EQ(children_of_class("MdiOpenChild"), std::vector<Window>{launcher});
}

TEST_F(Sequence_Monitor_Test, UnreadableFileIsReportedAndTheRestGoOn) {
  write_study(dir, {"IM1.dcm", "IM3.dcm"}, 16);
  shell_test::write_text(dir.file("IM2.dcm"), "not a DICOM file");
  const Window launcher = open_single(dir.file("IM1.dcm"));
  headless::Session session(headless::Script{}.box(box_ok, "czas2", dir.file("IM2.dcm") + " NIE WCZYTALEM"));
  EXPECT_EQ(command(launcher, 40072), 0);
  ASSERT_EQ(Sequence_Monitor.count, 3);
  EXPECT_TRUE(is_window(Sequence_Monitor.study_windows[0]));
  EXPECT_FALSE(Sequence_Monitor.study_windows[1]);
  EXPECT_TRUE(is_window(Sequence_Monitor.study_windows[2]));
  EXPECT_EQ(children_of_class("MdiOpenChild").size(), 3u);
  for (int i = 0; i < 4; ++i) key(launcher, i % 2 ? 'n' : 'm');  // paging passes the empty file
  EXPECT_EQ(command(launcher, 40073), 0);
  EXPECT_EQ(children_of_class("MdiOpenChild"), std::vector<Window>{launcher});
  EXPECT_TRUE(children_of_class("MdiReconChild").empty());
}

TEST_F(Sequence_Monitor_Test, FolderOfMoreThan255Files) {
  std::vector<std::string> names;
  for (int i = 1; i <= 260; ++i) names.push_back("IM" + std::to_string(i) + ".dcm");
  write_study(dir, names, 4);
  const Window launcher = open_single(dir.file("IM1.dcm"));
  headless::Session session;
  EXPECT_EQ(command(launcher, 40072), 0);
  ASSERT_EQ(Sequence_Monitor.count, 260);
  EXPECT_EQ(children_of_class("MdiReconChild").size(), 520u);
  EXPECT_EQ(children_of_class("MdiOpenChild").size(), 261u);
  EXPECT_EQ(get_window_text(Sequence_Monitor.study_windows[259]), dir.file("IM260.dcm"));
  key(launcher, 'n');
  EXPECT_EQ(Sequence_Monitor.position, 259);
  expect_pair_shown(259);
  EXPECT_EQ(get_window_text(Sequence_Monitor.histogram_windows[260]), "HistogramMonitor 1 : IM260.dcm");
  EXPECT_EQ(command(launcher, 40073), 0);
  EXPECT_EQ(children_of_class("MdiOpenChild").size(), 1u);
}

// A RAW image with a header offset is read from its copy "out_temp.raw" in the current
// folder, and its window is named after the copy. Start takes the DICOM files of the
// chosen file's folder, also after another image opened elsewhere moved the current
// folder into another study's.
TEST_F(Sequence_Monitor_Test, StartFromARawWithAHeaderTakesTheChosenFilesFolder) {
  test_support::Temp_Dir elsewhere;
  write_study(dir, {"IM1.dcm", "IM2.dcm"}, 16);
  write_study(elsewhere, {"B1.dcm", "B2.dcm", "B3.dcm"}, 16);
  shell_test::write_text(dir.file("scan.raw"), run_test::raw_with_header(16, 100));
  headless::Session session(
      headless::Script{}.open_file(dir.file("scan.raw")).dialog(101, run_test::raw_header_answers(16, 100)));
  command(frame, 40005);
  const Window launcher = active_child();
  ASSERT_EQ(get_window_text(launcher), "out_temp.raw");
  shell_test::write_pgm(elsewhere.file("other.pgm"), 4, 4, [](int x, int y) { return std::uint8_t(x + y); });
  session.then(headless::Script{}.open_file(elsewhere.file("other.pgm")));
  command(frame, 40005);
  ASSERT_TRUE(std::filesystem::equivalent(current_folder(), elsewhere.path()));

  EXPECT_EQ(command(launcher, 40072), 0);
  ASSERT_EQ(Sequence_Monitor.count, 2);
  for (std::size_t i = 0; i < 2; ++i)
    EXPECT_EQ(get_window_text(Sequence_Monitor.study_windows[i]), dir.file("IM" + std::to_string(i + 1) + ".dcm"));
  EXPECT_EQ(get_window_text(Sequence_Monitor.multiscale_windows[1]), "MultiscaleMonitor 2 : IM2.dcm");
  EXPECT_EQ(command(launcher, 40073), 0);
}

TEST_F(Sequence_Monitor_Test, FolderThatCannotBeListed) {
  std::filesystem::create_directory(dir.path() / "gone");
  const Window launcher = open_single([&] {
    shell_test::write_pgm(dir.file("gone/a.pgm"), 8, 8, [](int x, int y) { return std::uint8_t(x * y); });
    return dir.file("gone/a.pgm");
  }());
  std::filesystem::remove_all(dir.path() / "gone");
  headless::Session session(headless::Script{}.box(box_ok, "Błąd", "Błąd odczytu plikow w katalogu"));
  EXPECT_EQ(command(launcher, 40072), 0);
  EXPECT_EQ(Sequence_Monitor.count, 0);
}

}  // namespace
