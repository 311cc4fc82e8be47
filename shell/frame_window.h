// The program's entry and its frame window: the window classes, the menus and the
// accelerators, the frame with its MDI client, the commands that open images, studies
// and the patients list, arrange and close the child windows, and the About box.
#pragma once

#include <string>

#include "platform/window.h"

// Class names of the frame and the three child windows.
inline constexpr const char* study_window_class = "MdiOpenChild";
inline constexpr const char* monitor_window_class = "MdiReconChild";
inline constexpr const char* plot_window_class = "MdiRectChild";

// Start-up without the message loop: records the program folder, registers the classes,
// loads the menus and the accelerators, creates and shows the frame. Returns the frame.
platform::Window start_shell();
// After the loop: destroys the menus that are not the frame's.
void end_shell();

// start_shell, the message loop (MDI keys, then the accelerators), end_shell; returns the
// quit message's code.
int win_main();

platform::Lresult frame_wnd_proc(platform::Window frame, unsigned message, platform::Wparam wparam,
                                 platform::Lparam lparam);
platform::Lresult about_dlg_proc(platform::Window dialog, unsigned message, platform::Wparam wparam,
                                 platform::Lparam lparam);
bool close_child_proc(platform::Window child, platform::Lparam);
bool center_child_scroll_proc(platform::Window child, platform::Lparam);

// The patients' root folder and scan limit from "plfolder.txt" at `path`: comment lines
// start with '#', the first other line is the root, a number after it the limit (20
// without one). False when the file does not open or names no root (both left as given).
bool read_patients_root(const std::string& path, std::string& root, int& limit);

// The window procedure of "MdiRectChild" (the VAM plot window's).
platform::Window_Proc plot_window_procedure();
