// Driving the workbench without dialogs: one image processed under settings given as a
// text of key=value pairs, and a whole study opened, run and saved by commands sent to
// a window. No command of the user interface reaches them.
#pragma once

#include <string>

#include "platform/window.h"

// Processes the image named by "in" under the settings of the command text (pairs
// key=value separated by ';', for example "in=/data/im012.dcm;out=/res/*_enh.pgm;Levels=5")
// and writes the 8-bit result to "out", where a '*' stands for the input's name.
// Problems are reported in message boxes captioned "ERR" (or the list file's path).
void run_batch_command(const std::string& command);

// The codec filter number of the batch runner's filter number n (1..59), or, while the
// reversible transform is chosen, the integer lifting filter of n (1..24); any other n
// unchanged. The first argument is not used.
int filter_number_map(int unused, int n);

// Opens the study of `folder`, runs the Run chain on it and saves the results, by sending
// `window` (the frame) the three commands in turn; the result of the last.
platform::Lresult run_study_commands(const std::string& folder, platform::Window window);
