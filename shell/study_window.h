// The study window ("MdiOpenChild"): one per opened image or study. It shows one slice,
// scrolls it, changes window/level by dragging, shows a zoom x2 view, pages through the
// slices of a study with the series monitors of that study following, keeps each slice's Process
// flag, and passes the processing, saved-result, option, compression and comparison
// commands to their handlers (study_commands.h).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/window.h"
#include "shell/shell_state.h"

platform::Lresult study_wnd_proc(platform::Window window, unsigned message, platform::Wparam wparam,
                                 platform::Lparam lparam);

// Renders the record again with the display window/level (every slice of a series) and
// renews the titles. Used after a drag, a preset, or the window/level dialog.
void rerender_window_level(platform::Window window, Slice_View* view);

// Pages the study to `index` (wrapping): the study window and the series monitors of the
// open study show that slice afterwards. Nothing for a single image or an empty study.
void show_study_slice(int index);

// Whether a series monitor shows the open study's slices: files of the same names, read
// from the same folders however their paths spell them (name_in_folder,
// platform::same_folder). A monitor of another study keeps the slice it shows.
bool monitor_of_open_study(const std::vector<Monitor_Slice>& monitor);

// Points a series monitor's window at its slice `index` and titles it with that slice.
void show_monitor_slice(std::vector<Monitor_Slice>& monitor, std::size_t index);

// The path of the file the study window shows: the single image it was opened with, or
// the study's current slice. Titles and messages take it, not the caption; folders come
// from `study_window_folder` (run_support.h).
std::string study_window_source_file(platform::Window window);
// That path's file name.
std::string study_window_file_name(platform::Window window);

// A RAW file with a header offset is read from its copy "out_temp.raw" in the current
// folder, and the single image's window is named after the copy: its log and results
// still go to `folder`, that of the file the user chose.
void keep_image_folder(platform::Window window, const std::string& folder);
