// Commands on a study's windows keep to the folder its slices were read from, whatever
// file was opened since: its results and log lines go there, and the folder of the file
// opened later (another study with slices of the same names, its own results and log) is
// left byte for byte as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "pipeline/processing_options.h"
#include "platform/dialog.h"
#include "platform/message_box.h"
#include "platform/paint.h"
#include "platform/system.h"
#include "tests/shell/run_fixture.h"

namespace {

using namespace platform;
namespace headless = platform::headless;
namespace act = platform::headless::act;
namespace fs = std::filesystem;

enum class Command { save_study, save_series, quality_rating, stroke_rating, run, open_saved_study, open_saved_series };

struct Case {
  const char* name;
  Command command;
  bool readable;              // the file of the other study opened last can be read
  const char* logged;         // what the command appends to the study's own log
  const char* saved_file;     // what it writes into the study's folder, or null
  std::size_t read_monitors;  // monitors it reads back from the study's saved results
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

std::uint8_t result_value(int slice, int x, int y) { return std::uint8_t(slice * 40 + x * 3 + y); }
constexpr std::uint8_t own_saved = 9, other_saved = 7;  // the two studies' earlier results

using Contents = std::map<std::string, std::string>;

// Every file and folder below `folder`, files with their bytes.
Contents contents(const fs::path& folder) {
  Contents out;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    out[entry.path().lexically_relative(folder).string()] =
        entry.is_directory() ? std::string("<folder>") : shell_test::read_text(entry.path().string());
  return out;
}

// The entries added, removed or changed since `before`.
std::vector<std::string> changes(const Contents& before, const Contents& now) {
  std::vector<std::string> out;
  for (const auto& [name, bytes] : now)
    if (auto it = before.find(name); it == before.end() || it->second != bytes) out.push_back(name);
  for (const auto& [name, bytes] : before)
    if (!now.count(name)) out.push_back(name + " (removed)");
  return out;
}

// Five result folders of two 64 x 64 results each.
void write_results(const test_support::Temp_Dir& dir, std::uint8_t (*value)(int x, int y)) {
  for (const char* name : result_folders) {
    fs::create_directory(dir.file(name));
    for (const char* slice : {"IM1", "IM2"})
      shell_test::write_pgm(dir.file(std::string(name) + "/" + name + "_" + slice + ".pgm"), 64, 64, value);
  }
}

class Study_Results_Folder : public run_test::Run_Fixture, public testing::WithParamInterface<Case> {
 protected:
  // Study A opened with five series monitors, then a file of study B opened with File > Open.
  void open_both(bool readable) {
    write_study(a, {"IM1.dcm", "IM2.dcm"}, 64);
    study = open_study(a.path().string());
    for (int m = 0; m < 5; ++m) series_monitor("MU " + std::to_string(m), result_value);
    write_study(b, {"IM1.dcm", "IM2.dcm"}, 64);
    write_results(b, [](int, int) { return other_saved; });
    shell_test::write_text(b.file("enhance_proc.log"), "the other study's log\n");
    shell_test::write_text(b.file("broken.dcm"), "not an image");
    before = contents(b.path());
    headless::Script open;
    open.open_file(b.file(readable ? "IM1.dcm" : "broken.dcm"));
    if (!readable) open.box(box_ok, "Kestrova 1.0", "Could not read file broken.dcm!");
    session.then(open);
    command(frame, 40005);
    ASSERT_EQ(Study_State.study_folder, b.path().string());
  }

  void run(Command c) {
    const Window monitor = series_monitors().front();
    switch (c) {
      case Command::save_study:
        session.then(headless::Script{}.box(box_ok, "Saved in:", a.path().string()));
        command(monitor, 40106);
        break;
      case Command::save_series:
        session.then(headless::Script{}.save_file(elsewhere.file("r.pgm")));
        command(monitor, 40012);
        break;
      case Command::quality_rating:
        session.then(headless::Script{}.dialog(137, {act::click(1117), act::click(1155), act::click(1)}));
        send_message(monitor, msg_char, 'o');
        break;
      case Command::stroke_rating:
        session.then(headless::Script{}.dialog(138, {act::check(1046), act::click(1)}));
        send_message(monitor, msg_char, 'u');
        break;
      case Command::run:
        command(study, 40086);
        break;
      case Command::open_saved_study:
        write_results(a, [](int, int) { return own_saved; });
        command(study, 40088);
        break;
      case Command::open_saved_series:
        write_results(a, [](int, int) { return own_saved; });
        session.then(headless::Script{}.open_file(a.file("MUPP/MUPP_IM1.pgm")));
        command(study, 40107);
        break;
    }
  }

  test_support::Temp_Dir a, b, elsewhere;
  headless::Session session;
  Window study;
  Contents before;
};

TEST_P(Study_Results_Folder, CommandKeepsToTheStudysOwnFolder) {
  const Case& c = GetParam();
  open_both(c.readable);
  run(c.command);
  EXPECT_EQ(headless::steps_left(), 0u);
  EXPECT_EQ(changes(before, contents(b.path())), std::vector<std::string>{});
  const std::string log = shell_test::read_text(a.file("enhance_proc.log"));
  EXPECT_NE(log.find(c.logged), std::string::npos) << log;
  if (c.saved_file) {
    EXPECT_TRUE(fs::is_regular_file(a.file(c.saved_file)));
  }
  const auto& monitors = Study_State.monitors;
  ASSERT_EQ(monitors.size(), (c.command == Command::run ? 10u : 5u) + c.read_monitors);
  for (std::size_t m = 5; m < 5 + c.read_monitors; ++m)
    EXPECT_EQ(run_test::shown(monitors[m][1]), std::vector<std::uint8_t>(64 * 64, own_saved)) << m;
}

const Case cases[] = {
    {"SaveStudy", Command::save_study, true, "Zapis Monitora - ", "MUDD/MUDD_IM2.pgm", 0},
    {"SaveSeries", Command::save_series, true, "Zapis RECON - ", nullptr, 0},
    {"QualityRating", Command::quality_rating, true, "OCENA JAKOŚCI - ", nullptr, 0},
    {"StrokeRating", Command::stroke_rating, true, "WSKAZANIE UDARU - ", nullptr, 0},
    {"Run", Command::run, true, " processed in :", nullptr, 0},
    {"OpenSavedStudy", Command::open_saved_study, true, "Otworzyłem badanie RECON - ", nullptr, 5},
    {"OpenSavedSeries", Command::open_saved_series, true, "Otworzyłem badanie RECON - ", nullptr, 1},
    {"SaveStudyAfterAnUnreadableFile", Command::save_study, false, "Zapis Monitora - ", "segm/segm_IM1.pgm", 0},
    {"SaveSeriesAfterAnUnreadableFile", Command::save_series, false, "Zapis RECON - ", nullptr, 0},
    {"QualityRatingAfterAnUnreadableFile", Command::quality_rating, false, "OCENA JAKOŚCI - ", nullptr, 0},
    {"StrokeRatingAfterAnUnreadableFile", Command::stroke_rating, false, "WSKAZANIE UDARU - ", nullptr, 0},
    {"RunAfterAnUnreadableFile", Command::run, false, " processed in :", nullptr, 0},
    {"OpenSavedStudyAfterAnUnreadableFile", Command::open_saved_study, false, "Otworzyłem badanie RECON - ", nullptr,
     5},
    {"OpenSavedSeriesAfterAnUnreadableFile", Command::open_saved_series, false, "Otworzyłem badanie RECON - ", nullptr,
     1},
};

INSTANTIATE_TEST_SUITE_P(Commands, Study_Results_Folder, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// Another study opened as a study (its slices named otherwise): the first study's monitors
// still save under their own slices' names, into their own folder.
class Monitors_Outliving_Their_Study : public run_test::Run_Fixture {
 protected:
  // A study of IM1.dcm, IM2.dcm and IM3.dcm written to `first` and opened, with a monitor
  // titled `title` paged to its third slice.
  Window monitor_at_third_slice(const test_support::Temp_Dir& first, const std::string& title) {
    write_study(first, {"IM1.dcm", "IM2.dcm", "IM3.dcm"}, 8);
    open_study(first.path().string());
    const Window monitor = series_monitor(title, result_value);
    send_message(monitor, msg_char, 'x');
    send_message(monitor, msg_char, 'x');
    return monitor;
  }
  test_support::Temp_Dir a, b, elsewhere;
  headless::Session session;
};

TEST_F(Monitors_Outliving_Their_Study, SaveUnderTheirOwnSlicesNames) {
  write_study(a, {"IM1.dcm", "IM2.dcm"}, 64);
  open_study(a.path().string());
  for (int m = 0; m < 5; ++m) series_monitor("MU " + std::to_string(m), result_value);
  const Window monitor = series_monitors().front();
  write_study(b, {"B1.dcm", "B2.dcm"}, 64);
  session.then(headless::Script{}.box(box_ok, "Closing"));
  ASSERT_TRUE(is_window(open_study(b.path().string())));
  ASSERT_TRUE(is_window(monitor));
  session.then(headless::Script{}.box(box_ok, "Saved in:", a.path().string()));
  command(monitor, 40106);
  session.then(headless::Script{}.save_file(elsewhere.file("r.pgm")));
  command(monitor, 40012);
  EXPECT_EQ(headless::steps_left(), 0u);
  for (const char* name : {"segm/segm_IM1.pgm", "MUDD/MUDD_IM2.pgm"}) EXPECT_TRUE(fs::is_regular_file(a.file(name)));
  EXPECT_FALSE(fs::exists(a.file("segm/segm_B1.pgm")));
  EXPECT_TRUE(fs::is_regular_file(elsewhere.file("r_IM2.pgm")));
  EXPECT_FALSE(fs::exists(elsewhere.file("r_B2.pgm")));
}

}  // namespace

namespace {

// A monitor of a 3-slice study, paged to its third slice, then another study opened (of
// two slices, which the monitor does not follow, or of three, shown from its first): the
// rating records name, and the stroke rating marks, the slice the monitor shows.
TEST_F(Monitors_Outliving_Their_Study, RateTheSliceTheyShow) {
  struct Case {
    const char* what;
    std::vector<std::string> other_study;
    char key;
    const char* logged;  // what follows the slice's path in the record
  };
  const Case cases[] = {
      {"quality rating after a 2-slice study", {"B1.dcm", "B2.dcm"}, 'o', " : ocena segmentacji "},
      {"stroke rating after a 2-slice study", {"B1.dcm", "B2.dcm"}, 'u', " miejsca z udarem :  LG \n"},
      {"quality rating after a 3-slice study", {"B1.dcm", "B2.dcm", "B3.dcm"}, 'o', " : ocena segmentacji "},
      {"stroke rating after a 3-slice study", {"B1.dcm", "B2.dcm", "B3.dcm"}, 'u', " miejsca z udarem :  LG \n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test_support::Temp_Dir first, other;
    const Window monitor = monitor_at_third_slice(first, "MU-SE 1 : IM1.dcm");
    write_study(other, c.other_study, 8);
    session.then(headless::Script{}.box(box_ok, "Closing"));
    ASSERT_TRUE(is_window(open_study(other.path().string())));
    ASSERT_EQ(Study_State.slice_index, 0);
    const auto& shown = Study_State.monitors.at(0);
    ASSERT_EQ(window_record(monitor), &shown[2]);
    if (c.key == 'o')
      session.then(headless::Script{}.dialog(137, {act::click(1117), act::click(1155), act::click(1)}));
    else
      session.then(headless::Script{}.dialog(138, {act::check(1046), act::click(1)}));
    send_message(monitor, msg_char, static_cast<Wparam>(c.key));
    EXPECT_EQ(headless::steps_left(), 0u);
    const std::string log = shell_test::read_text(first.file("enhance_proc.log"));
    EXPECT_NE(log.find("dla pliku " + first.file("IM3.dcm") + c.logged), std::string::npos) << log;
    EXPECT_EQ(log.find("IM1.dcm"), std::string::npos) << log;
    EXPECT_EQ(shown[0].stroke_sites, 0);
    EXPECT_EQ(shown[2].stroke_sites, c.key == 'u' ? 1 : 0);
    EXPECT_FALSE(fs::exists(other.file("enhance_proc.log")));
    for (Window w : children_of(client)) send_message(client, msg_mdi_destroy, to_wparam(w));
  }
}

// What a monitor shows, its title and its quality rating name one slice of its study:
// `file`, whose result is `slice`.
void expect_showing(Window monitor, const std::vector<Monitor_Slice>& own, std::size_t slice, const std::string& title,
                    const std::string& file, headless::Session& session) {
  EXPECT_EQ(window_record(monitor), &own.at(slice));
  EXPECT_EQ(get_window_text(monitor), title);
  update_window(monitor);
  EXPECT_EQ(window_raster(monitor)->grey(5, 2), result_value(int(slice), 5, 2));
  session.then(headless::Script{}.dialog(137, {act::click(1117), act::click(1155), act::click(1)}));
  send_message(monitor, msg_char, 'o');
  EXPECT_EQ(headless::steps_left(), 0u);
  const std::string log = shell_test::read_text((fs::path(file).parent_path() / "enhance_proc.log").string());
  EXPECT_NE(log.find("dla pliku " + file + " : ocena segmentacji "), std::string::npos) << log;
}

// A monitor of a 3-slice study at its third slice; then another study opened, or the same
// study opened again, and a monitor of it opened and closed. A monitor of the study open
// now follows its slice; one of another study keeps the slice it shows.
TEST_F(Monitors_Outliving_Their_Study, KeepTheirSliceWhenANewerMonitorCloses) {
  struct Case {
    const char* what;
    std::vector<std::string> other_study;  // none: the same study opened again
    std::size_t shown;                     // the slice the first monitor shows afterwards
  };
  const Case cases[] = {
      {"after a 2-slice study", {"B1.dcm", "B2.dcm"}, 2},
      {"after a 3-slice study", {"B1.dcm", "B2.dcm", "B3.dcm"}, 2},
      {"after a 4-slice study", {"B1.dcm", "B2.dcm", "B3.dcm", "B4.dcm"}, 2},
      {"the same study opened again, at its first slice", {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test_support::Temp_Dir first, other;
    const Window monitor = monitor_at_third_slice(first, "MA1 : IM1.dcm");
    ASSERT_EQ(get_window_text(monitor), "MA1 : IM3.dcm");
    if (!c.other_study.empty()) write_study(other, c.other_study, 8);
    session.then(headless::Script{}.box(box_ok, "Closing"));
    ASSERT_TRUE(is_window(open_study((c.other_study.empty() ? first : other).path().string())));
    const Window newer = series_monitor("MB1 : newer", result_value);
    send_message(client, msg_mdi_destroy, to_wparam(newer));
    ASSERT_EQ(Study_State.monitors.size(), 1u);
    const std::string file = "IM" + std::to_string(c.shown + 1) + ".dcm";
    expect_showing(monitor, Study_State.monitors[0], c.shown, "MA1 : " + file, first.file(file), session);
    for (Window w : children_of(client)) send_message(client, msg_mdi_destroy, to_wparam(w));
  }
}

// A monitor of study A at its second slice, then study B of as many slices opened, with a
// monitor of its own. Paging B, from its window or its monitor, pages B's monitor alone;
// A's monitor keeps the slice it shows, and paging it pages nothing.
TEST_F(Monitors_Outliving_Their_Study, PageOnlyWithTheirOwnStudy) {
  enum class Pager { study_window, newer_monitor, older_monitor };
  struct Case {
    const char* what;
    Pager pager;
    Wparam key;
    int paged_to;  // B's slice afterwards
  };
  const Case cases[] = {
      {"'x' in the newer study's window", Pager::study_window, 'x', 1},
      {"'z' in the newer study's window", Pager::study_window, 'z', 1},
      {"'x' in the newer study's monitor", Pager::newer_monitor, 'x', 1},
      {"'x' in the older study's monitor", Pager::older_monitor, 'x', 0},
      {"'z' in the older study's monitor", Pager::older_monitor, 'z', 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test_support::Temp_Dir first, other;
    write_study(first, {"IM1.dcm", "IM2.dcm"}, 8);
    open_study(first.path().string());
    const Window monitor = series_monitor("MA1 : IM1.dcm", result_value);
    send_message(monitor, msg_char, 'x');
    write_study(other, {"B1.dcm", "B2.dcm"}, 8);
    session.then(headless::Script{}.box(box_ok, "Closing"));
    const Window study = open_study(other.path().string());
    ASSERT_TRUE(is_window(study));
    const Window newer = series_monitor("MB1 : B1.dcm", result_value);
    const Window pagers[] = {study, newer, monitor};  // as Pager lists them
    send_message(pagers[int(c.pager)], msg_char, c.key);
    EXPECT_EQ(Study_State.slice_index, c.paged_to);
    const std::string paged_file = "B" + std::to_string(c.paged_to + 1) + ".dcm";
    EXPECT_EQ(window_record(newer), &Study_State.monitors.at(1).at(std::size_t(c.paged_to)));
    EXPECT_EQ(get_window_text(newer), "MB1 : " + paged_file);
    expect_showing(monitor, Study_State.monitors[0], 1, "MA1 : IM2.dcm", first.file("IM2.dcm"), session);
    EXPECT_FALSE(fs::exists(other.file("enhance_proc.log")));
    for (Window w : children_of(client)) send_message(client, msg_mdi_destroy, to_wparam(w));
  }
}

// A RAW image with a header offset is read from its copy "out_temp.raw", written to the
// current folder (the file dialog's, that of the chosen file). After another image was
// opened elsewhere, which moves the current folder, the window's log, its result-folder
// probe and what its results save still keep to the chosen file's folder; so do those of
// a RAW opened as the test image of an image comparison.
enum class Raw_Command { start_detection, run_with_saved_results, quality_rating, save_study };

struct Raw_Case {
  const char* name;
  Raw_Command command;
  bool comparison;  // opened as the test image of "Image Quality Comparison"
};

void PrintTo(const Raw_Case& c, std::ostream* out) { *out << c.name; }

class Raw_With_A_Header : public run_test::Run_Fixture, public testing::WithParamInterface<Raw_Case> {
 protected:
  test_support::Temp_Dir chosen, elsewhere;
  headless::Session session;
};

TEST_P(Raw_With_A_Header, KeepsToTheChosenFilesFolder) {
  constexpr int side = 64, header = 100;
  const std::string bytes = run_test::raw_with_header(side, header);
  shell_test::write_text(chosen.file("scan.raw"), bytes);
  const std::vector<headless::Dialog_Action> raw_answers = run_test::raw_header_answers(side, header);
  if (GetParam().comparison) {
    shell_test::write_ct_slice(elsewhere.file("reference.dcm"), side,
                               [](int x, int y) { return std::uint16_t(1000 + x + y); });
    session.then(headless::Script{}.open_file(elsewhere.file("reference.dcm")));
    command(frame, 40005);
    session.then(headless::Script{}
                     .dialog(118, {act::enter()})
                     .open_file(chosen.file("scan.raw"))
                     .dialog(101, raw_answers)
                     .box(box_ok, "Results"));
    command(active_child(), 40030);
  } else {
    session.then(headless::Script{}.open_file(chosen.file("scan.raw")).dialog(101, raw_answers));
    command(frame, 40005);
  }
  const Window study = active_child();
  ASSERT_EQ(class_name_of(study), "MdiOpenChild");
  EXPECT_EQ(shell_test::read_text(chosen.file("out_temp.raw")), bytes.substr(header));
  shell_test::write_pgm(elsewhere.file("other.pgm"), 5, 3, [](int x, int y) { return std::uint8_t(x + y); });
  const Contents other = contents(elsewhere.path());
  session.then(headless::Script{}.open_file(elsewhere.file("other.pgm")));
  command(frame, 40005);
  ASSERT_TRUE(fs::equivalent(platform::current_folder(), elsewhere.path()));
  Processing_Options.levels = 3;
  Processing_Options.segmentation_on = 0;  // the samples are no CT values
  const std::string folder = chosen.path().string();
  std::string logged;
  switch (GetParam().command) {
    case Raw_Command::start_detection:
      session.then(headless::Script{}.box(box_ok, "RESULTS"));
      command(study, 40058);
      logged = "\n" + folder + "\nBADANIE NR 2\n";
      break;
    case Raw_Command::run_with_saved_results:
      // The five result folders of a single image (it has no slices, nor have they): Run
      // reads them instead of running the chain.
      for (const char* name : result_folders) fs::create_directory(chosen.file(name));
      command(study, 40086);
      EXPECT_TRUE(fs::equivalent(platform::current_folder(), chosen.file("MUDD")));
      logged = "Otworzyłem badanie RECON - ";
      break;
    case Raw_Command::quality_rating:
      session.then(headless::Script{}.box(box_ok, "RESULTS"));
      command(study, 40058);
      session.then(headless::Script{}.dialog(137, {act::click(1117), act::click(1155), act::click(1)}));
      send_message(children_of_class("MdiReconChild").at(0), msg_char, 'o');
      logged = "OCENA JAKOŚCI - ";
      break;
    case Raw_Command::save_study:
      // A single image's result has no result folders: the save says it wrote nothing.
      session.then(headless::Script{}.box(box_ok, "RESULTS"));
      command(study, 40058);
      session.then(headless::Script{}.box(box_ok, "Kestrova 1.0", "Nothing was saved"));
      command(children_of_class("MdiReconChild").at(0), 40106);
      logged = "\n" + folder + "\nBADANIE NR 2\n";
      EXPECT_EQ(shell_test::read_text(chosen.file("enhance_proc.log")).find("zapis zako"), std::string::npos);
      break;
  }
  EXPECT_EQ(headless::steps_left(), 0u);
  const std::string log = shell_test::read_text(chosen.file("enhance_proc.log"));
  EXPECT_NE(log.find(logged), std::string::npos) << log;
  EXPECT_EQ(changes(other, contents(elsewhere.path())), std::vector<std::string>{});
}

const Raw_Case raw_cases[] = {
    {"StartDetection", Raw_Command::start_detection, false},
    {"RunWithSavedResults", Raw_Command::run_with_saved_results, false},
    {"QualityRating", Raw_Command::quality_rating, false},
    {"SaveStudy", Raw_Command::save_study, false},
    {"StartDetectionOnAComparisonImage", Raw_Command::start_detection, true},
};

INSTANTIATE_TEST_SUITE_P(Commands, Raw_With_A_Header, testing::ValuesIn(raw_cases),
                         [](const testing::TestParamInfo<Raw_Case>& info) { return std::string(info.param.name); });

}  // namespace
