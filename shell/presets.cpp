/*
 * Writes fixed sets of Processing_Options, radios and filter choices included, for the Run chain,
 * the preset menu and the presets dialog. Each row of run_sets is one chain step; write_set copies
 * a row, and a parts mask decides whether the limits, the segmentation switches and the slice
 * cache flag go with it. The menu and dialog variants call write_set first and then overwrite
 * single fields, so the order of those writes decides the result. The dialog keeps its chosen
 * radio and its stroke-limit correction in the file's presets object between openings, and on OK
 * it writes the limits before the chosen set.
 */
#include "shell/presets.h"

#include <cstdint>

#include "pipeline/processing_options.h"
#include "shell/dialog_fields.h"
#include "shell/shell_state.h"
#include "transforms/filter_bank_catalogue.h"

using platform::Lparam;
using platform::Lresult;
using platform::Window;
using platform::Wparam;

namespace {

// One variant of the Run chain. Every set writes the limits (-20, 50, 10), brain method
// 2 and stroke method 1, the histogram stage (equalisation on, no adaptive histogram),
// and the contrast, brain and stroke radios 1129, 1173, 1120.
struct Run_Set {
  // Only 1 writes anything, and only when the caller passes with_segmentation_switches: 0 leaves
  // the three switches as they were instead of clearing them.
  std::int32_t segmentation_switches;  // 1: segmentation, brain and stroke switched on
  std::int32_t multiscale_on, predecomposition, use_slice_cache;
  // False only in the segm row: write_set then skips its whole decomposition block, so those
  // options keep whatever an earlier preset or dialog left.
  bool multiscale;                       // writes the decomposition, filter and denoising rows below
  // Resolved when written, so it follows the catalogue: with an experimental count of 5 it becomes
  // 7, which write_decomposition logs as curvelets because it exceeds the count.
  std::uint8_t predecomposition_kernel;  // 0: curvelets (experimental count + 2)
  bool predecomposition_parameters;      // levels 6, angles 8, threshold 3.0
  std::uint8_t kernel_kind, decomposition, kernel_2d;
  bool experimental_filter;  // experimental choice 1, else orthogonal choice 27
  std::uint8_t filter_type;
  std::int32_t reversible;
  std::uint8_t denoise_method;
  bool curvelet_settings;                                                          // curvelet mode 1, threshold 3.0
  std::int32_t denoise_method_radio, family_radio, kernel_radio, kernel_2d_radio;  // 0: not written
};

// Indexed by chain step, in the order of run_preset_names. In the MU-SE row, for instance: kernel
// kind 1, 2-D kernel 255, filter type 27, reversible, denoise method 2.
constexpr Run_Set run_sets[5] = {
    // segm: segmentation alone
    {1, 0, 0, 0, false, 0, false, 0, 0, 0, false, 0, 0, 0, false, 1059, 1104, 1099, 0},
    // MU-SE: orthogonal bank 27 after a pre-decomposition with experimental set 1
    {1, 1, 1, 0, true, 1, false, 1, 0, 255, false, 27, 1, 2, false, 1054, 1104, 1100, 0},
    // MU-DE: curvelets from the slice cache
    {0, 1, 0, 1, true, 1, false, 2, 0, 3, false, 27, 1, 1, true, 1053, 1104, 1101, 1112},
    // MU-PP: curvelets
    {0, 1, 0, 0, true, 1, false, 2, 0, 3, false, 27, 1, 1, true, 1053, 1104, 1101, 1112},
    // MU-DD: experimental bank 1 from the slice cache, pre-decomposition settings for curvelets
    {0, 1, 0, 1, true, 0, true, 1, 2, 2, true, 1, 0, 1, true, 1058, 1106, 1100, 1112},
};

// What a caller leaves out of a set.
enum : unsigned { with_limits = 1, with_segmentation_switches = 2, with_slice_cache = 4 };

void write_limits() {
  auto& o = Processing_Options;
  o.brain_low_threshold = -20, o.brain_high_threshold = 50, o.stroke_low_limit = 10;
}

// The methods, the multiscale and pre-decomposition flags, the histogram stage and the radios are
// written for every row; parts only adds fields and never clears any.
void write_set(const Run_Set& s, unsigned parts) {
  auto& o = Processing_Options;
  if (parts & with_limits) write_limits();
  if ((parts & with_segmentation_switches) && s.segmentation_switches)
    o.segmentation_on = 1, o.brain_segmentation = 1, o.stroke_segmentation = 1;
  o.brain_method = 2, o.stroke_method = 1;
  o.multiscale_on = s.multiscale_on;
  o.predecomposition = s.predecomposition;
  if (parts & with_slice_cache) o.use_slice_cache = s.use_slice_cache;
  if (s.multiscale) {
    o.predecomposition_kernel = s.predecomposition_kernel != 0
                                    ? s.predecomposition_kernel
                                    : static_cast<std::uint8_t>(Filter_Bank_Catalogue.experimental_count + 2);
    if (s.predecomposition_parameters)
      o.predecomposition_levels = 6, o.predecomposition_angles = 8, o.predecomposition_threshold = 3.0f;
    o.levels = 6, o.curvelet_angles = 8;
    o.kernel_kind = s.kernel_kind, o.decomposition = s.decomposition, o.kernel_2d = s.kernel_2d;
    o.hexagonal = 0, o.all_scales_curvelets = 0, o.uwt = 0;
    // Only one of the two filter choices is written; the other keeps its earlier value.
    if (s.experimental_filter)
      o.filter_choice_experimental = 1;
    else
      o.filter_choice_orthogonal = 27;
    o.filter_type = s.filter_type;
    o.reversible = s.reversible;
    o.denoise_method = s.denoise_method;
    o.denoise_threshold = 0.2f;
    o.denoise_level_low = 1, o.denoise_level_high = 6;
    o.denoise_ll_band = 0, o.denoise_difference_view = 0;
    o.contrast_method = method_skipped;
    if (s.curvelet_settings) o.curvelet_mode = 1, o.curvelet_threshold = 3.0f;
  }
  // Copied after the kernel is settled so that the two agree; in the segm row the block is
  // skipped, and this copies whatever kernel an earlier set left.
  o.filter_choice_predecomposition = o.predecomposition_kernel;
  o.histogram_equalization = 1, o.adaptive_histogram = 0;
  o.denoise_method_radio = s.denoise_method_radio;
  o.contrast_method_radio = 1129;
  o.family_radio = s.family_radio;
  o.brain_method_radio = 1173, o.stroke_method_radio = 1120;
  o.kernel_radio = s.kernel_radio;
  if (s.kernel_2d_radio) o.kernel_2d_radio = s.kernel_2d_radio;
}

// The menu's "segm " set: the chain's, with the decomposition settings of its own.
void write_menu_segmentation(unsigned parts) {
  auto& o = Processing_Options;
  // Set 0 skips the decomposition block, so every decomposition option follows by hand, and the
  // kernel is copied again because write_set copied the previous one before it became 1.
  write_set(run_sets[0], parts);
  o.levels = 6, o.curvelet_angles = 8, o.predecomposition_kernel = 1;
  o.filter_choice_predecomposition = o.predecomposition_kernel;
  o.kernel_kind = 0, o.decomposition = 0, o.kernel_2d = choice_off, o.hexagonal = 0, o.all_scales_curvelets = 0;
  o.filter_choice_orthogonal = 2, o.filter_type = 2, o.reversible = 1, o.uwt = 0;
  o.denoise_ll_band = 0, o.denoise_difference_view = 0, o.denoise_threshold = 0.2f;
  o.denoise_method = method_skipped, o.contrast_method = method_skipped;
  o.denoise_level_low = 1, o.denoise_level_high = 6;
}

// Writes the menu set of a kind 0..4 (false for another kind).
bool write_menu_set(int kind, unsigned parts) {
  auto& o = Processing_Options;
  // Only kind 1 keeps with_limits; every other kind leaves the brain thresholds and the stroke low
  // limit as they were.
  switch (kind) {
    case 0:
      write_menu_segmentation(parts & ~with_limits);
      return true;
    case 1:
      write_set(run_sets[1], parts);
      return true;
    case 3:
      write_set(run_sets[3], parts & ~with_limits);
      return true;
    case 2:
    // Kinds 2 and 4 pre-decompose themselves: predecomposition is forced on and, when the caller
    // allows it, the slice cache flag the row turned on is switched off. Kind 4 also opens the
    // denoising difference view.
    case 4:
      write_set(run_sets[kind], parts & ~with_limits);
      o.predecomposition = 1;
      if (parts & with_slice_cache) o.use_slice_cache = 0;
      if (kind == 4) o.denoise_difference_view = 1;
      return true;
  }
  return false;
}

}  // namespace

void set_run_preset(int step, std::string& name) {
  // For a step such as -1 or 5, only the limits are written and the name is not touched.
  if (step < 0 || step > 4) {
    write_limits();
    return;
  }
  write_set(run_sets[step], with_limits | with_segmentation_switches | with_slice_cache);
  name = run_preset_names[step];
}

void set_menu_preset(int kind, std::string& name) {
  // Set before the kind is checked, so even an unknown kind marks the masks for renewal.
  Study_State.drop_cached_masks = 1;
  if (write_menu_set(kind, with_limits | with_segmentation_switches | with_slice_cache)) name = run_preset_names[kind];
}

namespace {

enum : int {
  preset_mu_se = 1116,
  preset_mu_ee = 1117,
  preset_mu_pp = 1118,
  preset_mu_pp2 = 1119,
  preset_mu_de = 1120,
  preset_mu_dd = 1121,
  preset_segmentation_test = 1122,
  correction_box = 1163,
};

// The dialog's choice and correction live for the whole process.
struct Presets_Dialog {
  option_dialogs::Radio_Group radios{option_dialogs::numbered(preset_mu_se, 7)};
  int remembered = preset_segmentation_test;
  // Added to the stroke low limit of 10 by the segmentation test choice.
  std::int32_t correction = 0;
} presets;

// The dialog's sets leave the slice cache, the segmentation switches and the name alone.
constexpr unsigned dialog_parts = with_limits;

// Each choice is a chain row plus overrides; after the switch, every choice ends with stroke
// method 2 and radio 1121, replacing the stroke method 1 that write_set wrote.
void write_dialog_set(Window dialog, int radio) {
  auto& o = Processing_Options;
  switch (radio) {
    case preset_mu_se:
    case preset_mu_ee:
      write_set(run_sets[1], dialog_parts);
      if (radio == preset_mu_ee) o.predecomposition_kernel = 4;
      break;
    case preset_mu_pp:
    case preset_mu_pp2:
    case preset_mu_de:
      write_set(run_sets[3], dialog_parts);
      // MU-PP2 raises the curvelet threshold to 6.0, while MU-PP and MU-DE use 4.0; MU-DE also
      // pre-decomposes.
      o.curvelet_threshold = radio == preset_mu_pp2 ? 6.0f : 4.0f;
      if (radio == preset_mu_de) o.predecomposition = 1;
      break;
    case preset_mu_dd:
      write_set(run_sets[4], dialog_parts);
      o.predecomposition = 1, o.predecomposition_threshold = 4.0f, o.curvelet_threshold = 1.0f;
      break;
    case preset_segmentation_test:
      // The correction is applied after the lambda's limits: write_menu_segmentation(0) writes no
      // limits, so with a correction of 5 the stroke low limit stays 15.
      presets.correction = platform::get_item_int(dialog, correction_box);
      o.stroke_low_limit = 10 + presets.correction;
      Study_State.drop_cached_masks = 1;
      write_menu_segmentation(0);
      // The segmentation row leaves multiscale_on at 0; the test turns it on with kernel kind 1
      // and kernel radio 1100.
      o.kernel_kind = 1, o.multiscale_on = 1, o.kernel_radio = 1100;
      break;
  }
  o.stroke_method = 2, o.stroke_method_radio = 1121;
}

}  // namespace

Lresult presets_dlg_proc(Window dialog, unsigned message, Wparam wparam, Lparam) {
  if (message == platform::msg_init_dialog) {
    presets.radios.open(dialog, presets.remembered);
    platform::set_item_int(dialog, correction_box, presets.correction);
    return 1;
  }
  if (message != platform::msg_command) return 0;
  const int id = static_cast<int>(platform::low_word(wparam));
  if (option_dialogs::ok_or_cancel(dialog, id, [](Window d) {
        // Limits first, then the choice is remembered and its set written, so any limit a set
        // changes wins over the defaults.
        write_limits();
        presets.remembered = presets.radios.current();
        write_dialog_set(d, presets.radios.current());
        return true;
      }))
    return 1;
  return presets.radios.click(dialog, id) ? 1 : 0;
}
