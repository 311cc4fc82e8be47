// Saved results read back: the five result folders of a study, or one saved series.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "platform/message_box.h"
#include "platform/trace.h"
#include "tests/shell/run_fixture.h"

namespace {

using namespace platform;
namespace headless = platform::headless;
using run_test::shown;

int pattern = 0;  // which of the five results series_monitor draws
std::uint8_t result_value(int slice, int x, int y) { return std::uint8_t(pattern * 50 + slice * 7 + x * 3 + y); }

class Saved_Results : public run_test::Run_Fixture {
 protected:
  // A study of two 6 x 6 slices with five series monitors of known results, saved by
  // Save_Study into its result folders.
  void saved_study() {
    write_study(dir, {"IM1.dcm", "IM2.dcm"}, 6);
    study = open_study(dir.path().string());
    for (pattern = 0; pattern < 5; ++pattern) series_monitor("MU " + std::to_string(pattern), result_value);
    session.then(headless::Script{}.box(box_ok, "Saved in:"));
    command(series_monitors().front(), 40106);
    saved = series_monitors();
    clear_trace();
  }
  // Monitor k of the saved study and the monitor read back from its folder show the same.
  void expect_read_back(std::size_t first_new) {
    ASSERT_EQ(Study_State.monitors.size(), first_new + 5);
    for (std::size_t k = 0; k < 5; ++k) {
      SCOPED_TRACE(result_folders[k]);
      const auto& monitor = Study_State.monitors[first_new + k];
      EXPECT_EQ(get_window_text(monitor[0].window), std::string(result_folders[k]) + " ");
      for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(shown(monitor[i]), shown(Study_State.monitors[k][i]));
        EXPECT_EQ(monitor[i].from_saved, 1);
        EXPECT_EQ(monitor[i].is_series, 1);
      }
    }
  }
  std::string log() { return shell_test::read_text(dir.file("enhance_proc.log")); }

  test_support::Temp_Dir dir;
  headless::Session session;
  Window study;
  std::vector<Window> saved;
};

TEST_F(Saved_Results, SavedStudyOpensAsFiveMonitors) {
  saved_study();
  command(study, 40088);
  expect_read_back(5);
  EXPECT_TRUE(trace_contains("mdi_tile"));
  EXPECT_EQ(get_window_text(study), "Kestrova 1.0 - " + dir.file("MUDD"));
  EXPECT_TRUE(std::filesystem::equivalent(current_folder(), dir.file("MUDD")));
  const std::string text = log();
  EXPECT_NE(text.find("////////////////////\nOtworzyłem badanie RECON - "), std::string::npos);
  EXPECT_NE(
      text.find("\n" + dir.file("MUSE") + "\nOtwarte jest w oknie MultiscaleMonitor nr : 8\n\n////////////////////\n"),
      std::string::npos);
  std::size_t groups = 0;
  for (std::size_t p = text.find("Otworzyłem badanie RECON"); p != std::string::npos;
       p = text.find("Otworzyłem badanie RECON", p + 1))
    ++groups;
  EXPECT_EQ(groups, 5u);
}

// With only "segm" left, the file dialog proposes a file of the missing "MUSE" folder;
// a file chosen in a copy of the folders reads all five from the copy.
TEST_F(Saved_Results, MissingFoldersAreLookedForElsewhere) {
  saved_study();
  test_support::Temp_Dir copy;
  for (const char* name : result_folders) {
    std::filesystem::copy(dir.file(name), copy.file(name));
    if (std::string(name) != "segm") std::filesystem::remove_all(dir.file(name));
  }
  // The dialog's proposed name shows in the message of a dialog the script did not expect.
  std::string unexpected;
  headless::set_failure_handler([&](const std::string& message) { unexpected += message; });
  session.then(headless::Script{});
  command(study, 40088);
  headless::set_failure_handler([](const std::string& message) { ADD_FAILURE() << message; });
  EXPECT_NE(unexpected.find("open file dialog (preset \"choose_file_from_MUSE.pgm\")"), std::string::npos)
      << unexpected;
  EXPECT_EQ(Study_State.monitors.size(), 5u);
  session.then(headless::Script{}.open_file(copy.file("MUSE/MUSE_IM1.pgm")));
  command(study, 40088);
  expect_read_back(5);
  EXPECT_NE(log().find(copy.file("MUDD") + "\n"), std::string::npos);
  // A cancelled dialog reads nothing.
  session.then(headless::Script{}.cancel_file());
  command(study, 40088);
  EXPECT_EQ(Study_State.monitors.size(), 10u);
}

TEST_F(Saved_Results, FolderWithAnotherCountStopsTheReading) {
  saved_study();
  std::filesystem::remove(dir.file("MUDE/MUDE_IM2.pgm"));
  session.then(headless::Script{}.box(box_ok, dir.file("MUDE").c_str(), "Różna liczba obrazów DICOM i RECON!"));
  command(study, 40088);
  EXPECT_EQ(Study_State.monitors.size(), 7u);
  EXPECT_FALSE(trace_contains("mdi_tile"));
}

// A saved file that cannot be read, or that does not fit its slice, leaves the slice empty.
TEST_F(Saved_Results, UnfitFileLeavesItsSliceEmpty) {
  saved_study();
  shell_test::write_pgm(dir.file("segm/segm_IM2.pgm"), 5, 5, [](int, int) { return std::uint8_t(9); });
  session.then(headless::Script{}.box(box_ok, "Kestrova 1.0", "Could not read file segm_IM2.pgm!"));
  command(study, 40088);
  ASSERT_EQ(Study_State.monitors.size(), 10u);
  EXPECT_EQ(shown(Study_State.monitors[5][1]), std::vector<std::uint8_t>(36, 0));
  EXPECT_EQ(shown(Study_State.monitors[5][0]), shown(Study_State.monitors[0][0]));
}

TEST_F(Saved_Results, SavedSeriesOpensAsOneMonitor) {
  saved_study();
  session.then(headless::Script{}.cancel_file());
  command(study, 40107);
  EXPECT_EQ(Study_State.monitors.size(), 5u);
  session.then(headless::Script{}.open_file(dir.file("MUPP/MUPP_IM2.pgm")));
  command(study, 40107);
  ASSERT_EQ(Study_State.monitors.size(), 6u);
  const auto& monitor = Study_State.monitors.back();
  EXPECT_EQ(get_window_text(monitor[0].window), "MultiscaleMonitor");
  // Placed where the monitors of a saved study are.
  EXPECT_EQ(window_rect(monitor[0].window).left, 520);
  EXPECT_EQ(window_rect(monitor[0].window).top, 0);
  for (std::size_t i = 0; i < 2; ++i) EXPECT_EQ(shown(monitor[i]), shown(Study_State.monitors[3][i]));
  // A folder of another count.
  test_support::Temp_Dir other;
  shell_test::write_pgm(other.file("r_IM1.pgm"), 6, 6, [](int, int) { return std::uint8_t(1); });
  session.then(
      headless::Script{}.open_file(other.file("r_IM1.pgm")).box(box_ok, "Błąd", "Różna liczba obrazów DICOM i RECON!"));
  command(study, 40107);
  EXPECT_EQ(Study_State.monitors.size(), 6u);
}

// Every slice of a study is saved under a name of its own and read back in slice order:
// the slices of an Analyze volume share its file, so each takes the volume's name and its
// slice number; a DICOM study's results keep the names of its slice files.
TEST_F(Saved_Results, EverySliceIsSavedUnderItsOwnNameAndReadBackInOrder) {
  enum class Save { study, series };
  struct Case {
    const char* what;
    bool volume;
    std::vector<std::string> stems;  // the slices' names in the saved files, in slice order
    Save save;
  };
  const Case cases[] = {
      {"Analyze volume, Save_Study", true, {"head_1", "head_2", "head_3"}, Save::study},
      {"Analyze volume, Save_Series", true, {"head_1", "head_2", "head_3"}, Save::series},
      {"DICOM study, Save_Study", false, {"IM1", "IM2", "IM10"}, Save::study},
      {"DICOM study, Save_Series", false, {"IM1", "IM2", "IM10"}, Save::series},
  };
  const auto fixture = [](const char* name) { return test_support::fixture_dir() / "images" / name; };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test_support::Temp_Dir folder, out;
    std::string chosen;
    if (c.volume) {
      // A volume nibabel wrote: 5 x 4 x 3 signed samples.
      std::filesystem::copy_file(fixture("analyze_int16_le.hdr"), folder.file("head.hdr"));
      std::filesystem::copy_file(fixture("analyze_int16_le.img"), folder.file("head.img"));
      chosen = folder.file("head.hdr");
    } else {
      write_study(folder, {"IM1.dcm", "IM2.dcm", "IM10.dcm"}, 6);
      chosen = folder.file("IM2.dcm");
    }
    session.then(headless::Script{}.open_file(chosen));
    command(frame, 40078);
    const Window opened = active_child();
    ASSERT_EQ(Study_State.slices.size(), 3u);
    for (pattern = 0; pattern < 5; ++pattern) series_monitor("MU " + std::to_string(pattern), result_value);
    // The files a save leaves in `where`, named "<prefix>_<stem>.pgm".
    const auto expect_files = [&](const std::string& where, const std::string& prefix) {
      std::vector<std::string> expected, found;
      for (const std::string& stem : c.stems) expected.push_back(prefix + "_" + stem + ".pgm");
      for (const auto& entry : std::filesystem::directory_iterator(where))
        found.push_back(entry.path().filename().string());
      std::sort(expected.begin(), expected.end());
      std::sort(found.begin(), found.end());
      EXPECT_EQ(found, expected) << where;
    };
    if (c.save == Save::study) {
      session.then(headless::Script{}.box(box_ok, "Saved in:", folder.path().string()));
      command(series_monitors().front(), 40106);
      for (const char* name : result_folders) expect_files(folder.file(name), name);
      command(opened, 40088);
      ASSERT_EQ(Study_State.monitors.size(), 10u);
    } else {
      session.then(headless::Script{}.save_file(out.file("r.pgm")));
      command(series_monitors()[2], 40012);
      expect_files(out.path().string(), "r");
      session.then(headless::Script{}.open_file(out.file("r_" + c.stems[1] + ".pgm")));
      command(opened, 40107);
      ASSERT_EQ(Study_State.monitors.size(), 6u);
    }
    EXPECT_EQ(headless::steps_left(), 0u);
    // Each monitor read back shows, slice by slice, what the saved one showed.
    const std::size_t read = Study_State.monitors.size() - 5;
    for (std::size_t k = 0; k < read; ++k)
      for (std::size_t i = 0; i < 3; ++i) {
        const auto& saved_monitor = Study_State.monitors[c.save == Save::study ? k : 2];
        EXPECT_EQ(shown(Study_State.monitors[5 + k][i]), shown(saved_monitor[i])) << "monitor " << k << ", slice " << i;
      }
    for (Window w : children_of(client)) send_message(client, msg_mdi_destroy, to_wparam(w));
  }
}

}  // namespace
