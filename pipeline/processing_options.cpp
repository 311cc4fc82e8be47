/*
 * Holds the one options record and sets both level-range upper ends from the default level count:
 * once during static initialisation and again after each reset to the compiled-in defaults.
 */
#include "pipeline/processing_options.h"

Processing_Options_Record Processing_Options;

void init_contrast_level_high() { Processing_Options.contrast_level_high = Processing_Options.levels; }

void init_denoise_level_high() { Processing_Options.denoise_level_high = Processing_Options.levels; }

void reset_processing_options() {
  // The defaults leave both upper ends at 0, so the initialisers must run again after this.
  Processing_Options = Processing_Options_Record{};
  init_contrast_level_high();
  init_denoise_level_high();
}

namespace {
// Runs during static initialisation, before the first window exists.
const bool level_defaults_copied = [] {
  init_contrast_level_high();
  init_denoise_level_high();
  return true;
}();
}  // namespace
