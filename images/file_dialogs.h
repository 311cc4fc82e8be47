// The program's open and save dialogs over the shared File_Dialog record, and the RAW
// parameters dialog.
#pragma once

#include <string>

#include "platform/file_dialog.h"
#include "platform/window.h"

void init_open_dialog(platform::Window owner);
void init_open_dialog_pgm(platform::Window owner);
void init_save_dialog(platform::Window owner);
void init_save_dialog_pgm(platform::Window owner);

// Runs the dialog set up last. `path` is the preset name in and the chosen path out,
// `title` the chosen file's name; false when cancelled.
bool choose_open_file(platform::Window owner, std::string& path, std::string& title);
bool choose_save_file(platform::Window owner, std::string& path, std::string& title);

// Dialog 101: width, height, header offset and sample size of a RAW file.
platform::Lresult raw_params_dialog_proc(platform::Window dialog, unsigned message, platform::Wparam wparam,
                                         platform::Lparam lparam);
