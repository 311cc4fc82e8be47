// Dialog 133: brain and stroke segmentation, their methods and limits, and the class
// count of the Gaussian-mixture path. Accepting it renews every cached brain mask.
#include "pipeline/processing_options.h"
#include "shell/dialog_fields.h"
#include "shell/option_dialogs.h"
#include "shell/shell_state.h"

using namespace option_dialogs;
using platform::Lparam;
using platform::Lresult;
using platform::Wparam;

namespace {

// Control ids of dialog 133; the ids in each four-button method group follow one another, because
// the radio groups below are built from the first id and a count of four.
enum : int {
  segmentation_check = 1046,
  brain_check = 1048,
  stroke_check = 1072,
  classes_box = 1006,
  brain_thresholding = 1171,
  brain_ray_tracing = 1172,
  brain_threshold_fill = 1173,
  brain_region_growing = 1174,
  low_threshold_box = 1003,
  high_threshold_box = 1004,
  trace_box = 1005,
  stroke_linear = 1119,
  stroke_nonlinear = 1120,
  stroke_logical = 1121,
  stroke_region_growing = 1122,
  low_limit_box = 1012,
  high_limit_box = 1013,
  flexible_box = 1007,
  rg_high_box = 1130,
  rg_low_box = 1142,
};

// One file-scope object holds the radio groups, so the procedure tracks a single open dialog at a
// time.
struct Segmentation_Dialog {
  Radio_Group brain{numbered(brain_thresholding, 4)};
  Radio_Group stroke{numbered(stroke_linear, 4)};
} state;

// Switches the brain method buttons and both threshold boxes together; callers set the trace box
// themselves.
void enable_brain(Window d, bool on) {
  enable_controls(d, state.brain.buttons(), on);
  enable_controls(d, {low_threshold_box, high_threshold_box}, on);
}

void enable_stroke(Window d, bool on) {
  enable_controls(d, state.stroke.buttons(), on);
  enable_controls(d, {low_limit_box, high_limit_box, flexible_box}, on);
}

// The boxes a brain method uses.
void enable_brain_method(Window d, int method) {
  // On opening, the trace box is enabled for stored methods 1 and 3, whereas a later click enables
  // it only for ray tracing.
  enable_controls(d, {low_threshold_box, high_threshold_box}, true);
  platform::enable_window(platform::dialog_item(d, trace_box), method == 1 || method == 3);
}

// The limits a stroke method uses; the region-growing limits stay off.
void enable_stroke_method(Window d, int method) {
  enable_controls(d, {low_limit_box}, true);
  // The high limit is used by stored methods 1 and 3, and the flexible value only by 3.
  platform::enable_window(platform::dialog_item(d, high_limit_box), method == 1 || method == 3);
  platform::enable_window(platform::dialog_item(d, flexible_box), method == 3);
  enable_controls(d, {rg_high_box, rg_low_box}, false);
}

void open(Window d) {
  const auto& o = Processing_Options;
  // Every control is filled from Processing_Options before any is disabled, so greyed boxes still
  // show the stored values.
  state.brain.open(d, o.brain_method_radio);
  state.stroke.open(d, o.stroke_method_radio);
  platform::check_button(d, segmentation_check, o.segmentation_on != 0);
  platform::check_button(d, brain_check, o.brain_segmentation != 0);
  platform::check_button(d, stroke_check, o.stroke_segmentation != 0);
  platform::set_item_int(d, classes_box, o.gmm_classes);
  platform::set_item_int(d, low_threshold_box, o.brain_low_threshold);
  platform::set_item_int(d, high_threshold_box, o.brain_high_threshold);
  show_real(d, trace_box, o.brain_trace);
  platform::set_item_int(d, low_limit_box, o.stroke_low_limit);
  platform::set_item_int(d, high_limit_box, o.stroke_high_limit);
  show_real(d, flexible_box, o.stroke_flexible);
  show_real(d, rg_high_box, o.region_growing_high_limit);
  show_real(d, rg_low_box, o.region_growing_low_limit);

  // With segmentation off, all dependent controls are disabled and the per-part enabling below is
  // skipped.
  if (!o.segmentation_on) {
    enable_controls(d, {brain_check, stroke_check, classes_box, trace_box, rg_high_box, rg_low_box}, false);
    enable_brain(d, false);
    enable_stroke(d, false);
    return;
  }
  enable_controls(d, {brain_check, stroke_check, classes_box}, true);
  if (o.brain_segmentation) {
    enable_brain(d, true);
    enable_brain_method(d, o.brain_method);
  } else {
    enable_brain(d, false);
  }
  if (o.stroke_segmentation) {
    // The stroke buttons are enabled directly rather than through enable_stroke, leaving the limit
    // boxes to enable_stroke_method.
    enable_controls(d, state.stroke.buttons(), true);
    enable_stroke_method(d, o.stroke_method);
  } else {
    enable_stroke(d, false);
    enable_controls(d, {rg_high_box, rg_low_box}, false);
  }
}

// A method click fills the boxes with the method's usual values; nothing is stored.
void brain_method_clicked(Window d, int id) {
  // Threshold fill writes -20 and 50, the other methods -5 and 50, and ray tracing also writes 1.7
  // into the trace box.
  platform::set_item_int(d, low_threshold_box, id == brain_threshold_fill ? -20 : -5);
  platform::set_item_int(d, high_threshold_box, 50);
  if (id == brain_ray_tracing) show_real(d, trace_box, 1.7f);
  enable_controls(d, {low_threshold_box, high_threshold_box}, true);
  platform::enable_window(platform::dialog_item(d, trace_box), id == brain_ray_tracing);
}

void stroke_method_clicked(Window d, int id) {
  // Linear writes 13, nonlinear 13 and 13, logical 10, and region growing -5 and 50; a method not
  // listed keeps the current box values.
  switch (id) {
    case stroke_linear:
      platform::set_item_int(d, low_limit_box, 13);
      break;
    case stroke_nonlinear:
      platform::set_item_int(d, low_limit_box, 13);
      platform::set_item_int(d, high_limit_box, 13);
      break;
    case stroke_logical:
      platform::set_item_int(d, low_limit_box, 10);
      break;
    case stroke_region_growing:
      platform::set_item_int(d, low_limit_box, -5);
      platform::set_item_int(d, high_limit_box, 50);
      break;
  }
  enable_controls(d, {low_limit_box}, true);
  // Only nonlinear and region growing use the high limit; after any stroke click the flexible and
  // region-growing boxes are off.
  platform::enable_window(platform::dialog_item(d, high_limit_box),
                          id == stroke_nonlinear || id == stroke_region_growing);
  enable_controls(d, {flexible_box, rg_high_box, rg_low_box}, false);
}

// Options are stored as each box is read, so a real box that fails to parse returns false with the
// values read before it already changed.
bool accept(Window d) {
  auto& o = Processing_Options;
  o.segmentation_on = checked(d, segmentation_check);
  if (o.segmentation_on) {
    o.gmm_classes = read_signed(d, classes_box);
    o.brain_segmentation = checked(d, brain_check);
    o.stroke_segmentation = checked(d, stroke_check);
    if (o.brain_segmentation) {
      o.brain_method = static_cast<std::uint8_t>(state.brain.index());
      o.brain_method_radio = state.brain.current();
      o.brain_low_threshold = read_signed(d, low_threshold_box);
      // Read unsigned and then narrowed to a signed 32-bit field.
      o.brain_high_threshold = static_cast<std::int32_t>(read_unsigned(d, high_threshold_box));
      // The trace box is read even while disabled, so it must hold a valid real.
      if (!read_real(d, trace_box, o.brain_trace)) return false;
    }
    if (o.stroke_segmentation) {
      o.stroke_method = static_cast<std::uint8_t>(state.stroke.index());
      o.stroke_method_radio = state.stroke.current();
      o.stroke_low_limit = read_signed(d, low_limit_box);
      o.stroke_high_limit = static_cast<std::int32_t>(read_unsigned(d, high_limit_box));
      if (!read_real(d, flexible_box, o.stroke_flexible) || !read_real(d, rg_high_box, o.region_growing_high_limit) ||
          !read_real(d, rg_low_box, o.region_growing_low_limit))
        return false;
    }
  } else {
    // Turning segmentation off resets both methods and flags but leaves the thresholds, limits and
    // class count as stored.
    o.stroke_method = choice_off, o.brain_method = choice_off;
    o.brain_segmentation = 0, o.stroke_segmentation = 0;
  }
  // Set on every successful accept, even if nothing changed; a failed real read returns before it.
  Study_State.drop_cached_masks = 1;
  return true;
}

}  // namespace

// Init fills the controls; a command goes first to OK/Cancel, then to the three checkboxes, then
// to the two radio groups, and anything unclaimed returns 0.
Lresult segmentation_dlg_proc(Window dialog, unsigned message, Wparam wparam, Lparam) {
  if (message == platform::msg_init_dialog) {
    open(dialog);
    return 1;
  }
  if (message != platform::msg_command) return 0;
  const int id = static_cast<int>(platform::low_word(wparam));
  // Cancel leaves a renewal that an earlier dialog asked for pending.
  if (ok_or_cancel(dialog, id, accept)) return 1;
  switch (id) {
    case segmentation_check:
      // Re-checking segmentation restores each part from its own checkbox; the trace box follows
      // the brain checkbox whatever the method.
      if (checked(dialog, segmentation_check)) {
        enable_controls(dialog, {classes_box, brain_check, stroke_check}, true);
        enable_brain(dialog, checked(dialog, brain_check));
        platform::enable_window(platform::dialog_item(dialog, trace_box), checked(dialog, brain_check));
        enable_stroke(dialog, checked(dialog, stroke_check));
      } else {
        enable_controls(dialog, {brain_check, stroke_check, classes_box, trace_box}, false);
        enable_brain(dialog, false);
        enable_stroke(dialog, false);
      }
      return 1;
    case brain_check:
      enable_brain(dialog, checked(dialog, brain_check));
      platform::enable_window(platform::dialog_item(dialog, trace_box), checked(dialog, brain_check));
      return 1;
    case stroke_check:
      enable_stroke(dialog, checked(dialog, stroke_check));
      // The stroke checkbox also switches the region-growing boxes, which enable_stroke leaves
      // alone.
      enable_controls(dialog, {rg_high_box, rg_low_box}, checked(dialog, stroke_check));
      return 1;
  }
  // The brain group is asked first; an id neither group claims falls through to 0.
  if (state.brain.click(dialog, id)) {
    brain_method_clicked(dialog, id);
    return 1;
  }
  if (state.stroke.click(dialog, id)) {
    stroke_method_clicked(dialog, id);
    return 1;
  }
  return 0;
}
