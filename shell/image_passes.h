// Single passes of the processing chain over one image, outside a Start Detection run:
// the enhancement comparison and the sequence monitor process an image several times
// with different settings and show each result in a monitor window of its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/window.h"
#include "shell/shell_state.h"

// How a pass ended.
enum class Pass_Result { done, failed, no_16bit_samples };

// Runs the chain once on the record's 16-bit samples with the inputs of a single-image
// run; `work` holds the work image and is reused between passes. The pass segments
// afresh with the settings of the moment: a mask cached by an earlier run is not used,
// and the chain's new mask is released. `quiet` passes show no report box. With `done`
// the result waits in Pipeline_Buffers.output_image for show_pass_result; otherwise
// nothing is left behind.
Pass_Result run_pass(platform::Window owner, const Slice_View& view, std::vector<float>& work, bool quiet);

// Opens the monitor window of a pass's result (bit window 0..8, a single image of the
// record's size), created as `kind` at (x, y) and captioned `caption`, as the frame is.
platform::Window show_pass_result(platform::Window owner, const Slice_View& view, const std::string& kind,
                                  const std::string& caption, int x, int y);

// Opens a study window over the image just read into Current_Image, titled `title`. An
// open study does not lend it its current slice: the window always shows this image.
platform::Window open_image_window(const std::string& title, std::uint32_t style, int x = platform::use_default,
                                   int y = platform::use_default);
