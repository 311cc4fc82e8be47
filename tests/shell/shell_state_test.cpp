// The shell's records: their defaults and the filling of a slice from the current image.
#include "shell/shell_state.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "images/current_image.h"
#include "platform/dib.h"

namespace {

TEST(Shell_State, DefaultsAsTheProgramStarts) {
  reset_shell_state();
  EXPECT_EQ(Display_State.window_width, 90);
  EXPECT_EQ(Display_State.window_level, 158.0f);
  EXPECT_EQ(Display_State.wl_mouse, 1);
  EXPECT_EQ(Display_State.original_size, 1);
  EXPECT_EQ(Display_State.zoom, 0);
  EXPECT_EQ(Study_State.preset_step, -1);
  EXPECT_EQ(Study_State.run_number, 0);
  // The expected style value is compared as it stands.
  EXPECT_EQ(Shell_Windows.child_style, 0x70000u);
  EXPECT_EQ(Sequence_Monitor.count, 0);
  EXPECT_FALSE(Shell_Windows.menu_rect);
}

// Display_Window_Level shows what is written to Display_State, and a reset restores both to
// 90/158.
TEST(Shell_State, WindowLevelIsTheLoadersOwn) {
  reset_shell_state();
  Display_State.window_width = 150;
  Display_State.window_level = 178.0f;
  EXPECT_EQ(Display_Window_Level.window_width, 150);
  EXPECT_EQ(Display_Window_Level.window_level, 178.0f);
  reset_shell_state();
  EXPECT_EQ(Display_Window_Level.window_width, 90);
  EXPECT_EQ(Display_Window_Level.window_level, 158.0f);
}

TEST(Shell_State, FillingASliceTakesTheImageAndItsPixelOffset) {
  struct Case {
    float slope, intercept, sign_offset;
    int offset;
  };
  // The expected offsets are minus (intercept + sign offset) cut toward zero, with 0 when the
  // slope is 0. For example, -(-1024.7 - 32768) = 33792.7 gives 33792, and -(20.9 + 5) = -25.9
  // gives -25.
  const Case cases[] = {
      {1.0f, -1024.0f, 0.0f, 1024},
      {0.0f, -1024.0f, -32768.0f, 0},
      {1.0f, -1024.7f, -32768.0f, 1024 + 32768},
      {1.0f, 20.9f, 5.0f, -25},  // every sample above water
  };
  for (const Case& c : cases) {
    // Every pass builds a fresh 6 x 3 image, since the previous pass's slice took its display
    // image and released it.
    Current_Image.dib = platform::create_grey_dib(6, 3);
    Current_Image.dib_bits = Current_Image.dib->bits();
    Current_Image.pixels8 = Current_Image.dib_bits;
    Current_Image.pixels16 = static_cast<std::uint16_t*>(std::malloc(18 * sizeof(std::uint16_t)));
    Current_Image.width = 6;
    Current_Image.height = -3;
    Current_Image.high_bit = 12;
    Current_Image.low_bit = 4;
    // A nonzero flag of 7 is expected to show as 1 in the slice.
    Current_Image.jpeg2000_compressible = 7;
    Current_Image.rescale_slope = c.slope;
    Current_Image.rescale_intercept = c.intercept;
    Current_Image.dicom_sign_offset = c.sign_offset;
    platform::Dib* dib = Current_Image.dib.get();

    Slice_View view;
    fill_slice_view(view, 1);
    EXPECT_EQ(view.pixel_offset, c.offset);
    EXPECT_EQ(view.dib, dib);
    EXPECT_FALSE(Current_Image.dib);  // the slice owns the display image now
    EXPECT_EQ(view.compressible, 1);
    EXPECT_EQ(view.process, 1);
    EXPECT_EQ(view.is_series, 1);
    EXPECT_EQ(view.height, -3);
    EXPECT_EQ(view.high_bit, 12);
    EXPECT_EQ(view.low_bit, 4);
    release_slice_view(view);
    EXPECT_EQ(view.dib, nullptr);
    EXPECT_EQ(view.pixels16, nullptr);
  }
  // Leaves no pointers freed by `release_slice_view` in the global record for later tests.
  Current_Image = Current_Image_Record{};
}

TEST(Shell_State, ReleasingAnEightBitSliceFreesItsOwnSamples) {
  Slice_View view;
  view.dib = platform::create_grey_dib(4, 4).release();
  view.dib_bits = view.dib->bits();
  // The 8-bit samples are a separate malloc, not the DIB's own bits, so the release must free
  // both.
  view.pixels8 = static_cast<std::uint8_t*>(std::malloc(16));
  view.roi_mask = new std::uint8_t[16];  // the chain allocates masks with new[]
  release_slice_view(view);  // the sanitizer build checks nothing leaks
  EXPECT_EQ(view.pixels8, nullptr);
  EXPECT_EQ(view.roi_mask, nullptr);
}

}  // namespace
