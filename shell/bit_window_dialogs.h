// The display dialogs of the study and monitor windows. Each takes the child window as
// its parameter, works on the record in the window's slot (Slice_View or Monitor_Slice)
// and renders the window's display image again at every scroll request, so the window
// shows the new mapping while the dialog is open.
//
// Dialog 112 "        View_adjust" picks the bit window: the width w = high bit - low
// bit on bar 10 (0..8) and the high bit h on bar 11 (0..16 for 16-bit samples, 0..8 for
// 8-bit ones). Dialog 129 "Adjust Window/Level" picks the window width (bar 21, 1..256)
// and level (bar 22, 0..256, the centre plus 128) of 16-bit slices.
#pragma once

#include "platform/dialog.h"

platform::Lresult bit_window_study16_dlg_proc(platform::Window dialog, unsigned message, platform::Wparam wparam,
                                              platform::Lparam lparam);
platform::Lresult bit_window_monitor16_dlg_proc(platform::Window dialog, unsigned message, platform::Wparam wparam,
                                                platform::Lparam lparam);
platform::Lresult bit_window_study8_dlg_proc(platform::Window dialog, unsigned message, platform::Wparam wparam,
                                             platform::Lparam lparam);
platform::Lresult bit_window_monitor8_dlg_proc(platform::Window dialog, unsigned message, platform::Wparam wparam,
                                               platform::Lparam lparam);

// Remembers its width and level for the life of the process (the first opening takes
// Display_State's). OK writes what the bars show into Display_State, so captions and logs
// tell what the slices show; Cancel leaves Display_State, the slices' display and the
// dialog's own values as they were when it opened.
platform::Lresult window_level_dlg_proc(platform::Window dialog, unsigned message, platform::Wparam wparam,
                                        platform::Lparam lparam);

// Forgets the window/level dialog's own values (tests and fresh starts).
void reset_window_level_dialog();
