// The VAM presentation: dialog 119, which shows the six components and the scalar of
// the last comparison and sets the plot scales, and the "VAM plots" windows (class
// "MdiRectChild"), which draw the components as three coloured rectangles.
#pragma once

#include <cstdint>
#include <string>

#include "platform/handles.h"
#include "platform/window.h"

// One per plot window, in its record slot: the client size of the last size change
// that was not a minimising.
struct Vam_Plot_State {
  std::int16_t client_width = 0;
  std::int16_t client_height = 0;
};

// What the plot windows take from the application shell, which fills it at start-up:
// the menus given to the MDI client on activation and deactivation, and the routine
// that titles the frame.
struct Vam_Plot_Shell_Record {
  platform::Menu menu_init;
  platform::Menu window_menu_init;
  platform::Menu menu_rect;  // "MdiMenuRect" does not exist: null, the frame menu stays
  platform::Menu window_menu_rect;
  void (*set_frame_title)(platform::Window frame, const char* name) = nullptr;
};
extern Vam_Plot_Shell_Record Vam_Plot_Shell;

inline constexpr const char* vam_plot_class = "MdiRectChild";

// Dialog 119 "VAM presentation": OK (1) after the seven scales were read, Cancel (0).
platform::Lresult vam_dlg_proc(platform::Window dialog, unsigned message, platform::Wparam wparam,
                               platform::Lparam lparam);

platform::Lresult vam_plot_wnd_proc(platform::Window window, unsigned message, platform::Wparam wparam,
                                    platform::Lparam lparam);

// The comparison window's presentation loop: while dialog 119 ends with OK, opens one
// more plot window in the client, titled "VAM plots : <file title of the comparison
// window's title>", and replaces the report by the VAM line. Returns the text the
// "Results" box shows (the report unchanged when no plot window was opened).
std::string run_vam_presentation(platform::Window comparison_window, platform::Window client, std::string report);
