// A study opened again under another spelling of its folder (a trailing or doubled
// separator, "." or "..", a link to the folder) is the same study: the monitors made
// before page with it. A monitor of another study (another folder with files of the same
// names, or the same folder with other files) keeps the slice it shows.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/message_box.h"
#include "platform/paint.h"
#include "tests/images/analyze_files.h"
#include "tests/shell/run_fixture.h"

namespace {

using namespace platform;
namespace headless = platform::headless;
namespace fs = std::filesystem;

std::uint8_t result_value(int slice, int x, int y) { return std::uint8_t(slice * 40 + x * 3 + y); }

enum class Study { dicom, analyze };
enum class Opened { file_dialog, study_folder };  // Open_Study, or the folder as the patients list opens it

struct Case {
  const char* name;
  Study study;
  Opened opened;
  // Below the test's folder: the file chosen in Open_Study, or the folder opened. The
  // study itself lies in parent/study, a copy of it in copy; link leads to the study,
  // link_to_copy to the copy.
  const char* second;
  bool rename_last;  // the study's last slice renamed before the second opening
  int opened_at;     // the slice shown after the second opening
  bool follows;      // the first opening's monitor pages with the study
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class Study_Folder_Spellings : public run_test::Run_Fixture, public testing::WithParamInterface<Case> {
 protected:
  // The study (IM1.dcm to IM3.dcm, or the three slices of head.hdr) written into `folder`.
  static void write_study_into(const fs::path& folder, Study study) {
    fs::create_directories(folder);
    if (study == Study::analyze) {
      std::vector<std::uint16_t> words;
      for (int z = 0; z < 3; ++z)
        for (int i = 0; i < 64; ++i) words.push_back(std::uint16_t(1000 + 10 * z + i));
      analyze_files::write(folder, "head", 8, 8, 3, analyze_files::int16, false, words);
      analyze_files::write(folder, "other", 8, 8, 3, analyze_files::int16, false, words);
      return;
    }
    for (const char* name : {"IM1.dcm", "IM2.dcm", "IM3.dcm"})
      shell_test::write_ct_slice((folder / name).string(), 8, [](int x, int y) { return std::uint16_t(1000 + 10 * x + y); });
  }

  // Open_Study with the file chosen; the study open before, if any, closed with OK.
  Window open_through_dialog(const std::string& path, bool closing) {
    headless::Script script;
    script.open_file(path);
    if (closing) script.box(box_ok, "Closing");
    session.then(script);
    command(frame, 40078);
    return children_of_class("MdiOpenChild").back();
  }

  test_support::Temp_Dir dir;
  headless::Session session;
};

// The monitor shows slice `slice` of the study it was made from, named `file`.
void expect_monitor_at(Window monitor, std::size_t slice, const std::string& file, const char* when) {
  SCOPED_TRACE(when);
  EXPECT_EQ(window_record(monitor), &Study_State.monitors.at(0).at(slice));
  EXPECT_EQ(get_window_text(monitor), "MA1 : " + file);
  update_window(monitor);
  ASSERT_NE(window_raster(monitor), nullptr);
  EXPECT_EQ(window_raster(monitor)->grey(5, 2), result_value(int(slice), 5, 2));
}

TEST_P(Study_Folder_Spellings, MonitorsPageWithTheirStudyAlone) {
  const Case& c = GetParam();
  const fs::path study_folder = dir.path() / "parent" / "study";
  write_study_into(study_folder, c.study);
  write_study_into(dir.path() / "copy", c.study);
  fs::create_directories(dir.path() / "parent" / "x");
  fs::create_directory_symlink(study_folder, dir.path() / "link");
  fs::create_directory_symlink(dir.path() / "copy", dir.path() / "link_to_copy");
  const bool dicom = c.study == Study::dicom;
  auto slice_file = [&](std::size_t i) {
    return dicom ? "IM" + std::to_string(i + 1) + ".dcm" : std::string("head.hdr");
  };

  // First opened as the file dialog gives it, with a monitor paged to the last slice.
  open_through_dialog((study_folder / (dicom ? "IM1.dcm" : "head.hdr")).string(), false);
  ASSERT_EQ(Study_State.slices.size(), 3u);
  const Window monitor = series_monitor("MA1 : " + slice_file(0), result_value);
  send_message(monitor, msg_char, 'x');
  send_message(monitor, msg_char, 'x');
  expect_monitor_at(monitor, 2, slice_file(2), "paged to the last slice");

  if (c.rename_last) fs::rename(study_folder / "IM3.dcm", study_folder / "IM4.dcm");
  const std::string second = dir.path().string() + "/" + c.second;
  if (c.opened == Opened::study_folder) session.then(headless::Script{}.box(box_ok, "Closing"));
  const Window study = c.opened == Opened::file_dialog ? open_through_dialog(second, true) : open_study(second);
  ASSERT_TRUE(is_window(study));
  ASSERT_EQ(Study_State.slices.size(), 3u);
  EXPECT_EQ(Study_State.slice_index, c.opened_at);
  EXPECT_EQ(headless::steps_left(), 0u);

  // A newer monitor closed: the one left follows the open study's slice if it shows that study.
  const Window newer = series_monitor("MB1 : newer", result_value);
  send_message(client, msg_mdi_destroy, to_wparam(newer));
  ASSERT_EQ(Study_State.monitors.size(), 1u);
  int expected = c.opened_at;
  expect_monitor_at(monitor, c.follows ? std::size_t(expected) : 2, slice_file(c.follows ? expected : 2),
                    "a newer monitor closed");

  // Paged from the monitor: the study pages with it, or neither moves.
  send_message(monitor, msg_char, 'x');
  if (c.follows) {
    expected = (expected + 1) % 3;
    EXPECT_EQ(window_record(study), &Study_State.slices[std::size_t(expected)]);
  }
  EXPECT_EQ(Study_State.slice_index, expected);
  expect_monitor_at(monitor, c.follows ? std::size_t(expected) : 2, slice_file(c.follows ? expected : 2),
                    "'x' in the monitor");

  // Paged from the study window: the monitor follows, or keeps its slice.
  send_message(study, msg_char, 'z');
  expected = (expected + 2) % 3;
  EXPECT_EQ(Study_State.slice_index, expected);
  expect_monitor_at(monitor, c.follows ? std::size_t(expected) : 2, slice_file(c.follows ? expected : 2),
                    "'z' in the study window");
}

const Case cases[] = {
    {"DicomWithATrailingSeparator", Study::dicom, Opened::file_dialog, "parent/study//IM2.dcm", false, 1, true},
    {"DicomThroughDot", Study::dicom, Opened::file_dialog, "parent/./study/IM2.dcm", false, 1, true},
    {"DicomThroughASiblingsDotDot", Study::dicom, Opened::file_dialog, "parent/x/../study/IM2.dcm", false, 1, true},
    {"DicomWithADoubledSeparator", Study::dicom, Opened::file_dialog, "parent//study/IM2.dcm", false, 1, true},
    {"DicomThroughALink", Study::dicom, Opened::file_dialog, "link/IM2.dcm", false, 1, true},
    {"DicomFolderWithATrailingSeparator", Study::dicom, Opened::study_folder, "parent/study/", false, 0, true},
    {"DicomFolderThroughALink", Study::dicom, Opened::study_folder, "link", false, 0, true},
    {"AnalyzeWithATrailingSeparator", Study::analyze, Opened::file_dialog, "parent/study//head.hdr", false, 0, true},
    {"AnalyzeThroughALink", Study::analyze, Opened::file_dialog, "link/head.hdr", false, 0, true},
    {"AnalyzeThroughDot", Study::analyze, Opened::file_dialog, "parent/./study/head.hdr", false, 0, true},
    // Another study: its monitors keep their slice.
    {"DicomCopyElsewhere", Study::dicom, Opened::file_dialog, "copy/IM2.dcm", false, 1, false},
    {"DicomCopyThroughALink", Study::dicom, Opened::file_dialog, "link_to_copy/IM2.dcm", false, 1, false},
    {"DicomFolderCopyElsewhere", Study::dicom, Opened::study_folder, "copy/", false, 0, false},
    {"DicomSameFolderOtherFiles", Study::dicom, Opened::file_dialog, "parent/study/IM2.dcm", true, 1, false},
    {"AnalyzeCopyElsewhere", Study::analyze, Opened::file_dialog, "copy/head.hdr", false, 0, false},
    {"AnalyzeCopyThroughALink", Study::analyze, Opened::file_dialog, "link_to_copy/head.hdr", false, 0, false},
    {"AnalyzeOtherVolumeInTheFolder", Study::analyze, Opened::file_dialog, "parent/study/other.hdr", false, 0, false},
};

INSTANTIATE_TEST_SUITE_P(Spellings, Study_Folder_Spellings, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
