// The display dialogs over the real study and monitor windows: the head CT study
// follows the window/level dialog slice by slice and the window repaints while the
// dialog is open; a series monitor's bit window is undone by Cancel.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "images/display_conversion.h"
#include "platform/paint.h"
#include "shell/bit_window_dialogs.h"
#include "shell/option_commands.h"
#include "tests/shell/shell_fixture.h"

namespace {

using namespace platform;
namespace act = platform::headless::act;

class Study_Dialogs : public shell_test::Shell {
 protected:
  headless::Session session;
};

template <class Record>
std::vector<std::uint8_t> shown(const Record& r) {
  return {r.dib->bits(), r.dib->bits() + r.dib->bits_size()};
}

TEST_F(Study_Dialogs, HeadStudyFollowsTheWindowLevelDialog) {
  KESTROVA_REQUIRE_DATA();
  const std::filesystem::path folder = test_support::data_dir() / "ct-head";
  session.then(headless::Script{}.open_file((folder / "14.dcm").string()));
  command(frame, 40078);
  const Window study = active_child();
  ASSERT_EQ(Study_State.slices.size(), 28u);
  update_window(study);
  const auto* view = static_cast<const Slice_View*>(window_record(study));
  ASSERT_NE(view, nullptr);
  const int x = 256, y = 200;
  const int before = window_raster(study)->grey(x, y);

  reset_window_level_dialog();
  session.then(headless::Script{}.dialog(
      129, {act::expect_text(23, "90"), act::expect_text(24, "30"), act::scroll(21, scroll_page_up),
            act::scroll(22, scroll_page_down), act::expect_text(23, "84"), act::expect_text(24, "36"), act::enter()}));
  EXPECT_EQ(open_window_level_dialog(study), 1);

  // Every slice of the study shows the new window, as the display conversion draws it.
  for (const Slice_View& s : Study_State.slices) {
    const Dib_Geometry g{s.width, std::abs(s.height), s.dib->width(), s.dib->height()};
    std::vector<std::uint8_t> expected(s.dib->bits_size());
    apply_window_level(&g, expected.data(), s.pixels16, s.pixel_offset, 84, 164.0f);
    EXPECT_EQ(shown(s), expected);
  }
  // The window painted it while the dialog was open: nothing painted it since.
  const int after = window_raster(study)->grey(x, y);
  EXPECT_EQ(after, view->dib->bits()[std::size_t(y) * std::size_t(view->dib->width()) + std::size_t(x)]);
  EXPECT_NE(after, before);
  EXPECT_EQ(Display_State.window_width, 84);
  EXPECT_EQ(Display_State.window_level, 164.0f);
  EXPECT_EQ(get_window_text(study), "Process : 14.dcm W/L 84/36");
}

TEST_F(Study_Dialogs, BitWindowOfAStudySliceAndCancelOnASeriesMonitor) {
  test_support::Temp_Dir dir;
  write_study(dir, {"IM1.dcm", "IM2.dcm"});
  session.then(headless::Script{}.open_file(dir.file("IM1.dcm")));
  command(frame, 40078);
  const Window study = active_child();
  auto* view = static_cast<Slice_View*>(window_record(study));
  ASSERT_NE(view, nullptr);
  ASSERT_NE(view->pixels16, nullptr);

  session.then(headless::Script{}.dialog(112, {act::scroll(11, scroll_thumb_track, 10), act::close()}));
  EXPECT_EQ(open_bit_window_dialog(study), 1);
  EXPECT_EQ(view->high_bit, 10);
  EXPECT_EQ(view->low_bit, 2);
  // Sample 1000 + 10 x + y at (1, 0) is 1010: bits 2..9 give 252.
  EXPECT_EQ(window_raster(study)->grey(1, 0), (1010 >> 2) & 255);

  const Window monitor =
      series_monitor("MU-SE 1 : IM1.dcm", [](int, int x, int y) { return std::uint8_t(x * 30 + y); });
  const auto* slice = static_cast<const Monitor_Slice*>(window_record(monitor));
  ASSERT_NE(slice, nullptr);
  const auto before = shown(*slice);
  session.then(headless::Script{}.dialog(
      112, {act::scroll(11, scroll_line_up), act::scroll(10, scroll_page_up), act::escape()}));
  command(monitor, 40016);
  EXPECT_EQ(shown(*slice), before);
  EXPECT_EQ(slice->low_bit, 0);
  EXPECT_EQ(slice->high_bit, 8);
}

}  // namespace
