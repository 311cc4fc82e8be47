// The display dialogs over the real study and monitor windows: the head CT study
// follows the window/level dialog slice by slice and the window repaints while the
// dialog is open; a series monitor's bit window is undone by Cancel.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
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

// A bitmap file of the width x height greys grey(x, y), written the way bitmap writers
// store them: palette indices for 1, 4 and 8 bits (greys spread evenly over the
// palette; `inverted`: entry i is grey 255 - i), blue-green-red bytes for 24 and 32 bits;
// rows padded to 4 bytes, bottom-up unless `top_down`.
struct Bitmap_Case {
  const char* name;
  int bits;
  bool top_down;
  bool inverted;
};

constexpr int bitmap_width = 21, bitmap_height = 9;

// The greys a bitmap of that many bits holds: uneven in both directions, so that a
// picture turned upside down or read in the wrong row order differs.
int bitmap_grey(int bits, int x, int y) {
  const int levels = bits >= 8 ? 256 : 1 << bits;
  const int index = (x * 5 + y * y * 3 + x * y) % levels;
  return index * 255 / (levels - 1);
}

void write_bitmap(const std::string& path, const Bitmap_Case& c) {
  const int w = bitmap_width, h = bitmap_height;
  const int entries = c.bits <= 8 ? 1 << c.bits : 0;
  const int stride = (w * c.bits + 31) / 32 * 4;
  const std::uint32_t offset = 54 + 4 * entries, size = offset + stride * h;
  std::vector<std::uint8_t> b(size, 0);
  auto put32 = [&b](int at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = std::uint8_t(v >> (8 * i));
  };
  b[0] = 'B', b[1] = 'M';
  put32(2, size);
  put32(10, offset);
  put32(14, 40);
  put32(18, w);
  put32(22, std::uint32_t(c.top_down ? -h : h));
  b[26] = 1;
  b[28] = std::uint8_t(c.bits);
  put32(34, stride * h);
  put32(46, entries);
  auto grey_of_entry = [&](int i) { return (c.inverted ? entries - 1 - i : i) * 255 / (entries - 1); };
  for (int i = 0; i < entries; ++i) b[54 + 4 * i] = b[55 + 4 * i] = b[56 + 4 * i] = std::uint8_t(grey_of_entry(i));
  for (int y = 0; y < h; ++y) {
    std::uint8_t* row = b.data() + offset + std::size_t(c.top_down ? y : h - 1 - y) * stride;
    for (int x = 0; x < w; ++x) {
      const int grey = bitmap_grey(c.bits, x, y);
      int index = 0;
      while (entries && grey_of_entry(index) != grey) ++index;
      if (c.bits < 8)
        row[x * c.bits / 8] |= std::uint8_t(index << (8 - c.bits - x * c.bits % 8));
      else if (c.bits == 8)
        row[x] = std::uint8_t(index);
      else
        for (int k = 0; k < 3; ++k) row[x * c.bits / 8 + k] = std::uint8_t(grey);
    }
  }
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// A study window showing a bitmap, in every bit depth and row order: OK without a change
// and Cancel after a scroll leave every painted pixel as it was; a changed window paints
// each pixel from its own grey, upright, as a grey.
TEST_F(Study_Dialogs, BitWindowOfABitmapKeepsItsPictureAndDrawsEachGreyInItsPlace) {
  const Bitmap_Case cases[] = {
      {"1 bit", 1, false, false},
      {"4 bits", 4, false, false},
      {"8 bits", 8, false, false},
      {"8 bits top-down", 8, true, false},
      {"8 bits inverted palette", 8, false, true},
      {"24 bits", 24, false, false},
      {"24 bits top-down", 24, true, false},
      {"32 bits", 32, false, false},
  };
  const int w = bitmap_width, h = bitmap_height;
  // How many of the pixels the window paints differ from the greys shown(x, y).
  auto differing = [&](Window study, auto shown) {
    update_window(study);
    int count = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) count += window_raster(study)->pixel(x, y) != Colour(shown(x, y)) * 0x010101u;
    return count;
  };
  for (const Bitmap_Case& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::Temp_Dir dir;
    write_bitmap(dir.file("picture.bmp"), c);
    session.then(headless::Script{}.open_file(dir.file("picture.bmp")));
    command(frame, 40005);
    const Window study = active_child();
    ASSERT_TRUE(study);
    const auto* view = static_cast<const Slice_View*>(window_record(study));
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->high_bit, 8);
    auto grey = [&](int x, int y) { return bitmap_grey(c.bits, x, y); };
    ASSERT_EQ(differing(study, grey), 0) << "opened";

    session.then(headless::Script{}.dialog(112, {act::enter()}));
    command(study, 40016);
    EXPECT_EQ(differing(study, grey), 0) << "OK without a change";

    session.then(headless::Script{}.dialog(112, {act::scroll(11, scroll_line_up), act::escape()}));
    command(study, 40016);
    EXPECT_EQ(differing(study, grey), 0) << "Cancel after a scroll";

    // High bit 7, width 7: each grey shows its bits 0..6, shifted up by one.
    session.then(headless::Script{}.dialog(112, {act::scroll(11, scroll_line_up), act::enter()}));
    command(study, 40016);
    EXPECT_EQ(differing(study, [&](int x, int y) { return (grey(x, y) << 1) & 0xFE; }), 0) << "a changed window";
    send_message(client, msg_mdi_destroy, to_wparam(study));
  }
}

}  // namespace
