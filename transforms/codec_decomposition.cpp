/*
 * Runs the codec's forward and inverse wavelet decompositions in place on the shared work image,
 * each building a plan with plan_decomposition from the stored structure and level count. The
 * forward call raises Processing_Options.levels by the plan's added levels after transforming. The
 * inverse takes Codec_Settings.additional_levels off first for structures 4, 6 and 7, so an
 * inverse after a forward plans with the same count. Both return false before touching the image
 * or the level count when the plan is unknown or an input is missing.
 */
#include "transforms/codec_decomposition.h"

#include <algorithm>

#include "experiments/codec_state.h"
#include "pipeline/pipeline_buffers.h"
#include "pipeline/processing_options.h"
#include "transforms/decomposition_passes.h"

namespace {

// The inverse takes additional levels off only for these structures, so this set has to match the
// structures whose forward plan reports added levels.
bool adds_levels(int structure) { return structure == 4 || structure == 6 || structure == 7; }

bool ready(std::uint16_t rows, const Filter_Bank_Wavelet* wavelet) {
  return wavelet != nullptr && Pipeline_Buffers.work_image != nullptr && Pipeline_Buffers.width != 0 && rows != 0;
}

}  // namespace

bool mbwt_dwt2d_forward(std::uint16_t rows, Filter_Bank_Wavelet* wavelet) {
  const Decomposition_Plan plan =
      plan_decomposition(Processing_Options.decomposition, Pipeline_Buffers.width, rows, Processing_Options.levels,
                         Codec_Settings.additional_levels, Structure_Family::codec);
  // Both checks come before any change, so a failed call leaves the image and the level count as
  // they were.
  if (!plan.known || !ready(rows, wavelet)) return false;
  // The false flag selects the forward direction; the inverse passes true.
  run_wavelet_decomposition(plan, Pipeline_Buffers.work_image, Pipeline_Buffers.width,
                            std::max<int>(Pipeline_Buffers.width, rows), false, *wavelet);
  // Raised only after the transform, so the stored count then covers the added levels the inverse
  // takes off again.
  Processing_Options.levels = static_cast<std::uint8_t>(Processing_Options.levels + plan.added_levels);
  return true;
}

bool mbwt_dwt2d_inverse(std::uint16_t rows, Filter_Bank_Wavelet* wavelet) {
  const int structure = Processing_Options.decomposition;
  const int added = adds_levels(structure) ? Codec_Settings.additional_levels : 0;
  // Clamped at zero: with 2 levels stored and 3 additional levels this plans 0 levels, not -1.
  const int levels = std::max(0, Processing_Options.levels - added);
  const Decomposition_Plan plan = plan_decomposition(structure, Pipeline_Buffers.width, rows, levels,
                                                     Codec_Settings.additional_levels, Structure_Family::codec);
  if (!plan.known || !ready(rows, wavelet)) return false;
  // Stored only once the checks have passed, so a failed call keeps the old count.
  Processing_Options.levels = static_cast<std::uint8_t>(levels);
  run_wavelet_decomposition(plan, Pipeline_Buffers.work_image, Pipeline_Buffers.width,
                            std::max<int>(Pipeline_Buffers.width, rows), true, *wavelet);
  return true;
}
