// The study window's commands that open a display or option dialog, one call each, for
// its command handler to call with the study window. Each takes the window's record as
// Display_State.current_view first and returns the dialog's result (1 OK, 0 Cancel,
// -1 when no dialog opened).
#pragma once

#include "platform/window.h"

// 40016 "Bitmap_adjust": dialog 112 over the slice's 16-bit or 8-bit samples.
platform::Lresult open_bit_window_dialog(platform::Window study);
// 40083 "Window/Level": dialog 129 for a 16-bit slice, then the captions show the new
// window and level; an 8-bit slice gets a notice.
platform::Lresult open_window_level_dialog(platform::Window study);
// 40061 "Visualization (single image only)": dialog 130.
platform::Lresult open_visualization_options(platform::Window study);
// 40064 "Segmentation": dialog 133.
platform::Lresult open_segmentation_options(platform::Window study);
// 40065 "MultiscaleDecomposition": dialog 132.
platform::Lresult open_multiscale_options(platform::Window study);
// 40066 "Denoising && Contrast Enhancement": dialog 136 while curvelets are chosen,
// else dialog 134.
platform::Lresult open_enhancement_options(platform::Window study);
// 40067 "ExtraProcessing": dialog 135.
platform::Lresult open_extra_processing_options(platform::Window study);
