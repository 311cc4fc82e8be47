// The bit-window and window/level dialogs over a child window's record: the scroll
// requests, what the window shows while the dialog is open, and what OK and Cancel
// leave.
#include "shell/bit_window_dialogs.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "images/current_image.h"
#include "images/display_conversion.h"
#include "platform/dib.h"
#include "platform/paint.h"
#include "shell/monitor_commands.h"
#include "shell/option_commands.h"
#include "shell/shell_state.h"
#include "tests/shell/option_fixture.h"
#include "tests/support/test_support.h"

namespace {

using namespace option_fixture;
using platform::scroll_bottom;
using platform::scroll_line_down;
using platform::scroll_line_up;
using platform::scroll_page_down;
using platform::scroll_thumb_position;
using platform::scroll_thumb_track;
using platform::scroll_top;

constexpr int width = 8, height = 4, count = width * height;

// What the child window showed at each paint: the second byte of its DIB.
std::vector<int> painted;
std::map<std::uint64_t, const platform::Dib*> dib_of_window;

platform::Lresult child_proc(platform::Window w, unsigned m, platform::Wparam wp, platform::Lparam lp) {
  if (m == platform::msg_paint) {
    const auto it = dib_of_window.find(w.id);
    painted.push_back(it != dib_of_window.end() ? it->second->bits()[1] : -1);
    platform::Device_Context dc = platform::begin_paint(w);
    platform::end_paint(w, dc);
    return 0;
  }
  return platform::default_window_proc(w, m, wp, lp);
}

// A child window holding a record with the samples of a ramp.
template <class Record>
struct Child {
  Record record;
  std::unique_ptr<platform::Dib> dib = platform::create_grey_dib(width, height);
  std::vector<std::uint16_t> samples16;
  std::vector<std::uint8_t> samples8;
  platform::Window window;

  Child(bool sixteen, bool aliased, int low, int high) {
    record.dib = dib.get();
    record.dib_bits = dib->bits();
    record.width = width;
    record.height = -height;  // uses take the magnitude
    record.low_bit = static_cast<std::uint8_t>(low);
    record.high_bit = static_cast<std::uint8_t>(high);
    if (sixteen) {
      for (int i = 0; i < count; ++i) samples16.push_back(static_cast<std::uint16_t>(i * 300 + 7));
      record.pixels16 = samples16.data();
      record.pixels8 = dib->bits();
    } else {
      for (int i = 0; i < count; ++i) samples8.push_back(static_cast<std::uint8_t>(i * 8 + 3));
      if (aliased) std::copy(samples8.begin(), samples8.end(), dib->bits());
      record.pixels8 = aliased ? dib->bits() : samples8.data();
    }
    if (!aliased) {
      const auto shown = rendered(low, high);
      std::copy(shown.begin(), shown.end(), dib->bits());
    }
    if (!platform::is_class_registered("Test child"))
      platform::register_class({"Test child", child_proc, 0, platform::Background::none, ""});
    platform::Create_Params p;
    p.class_name = "Test child";
    p.style = platform::style_visible | platform::style_caption;
    p.width = 64, p.height = 64;
    window = platform::create_window(p);
    platform::set_window_record(window, &record);
    dib_of_window[window.id] = dib.get();
    platform::pump_messages();
    painted.clear();
  }

  ~Child() { dib_of_window.erase(window.id); }

  // The DIB as the renderer draws the samples with a bit window.
  std::vector<std::uint8_t> rendered(int low, int high) {
    auto copy = platform::create_grey_dib(width, height);
    Dib_Geometry g = dib_geometry_for(width, height);
    if (!samples16.empty())
      bits_to_dib_16(&g, copy->bits(), samples16.data(), std::uint8_t(low), std::uint8_t(high));
    else
      bits_to_dib_8(&g, copy->bits(), samples8.data(), std::uint8_t(low), std::uint8_t(high));
    return {copy->bits(), copy->bits() + copy->bits_size()};
  }
  std::vector<std::uint8_t> shown() const { return {dib->bits(), dib->bits() + dib->bits_size()}; }
};

using Bit_Window = Options_Test;

TEST_F(Bit_Window, ScrollRequestsOfTheSixteenBitStudyDialog) {
  struct Case {
    int low, high;  // at opening
    int bar;
    unsigned code;
    int position;
    int new_low, new_high;
  };
  const Case cases[] = {
      {0, 3, 10, scroll_thumb_track, 5, 0, 5},      // a wider window lifts the high bit
      {4, 12, 11, scroll_thumb_position, 6, 0, 6},  // a lower high bit narrows the window
      {8, 12, 10, scroll_page_down, 0, 4, 12},      // 4 + 6 stays within 0..8
      {8, 12, 10, scroll_bottom, 0, 4, 12},         // the bottom of the width bar is 8, not 16
      {4, 12, 11, scroll_bottom, 0, 8, 16},        {4, 12, 11, scroll_top, 0, 0, 0},
      {4, 12, 10, scroll_line_up, 0, 5, 12},       {4, 12, 11, scroll_line_down, 0, 5, 13},
  };
  for (const auto& c : cases) {
    fresh();
    SCOPED_TRACE(testing::Message() << c.low << ".." << c.high << " bar " << c.bar << " code " << c.code);
    Child<Slice_View> child(true, false, c.low, c.high);
    const int w = c.new_high - c.new_low;
    const Actions actions = {act::expect_text(12, std::to_string(c.high - c.low)),
                             act::expect_text(13, std::to_string(c.high)),
                             act::scroll(c.bar, c.code, c.position),
                             act::expect_text(12, std::to_string(w)),
                             act::expect_text(13, std::to_string(c.new_high)),
                             act::enter()};
    platform::headless::Session session(platform::headless::Script().dialog(112, actions));
    EXPECT_EQ(open_bit_window_dialog(child.window), 1);
    EXPECT_EQ(child.record.low_bit, c.new_low);
    EXPECT_EQ(child.record.high_bit, c.new_high);
    EXPECT_EQ(child.shown(), child.rendered(c.new_low, c.new_high));
    ASSERT_EQ(painted.size(), 1u);  // repainted while the dialog was open
    EXPECT_EQ(painted[0], child.rendered(c.new_low, c.new_high)[1]);
  }
}

TEST_F(Bit_Window, EightBitCancelRestoresWhatTheWindowShowed) {
  for (bool aliased : {false, true}) {
    fresh();
    SCOPED_TRACE(aliased ? "samples in the DIB" : "samples of their own");
    Child<Monitor_Slice> child(false, aliased, 0, 8);
    const auto before = child.shown();
    const auto samples = child.samples8;
    platform::headless::Session session(platform::headless::Script().dialog(
        112, {act::scroll(11, scroll_thumb_track, 6), act::scroll(10, scroll_line_up), act::escape()}));
    on_monitor_bitmap_adjust(child.window);
    EXPECT_EQ(child.shown(), before);
    EXPECT_EQ(child.record.low_bit, 0);
    EXPECT_EQ(child.record.high_bit, 8);
    if (!aliased) {
      EXPECT_EQ(child.samples8, samples);
    }
    EXPECT_GE(painted.size(), 2u);
  }
}

TEST_F(Bit_Window, EightBitOkRecordsTheWidth) {
  // The study keeps its samples and records the window (0, w).
  {
    Child<Slice_View> child(false, false, 0, 8);
    platform::headless::Session session(
        platform::headless::Script().dialog(112, {act::scroll(11, scroll_thumb_track, 6), act::enter()}));
    EXPECT_EQ(open_bit_window_dialog(child.window), 1);
    EXPECT_EQ(child.record.low_bit, 0);
    EXPECT_EQ(child.record.high_bit, 6);
    EXPECT_EQ(child.shown(), child.rendered(0, 6));
  }
  // The monitor's results take the windowed values (those of a series monitor live in its
  // DIB), which the window (0, w) shows as before.
  for (bool aliased : {true, false}) {
    fresh();
    Child<Monitor_Slice> child(false, aliased, 0, 8);
    const auto original = child.samples8;
    {
      platform::headless::Session session(platform::headless::Script().dialog(
          112, {act::scroll(10, scroll_line_up), act::scroll(10, scroll_line_up), act::enter()}));
      on_monitor_bitmap_adjust(child.window);
    }
    EXPECT_EQ(child.record.low_bit, 0);
    EXPECT_EQ(child.record.high_bit, 6);
    for (int i = 0; i < count; ++i) EXPECT_EQ(child.record.pixels8[i], original[i] >> 2) << i;
    if (!aliased) {
      EXPECT_EQ(child.shown(), child.rendered(0, 6));
    }
    // Reopened, it shows the width as both values; Cancel after a drag keeps the results.
    const std::vector<std::uint8_t> results(child.record.pixels8, child.record.pixels8 + count);
    const auto picture = child.shown();
    platform::headless::Session session(platform::headless::Script().dialog(
        112, {act::expect_text(12, "6"), act::expect_text(13, "6"), act::scroll(11, scroll_line_up), act::escape()}));
    on_monitor_bitmap_adjust(child.window);
    EXPECT_EQ(std::vector<std::uint8_t>(child.record.pixels8, child.record.pixels8 + count), results);
    EXPECT_EQ(child.shown(), picture);
  }
}

TEST_F(Bit_Window, WindowLevelRemembersItsOwnValuesAndTellsDisplayState) {
  reset_window_level_dialog();
  Child<Slice_View> child(true, false, 4, 12);
  child.record.is_series = 1;
  child.record.pixel_offset = 1000;
  // A second slice of the study follows the window.
  Child<Slice_View> other(true, false, 4, 12);
  Study_State.slices.push_back(other.record);
  const Dib_Geometry g = dib_geometry_for(width, height);
  auto expected = [&](Child<Slice_View>& c, int w, int level) {
    auto copy = platform::create_grey_dib(width, height);
    apply_window_level(&g, copy->bits(), c.samples16.data(), c.record.pixel_offset, w, float(level));
    return std::vector<std::uint8_t>(copy->bits(), copy->bits() + copy->bits_size());
  };
  {
    platform::headless::Session session(platform::headless::Script().dialog(
        129, {act::expect_text(23, "90"), act::expect_text(24, "30"), act::scroll(21, scroll_line_down),
              act::scroll(22, scroll_thumb_track, 100), act::scroll(22, scroll_top), act::enter()}));
    EXPECT_EQ(open_window_level_dialog(child.window), 1);
  }
  EXPECT_EQ(child.shown(), expected(child, 91, 100));
  EXPECT_EQ(other.shown(), expected(other, 91, 100));
  EXPECT_EQ(painted.size(), 2u);
  EXPECT_EQ(Display_State.window_width, 91);
  EXPECT_EQ(Display_State.window_level, 100.0f);

  // Changed elsewhere in between: the dialog still opens with its own values. Esc after
  // a scroll leaves Display_State and what both slices show as they were.
  Display_State.window_width = 40, Display_State.window_level = 140.5f;
  const auto child_before = child.shown(), other_before = other.shown();
  {
    platform::headless::Session session(platform::headless::Script().dialog(
        129,
        {act::expect_text(23, "91"), act::expect_text(24, "-28"), act::scroll(21, scroll_page_down), act::escape()}));
    EXPECT_EQ(open_window_level_dialog(child.window), 0);
  }
  EXPECT_EQ(Display_State.window_width, 40);
  EXPECT_EQ(Display_State.window_level, 140.5f);
  EXPECT_EQ(child.shown(), child_before);
  EXPECT_EQ(other.shown(), other_before);
  // The next opening shows the values of the last one that was not cancelled.
  {
    platform::headless::Session session(platform::headless::Script().dialog(
        129, {act::expect_text(23, "91"), act::expect_text(24, "-28"), act::close()}));
    EXPECT_EQ(open_window_level_dialog(child.window), 0);
  }
  EXPECT_EQ(Display_State.window_width, 40);

  // 8-bit slices get a notice instead.
  Child<Slice_View> eight(false, false, 0, 8);
  platform::headless::Session session(
      platform::headless::Script().box(platform::box_ok, "Notice", "Not aviable for 8-bit images"));
  EXPECT_EQ(open_window_level_dialog(eight.window), -1);
}

// A bitmap file keeps its own DIB (4 bits a pixel here, rows of 4 bytes for 7 pixels) beside
// its samples: the bit window never draws into that DIB's rows. Cancel leaves it as it was;
// OK leaves the window showing the windowed greys.
TEST_F(Bit_Window, BitmapFileDibIsNotOverrun) {
  ASSERT_EQ(open_image_file((test_support::fixture_dir() / "images" / "diagonal_7x5_BMP3.bmp").c_str()), 1);
  Slice_View view;
  fill_slice_view(view, 0);
  ASSERT_NE(view.dib, nullptr);
  ASSERT_LT(view.dib->stride(), 7u);
  const std::vector<std::uint8_t> file_pixels(view.dib->bits(), view.dib->bits() + view.dib->bits_size());
  if (!platform::is_class_registered("Bitmap child"))
    platform::register_class({"Bitmap child", platform::default_window_proc, 0, platform::Background::none, ""});
  platform::Create_Params p;
  p.class_name = "Bitmap child";
  p.style = platform::style_visible | platform::style_caption;
  p.width = p.height = 64;
  const platform::Window window = platform::create_window(p);
  platform::set_window_record(window, &view);
  const Actions drag = {act::scroll(11, scroll_thumb_track, 6), act::scroll(10, scroll_line_up)};
  {
    Actions cancel = drag;
    cancel.push_back(act::escape());
    platform::headless::Session session(platform::headless::Script().dialog(112, cancel));
    EXPECT_EQ(open_bit_window_dialog(window), 0);
  }
  EXPECT_EQ(view.dib->header().bit_count, 4);
  EXPECT_EQ(std::vector<std::uint8_t>(view.dib->bits(), view.dib->bits() + view.dib->bits_size()), file_pixels);
  Actions ok = drag;
  ok.push_back(act::enter());
  platform::headless::Session session(platform::headless::Script().dialog(112, ok));
  EXPECT_EQ(open_bit_window_dialog(window), 1);
  const int low = 6 - view.high_bit;  // the high bit 6 and the width that OK recorded
  int wrong = 0;
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) {
      const unsigned grey = (view.pixels8[y * 7 + x] << 2) & (0xFF00u >> (6 - low)) & 0xFF;
      wrong += view.dib->pixel_rgb(x, y) != grey * 0x010101u;
    }
  EXPECT_EQ(wrong, 0) << "of 35 pixels";
  platform::set_window_record(window, nullptr);
  release_slice_view(view);
}

}  // namespace
