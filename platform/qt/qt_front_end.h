// The on-screen front end over Qt widgets: the frame becomes a main window with an MDI
// area, MDI children become sub-windows whose paint events show what the layer's paint
// cycle drew, menus become menu bars and popups, dialog templates become dialogs with
// widgets at the template's positions, message boxes and file dialogs are Qt's own.
// Input (keys, mouse, wheel, menu choices, close boxes) is queued as the layer's
// messages for the program's message loop.
#pragma once

#include <string>

#include "platform/front_end.h"

namespace platform::qt {

// Makes the Qt front end the one in use. A QApplication must exist for as long as it is.
void install();
// Returns to the headless front end and drops every widget.
void uninstall();

// True while the program's message loop waits for input (no command or modal dialog is
// running): a driver that acts as a user knows the last action has been dealt with.
bool waiting_for_input();

// Whether Qt can show windows here: a display (X11 or Wayland) is named, or a platform
// that needs none (offscreen) is chosen. Qt itself would end the process without one.
bool display_available();

// Chooses Qt's offscreen platform with one screen of 1280 x 1024 pixels at 96 dpi, its
// description written to the file at `config_path`; call before the QApplication is
// made. False when the file cannot be written.
bool use_offscreen_screen(const std::string& config_path);

}  // namespace platform::qt
