/*
 * Presents the last image comparison's VAM results. run_vam_presentation repeats dialog 119; each
 * OK opens one more plot window and rewrites the report line, and the loop stops on any other
 * result. The dialog shows the values from Image_Comparison and writes the seven scales back into
 * it; painting reads them from there, so every plot window shares them. Each plot window owns a
 * heap Vam_Plot_State in its record slot, created on msg_create and deleted on msg_destroy.
 * plot_client and plot_frame are shared by all plot windows and refer to the most recently created
 * one.
 */
#include "experiments/vam_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "experiments/codec_state.h"
#include "platform/dialog.h"
#include "platform/mdi.h"
#include "platform/menu.h"
#include "platform/paint.h"
#include "platform/paths.h"
#include "resources/resources.h"

// The plot windows read its menus on activation; its title routine may stay null, and then no
// frame title is set.
Vam_Plot_Shell_Record Vam_Plot_Shell;

namespace {

using namespace platform;

// The MDI client and the frame of the last plot window created.
Window plot_client;
// Overwritten on every msg_create, so activation of an older plot window uses the newest window's
// client and frame.
Window plot_frame;

// Value edits are eleven characters wide: "%f" when it fits, else a shorter form
// rather than a cut number.
std::string value_text(float value) {
  char text[64];
  std::snprintf(text, sizeof text, "%f", static_cast<double>(value));
  // Example: 3.5 gives "3.500000" (8 characters, kept); 123456 gives "123456.000000" (13
  // characters), which is replaced by "1.2346e+05".
  if (std::string_view(text).size() > 11) std::snprintf(text, sizeof text, "%.4e", static_cast<double>(value));
  return text;
}

// A scale edit's control id and the Image_Comparison field it writes on OK.
struct Scale_Edit {
  int id;
  float* scale;
};

void set_frame_title_to(Window frame, const std::string& name) {
  // Does nothing while the shell has left the routine null.
  if (Vam_Plot_Shell.set_frame_title) Vam_Plot_Shell.set_frame_title(frame, name.c_str());
}

// A drawing size in pixels: NaN and values beyond any screen are held to a bound
// instead of an undefined conversion.
int to_pixels(float v) {
  // Only NaN compares unequal to itself. Example: 3e9 becomes 1e6 before the conversion.
  if (!(v == v)) return 0;
  constexpr float bound = 1.0e6f;
  return static_cast<int>(std::clamp(v, -bound, bound));
}

// The box spans 10% to 90% of the client width and height. The three bars sit side by side from
// its left edge, with widths w2, w4 and w6, and hang from its top with heights h1, h3 and h5 cut
// at its bottom.
void paint_plot(Window window, const Vam_Plot_State& state) {
  Device_Context dc = begin_paint(window);
  const int width = state.client_width, height = state.client_height;
  const int left = width / 10;
  const int right = width * 9 / 10;
  const int top = height / 10;
  const int bottom = static_cast<int>(height * 0.9);
  const Brush red{rgb(255, 0, 0)}, green{rgb(0, 255, 0)}, yellow{rgb(255, 255, 0)};

  Image_Comparison_Record& c = Image_Comparison;
  // The scale is kept in Image_Comparison, so it is computed once and shared by all plot windows
  // until it is set back to 0. Example: in a 400×300 client the box is 240 high and 320 wide; with
  // v1 = 0 and v2 = 2, the scale becomes 320 / 2 = 160.
  if (c.vam_scale == 0.0f) {
    // The first weighted component above 0 sets the scale so that it fills the box.
    const float box_height = static_cast<float>(bottom - top), box_width = static_cast<float>(right - left);
    const struct {
      float value;
      bool height;
    } candidates[6] = {{c.vam_v1 * 10.0f, true}, {c.vam_v2, false},          {c.vam_v3, true},
                       {c.vam_v4, false},        {c.vam_v5 * 1000.0f, true}, {c.vam_v6, false}};
    for (const auto& k : candidates) {
      if (k.value > 0.0f) {
        c.vam_scale = (k.height ? box_height : box_width) / k.value;
        break;
      }
    }
    // With no component above 0 the scale stays 0 and is tried again at the next paint.
  }
  const float s = c.vam_scale;
  // Each size is the component times the common scale times its own dialog factor, with the same
  // ×10 and ×1000 as the candidates. The first positive component at factor 1 therefore just fills
  // the box.
  const int h1 = to_pixels(c.vam_v1 * s * 10.0f * c.vam_scale_v1);
  const int w2 = to_pixels(c.vam_v2 * s * c.vam_scale_v2);
  const int h3 = to_pixels(c.vam_v3 * s * c.vam_scale_v3);
  const int w4 = to_pixels(c.vam_v4 * s * c.vam_scale_v4);
  const int h5 = to_pixels(c.vam_v5 * s * 1000.0f * c.vam_scale_v5);
  const int w6 = to_pixels(c.vam_v6 * s * c.vam_scale_v6);

  // Widths are not limited: a bar may run past the client area. What lies beyond it
  // shows nothing, so the bar is cut one pixel outside it (its outline stays unseen).
  auto bar = [&](const Brush& brush, int x0, int x1, int y1) {
    // Skips a bar lying wholly left of 0 or at or right of the client width.
    if (std::max(x0, x1) <= 0 || std::min(x0, x1) >= width) return;
    dc.select_brush(brush);
    dc.rectangle(std::max(x0, -1), top, std::min(x1, width + 1), y1);
  };
  // The previous brush is kept and selected again before end_paint.
  const Brush before = dc.select_brush(red);
  // Each bar starts where the one before it ends. Example: with left 40 and w2 160, the green bar
  // begins at x = 200.
  bar(red, left, left + w2, std::min(top + h1, bottom));
  bar(green, left + w2, left + w2 + w4, std::min(top + h3, bottom));
  bar(yellow, left + w2 + w4, left + w2 + w4 + w6, std::min(top + h5, bottom));
  dc.select_brush(before);
  end_paint(window, dc);
}

}  // namespace

Lresult vam_dlg_proc(Window dialog, unsigned message, Wparam wparam, Lparam) {
  Image_Comparison_Record& c = Image_Comparison;
  switch (message) {
    case msg_init_dialog: {
      // Seven measured values (1142 to 1148) and seven scales (1081 to 1087), each shown through
      // value_text.
      const std::pair<int, float> shown[] = {{1142, c.vam_v1},       {1143, c.vam_v2},       {1144, c.vam_v3},
                                             {1145, c.vam_v4},       {1146, c.vam_v5},       {1147, c.vam_v6},
                                             {1148, c.vqm},          {1081, c.vam_scale},    {1082, c.vam_scale_v1},
                                             {1083, c.vam_scale_v2}, {1084, c.vam_scale_v3}, {1085, c.vam_scale_v4},
                                             {1086, c.vam_scale_v5}, {1087, c.vam_scale_v6}};
      for (const auto& [id, value] : shown) set_item_text(dialog, id, value_text(value));
      // The measured values are display only; only the scale edits stay editable.
      for (int id = 1142; id <= 1148; ++id) enable_window(dialog_item(dialog, id), false);
      return 1;
    }
    case msg_command:
      switch (low_word(wparam)) {
        case id_ok: {
          // Edits are read in this order, and each field is written as soon as it parses. A blank
          // edit at 1081 therefore returns after the 1085 to 1087 scales have already changed.
          const Scale_Edit edits[7] = {{1085, &c.vam_scale_v4}, {1086, &c.vam_scale_v5}, {1087, &c.vam_scale_v6},
                                       {1081, &c.vam_scale},    {1082, &c.vam_scale_v1}, {1083, &c.vam_scale_v2},
                                       {1084, &c.vam_scale_v3}};
          for (const Scale_Edit& e : edits) {
            // At most the first seven characters count.
            const std::string text = get_item_text(dialog, e.id, 8);
            float value = 0.0f;
            // EOF means empty or blank text; 0 (text such as "abc") keeps the old scale and goes
            // on; "2.5x" stores 2.5.
            const int parsed = std::sscanf(text.c_str(), "%f", &value);
            if (parsed == EOF) return 1;  // empty or blank: the dialog stays open
            if (parsed == 1) *e.scale = value;
          }
          end_dialog(dialog, id_ok);
          return 1;
        }
        case id_cancel:
          // Any result other than id_ok ends run_vam_presentation's loop.
          end_dialog(dialog, 0);
          return 1;
      }
      break;
  }
  return 0;
}

Lresult vam_plot_wnd_proc(Window window, unsigned message, Wparam wparam, Lparam lparam) {
  // Null before msg_create and after msg_destroy, so the handlers below check it.
  auto* state = static_cast<Vam_Plot_State*>(window_record(window));
  switch (message) {
    case msg_create:
      set_window_record(window, new Vam_Plot_State{});
      // The child's parent is the MDI client, and the client's parent is the frame.
      plot_client = parent_of(window);
      plot_frame = parent_of(plot_client);
      return 0;
    case msg_size:
      // A minimising size is ignored, so paint keeps the last real client size. The words of
      // lparam are read as signed 16-bit.
      if (state && wparam != size_minimized) {
        state->client_width = static_cast<std::int16_t>(low_word(static_cast<std::uintptr_t>(lparam)));
        state->client_height = static_cast<std::int16_t>(high_word(static_cast<std::uintptr_t>(lparam)));
      }
      break;
    case msg_paint:
      if (state) {
        paint_plot(window, *state);
        return 0;
      }
      break;
    case msg_mdi_activate: {
      // lparam names the child being activated, so this window swaps in the plot menus when it
      // gains focus and the initial menus when it loses it.
      const bool activated = window_from(lparam) == window;
      const Menu frame_menu = activated ? Vam_Plot_Shell.menu_rect : Vam_Plot_Shell.menu_init;
      const Menu window_menu = activated ? Vam_Plot_Shell.window_menu_rect : Vam_Plot_Shell.window_menu_init;
      send_message(plot_client, msg_mdi_set_menu, static_cast<Wparam>(frame_menu.id),
                   static_cast<Lparam>(window_menu.id));
      // The frame title is taken from this window's text on both activation and deactivation.
      set_frame_title_to(plot_frame, file_title(get_window_text(window)));
      draw_menu_bar(plot_frame);
      return 0;
    }
    case msg_destroy:
      // The slot is cleared after the delete, so later messages find no state.
      delete state;
      set_window_record(window, nullptr);
      return 0;
  }
  // Every message not returned above reaches the default MDI handling, including every msg_size.
  return default_mdi_child_proc(window, message, wparam, lparam);
}

std::string run_vam_presentation(Window comparison_window, Window client, std::string report) {
  // The report is a copy: it is returned unchanged when the first dialog does not end with OK.
  // Otherwise each pass overwrites it with the line for the current vqm.
  while (dialog_box(resources::dialog(119), comparison_window, vam_dlg_proc) == id_ok) {
    set_cursor(Cursor::arrow);
    Mdi_Create_Info info;
    info.class_name = vam_plot_class;
    info.title = "VAM plots";
    // Creating the child runs its msg_create, which allocates its state and updates plot_client
    // and plot_frame.
    const Window plot = create_mdi_child(client, info);
    const std::string title = "VAM plots : " + file_title(get_window_text(comparison_window));
    set_window_text(plot, title);
    set_frame_title_to(parent_of(client), title);
    char line[160];
    std::snprintf(line, sizeof line, "Vector Measure of Diagnostic Accuracy:  graphics and scalar equivalent VAM=%.3f",
                  static_cast<double>(Image_Comparison.vqm));
    report = line;
  }
  return report;
}
