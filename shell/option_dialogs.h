// The processing option dialogs of the study window and the mapping of the multiscale
// dialog's remembered choices onto the decomposition settings.
//
// Every dialog shows the current settings of Processing_Options when it opens, stores
// each value as it reads it on OK, closes with 1 only when every check passes and stays
// open silently otherwise; Cancel closes with 0 and leaves the settings as they were
// when the dialog opened.
#pragma once

#include <string>

#include "platform/dialog.h"

// Dialog 132 "Kestrova_Multiscale": the decomposition, its filters and the
// pre-decomposition.
platform::Lresult multiscale_dlg_proc(platform::Window dialog, unsigned message, platform::Wparam wparam,
                                      platform::Lparam lparam);
// Dialog 133 "Kestrova_Segmentation".
platform::Lresult segmentation_dlg_proc(platform::Window dialog, unsigned message, platform::Wparam wparam,
                                        platform::Lparam lparam);
// Dialog 134 "Kestrova_Enhancement": denoising and contrast enhancement of wavelet
// coefficients.
platform::Lresult enhancement_dlg_proc(platform::Window dialog, unsigned message, platform::Wparam wparam,
                                       platform::Lparam lparam);
// Dialog 136 "Kestrova_Curvelet_Enhancement": the same for curvelet coefficients.
platform::Lresult curvelet_enhancement_dlg_proc(platform::Window dialog, unsigned message, platform::Wparam wparam,
                                                platform::Lparam lparam);
// Dialog 130 "Brolant_Visualization": the histogram stage.
platform::Lresult visualization_dlg_proc(platform::Window dialog, unsigned message, platform::Wparam wparam,
                                         platform::Lparam lparam);
// Dialog 135 "Brolant_ExtraProcessing".
platform::Lresult extra_processing_dlg_proc(platform::Window dialog, unsigned message, platform::Wparam wparam,
                                            platform::Lparam lparam);
// Dialog 131 "Vesk_Presets": fifteen parameter sets of the multiscale and histogram
// monitors.
platform::Lresult monitor_presets_dlg_proc(platform::Window dialog, unsigned message, platform::Wparam wparam,
                                           platform::Lparam lparam);
// Dialog 128 "Vesk_MultiscaleCustom" (no command opens it).
platform::Lresult multiscale_custom_dlg_proc(platform::Window dialog, unsigned message, platform::Wparam wparam,
                                             platform::Lparam lparam);

// Derives the decomposition fields of Processing_Options from the multiscale dialog's
// remembered radios and filter choices; Start Detection calls it before every run.
void apply_multiscale_choice();

// Rebuilds Hex_Set_List from "HEXfilterSet.ini" in the program folder and adds its
// titles to the dialog's list, selecting the last one; false when the list file cannot
// be read (the list then stays empty).
bool fill_hex_list(platform::Window dialog, int control);

// The folder of "HEXfilterSet.ini": the program folder the frame recorded, or the
// executable's own before the frame exists.
std::string options_program_folder();
