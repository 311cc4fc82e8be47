// Processing presets: fixed sets of Processing_Options, with the option dialogs'
// remembered radios and filter choices, for the five variants of the Run chain, the
// preset menu commands and the presets dialog. Start Detection applies
// apply_multiscale_choice after a preset, so the radios and choices a preset writes
// decide the decomposition that runs.
#pragma once

#include <string>

#include "platform/dialog.h"

// Names of the Run chain's steps 0..4, put before the run number in monitor captions.
inline constexpr const char* run_preset_names[5] = {"segm ", "MU-SE", "MU-DE", "MU-PP", "MU-DD"};

// Writes the Run chain's set of step 0..4 and its name. Any other step writes only the
// brain thresholds and the stroke low limit (-20, 50, 10) and leaves the name alone.
void set_run_preset(int step, std::string& name);

// The preset menu commands: 1 "MU-SE", 2 "MU-DE", 3 "MU-PP", 4 "MU-DD" (and 0 "segm ",
// which no command passes). Marks the cached masks for renewal first; a menu preset runs
// alone, so its "MU-DE" and "MU-DD" pre-decompose themselves instead of reading the
// slice cache. Another kind writes nothing more and leaves the name alone.
void set_menu_preset(int kind, std::string& name);

// Dialog 139 "Kestrova Processing Presets": seven sets; remembers its choice and its
// correction of the stroke low limit from one opening to the next.
platform::Lresult presets_dlg_proc(platform::Window dialog, unsigned message, platform::Wparam wparam,
                                   platform::Lparam lparam);
