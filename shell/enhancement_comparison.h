// The enhancement comparison (command 40070 of the study window): an observer test on an
// early and a late CT image of one patient, logged in "enh_comp.log" in the current folder.
#pragma once

#include "platform/window.h"

// The log of the test, in the process's current folder.
inline constexpr const char* enhancement_log_name = "enh_comp.log";

// The check of a trial's levels against the enhancement levels: decomposition levels
// below the lowest denoising or contrast level that will be used are refused (the levels
// become the denoising high level, with a box owned by `owner`); otherwise both high
// levels become the decomposition levels. True when the levels were accepted.
bool check_trial_levels(platform::Window owner);
