// Handlers of the study window's commands that other parts of the shell provide. The
// window procedure dispatches to them and returns their result; each lives in a file of
// its own, so that a handler's body changes without touching the window procedure.
// `window` is the study window; `wparam` and `lparam` come as the command came.
#pragma once

#include "platform/window.h"

// Run chain and its presets, Start Detection (40086, 40058, 40121, 40122, 40123, 40125).
platform::Lresult on_run_chain_command(platform::Window window, platform::Wparam wparam, platform::Lparam lparam);

// Saved results of a study (40088, 40107).
platform::Lresult on_saved_results_command(platform::Window window, platform::Wparam wparam, platform::Lparam lparam);

// Single-image and option commands (40015, 40016, 40029, 40059, 40060, 40061, 40064, 40065,
// 40066, 40067, 40083).
platform::Lresult on_single_image_command(platform::Window window, platform::Wparam wparam, platform::Lparam lparam);

// Enhancement comparison (40070).
platform::Lresult on_enhancement_comparison_command(platform::Window window, platform::Wparam wparam,
                                                    platform::Lparam lparam);

// Sequence monitor (40072, 40073), and its keys 'm' and 'n' in the study and monitor
// windows (called only while Sequence_Monitor.count is above 0).
platform::Lresult on_sequence_monitor_command(platform::Window window, platform::Wparam wparam,
                                              platform::Lparam lparam);
void on_sequence_monitor_key(platform::Window window, unsigned character);

// Compression experiments (40011, 40018, 40024, 40025, 40028, 40032, 40033).
platform::Lresult on_compression_command(platform::Window window, platform::Wparam wparam, platform::Lparam lparam);

// Image quality comparison and diagnostic accuracy (40030, 40031), and the comparison a
// study window runs at its creation while Study_State.comparison_pending is set.
platform::Lresult on_quality_command(platform::Window window, platform::Wparam wparam, platform::Lparam lparam);
void run_pending_comparison(platform::Window window);
