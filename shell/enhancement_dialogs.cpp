// Dialogs 134 and 136: denoising and contrast enhancement of the multiscale
// coefficients, for wavelets and for curvelets. The curvelet dialog is the wavelet one
// with a threshold in place of the denoising context size, "Waveshrink" in place of
// "ContextPowerLaw", three mode radios and only four contrast methods.
#include "pipeline/processing_options.h"
#include "shell/dialog_fields.h"
#include "shell/option_dialogs.h"

using namespace option_dialogs;
using platform::Lparam;
using platform::Lresult;
using platform::Wparam;

namespace {

// Control numbers of dialogs 134 and 136. The denoising radios form the run 1052 to 1059, so a
// radio's position in the group, 0 to 7, is the stored denoising method.
enum : int {
  levels_box = 1003,
  denoise_low_box = 1004,
  denoise_high_box = 1012,
  denoise_first = 1052,  // LocPowerLaw .. None: 1052 .. 1059
  denoise_context_power = 1053,
  denoise_soft = 1054,
  denoise_semisoft = 1055,
  denoise_garrot = 1056,
  denoise_adaptive = 1057,
  denoise_flexible = 1058,
  denoise_none = 1059,
  denoise_power_box = 1013,
  context_box = 1005,  // denoising context size, or the curvelet threshold
  denoise_threshold_box = 1007,
  denoise_flexibility_box = 1130,
  denoise_difference_check = 1046,
  denoise_ll_check = 1048,
  contrast_low_box = 1075,
  contrast_high_box = 1076,
  contrast_loc_power = 1067,
  contrast_context_power = 1123,
  contrast_low_enh = 1124,
  contrast_middle_enh = 1125,
  contrast_high_enh = 1126,
  contrast_adaptive = 1127,
  contrast_ahe = 1128,
  contrast_none = 1129,
  contrast_power_box = 1131,
  contrast_context_box = 1132,
  range1_box = 1133,
  range2_box = 1134,
  range3_box = 1135,
  power2_box = 1044,
  contrast_flexibility_box = 1043,
  contrast_difference_check = 1072,
  contrast_ll_check = 1164,
  mode_amplitude = 1184,
};

// One shared state serves both dialogs. curvelets is set on every dialog opening, so the flag
// follows whichever dialog was opened last.
struct Enhancement_Dialog {
  bool curvelets = false;
  Radio_Group denoise{numbered(denoise_first, 8)};
  // Listed one by one. The contrast method stored is the position in this list: 0 for
  // contrast_loc_power up to 7 for contrast_none.
  Radio_Group contrast{{contrast_loc_power, 1123, 1124, 1125, 1126, 1127, 1128, contrast_none}};
  // Mode radios 1184 to 1186, used only by the curvelet dialog; their position plus 1, so 1 to 3,
  // is stored as curvelet_mode.
  Radio_Group mode{numbered(mode_amplitude, 3)};
} state;

// Method none turns every denoising control off. Otherwise each box is on only for its methods.
// Example in the curvelet dialog: radio 1053 is Waveshrink, so the power box is off while the
// context box (the threshold) and the flexibility box are on. Mode radios are off for none and for
// the flexible method.
void enable_denoise_group(Window d) {
  const int m = state.denoise.current();
  const bool on = m != denoise_none;
  enable_controls(d, {denoise_low_box, denoise_high_box, denoise_difference_check, denoise_ll_check}, on);
  const bool waveshrink = state.curvelets && m == denoise_context_power;
  const bool power = m == denoise_first || (m == denoise_context_power && !waveshrink) || m == denoise_adaptive;
  const bool context = m == denoise_context_power;
  const bool threshold = m == denoise_soft || m == denoise_semisoft || m == denoise_garrot || m == denoise_adaptive;
  const bool flexibility = waveshrink || m == denoise_semisoft || m == denoise_garrot || m == denoise_flexible;
  platform::enable_window(platform::dialog_item(d, denoise_power_box), on && power);
  platform::enable_window(platform::dialog_item(d, context_box), on && context);
  platform::enable_window(platform::dialog_item(d, denoise_threshold_box), on && threshold);
  platform::enable_window(platform::dialog_item(d, denoise_flexibility_box), on && flexibility);
  if (state.curvelets) enable_controls(d, state.mode.buttons(), on && m != denoise_flexible);
}

// The power box follows only whether the contrast group is on, and the contrast flexibility box is
// always disabled. Example in the curvelet dialog: a remembered 1123 is not offered, so all
// contrast boxes are off even though the radio is checked.
void enable_contrast_group(Window d) {
  const int m = state.contrast.current();
  // The curvelet dialog offers four methods: a remembered other one opens with its boxes off.
  const bool offered = !state.curvelets || m == contrast_loc_power || m == contrast_middle_enh ||
                       m == contrast_adaptive || m == contrast_none;
  const bool on = m != contrast_none && offered;
  enable_controls(d, {contrast_low_box, contrast_high_box, contrast_difference_check, contrast_ll_check}, on);
  platform::enable_window(platform::dialog_item(d, contrast_power_box), on);
  platform::enable_window(platform::dialog_item(d, contrast_flexibility_box), false);
  platform::enable_window(platform::dialog_item(d, contrast_context_box), on && m == contrast_context_power);
  enable_controls(d, {range1_box, range2_box, range3_box},
                  on && (m == contrast_low_enh || m == contrast_middle_enh || m == contrast_high_enh));
  platform::enable_window(platform::dialog_item(d, power2_box), on && m == contrast_adaptive);
}

// Every box is filled from Processing_Options before the radios are opened. The groups are enabled
// last because they read the radios' current choice. levels is shown but disabled, and the context
// box holds a real threshold for curvelets but an integer size for wavelets.
void open(Window d) {
  const auto& o = Processing_Options;
  platform::set_item_uint(d, levels_box, o.levels);
  platform::enable_window(platform::dialog_item(d, levels_box), false);
  platform::set_item_int(d, denoise_low_box, o.denoise_level_low);
  platform::set_item_int(d, denoise_high_box, o.denoise_level_high);
  show_real(d, denoise_power_box, o.denoise_power);
  if (state.curvelets)
    show_real(d, context_box, o.curvelet_threshold);
  else
    platform::set_item_int(d, context_box, o.denoise_context_size);
  show_real(d, denoise_threshold_box, o.denoise_threshold);
  show_real(d, denoise_flexibility_box, o.denoise_flexibility);
  platform::set_item_uint(d, contrast_low_box, o.contrast_level_low);
  platform::set_item_uint(d, contrast_high_box, o.contrast_level_high);
  show_real(d, contrast_power_box, o.contrast_power);
  platform::set_item_int(d, contrast_context_box, o.contrast_context_size);
  show_real(d, range1_box, o.contrast_range1);
  show_real(d, range2_box, o.contrast_range2);
  show_real(d, range3_box, o.contrast_range3);
  show_real(d, power2_box, o.contrast_power2);
  show_real(d, contrast_flexibility_box, o.contrast_flexibility);
  state.denoise.open(d, o.denoise_method_radio);
  state.contrast.open(d, o.contrast_method_radio);
  if (state.curvelets) state.mode.open(d, o.curvelet_mode_radio);
  platform::check_button(d, denoise_difference_check, o.denoise_difference_view != 0);
  platform::check_button(d, denoise_ll_check, o.denoise_ll_band != 0);
  platform::check_button(d, contrast_difference_check, o.contrast_difference_view != 0);
  platform::check_button(d, contrast_ll_check, o.contrast_ll_band != 0);
  enable_denoise_group(d);
  enable_contrast_group(d);
}

// The byte reads put read on the right of &&, so every byte box is read and stored even after one
// fails. The real reads stop at the first failure, so boxes before it stay stored. The methods and
// check boxes are taken only after every check passes.
bool accept(Window d) {
  auto& o = Processing_Options;
  bool read = read_byte(d, denoise_low_box, o.denoise_level_low);
  read = read_byte(d, denoise_high_box, o.denoise_level_high) && read;
  read = read_byte(d, contrast_low_box, o.contrast_level_low) && read;
  read = read_byte(d, contrast_high_box, o.contrast_level_high) && read;
  if (!state.curvelets) read = read_byte(d, context_box, o.denoise_context_size) && read;
  read = read_byte(d, contrast_context_box, o.contrast_context_size) && read;
  if (!read) return false;
  if (state.curvelets && !read_real(d, context_box, o.curvelet_threshold)) return false;
  for (auto [box, field] : {std::pair{denoise_power_box, &o.denoise_power},
                            {denoise_threshold_box, &o.denoise_threshold},
                            {denoise_flexibility_box, &o.denoise_flexibility},
                            {contrast_power_box, &o.contrast_power},
                            {range1_box, &o.contrast_range1},
                            {range2_box, &o.contrast_range2},
                            {range3_box, &o.contrast_range3},
                            {power2_box, &o.contrast_power2},
                            {contrast_flexibility_box, &o.contrast_flexibility}})
    if (!read_real(d, box, *field)) return false;
  const int levels = o.levels;
  // Each range must satisfy 1 <= low <= high <= levels. Example: levels 4 with denoise low 1 and
  // high 5 is refused, and ok_or_cancel keeps the dialog open without a box.
  if (o.contrast_level_high > levels || o.contrast_level_low < 1 || o.denoise_level_high > levels ||
      o.denoise_level_low < 1 || o.contrast_level_high < o.contrast_level_low ||
      o.denoise_level_high < o.denoise_level_low)
    return false;
  o.denoise_method = static_cast<std::uint8_t>(state.denoise.index());
  o.denoise_method_radio = state.denoise.current();
  o.contrast_method = static_cast<std::uint8_t>(state.contrast.index());
  o.contrast_method_radio = state.contrast.current();
  if (state.curvelets) {
    o.curvelet_mode = static_cast<std::uint8_t>(state.mode.index() + 1);
    o.curvelet_mode_radio = state.mode.current();
  }
  o.denoise_difference_view = checked(d, denoise_difference_check);
  o.denoise_ll_band = checked(d, denoise_ll_check);
  o.contrast_difference_view = checked(d, contrast_difference_check);
  o.contrast_ll_band = checked(d, contrast_ll_check);
  return true;
}

// Both dialog procedures share this body. Initialisation records which dialog this is and fills
// it. A command is first offered to OK and Cancel, then to the radio groups, and a click that
// changes a group refreshes that group's enabling. Mode clicks count only in the curvelet dialog;
// 1 means handled.
Lresult enhancement_proc(Window dialog, unsigned message, Wparam wparam, bool curvelets) {
  if (message == platform::msg_init_dialog) {
    state.curvelets = curvelets;
    open(dialog);
    return 1;
  }
  if (message != platform::msg_command) return 0;
  const int id = static_cast<int>(platform::low_word(wparam));
  if (ok_or_cancel(dialog, id, accept)) return 1;
  if (state.denoise.click(dialog, id)) {
    enable_denoise_group(dialog);
    return 1;
  }
  if (state.contrast.click(dialog, id)) {
    enable_contrast_group(dialog);
    return 1;
  }
  return curvelets && state.mode.click(dialog, id) ? 1 : 0;
}

}  // namespace

// Dialog 134, with curvelets false.
Lresult enhancement_dlg_proc(Window dialog, unsigned message, Wparam wparam, Lparam) {
  return enhancement_proc(dialog, message, wparam, false);
}

// Dialog 136, with curvelets true.
Lresult curvelet_enhancement_dlg_proc(Window dialog, unsigned message, Wparam wparam, Lparam) {
  return enhancement_proc(dialog, message, wparam, true);
}
