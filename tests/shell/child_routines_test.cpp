// The routines the shell's windows share: scroll ranges, levels, captions, warnings.
#include "shell/child_routines.h"

#include <gtest/gtest.h>

#include "platform/headless_gtest.h"
#include "platform/message_box.h"
#include "platform/window.h"
#include "shell/shell_state.h"

namespace {

using namespace platform;
namespace headless = platform::headless;

// Each test starts and ends with no windows and freshly reset shell state, so Display_State values
// set by one test never reach the next. Every window made here uses the "Plain" class registered
// in SetUp.
class Child_Routines : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_windows();
    reset_shell_state();
    // SetUp registers this class again after every reset_windows, because plain_window creates its
    // windows by this class name.
    register_class({"Plain", default_window_proc, 0, Background::white, ""});
  }
  void TearDown() override {
    reset_windows();
    reset_shell_state();
  }
  // A window without frame or caption: its client area is its whole size.
  Window plain_window(int width, int height, const std::string& title = "") {
    // The window is placed at the origin and belongs to the caller. Tests that make one per case
    // destroy it themselves.
    Create_Params p;
    p.class_name = "Plain";
    p.title = title;
    p.x = p.y = 0;
    p.width = width;
    p.height = height;
    return create_window(p);
  }
};

// The expected values match the smaller of n's trailing zero bits and its bit length minus 3. For
// example, 200 has 3 trailing zeros and a bit length of 8, which allows 5, so the result is 3. 512
// has a bit length of 10, so it gives 7. Zero and negative sides give 0.
TEST(Dyadic_Levels, TableOfSidesTheCallerPasses) {
  struct Case {
    int n, levels;
  };
  for (const Case& c : {Case{8, 1}, Case{64, 4}, Case{200, 3}, Case{256, 6}, Case{512, 7}, Case{528, 4}, Case{16, 2},
                        Case{0, 0}, Case{-8, 0}})
    EXPECT_EQ(dyadic_levels(c.n), c.levels) << c.n;
}

// The caption is a fixed prefix, a dash, then the given name. An empty name is shown as
// "(untitled)".
TEST_F(Child_Routines, FrameTitleNamesTheFileOrUntitled) {
  Window w = plain_window(10, 10);
  set_frame_title(w, "");
  EXPECT_EQ(get_window_text(w), "Kestrova 1.0 - (untitled)");
  set_frame_title(w, "im012.dcm");
  EXPECT_EQ(get_window_text(w), "Kestrova 1.0 - im012.dcm");
}

// The caption is an optional "Process : " when process is 1, then the base name after the last
// slash or backslash, then width/level with the level shown less 128. For example, 158 gives 30,
// 100 gives -28, and 127.5 gives -0.5, which truncates to 0.
TEST_F(Child_Routines, StudyTitleTable) {
  struct Case {
    int process;
    const char* path;
    int width;
    float level;
    const char* caption;
  };
  const Case cases[] = {
      {1, "C:\\study\\im012.dcm", 90, 158.0f, "Process : im012.dcm W/L 90/30"},
      {0, "/data/ct-head/IM5.dcm", 120, 168.0f, "IM5.dcm W/L 120/40"},
      {0, "plain.pgm", 90, 100.0f, "plain.pgm W/L 90/-28"},  // truncation toward zero
      {1, "a/b\\c.raw", 2, 127.5f, "Process : c.raw W/L 2/0"},
  };
  Window w = plain_window(10, 10, "old");
  // The same window is reused for every case, so each call must replace the whole caption rather
  // than add to it.
  for (const Case& c : cases) {
    Slice_View view;
    view.process = c.process;
    Display_State.window_width = c.width;
    Display_State.window_level = c.level;
    set_study_title(w, c.path, view);
    EXPECT_EQ(get_window_text(w), c.caption) << c.path;
  }
}

// With an empty path, the current caption is used as the name and is wrapped in the prefix and the
// W/L suffix again. The path string passed by reference is left untouched.
TEST_F(Child_Routines, StudyTitleWithoutPathRepeatsTheCaptionAndLeavesTheCallerAlone) {
  Window w = plain_window(10, 10, "Process : im1.dcm W/L 90/30");
  Slice_View view;
  view.process = 1;
  std::string path;  // empty: the caption serves as the name
  set_study_title(w, path, view);
  EXPECT_EQ(get_window_text(w), "Process : Process : im1.dcm W/L 90/30 W/L 90/30");
  EXPECT_TRUE(path.empty());
}

// The view is default-built and the display state is freshly reset, so no "Process : " prefix
// appears and W/L shows 90/30.
TEST_F(Child_Routines, DefaultWindowLevelShowsNinetyThirty) {
  Window w = plain_window(10, 10);
  Slice_View view;
  set_study_title(w, "x.dcm", view);
  EXPECT_EQ(get_window_text(w), "x.dcm W/L 90/30");
}

// The caption is kept up to and including the monitor's number, followed by " : " and the new base
// name. When the caption does not contain the number, the whole caption is kept and the number is
// appended to it, so "Monitor" with 4 becomes "Monitor4".
TEST_F(Child_Routines, MonitorTitleKeepsTheCaptionUpToItsNumber) {
  struct Case {
    const char* caption;
    int number;
    const char* path;
    const char* result;
  };
  const Case cases[] = {
      {"MU-SE 3 : im012.dcm", 3, "C:\\s\\im013.dcm", "MU-SE 3 : im013.dcm"},
      {"Reconstruction 12 : a.pgm", 12, "/s/b.pgm", "Reconstruction 12 : b.pgm"},
      {"Monitor", 4, "/s/im1.dcm", "Monitor4 : im1.dcm"},  // no number: the whole caption stays
  };
  for (const Case& c : cases) {
    Window w = plain_window(10, 10, c.caption);
    Monitor_Slice slice;
    slice.monitor_number = c.number;
    set_monitor_title(w, c.path, slice);
    EXPECT_EQ(get_window_text(w), c.result);
  }
}

// The script expects the two boxes in this order, with their exact texts. The second box shows
// that an empty argument for %s is filled in as "(untitled)".
TEST_F(Child_Routines, WarnBoxFillsTheNameOrUntitled) {
  headless::Session session(headless::Script{}
                                .box(box_ok, "Kestrova 1.0", "Could not read file im9.dcm!")
                                .box(box_ok, "Kestrova 1.0", "Could not read file (untitled)!"));
  warn_box(Window{}, "Could not read file %s!", "im9.dcm");
  warn_box(Window{}, "Could not read file %s!", "");
  EXPECT_TRUE(trace_contains("Could not read file im9.dcm!"));
}

// Each range is the image side minus the client side, floored at 0. Once one bar shows, it takes
// its thickness from the other direction. In the last case the horizontal bar leaves 80 - bar
// rows, so the vertical range becomes 79 - (80 - bar).
TEST_F(Child_Routines, ScrollRangesFollowTheImageAndTheClient) {
  struct Case {
    int image_width, image_height;
    int horizontal, vertical;  // ranges expected
  };
  // A 100 x 80 client; a bar takes its size from the other side once it shows.
  const int bar = system_metric(Metric::vscroll_width);
  const Case cases[] = {
      {90, 70, 0, 0},                // smaller in both directions: no bars
      {137, 50, 37, 0},              // wider by 37 with no vertical bar
      {60, 130, 0, 50},              // taller by 50
      {137, 79, 37, 79 - 80 + bar},  // the horizontal bar leaves the image taller than the client
  };
  for (const Case& c : cases) {
    // A fresh window is used for every case, so bars left by an earlier case cannot shrink this
    // client area. The window is destroyed at the end of the case.
    Window w = plain_window(100, 80);
    Display_State.image_width = static_cast<std::int16_t>(c.image_width);
    Display_State.image_height = static_cast<std::int16_t>(c.image_height);
    set_child_scroll_ranges(w);
    int min = -1, max = -1;
    get_scroll_range(w, Bar::horizontal, &min, &max);
    EXPECT_EQ(min, 0);
    EXPECT_EQ(max, c.horizontal) << c.image_width << "x" << c.image_height;
    get_scroll_range(w, Bar::vertical, &min, &max);
    EXPECT_EQ(max, c.vertical) << c.image_width << "x" << c.image_height;
    destroy_window(w);
  }
}

// With a width of 300 the range is 200, so position 150 fits. Shrinking the width to 120 gives a
// range of 20, leaving 150 beyond it, which must mark the window for repaint. A height of 60 keeps
// the vertical bar off throughout.
TEST_F(Child_Routines, PositionBeyondTheNewRangeInvalidatesTheWindow) {
  Window w = plain_window(100, 80);
  Display_State.image_width = 300;
  Display_State.image_height = 60;
  set_child_scroll_ranges(w);
  set_scroll_pos(w, Bar::horizontal, 150);
  validate_window(w);
  Display_State.image_width = 120;
  set_child_scroll_ranges(w);
  EXPECT_TRUE(is_invalid(w));
  int min = 0, max = 0;
  get_scroll_range(w, Bar::horizontal, &min, &max);
  EXPECT_EQ(max, 20);
}

}  // namespace
