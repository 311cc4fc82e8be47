// The five variants of the Run chain ("segm ", "MU-SE", "MU-DE", "MU-PP",
// "MU-DD") as the options stand after a preset and the multiscale choice that
// Start Detection applies: the settings the chain then reads.
#pragma once

#include "pipeline/processing_options.h"

namespace run_presets {

inline constexpr const char* names[5] = {"segm ", "MU-SE", "MU-DE", "MU-PP", "MU-DD"};

// chain_order: the preset runs as step `step` of a Run chain (MU-DE and MU-DD
// start from the slice cache the previous step filled); otherwise alone, as
// the menu presets run (they pre-decompose themselves).
inline void apply(int step, bool chain_order) {
  auto& o = Processing_Options;
  o.brain_low_threshold = -20, o.brain_high_threshold = 50, o.stroke_low_limit = 10;
  if (step <= 1 || !chain_order) o.segmentation_on = 1, o.brain_segmentation = 1, o.stroke_segmentation = 1;
  o.brain_method = 2, o.stroke_method = 1;
  o.multiscale_on = step == 0 ? 0 : 1;
  o.predecomposition = step == 1 ? 1 : 0;
  o.use_slice_cache = (step == 2 || step == 4) ? 1 : 0;
  if (!chain_order && (step == 2 || step == 4)) o.predecomposition = 1, o.use_slice_cache = 0;
  o.histogram_equalization = 1, o.adaptive_histogram = 0;
  if (step == 0) {
    o.kernel_kind = 0, o.decomposition = 255, o.kernel_2d = 255, o.reversible = 0;
    return;
  }
  o.predecomposition_kernel = step == 4 ? 6 : 1;
  o.filter_choice_predecomposition = o.predecomposition_kernel;
  if (step == 4) o.predecomposition_levels = 6, o.predecomposition_angles = 8, o.predecomposition_threshold = 3.0f;
  o.levels = 6, o.curvelet_angles = 8;
  o.hexagonal = 0, o.all_scales_curvelets = 0, o.uwt = 0, o.reversible = 0;
  o.denoise_method = step == 1 ? 2 : 1;
  o.denoise_threshold = 0.2f;
  o.denoise_level_low = 1, o.denoise_level_high = 6;
  o.denoise_ll_band = 0, o.denoise_difference_view = 0;
  o.contrast_method = method_skipped;
  if (step >= 2) o.curvelet_mode = 1, o.curvelet_threshold = 3.0f;
  switch (step) {
    case 1:  // orthogonal bank 27 after an experimental pre-decomposition
      o.kernel_kind = 1, o.decomposition = 0, o.kernel_2d = 255, o.filter_type = 27;
      o.kernel_name = "Atrail   ";
      break;
    case 2:
    case 3:  // curvelets
      o.kernel_kind = 2, o.kernel_2d = 3, o.decomposition = 255, o.filter_type = 27;
      o.kernel_name = "curvelets";
      break;
    case 4:  // experimental bank 1
      o.kernel_kind = 1, o.decomposition = 2, o.kernel_2d = 255, o.filter_type = 1;
      o.kernel_name = "TSpline2 ";
      break;
  }
}

}  // namespace run_presets
