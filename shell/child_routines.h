// Small routines the shell's windows share: the scroll ranges of a child window, the
// wavelet levels of an image side, the captions of study, monitor and frame windows and
// the program's warning box. The program folder is platform::program_folder().
#pragma once

#include <string>
#include <string_view>

#include "platform/window.h"
#include "shell/shell_state.h"

// The window's client rectangle widened by the scroll bars its style shows: the client
// area it would have without them.
void child_client_rect(platform::Window window, platform::Rect* rect);

// Sets the window's scroll ranges from Display_State.image_width / image_height and the
// client size. A call made while another runs (a bar shown or hidden resizes the client,
// whose size message calls again) returns at once.
void set_child_scroll_ranges(platform::Window window);

// The smaller of the trailing zero bits of n and the bit length of n minus 3 (n > 0;
// 0 for anything else).
int dyadic_levels(int n);

// Study window caption: "Process : " when the slice is processed, the path's file name
// and " W/L %d/%d". An empty path takes the window's current caption as the name.
void set_study_title(platform::Window window, std::string_view path, const Slice_View& view);

// Monitor window caption: the caption up to the monitor number, the number, " : " and the
// path's file name.
void set_monitor_title(platform::Window window, std::string_view path, const Monitor_Slice& slice);

// "Kestrova 1.0 - name", or "Kestrova 1.0 - (untitled)" for an empty name.
void set_frame_title(platform::Window window, std::string_view name);

// The format (one %s) filled with the name, or "(untitled)" for an empty name, in a
// warning box captioned with the product title.
void warn_box(platform::Window owner, const char* format, std::string_view name);

// The part of a path after its last separator ('/' or '\\'); the whole path without one.
std::string path_file_name(std::string_view path);

// The part of a path before its last separator; "" without one.
std::string path_folder(std::string_view path);

// A file's name within its folder: the text after the path's last '/', byte for byte;
// the whole path without one. Two spellings of one file's path share it, however they
// spell the folder.
std::string_view name_in_folder(std::string_view path);
