/*
 * Gives each display or option command of the study window one entry point. Every command first
 * records the study window's record as Display_State.current_view, then runs a modal dialog owned
 * by the study window, passing that window as the dialog's lparam. The bit-window command picks
 * the 16-bit or the 8-bit dialog procedure from the slice's samples. Window/level runs only for
 * 16-bit slices and re-renders after OK. The enhancement command chooses between two dialogs from
 * the decomposition settings that apply_multiscale_choice derives.
 */
#include "shell/option_commands.h"

#include "pipeline/processing_options.h"
#include "platform/dialog.h"
#include "platform/message_box.h"
#include "resources/resources.h"
#include "shell/bit_window_dialogs.h"
#include "shell/option_dialogs.h"
#include "shell/shell_state.h"
#include "shell/study_window.h"

using platform::Lresult;
using platform::Window;

namespace {

// Sets current_view even when the window has no record (null). Only the callers that use the view
// check it.
Slice_View* take_view(Window study) {
  auto* view = static_cast<Slice_View*>(platform::window_record(study));
  Display_State.current_view = view;
  return view;
}

// Opens the dialog without checking the record.
Lresult open(Window study, int dialog, platform::Dialog_Proc procedure) {
  take_view(study);
  return platform::dialog_box(resources::dialog(dialog), study, procedure, platform::to_lparam(study));
}

}  // namespace

Lresult open_bit_window_dialog(Window study) {
  const Slice_View* view = take_view(study);
  if (!view) return -1;
  return platform::dialog_box(resources::dialog(112), study,
                              view->pixels16 ? bit_window_study16_dlg_proc : bit_window_study8_dlg_proc,
                              platform::to_lparam(study));
}

Lresult open_window_level_dialog(Window study) {
  const Slice_View* view = take_view(study);
  if (!view) return -1;
  if (!view->pixels16) {
    platform::message_box(study, "Not aviable for 8-bit images", "Notice");
    return -1;
  }
  const Lresult result =
      platform::dialog_box(resources::dialog(129), study, window_level_dlg_proc, platform::to_lparam(study));
  // OK left the bars' values in Display_State: the slices and captions show them, and
  // the window repaints now rather than at the next paging.
  if (result == 1) {
    // The record is fetched again because view is const here.
    rerender_window_level(study, static_cast<Slice_View*>(platform::window_record(study)));
    platform::invalidate_window(study, false);
  }
  return result;
}

Lresult open_visualization_options(Window study) { return open(study, 130, visualization_dlg_proc); }
Lresult open_segmentation_options(Window study) { return open(study, 133, segmentation_dlg_proc); }
Lresult open_multiscale_options(Window study) { return open(study, 132, multiscale_dlg_proc); }
Lresult open_extra_processing_options(Window study) { return open(study, 135, extra_processing_dlg_proc); }

Lresult open_enhancement_options(Window study) {
  const auto& o = Processing_Options;
  // kernel_2d 3 with kernel_kind 2 is what apply_multiscale_choice derives from the curvelets
  // radio.
  if (o.kernel_kind == 2 && o.kernel_2d == 3) return open(study, 136, curvelet_enhancement_dlg_proc);
  return open(study, 134, enhancement_dlg_proc);
}
