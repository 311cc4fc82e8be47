// The program's start, its frame commands and the opening of images and studies.
#include "shell/frame_window.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "experiments/codec_state.h"
#include "images/study_folders.h"
#include "platform/menu.h"
#include "platform/message_box.h"
#include "platform/paths.h"
#include "resources/resources.h"
#include "shell/batch_runner.h"
#include "shell/child_routines.h"
#include "tests/images/analyze_files.h"
#include "tests/shell/run_fixture.h"
#include "tests/shell/shell_fixture.h"
#include "volume/series_growth.h"

namespace {

using namespace platform;
namespace headless = platform::headless;
using shell_test::Shell;

TEST_F(Shell, StartsUntitledWithTheInitialMenu) {
  // The title joins the program name and the open document's name, "(untitled)" when nothing is
  // open.
  EXPECT_EQ(get_window_text(frame), "Kestrova 1.0 - (untitled)");
  EXPECT_EQ(get_menu(frame), Shell_Windows.menu_init);
  EXPECT_EQ(menu_name(get_menu(frame)), "MdiMenuInit");
  // Commands the initial menu must carry; the open and run menus are each checked for one of their
  // own commands.
  for (int command : {40118, 40078, 40001, 13}) EXPECT_TRUE(menu_has_command(Shell_Windows.menu_init, command));
  EXPECT_TRUE(menu_has_command(Shell_Windows.menu_open, 40086));
  EXPECT_TRUE(menu_has_command(Shell_Windows.menu_recon, 40106));
  // No menu resource "MdiMenuRect", and no window-list submenus.
  EXPECT_FALSE(Shell_Windows.menu_rect);
  EXPECT_FALSE(Shell_Windows.window_menu_init);
  EXPECT_FALSE(Shell_Windows.window_menu_open);
  EXPECT_EQ(Shell_Windows.program_folder, program_folder());
  // The frame class and all three child classes must be registered before any window of theirs can
  // be created.
  for (const char* name : {"Kestrova 1.0", "MdiOpenChild", "MdiReconChild", "MdiRectChild"})
    EXPECT_TRUE(is_class_registered(name)) << name;
}

TEST_F(Shell, AboutBoxClosesWithOk) {
  headless::Session session(
      headless::Script{}.dialog("ABOUT", {headless::act::expect_text(-1, "Kestrova v1.0"), headless::act::click(1)}));
  command(frame, 40001);
}

// The first line that is not a comment is the studies root and the next one the limit; a root
// without its closing "/" gets one, a line end with "\r" is stripped, a missing limit leaves the
// given 20, and nothing found leaves both as given.
TEST(Patients_Root, PlfolderTable) {
  struct Case {
    const char* text;
    bool found;
    const char* root;
    int limit;
  };
  const Case cases[] = {
      {"# studies\n/data/studies/\n5\n", true, "/data/studies/", 5},
      {"/data/studies/\n", true, "/data/studies/", 20},
      {"#a\n#b\n/data/studies/", true, "/data/studies/", 20},  // last line without its line end stays whole
      {"/data/studies\r\n7", true, "/data/studies/", 7},       // the separator the names are joined with
      {"# only comments\n", false, "(given)", 20},
      {"", false, "(given)", 20},
  };
  test_support::Temp_Dir dir;
  for (const Case& c : cases) {
    shell_test::write_text(dir.file("plfolder.txt"), c.text);
    // Sentinel values show which outputs the reader leaves untouched.
    std::string root = "(given)";
    int limit = 20;
    EXPECT_EQ(read_patients_root(dir.file("plfolder.txt"), root, limit), c.found) << c.text;
    EXPECT_EQ(root, c.root) << c.text;
    EXPECT_EQ(limit, c.limit) << c.text;
  }
  std::string root = "(given)";
  int limit = 20;
  // A missing file reports false like a file with no root.
  EXPECT_FALSE(read_patients_root(dir.file("missing.txt"), root, limit));
}

TEST_F(Shell, OpenStudyReadsEverySliceInOrderAndShowsTheChosenOne) {
  test_support::Temp_Dir dir;
  // Slices are ordered by the number in the name, IM1, IM2, IM3, IM10, whereas plain text order
  // would put IM10 before IM2; notes.txt is skipped because only .dcm names are taken.
  write_study(dir, {"IM10.dcm", "IM2.dcm", "IM1.dcm"});
  shell_test::write_text(dir.file("IM3.dcm"), "not a dicom file at all");
  shell_test::write_text(dir.file("notes.txt"), "ignored");
  headless::Session session(
      headless::Script{}.open_file(dir.file("IM2.dcm")).box(box_ok, "Kestrova 1.0", "Could not read file IM3.dcm!"));
  command(frame, 40078);
  const Window study = active_child();
  ASSERT_TRUE(study);
  EXPECT_EQ(class_name_of(study), "MdiOpenChild");
  const std::vector<std::string> expected = {dir.file("IM1.dcm"), dir.file("IM2.dcm"), dir.file("IM3.dcm"),
                                             dir.file("IM10.dcm")};
  EXPECT_EQ(Study_State.slice_files, expected);
  ASSERT_EQ(Study_State.slices.size(), 4u);
  // The chosen file, IM2.dcm, is second in the ordered list, so the study opens at index 1.
  EXPECT_EQ(Study_State.slice_index, 1);
  EXPECT_EQ(Pipeline_Buffers.slice_count, 4);
  EXPECT_EQ(Study_State.run_number, 1);
  EXPECT_EQ(Study_State.study_folder, dir.path().string());
  // The unreadable slice keeps its place, empty.
  EXPECT_EQ(Study_State.slices[2].dib, nullptr);
  for (std::size_t i : {0u, 1u, 3u}) {
    EXPECT_NE(Study_State.slices[i].dib, nullptr);
    // Every readable slice has the same offset, here 1024.
    EXPECT_EQ(Study_State.slices[i].pixel_offset, 1024);
    EXPECT_EQ(Study_State.slices[i].process, 1);
    EXPECT_EQ(Study_State.slices[i].window, study);
  }
  EXPECT_EQ(get_window_text(frame), "Kestrova 1.0 - " + dir.path().string());
  EXPECT_EQ(get_menu(frame), Shell_Windows.menu_open);
  const auto* view = static_cast<const Slice_View*>(window_record(study));
  // The window shows the chosen slice's pixels, not the first slice's.
  EXPECT_EQ(view->pixels16, Study_State.slices[1].pixels16);
  // The whole slice is the comparison region; the codecs take its bit depth.
  EXPECT_EQ(Image_Comparison.roi_width, 8);
  EXPECT_EQ(Image_Comparison.roi_height, 8);
  EXPECT_EQ(Codec_Buffers.peak_bits, view->high_bit);
  // The largest sample follows from the bit depth: a high_bit of 12 gives (1 << 12) - 1 = 4095.
  EXPECT_EQ(Codec_Buffers.max_sample, float((1 << view->high_bit) - 1));
}

// Extensions are matched case-sensitively, so a folder holding only "x.DCM" opens no window and
// reads no slice.
TEST_F(Shell, OpenStudyTakesOnlyTheLowerCaseExtensions) {
  test_support::Temp_Dir dir;
  write_study(dir, {"x.DCM"});
  headless::Session session(headless::Script{}.open_file(dir.file("x.DCM")));
  command(frame, 40078);
  EXPECT_FALSE(first_child(client));
  EXPECT_TRUE(Study_State.slices.empty());
}

TEST_F(Shell, StudyFolderOpensAtItsFirstSlice) {
  test_support::Temp_Dir one, two;
  write_study(one, {"IM1.dcm", "IM2.dcm", "IM3.dcm", "IM4.dcm"});
  write_study(two, {"IM1.dcm", "IM2.dcm"});
  headless::Session session(headless::Script{}.open_file(one.file("IM4.dcm")));
  command(frame, 40078);
  // Choosing IM4.dcm of four slices opens at index 3.
  ASSERT_EQ(Study_State.slice_index, 3);
  // Opening another study closes this one first through its question.
  session.then(headless::Script{}.box(box_ok, "Closing"));
  Study_State.study_folder = two.path().string();
  command(frame, 40117);
  EXPECT_EQ(children_of_class("MdiOpenChild").size(), 1u);
  EXPECT_EQ(Study_State.slices.size(), 2u);
  EXPECT_EQ(Study_State.slice_index, 0);
  const auto* view = static_cast<const Slice_View*>(window_record(active_child()));
  EXPECT_EQ(view->pixels16, Study_State.slices[0].pixels16);
}

TEST_F(Shell, KeepingTheOpenStudyOpensNothingElse) {
  test_support::Temp_Dir one, two;
  write_study(one, {"IM1.dcm", "IM2.dcm", "IM3.dcm"});
  write_study(two, {"IM1.dcm"});
  headless::Session session(headless::Script{}.open_file(one.file("IM1.dcm")));
  command(frame, 40078);
  const Window study = active_child();
  // Cancelling the closing question keeps the first study and its three slices, and the chosen
  // file of the other folder is never read.
  session.then(headless::Script{}.open_file(two.file("IM1.dcm")).box(box_cancel, "Closing"));
  command(frame, 40078);
  EXPECT_TRUE(is_window(study));
  EXPECT_EQ(children_of_class("MdiOpenChild").size(), 1u);
  EXPECT_EQ(Study_State.slices.size(), 3u);
  EXPECT_EQ(Study_State.slice_files[0], one.file("IM1.dcm"));
}

TEST_F(Shell, CloseAsksTheStudyWindowAndFreesTheStudyOnOk) {
  test_support::Temp_Dir dir;
  write_study(dir, {"IM1.dcm", "IM2.dcm"});
  headless::Session session(headless::Script{}.open_file(dir.file("IM1.dcm")));
  command(frame, 40078);
  const Window study = active_child();
  // Cancelling keeps the window and every slice; only OK frees the slices, the file list and the
  // slice count, and brings back the untitled title and the initial menu.
  session.then(headless::Script{}.box(box_cancel, "Closing", "OK to close window and exit application?"));
  command(frame, 12);
  EXPECT_TRUE(is_window(study));
  EXPECT_EQ(Study_State.slices.size(), 2u);
  session.then(headless::Script{}.box(box_ok, "Closing"));
  command(frame, 12);
  EXPECT_FALSE(is_window(study));
  EXPECT_TRUE(Study_State.slices.empty());
  EXPECT_TRUE(Study_State.slice_files.empty());
  EXPECT_EQ(Pipeline_Buffers.slice_count, 0);
  EXPECT_EQ(get_window_text(frame), "Kestrova 1.0 - (untitled)");
  EXPECT_EQ(get_menu(frame), Shell_Windows.menu_init);
}

TEST_F(Shell, ClosingTheFrameStaysWhileAChildRefusesAndExitEndsAnyway) {
  test_support::Temp_Dir dir;
  shell_test::write_pgm(dir.file("a.pgm"), 8, 8, [](int x, int y) { return std::uint8_t(x * y); });
  headless::Session session(headless::Script{}.open_file(dir.file("a.pgm")).box(box_cancel, "Closing"));
  command(frame, 40005);
  ASSERT_TRUE(active_child());
  // While the child cancels its closing question, closing the frame leaves the frame and the child
  // standing.
  send_message(frame, msg_close);
  EXPECT_TRUE(is_window(frame));
  EXPECT_TRUE(first_child(client));
  session.then(headless::Script{}.box(box_cancel, "Closing"));
  // The exit command records exit code 0 even though the child's box is cancelled; the fixture
  // collects the code, so the frame window still exists afterwards.
  command(frame, 13);
  EXPECT_EQ(exit_codes, std::vector<int>{0});
  EXPECT_TRUE(is_window(frame));
}

TEST_F(Shell, OpenReadsOneImageIntoItsOwnWindow) {
  test_support::Temp_Dir dir;
  shell_test::write_pgm(dir.file("a.pgm"), 12, 6, [](int x, int y) { return std::uint8_t(x + y); });
  // A width of 99999 with no pixel data after the header cannot be read, so the first open shows
  // an error box and creates no child.
  shell_test::write_text(dir.file("bad.pgm"), "P5\n99999 9\n255\n");
  headless::Session session(headless::Script{}
                                .open_file(dir.file("bad.pgm"))
                                .box(box_ok, "Kestrova 1.0", "Could not read file bad.pgm!")
                                .open_file(dir.file("a.pgm")));
  command(frame, 40005);
  EXPECT_FALSE(first_child(client));
  command(frame, 40005);
  const Window study = active_child();
  ASSERT_TRUE(study);
  // The child window's title holds the full path, while the frame title and the codec input hold
  // only the file name.
  EXPECT_EQ(get_window_text(study), dir.file("a.pgm"));
  EXPECT_EQ(get_window_text(frame), "Kestrova 1.0 - a.pgm");
  // A single image is not a series, so the study slice count stays 0.
  EXPECT_EQ(Pipeline_Buffers.slice_count, 0);
  const auto* view = static_cast<const Slice_View*>(window_record(study));
  EXPECT_EQ(view->is_series, 0);
  EXPECT_EQ(view->compressible, 1);
  EXPECT_EQ(view->width, 12);
  EXPECT_EQ(Codec_Buffers.input_path, "a.pgm");
}

TEST_F(Shell, AcceleratorsTileAndCascadeAsTheWindowMenuDoes) {
  test_support::Temp_Dir dir;
  shell_test::write_pgm(dir.file("a.pgm"), 8, 8, [](int x, int) { return std::uint8_t(x); });
  headless::Session session(headless::Script{}.open_file(dir.file("a.pgm")).open_file(dir.file("a.pgm")));
  command(frame, 40005);
  command(frame, 40005);
  const std::vector<Window> children = children_of(client);
  ASSERT_EQ(children.size(), 2u);
  auto rects = [&] {
    std::vector<Rect> r;
    for (Window w : children) r.push_back(window_rect(w));
    return r;
  };
  command(frame, 30);
  const std::vector<Rect> tiled = rects();
  command(frame, 31);
  const std::vector<Rect> cascaded = rects();
  // Tiling and cascading must give different layouts, or the key checks below could not tell them
  // apart.
  ASSERT_NE(tiled, cascaded);

  headless::press_key(frame, key_f4, modifier_shift);
  // The loop returns -1 once the scripted input runs out; Shift+F4 must then give the same layout
  // as the tile command, and Shift+F5 the cascaded one.
  EXPECT_EQ(run_message_loop(frame, client, resources::accelerators("MdiAccel")), -1);  // input ran out
  EXPECT_EQ(rects(), tiled);
  headless::press_key(frame, key_f5, modifier_shift);
  run_message_loop(frame, client, resources::accelerators("MdiAccel"));
  EXPECT_EQ(rects(), cascaded);
}

TEST_F(Shell, CommandsWithoutAChildRenewTheFrameTitle) {
  Study_State.open_title = "last.pgm";
  // With no child open, the command puts the last opened title into the frame title.
  command(frame, 40086);
  EXPECT_EQ(get_window_text(frame), "Kestrova 1.0 - last.pgm");
}

TEST_F(Shell, PatientsListOpensTheChosenStudy) {
  test_support::Temp_Dir root;
  std::filesystem::create_directory(root.path() / "p1");
  write_study(root, {"p1/IM1.dcm", "p1/IM2.dcm"});
  // The program folder's plfolder.txt gives the temporary root with a limit of 3, so the patients
  // list comes from the folders under it.
  shell_test::write_text(root.file("plfolder.txt"), "# root\n" + root.path().string() + "/\n3\n");
  Shell_Windows.program_folder = root.path().string() + "/";
  headless::Session session(
      headless::Script{}.dialog(142, {headless::act::pick_index(1170, 0), headless::act::click(1177)}));
  command(frame, 40118);
  EXPECT_EQ(Study_State.study_folder, (root.path() / "p1").string());
  EXPECT_EQ(Study_State.slices.size(), 2u);
  EXPECT_EQ(Study_State.slice_index, 0);
  // Opening from the patients list sets run_after_open to 0.
  EXPECT_EQ(Study_State.run_after_open, 0);
  EXPECT_EQ(children_of_class("MdiOpenChild").size(), 1u);
}

}  // namespace

namespace {

using namespace platform;
namespace headless = platform::headless;
using shell_test::Shell;

TEST_F(Shell, OpenStudyOfAnAnalyzeVolumeTakesEverySlice) {
  const std::string volume = (test_support::fixture_dir() / "images" / "analyze_int16_le.hdr").string();
  headless::Session session(headless::Script{}.open_file(volume));
  command(frame, 40078);
  ASSERT_EQ(Study_State.slices.size(), 3u);
  // Every slice of a volume records the volume's file name alone, not a path per slice.
  EXPECT_EQ(Study_State.slice_files, std::vector<std::string>(3, "analyze_int16_le.hdr"));
  EXPECT_EQ(Study_State.slice_index, 0);
  EXPECT_EQ(Pipeline_Buffers.slice_count, 3);
  for (const Slice_View& view : Study_State.slices) {
    EXPECT_EQ(view.width, 5);
    EXPECT_EQ(view.height, 4);
    EXPECT_NE(view.pixels16, nullptr);
  }
  // Each slice is its own read, lowered by its smallest sample; the volume goes below 0,
  // so it holds CT numbers and water is the stored 0 in every slice.
  EXPECT_EQ(Study_State.slices[0].pixel_offset, 50);
  EXPECT_EQ(Study_State.slices[1].pixel_offset, -50);
  EXPECT_EQ(Study_State.slices[2].pixel_offset, -150);
}

// A separate fixture so this test runs on the run fixture rather than on Shell.
class Volume_Reads : public run_test::Run_Fixture {};

// After a study of a volume, whose reading goes through its slices one by one, every single
// read of a volume (File > Open, the batch runner, the series reader) reads its own file
// from slice 0, whether it is another volume or the same one: it gives what it gives with
// no study opened before.
TEST_F(Volume_Reads, SingleReadsAfterAStudyOfAVolumeStartAtItsFirstSlice) {
  test_support::Temp_Dir dir;
  // The study is a head of three slices stored as CT + 1024; the other volume holds its
  // second and first slices as CT numbers.
  const int side = 128;
  const std::size_t n = std::size_t(side) * side;
  // The second volume holds the study's slice 1 and then slice 0, so its first slice differs from
  // the study's and a read that kept the study's position would be caught.
  const analyze_files::Head_Volume head = analyze_files::head_volume(side);
  analyze_files::Head_Volume two = head;
  two.slices = 2;
  two.ct = head.slice(1);
  const std::vector<int> first = head.slice(0);
  two.ct.insert(two.ct.end(), first.begin(), first.end());
  const std::string study = analyze_files::write(dir.path(), head, analyze_files::encodings[0]);
  const std::string other = analyze_files::write(dir.path(), two, analyze_files::encodings[3]);
  headless::Session session;
  // Destroys every child so each read starts with an empty client area and active_child finds the
  // window just opened.
  auto close_children = [&] {
    for (Window w : children_of(client)) send_message(client, msg_mdi_destroy, to_wparam(w));
  };
  struct Reader {
    const char* what;
    std::function<std::vector<std::uint16_t>(const std::string& path)> read;
  };
  const Reader readers[] = {
      {"File > Open",
       [&](const std::string& path) {
         session.then(headless::Script{}.open_file(path));
         command(frame, 40005);
         const auto* view = static_cast<const Slice_View*>(window_record(active_child()));
         // A missing view, a series view or missing pixels give an empty vector, which the size
         // assertion then reports.
         if (!view || view->is_series || !view->pixels16) return std::vector<std::uint16_t>{};
         return std::vector<std::uint16_t>(view->pixels16, view->pixels16 + n);
       }},
      {"the batch runner",
       [&](const std::string& path) {
         // The old result is removed first so a failed run cannot leave an earlier output to be
         // read as this one's.
         std::filesystem::remove(dir.file("result.pgm"));
         run_batch_command("in=" + path + ";Levels=3;out=" + dir.file("result.pgm"));
         int w = 0, h = 0;
         const auto written = shell_test::read_pgm(dir.file("result.pgm"), &w, &h);
         return std::vector<std::uint16_t>(written.begin(), written.end());
       }},
      {"the series reader",
       [&](const std::string& path) {
         std::vector<std::uint16_t> pixels;
         const Series_Access access = series_access_of_program();
         if (!access.read_slice(path, side, side, pixels)) pixels.clear();
         // The reader keeps the file it read last as the current image until its next
         // read; a read of no file gives it back before the study below takes its place.
         std::vector<std::uint16_t> none;
         access.read_slice(dir.file("no-such.hdr"), side, side, none);
         return pixels;
       }},
  };
  // Baselines are stored reader by reader, other volume then study, so reader r and path p sit at
  // index r * 2 + p.
  const std::string paths[] = {other, study};
  std::vector<std::vector<std::uint16_t>> alone;
  for (const Reader& reader : readers)
    for (const std::string& path : paths) {
      alone.push_back(reader.read(path));
      ASSERT_EQ(alone.back().size(), n) << reader.what << " " << path;
      close_children();
    }
  // Each reader tells the two volumes apart.
  for (std::size_t r = 0; r < std::size(readers); ++r) ASSERT_NE(alone[2 * r], alone[2 * r + 1]) << readers[r].what;
  for (std::size_t r = 0; r < std::size(readers); ++r) {
    SCOPED_TRACE(readers[r].what);
    for (std::size_t p = 0; p < std::size(paths); ++p) {
      SCOPED_TRACE(paths[p]);
      session.then(headless::Script{}.open_file(study));
      // The study is reopened before each read, so every read follows a study of a volume.
      command(frame, 40078);
      ASSERT_EQ(Study_State.slices.size(), 3u);
      // For example, the series reader (r = 2) on the study (p = 1) is compared with alone[5].
      EXPECT_EQ(readers[r].read(paths[p]), alone[r * std::size(paths) + p]);
      // Every scripted step must be used up, so a read that skipped its file dialog, or asked for
      // more, is caught.
      EXPECT_EQ(headless::steps_left(), 0u);
      close_children();
    }
  }
}

// Every command of the study window's menu reaches a handler without asking the user
// anything unexpected; the frame's own commands are tested above.
TEST_F(Shell, EveryStudyMenuCommandIsTaken) {
  test_support::Temp_Dir dir;
  write_study(dir, {"IM1.dcm", "IM2.dcm"});
  headless::Session session(headless::Script{}.open_file(dir.file("IM1.dcm")));
  command(frame, 40078);
  const Window study = active_child();
  std::vector<int> commands;
  // The lambda passes itself as self because a lambda cannot name itself; popups are followed into
  // their items, and items with command 0, such as separators, are skipped.
  auto collect = [&](auto&& self, Menu menu) -> void {
    for (const Menu_Item_Info& item : menu_items(menu)) {
      if (item.flags & item_popup)
        self(self, item.popup);
      else if (item.command != 0)
        commands.push_back(item.command);
    }
  };
  collect(collect, get_menu(frame));
  // At least 40 commands must be found, so an empty or partly built menu cannot pass by sending
  // nothing.
  EXPECT_GE(commands.size(), 40u);
  // The run, saved-result, single-image and option commands ask (or run the chain) and
  // are driven through their own tests.
  const std::vector<int> frame_or_asking = {12,    13,    30,    31,    32,    33,    40005, 40119, 40015,
                                            40016, 40029, 40058, 40059, 40061, 40064, 40065, 40066, 40067,
                                            40083, 40086, 40088, 40107, 40121, 40122, 40123, 40125, 40070};
  // The compression and comparison commands open their dialogs: their own tests answer them.
  const std::vector<int> codec_dialogs = {40011, 40018, 40024, 40025, 40028, 40030, 40031, 40032, 40033};
  // The commands left are sent one by one, and the study window must survive each of them.
  for (int c : commands) {
    if (std::find(frame_or_asking.begin(), frame_or_asking.end(), c) != frame_or_asking.end()) continue;
    if (std::find(codec_dialogs.begin(), codec_dialogs.end(), c) != codec_dialogs.end()) continue;
    command(frame, c);
    ASSERT_TRUE(is_window(study)) << c;
  }
}

}  // namespace
