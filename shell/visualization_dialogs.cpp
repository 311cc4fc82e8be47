// Dialogs 130 (histogram stage), 135 (extra processing of the coefficients), 128 (the
// extra processing with its own wavelet, hexagonal set and region of interest) and 131
// (ready-made sets of the multiscale and histogram monitors).
#include <algorithm>
#include <span>

#include "pipeline/processing_options.h"
#include "platform/message_box.h"
#include "shell/dialog_fields.h"
#include "shell/option_dialogs.h"
#include "shell/shell_state.h"
#include "transforms/filter_bank_catalogue.h"
#include "transforms/hex_filter_set.h"

using namespace option_dialogs;
using platform::Lparam;
using platform::Lresult;
using platform::Wparam;

namespace {

// ---- Visualisation (130) ----

enum : int {
  // Control identifiers of dialog 130; the four histogram method radios are numbered from
  // no_adaptive.
  no_adaptive = 1052,
  regions_box = 1072,
  dynamics_in_box = 1068,
  bins_box = 1069,
  clip_box = 1070,
  interpolation_box = 1038,
  flexibility_box = 1039,
  equalization_check = 1046,
};

Radio_Group histogram_methods{numbered(no_adaptive, 4)};

// An adaptive method enables the region, bin and clip boxes. No method disables those three and
// also the dynamics, interpolation and flexibility boxes. Choosing an adaptive method again does
// not re-enable those last three.
void enable_histogram_boxes(Window d) {
  const bool adaptive = histogram_methods.current() != no_adaptive;
  if (adaptive)
    enable_controls(d, {regions_box, bins_box, clip_box}, true);
  else
    enable_controls(d, {regions_box, dynamics_in_box, bins_box, clip_box, interpolation_box, flexibility_box}, false);
}

void open_visualization(Window d) {
  const auto& o = Processing_Options;
  histogram_methods.open(d, o.adaptive_histogram_radio);
  platform::set_item_int(d, regions_box, o.clahe_regions);
  platform::set_item_int(d, dynamics_in_box, o.clahe_dynamics_in);
  platform::set_item_int(d, bins_box, o.clahe_bins);
  show_real(d, clip_box, o.clahe_clip);
  show_real(d, interpolation_box, o.visual_interpolation);
  show_real(d, flexibility_box, o.visual_flexibility);
  platform::check_button(d, equalization_check, o.histogram_equalization != 0);
  // Boxes are disabled only for no method; otherwise they keep the state they open with.
  if (histogram_methods.current() == no_adaptive) enable_histogram_boxes(d);
}

// The three counts are stored before any check, so a rejected dialog still leaves them written. A
// false result refuses the OK.
bool accept_visualization(Window d) {
  auto& o = Processing_Options;
  o.clahe_regions = static_cast<std::int32_t>(read_unsigned(d, regions_box));
  o.clahe_dynamics_in = static_cast<std::int32_t>(read_unsigned(d, dynamics_in_box));
  o.clahe_bins = static_cast<std::int32_t>(read_unsigned(d, bins_box));
  if (!read_real(d, clip_box, o.clahe_clip) || !read_real(d, interpolation_box, o.visual_interpolation) ||
      !read_real(d, flexibility_box, o.visual_flexibility))
    return false;
  // Regions must lie in 2 to 64 and the clip must not be negative; the negated comparison also
  // rejects a NaN clip.
  if (o.clahe_regions < 2 || o.clahe_regions > 64 || !(o.clahe_clip >= 0)) return false;
  // Both forms of the choice are kept: the index for processing and the control id for reopening
  // the dialog.
  o.adaptive_histogram = static_cast<std::uint8_t>(histogram_methods.index());
  o.adaptive_histogram_radio = histogram_methods.current();
  o.histogram_equalization = checked(d, equalization_check);
  return true;
}

// ---- Extra processing (135), repeated by the custom multiscale dialog (128) ----

enum : int {
  // Dialog 135 reuses some identifiers of dialog 130 for other controls, for example 1072 as the
  // levels box.
  extra_levels_box = 1072,
  enhance_low_box = 1073,
  enhance_high_box = 1074,
  nonlinearity_box = 1068,
  coefficient_first = 1052,
  extra_context_box = 1070,
  extra_dynamics_in_box = 1038,
  extra_dynamics_out_box = 1039,
  extra_clip_box = 1040,
  extra_interpolation_box = 1041,
  extra_flexibility_box = 1042,
  extra_equalization_check = 1046,
  correction_check = 1047,
  difference_check = 1048,
};

Radio_Group coefficient_methods{numbered(coefficient_first, 8)};

void open_extra(Window d) {
  const auto& o = Processing_Options;
  platform::set_item_uint(d, extra_levels_box, o.levels);
  platform::set_item_uint(d, enhance_low_box, o.contrast_level_low);
  platform::set_item_uint(d, enhance_high_box, o.contrast_level_high);
  show_real(d, nonlinearity_box, o.nonlinearity);
  platform::set_item_int(d, extra_context_box, o.extra_context_size);
  platform::set_item_int(d, extra_dynamics_in_box, o.extra_dynamics_in);
  platform::set_item_int(d, extra_dynamics_out_box, o.extra_dynamics_out);
  show_real(d, extra_clip_box, o.extra_contrast_clip);
  show_real(d, extra_interpolation_box, o.extra_interpolation);
  show_real(d, extra_flexibility_box, o.extra_flexibility);
  coefficient_methods.open(d, o.coefficient_method_radio);
  platform::check_button(d, extra_equalization_check, o.histogram_equalization != 0);
  platform::check_button(d, correction_check, o.adaptive_hist_correction != 0);
  platform::check_button(d, difference_check, o.extra_difference_view != 0);
  // The six parameter boxes are always enabled here, whatever the stored method.
  enable_controls(d,
                  {extra_context_box, extra_dynamics_in_box, extra_dynamics_out_box, extra_clip_box,
                   extra_interpolation_box, extra_flexibility_box},
                  true);
}

// Levels, enhancement levels and nonlinearity with their checks.
bool read_extra_levels(Window d) {
  auto& o = Processing_Options;
  // Each later read sits to the left of &&, so all three boxes are parsed even after one fails.
  // The nonlinearity is read only if all three succeeded.
  bool read = read_byte(d, extra_levels_box, o.levels);
  read = read_byte(d, enhance_low_box, o.contrast_level_low) && read;
  read = read_byte(d, enhance_high_box, o.contrast_level_high) && read;
  if (!read || !read_real(d, nonlinearity_box, o.nonlinearity)) return false;
  // Levels must be 1 to 10, both enhancement levels at most the levels, the low one at least 1,
  // and nonlinearity within 0 to 10. Example: levels 7, low 5, high 7 passes.
  return o.levels >= 1 && o.levels <= 10 && o.contrast_level_high <= o.levels && o.contrast_level_low <= o.levels &&
         o.contrast_level_low >= 1 && o.nonlinearity >= 0 && o.nonlinearity <= 10;
}

// Context size, dynamics, clip, interpolation and flexibility with their checks.
bool read_extra_parameters(Window d) {
  auto& o = Processing_Options;
  o.extra_context_size = static_cast<std::int32_t>(read_unsigned(d, extra_context_box));
  o.extra_dynamics_in = static_cast<std::int32_t>(read_unsigned(d, extra_dynamics_in_box));
  o.extra_dynamics_out = static_cast<std::int32_t>(read_unsigned(d, extra_dynamics_out_box));
  if (!read_real(d, extra_clip_box, o.extra_contrast_clip) ||
      !read_real(d, extra_interpolation_box, o.extra_interpolation) ||
      !read_real(d, extra_flexibility_box, o.extra_flexibility))
    return false;
  // Context size must be 2 to 64 and the clip non-negative; the three counts are stored before
  // these checks.
  return o.extra_context_size >= 2 && o.extra_context_size <= 64 && o.extra_contrast_clip >= 0;
}

void store_extra_choices(Window d) {
  auto& o = Processing_Options;
  o.coefficient_method = static_cast<std::uint8_t>(coefficient_methods.index());
  o.coefficient_method_radio = coefficient_methods.current();
  o.histogram_equalization = checked(d, extra_equalization_check);
  o.adaptive_hist_correction = checked(d, correction_check);
  o.extra_difference_view = checked(d, difference_check);
}

// ---- Custom multiscale (128) ----

enum : int {
  irreversible_list = 1033,
  reversible_list = 1034,
  dyadic_radio = 1062,
  uwt_radio = 1063,
  reversible_check = 1049,
  ll_check = 1050,
  hex_check = 1079,
  hex_list = 1094,
  threshold_roi_box = 1069,
  outer_roi_box = 1071,
};

// State of dialog 128 kept between its messages.
struct Custom_Dialog {
  Radio_Group decomposition{{dyadic_radio, uwt_radio}};
  // "Reversible" and "HEX" take effect when clicked; Cancel puts them back.
  std::int32_t reversible_at_opening = 0;
  std::int32_t hexagonal_at_opening = 0;
} custom;

// Reversible selects the lifting list and forces the dyadic decomposition, disabling the other
// one. The option is written at once, which is why Cancel must restore it.
void reversible_rule(Window d) {
  const bool on = checked(d, reversible_check);
  platform::enable_window(platform::dialog_item(d, irreversible_list), !on);
  platform::enable_window(platform::dialog_item(d, reversible_list), on);
  platform::enable_window(platform::dialog_item(d, uwt_radio), !on);
  if (on) custom.decomposition.click(d, dyadic_radio);
  Processing_Options.reversible = on ? 1 : 0;
}

// HEX disables both filter lists, the undecimated radio and the reversible check, and forces the
// dyadic decomposition. Unchecking it hands the enable states back to reversible_rule.
void hex_rule(Window d) {
  if (checked(d, hex_check)) {
    enable_controls(d, {irreversible_list, reversible_list, uwt_radio, reversible_check}, false);
    custom.decomposition.click(d, dyadic_radio);
    platform::enable_window(platform::dialog_item(d, hex_list), true);
    Processing_Options.hexagonal = 1;
  } else {
    Processing_Options.hexagonal = 0;
    platform::enable_window(platform::dialog_item(d, hex_list), false);
    platform::enable_window(platform::dialog_item(d, reversible_check), true);
    reversible_rule(d);
  }
}

std::span<const char* const> codec_names() { return Filter_Bank_Catalogue.codec_names; }
std::span<const char* const> lifting_names() { return Filter_Bank_Catalogue.lifting_names; }

void open_custom(Window d) {
  auto& o = Processing_Options;
  // Remembered so that Cancel can undo the immediate writes of reversible_rule and hex_rule.
  custom.reversible_at_opening = o.reversible;
  custom.hexagonal_at_opening = o.hexagonal;
  // Dialog 128 repeats the controls of dialog 135, so these are filled the same way.
  open_extra(d);
  fill_list(d, reversible_list, lifting_names());
  fill_list(d, irreversible_list, codec_names());
  select_exact(d, reversible_list, name_of(lifting_names(), o.filter_choice_reversible));
  select_exact(d, irreversible_list, name_of(codec_names(), o.filter_choice_irreversible));
  custom.decomposition.open(d, o.decomposition_radio);
  platform::set_focus(platform::dialog_item(d, custom.decomposition.current()));
  show_real(d, threshold_roi_box, o.stroke_flexible);
  platform::set_item_uint(d, outer_roi_box, o.outer_roi);
  platform::check_button(d, ll_check, o.extra_include_ll != 0);
  platform::check_button(d, reversible_check, o.reversible != 0);
  platform::enable_window(platform::dialog_item(d, irreversible_list), o.reversible == 0);
  platform::enable_window(platform::dialog_item(d, uwt_radio), o.reversible == 0);
  platform::enable_window(platform::dialog_item(d, reversible_list), o.reversible != 0);
  // A hex list that cannot be filled is reported with the path it was read from; the dialog still
  // opens.
  if (!fill_hex_list(d, hex_list)) {
    const std::string path = options_program_folder() + hex_list_file_name;
    platform::message_box(d, "Can't read file!!!", path.c_str());
  }
  if (o.hexagonal) {
    platform::check_button(d, hex_check, 1);
    platform::enable_window(platform::dialog_item(d, reversible_check), false);
    platform::enable_window(platform::dialog_item(d, hex_list), true);
  } else {
    platform::check_button(d, hex_check, 0);
    platform::enable_window(platform::dialog_item(d, hex_list), false);
    platform::enable_window(platform::dialog_item(d, reversible_check), true);
    reversible_rule(d);
  }
}

// Takes the filter from the list that matches the reversible option. A name not found (0) rejects
// the dialog; otherwise k becomes both the filter choice for that list and the filter type.
bool accept_custom(Window d) {
  auto& o = Processing_Options;
  if (!read_extra_levels(d)) return false;
  // The option, not the check box, is read here; reversible_rule keeps the two in step.
  const bool reversible = o.reversible != 0;
  const std::string text = list_text(d, reversible ? reversible_list : irreversible_list);
  const int k = find_name(reversible ? lifting_names() : codec_names(), text);
  if (k == 0) return false;
  o.kernel_name = text;
  (reversible ? o.filter_choice_reversible : o.filter_choice_irreversible) = static_cast<std::uint8_t>(k);
  o.filter_type = static_cast<std::uint8_t>(k);
  if (o.hexagonal) {
    // h counts from 1 into the titles, so paths[h - 1] is its set. An h out of range keeps the
    // filter chosen from the list.
    const int h = find_name(Hex_Set_List.titles, list_text(d, hex_list));
    if (h > 0 && h <= static_cast<int>(Hex_Set_List.paths.size())) {
      o.kernel_name = Hex_Set_List.paths[static_cast<std::size_t>(h - 1)];
      o.filter_type = static_cast<std::uint8_t>(h);
    }
  }
  // Options read before a failure here stay written even though the dialog is refused.
  if (!read_real(d, threshold_roi_box, o.stroke_flexible) || !read_extra_parameters(d) ||
      !read_byte(d, outer_roi_box, o.outer_roi))
    return false;
  o.decomposition = static_cast<std::uint8_t>(custom.decomposition.index());
  o.decomposition_radio = custom.decomposition.current();
  store_extra_choices(d);
  o.reversible = checked(d, reversible_check);
  o.extra_include_ll = checked(d, ll_check);
  return true;
}

// ---- Monitor presets (131) ----

struct Multiscale_Set {
  int radio;
  std::uint8_t filter_type, levels, contrast_low, contrast_high;
  float nonlinearity;
  std::uint8_t coefficient_method;
  std::int32_t coefficient_radio;
  std::uint8_t decomposition;
  std::int32_t decomposition_radio;
  float stroke_flexible;
  std::uint8_t adaptive_histogram;
  std::int32_t adaptive_radio;
};

// Each radio value is paired with its index: decomposition 0 with dyadic_radio 1062, 1 with
// uwt_radio 1063, and coefficient method 3 with 1055 = coefficient_first + 3.
constexpr Multiscale_Set multiscale_sets[] = {
    {1052, 55, 7, 5, 7, 0.95f, 3, 1055, 0, 1062, 2.0f, 1, 1053},  // MDefault
    {1053, 55, 7, 1, 7, 0.5f, 2, 1054, 0, 1062, 1.7f, 0, 1052},   // MStroke1
    {1054, 55, 7, 1, 7, 0.5f, 2, 1054, 0, 1062, 1.7f, 0, 1052},   // MStroke2
    {1055, 55, 8, 1, 8, 0.5f, 2, 1054, 0, 1062, 1.7f, 0, 1052},   // MStroke3
    {1056, 55, 8, 1, 8, 0.5f, 2, 1054, 0, 1062, 1.7f, 0, 1052},   // MStroke4
    {1057, 55, 8, 1, 8, 0.5f, 2, 1054, 0, 1062, 1.7f, 0, 1052},   // MStroke5
    {1058, 55, 8, 1, 8, 0.5f, 2, 1054, 0, 1062, 1.7f, 0, 1052},   // MStroke6
    {1059, 12, 2, 1, 2, 0.7f, 4, 1056, 1, 1063, 2.0f, 0, 1052},   // Other
};

struct Histogram_Set {
  int radio;
  float clip;
  std::int32_t dynamics_in;  // -1: unchanged
  std::int32_t bins, regions;
};

// Multiscale rows use radios 1052 to 1059 and histogram rows 1060 to 1066, so together they give
// one row for each of the fifteen preset radios.
constexpr Histogram_Set histogram_sets[] = {
    {1060, 1.0f, -1, 64, 4},     // HDefault
    {1061, 30.0f, 256, 256, 2},  // HStroke1
    {1062, 30.0f, 256, 256, 16}, {1063, 3.0f, 256, 256, 32},  {1064, 3.0f, 256, 256, 64},
    {1065, 10.0f, 256, 256, 4},  {1066, 100.0f, 256, 256, 4},  // HStroke6
};

Radio_Group monitor_presets{numbered(1052, 15)};

// Writes only the row whose radio matches; a radio with no row changes nothing. Multiscale rows
// also turn equalization on and reversible, difference view and outer region off. Radio 1052 alone
// turns correction on and fixes its CLAHE values. Histogram rows skip the coefficient stage and
// select the adaptive histogram radio 1053.
void write_monitor_preset(int radio) {
  auto& o = Processing_Options;
  for (const auto& s : multiscale_sets) {
    if (s.radio != radio) continue;
    o.filter_type = s.filter_type, o.levels = s.levels;
    o.contrast_level_low = s.contrast_low, o.contrast_level_high = s.contrast_high;
    o.nonlinearity = s.nonlinearity;
    o.coefficient_method = s.coefficient_method, o.coefficient_method_radio = s.coefficient_radio;
    o.decomposition = s.decomposition, o.decomposition_radio = s.decomposition_radio;
    o.stroke_flexible = s.stroke_flexible;
    o.adaptive_histogram = s.adaptive_histogram, o.adaptive_histogram_radio = s.adaptive_radio;
    o.histogram_equalization = 1, o.reversible = 0, o.extra_difference_view = 0, o.outer_roi = 0;
    o.adaptive_hist_correction = radio == 1052 ? 1 : 0;
    if (radio == 1052) o.clahe_clip = 30.0f, o.clahe_dynamics_in = 4096, o.clahe_bins = 1000, o.clahe_regions = 4;
  }
  for (const auto& s : histogram_sets) {
    if (s.radio != radio) continue;
    o.clahe_clip = s.clip;
    if (s.dynamics_in >= 0) o.clahe_dynamics_in = s.dynamics_in;
    o.clahe_bins = s.bins, o.clahe_regions = s.regions;
    o.coefficient_method = method_skipped;
    o.adaptive_histogram = 1, o.adaptive_histogram_radio = 1053;
    o.histogram_equalization = 1;
  }
}

}  // namespace

Lresult visualization_dlg_proc(Window dialog, unsigned message, Wparam wparam, Lparam) {
  if (message == platform::msg_init_dialog) {
    open_visualization(dialog);
    return 1;
  }
  if (message != platform::msg_command) return 0;
  const int id = static_cast<int>(platform::low_word(wparam));
  // OK runs accept_visualization; a method click then renews the enabled boxes.
  if (ok_or_cancel(dialog, id, accept_visualization)) return 1;
  if (histogram_methods.click(dialog, id)) {
    enable_histogram_boxes(dialog);
    return 1;
  }
  return 0;
}

Lresult extra_processing_dlg_proc(Window dialog, unsigned message, Wparam wparam, Lparam) {
  if (message == platform::msg_init_dialog) {
    open_extra(dialog);
    return 1;
  }
  if (message != platform::msg_command) return 0;
  const int id = static_cast<int>(platform::low_word(wparam));
  // OK checks levels and parameters before storing the radio and check choices.
  if (ok_or_cancel(dialog, id, [](Window d) {
        if (!read_extra_levels(d) || !read_extra_parameters(d)) return false;
        store_extra_choices(d);
        return true;
      }))
    return 1;
  return coefficient_methods.click(dialog, id) ? 1 : 0;
}

Lresult multiscale_custom_dlg_proc(Window dialog, unsigned message, Wparam wparam, Lparam) {
  if (message == platform::msg_init_dialog) {
    open_custom(dialog);
    return 0;  // the focus stays on the decomposition radio
  }
  if (message != platform::msg_command) return 0;
  const int id = static_cast<int>(platform::low_word(wparam));
  // Restored before ok_or_cancel handles Cancel, because the Reversible and HEX clicks have
  // already written the options.
  if (id == platform::id_cancel) {
    Processing_Options.reversible = custom.reversible_at_opening;
    Processing_Options.hexagonal = custom.hexagonal_at_opening;
  }
  if (ok_or_cancel(dialog, id, accept_custom)) return 1;
  if (id == reversible_check) {
    reversible_rule(dialog);
    return 1;
  }
  if (id == hex_check) {
    hex_rule(dialog);
    return 1;
  }
  return coefficient_methods.click(dialog, id) || custom.decomposition.click(dialog, id) ? 1 : 0;
}

// The preset is written only on OK, together with the chosen radio for the next opening.
Lresult monitor_presets_dlg_proc(Window dialog, unsigned message, Wparam wparam, Lparam) {
  if (message == platform::msg_init_dialog) {
    monitor_presets.open(dialog, Processing_Options.monitor_preset_radio);
    return 1;
  }
  if (message != platform::msg_command) return 0;
  const int id = static_cast<int>(platform::low_word(wparam));
  if (ok_or_cancel(dialog, id, [](Window) {
        write_monitor_preset(monitor_presets.current());
        Processing_Options.monitor_preset_radio = monitor_presets.current();
        return true;
      }))
    return 1;
  return monitor_presets.click(dialog, id) ? 1 : 0;
}
