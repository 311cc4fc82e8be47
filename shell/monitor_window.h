// The monitor window ("MdiReconChild"): the results of a run. A series monitor shows the
// per-slice results of a run over a study, one slice at a time in step with the study
// window; a single-image monitor shows one result. At its creation the window takes over
// the pending results: a series from Study_State.pending8 / pending16 (released once
// drawn), a single image from Pipeline_Buffers.output_image or output_image16 (kept and
// released with the window). Every result is std::malloc'd.
#pragma once

#include <array>
#include <string>

#include "platform/window.h"
#include "shell/shell_state.h"

// The result folders of Save_Study, one per series monitor in creation order.
inline constexpr std::array<const char*, 5> result_folders = {"segm", "MUSE", "MUDE", "MUPP", "MUDD"};

// The study's log in the study folder.
inline constexpr const char* study_log_name = "enhance_proc.log";

platform::Lresult monitor_wnd_proc(platform::Window window, unsigned message, platform::Wparam wparam,
                                   platform::Lparam lparam);

// Opens a monitor window titled `title` over the pending results, at (x, y) or where the
// layer places it; a null window when its creation failed (the pending results are
// released then). A single result keeps `folder`, the folder of the image it came from,
// for its ratings; a series takes its slices' own.
platform::Window open_monitor_window(const std::string& title, const std::string& folder = {},
                                     int x = platform::use_default, int y = platform::use_default);
