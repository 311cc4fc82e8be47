// What the study window's runs and result readers share: the study log, the probe of
// the result folders, the caption of a new monitor, the record a command works on, and
// the hand-over of the chain's brain mask into the slice's cache.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/window.h"
#include "shell/shell_state.h"

using Study_Log = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// "enhance_proc.log" in the folder of a study, opened for appending; null when it cannot be.
Study_Log open_study_log(const std::string& folder);

// The local time as asctime gives it (with its own line end).
std::string local_time_text();

// Makes each result folder below `base` in turn the process's current folder, stopping
// at the first that cannot be entered; later scratch files are written where it stops.
// Returns how many were entered.
int probe_result_folders(const std::string& base);

// "%s %s : %s": the kind word, the number and the file or folder name.
std::string run_caption(const std::string& kind, int number, const std::string& name);

// The record the window's commands work on: for a series the study's own record of the
// shown slice (the window's first copy would go stale when masks are renewed).
Slice_View* study_record(platform::Window window);

// The folder the study window's slices (or its single image) were read from, that of the
// file the user chose even where a RAW is read through its copy in the current folder;
// "" for a window without a record. Every command that works in a window's folder (its
// log, results, saves, folder scans) takes it, never the folder of the window's source.
std::string study_window_folder(platform::Window window);

// The 8-bit display of a slice with rows cut to the image width: the DIB's bits are
// padded to 4 bytes a row. `scratch` holds the copy when one is needed.
const std::uint8_t* compact_display(const Slice_View& view, std::vector<std::uint8_t>& scratch);

// After a run: the slice keeps the chain's mask (Pipeline_Buffers.roi_mask) as its cache;
// Pipeline_Buffers.roi_mask is cleared.
void keep_run_mask(Slice_View& view);

// Frees the record's cached mask.
void drop_cached_mask(Slice_View& view);

// Width x height of the record (magnitudes).
std::size_t view_pixels(const Slice_View& view);

// The chain's inputs for the record: its size, bits, water level and cached mask, and its
// 16-bit samples copied into `work` (grown as needed), which becomes the work image.
void set_run_inputs(std::vector<float>& work, const Slice_View& view);

// The two result buffers of an image (std::calloc'd), for the monitor to take over;
// false, with neither left, when memory ran out.
bool allocate_outputs(std::size_t pixels);
// Frees whichever result buffers nobody took over.
void release_outputs();

// Frees the region-growing volumes of the chain.
void release_volume_masks();

// Opens a single-image monitor over the 8-bit result in Pipeline_Buffers (created as
// `kind` at (x, y) or where the layer places it, then captioned `caption` as the frame
// is), and paints it at once, as the run does not return to the message loop first. The
// result is released if no window took it.
platform::Window show_single_result(platform::Window study, const std::string& kind, const std::string& caption,
                                    int x = platform::use_default, int y = platform::use_default);

// The column header and the parameter row of a run in the logs: the filter, the
// observer's grades and the decomposition settings.
inline constexpr const char* parameter_columns =
    "Typ filtru - Nazwa filtru - ocena - p.p. - f.p - KScale  - KDecom - KDecom2 - multiscale - reversible - "
    "UWTDcom - levels_n - histeq - komentarz\n";
void write_parameter_row(std::FILE* log);
