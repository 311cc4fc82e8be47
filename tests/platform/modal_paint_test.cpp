// A window that a modal dialog changes paints while the dialog is open.
#include <gtest/gtest.h>

#include "platform/dialog.h"
#include "platform/headless_gtest.h"
#include "platform/paint.h"

namespace {

using namespace platform;
namespace act = platform::headless::act;

// Read by viewer_proc on each paint; shade_proc raises it by 100 per Brighter.
int shade = 0;  // what the viewer shows
// Counts msg_paint only, so it shows how many repaints the invalidations caused.
int paints = 0;
std::vector<int> shades_seen;  // by the dialog, after each step, in the viewer's raster
Window viewer;

// Fills the whole client area with the current grey on each paint; all other messages go to the
// default procedure.
Lresult viewer_proc(Window w, unsigned m, Wparam wp, Lparam lp) {
  if (m == msg_paint) {
    ++paints;
    Device_Context dc = begin_paint(w);
    dc.fill_rect(client_rect(w), Brush{rgb(shade, shade, shade)});
    end_paint(w, dc);
    return 0;
  }
  return default_window_proc(w, m, wp, lp);
}

const Dialog_Template shade_dialog{160,
                                   "",
                                   "Shade",
                                   10,
                                   10,
                                   100,
                                   60,
                                   "MS Sans Serif",
                                   8,
                                   {{30, Control_Kind::push_button, "Brighter", 5, 5, 40, 14, 0},
                                    {31, Control_Kind::push_button, "Look", 5, 25, 40, 14, 0},
                                    {1, Control_Kind::push_button, "OK", 50, 40, 40, 14, control_default}}};

Lresult shade_proc(Window d, unsigned m, Wparam wp, Lparam) {
  // Init returns 1 (the comparison is true) and any other non-command message returns 0.
  if (m != msg_command) return m == msg_init_dialog;
  switch (low_word(wp)) {
    case 30:
      shade += 100;
      // Only marks the viewer for repaint; the painting happens later, before the next action.
      invalidate_window(viewer, false);
      return 1;
    case 31:
      // Samples pixel 1,1 of what the viewer last painted, or -1 if it has no raster, so 100
      // proves the repaint ran before this Look.
      shades_seen.push_back(window_raster(viewer) ? window_raster(viewer)->grey(1, 1) : -1);
      return 1;
    case 1:
      end_dialog(d, 1);
      return 1;
  }
  return 0;
}

TEST(ModalPaint, AWindowInvalidatedInsideADialogRepaintsBeforeTheNextAction) {
  reset_windows();
  // A background of none leaves the raster to the procedure's fill alone.
  ASSERT_TRUE(register_class({"Viewer", viewer_proc, 0, Background::none, ""}));
  Create_Params p;
  p.class_name = "Viewer";
  p.style = style_visible | style_caption;
  p.width = 64, p.height = 64;
  viewer = create_window(p);
  // Handles the viewer's first paint before the counters reset, so `paints` counts only repaints
  // during the dialog.
  pump_messages();
  shade = 0, paints = 0, shades_seen.clear();
  {
    headless::Session session(headless::Script().dialog(
        160, {act::click(30), act::click(31), act::click(30), act::click(31), act::click(31), act::enter()}));
    EXPECT_EQ(dialog_box(&shade_dialog, viewer, shade_proc), 1);
  }
  EXPECT_EQ(shades_seen, (std::vector<int>{100, 200, 200}));
  // Two Brighter clicks give two paints; the third Look, with nothing invalidated, causes none.
  EXPECT_EQ(paints, 2);  // once per change, not once per action
  reset_windows();
}

}  // namespace
