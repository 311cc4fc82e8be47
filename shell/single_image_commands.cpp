// Commands of the study window on the image it shows: the visualisation runs, image
// information, saving the image, and the display and option dialogs.
#include <cstdlib>
#include <string>
#include <vector>

#include "images/current_image.h"
#include "images/file_dialogs.h"
#include "pipeline/pipeline_buffers.h"
#include "pipeline/processing_chain.h"
#include "pipeline/processing_options.h"
#include "platform/dialog.h"
#include "platform/message_box.h"
#include "resources/resources.h"
#include "shell/child_routines.h"
#include "shell/option_commands.h"
#include "shell/option_dialogs.h"
#include "shell/run_support.h"
#include "shell/shell_state.h"
#include "shell/study_commands.h"
#include "shell/study_window.h"

using namespace platform;

namespace {

// Command identifiers as they arrive in wparam; on_single_image_command switches on them.
enum : int {
  command_save_as = 40015,
  command_bitmap_adjust = 40016,
  command_information = 40029,
  command_visualization = 40059,
  command_monitor_presets = 40060,
  command_visualization_options = 40061,
  command_segmentation_options = 40064,
  command_multiscale_options = 40065,
  command_enhancement_options = 40066,
  command_extra_processing_options = 40067,
  command_window_level = 40083,
};

// Monitor presets above this radio are histogram presets.
constexpr int last_multiscale_preset = 1059;

// Sets the current view even when the command then stops early; callers return 0 when the window
// has no record.
Slice_View* take_record(Window window) {
  Slice_View* view = study_record(window);
  Display_State.current_view = view;
  return view;
}

// The histogram stage (and, after 40060's dialog, the multiscale chain) on the shown image.
Lresult visualization_run(Window window, bool with_presets_dialog) {
  Slice_View* view = take_record(window);
  if (!view) return 0;
  // Only the plain run drops a cached brain mask, and only while drop_cached_masks is set. The
  // presets run keeps it but clears the pipeline's mask pointer once the inputs are set.
  if (!with_presets_dialog && Study_State.drop_cached_masks && view->roi_mask) {
    drop_cached_mask(*view);
    release_volume_masks();
  }
  // 8-bit images and images with no pixels are refused before any buffer is set up.
  if (!view->pixels16 || view_pixels(*view) == 0) {
    message_box(window, "Not avaliable for 8bit images", nullptr);
    return 0;
  }
  std::vector<float> work;
  set_run_inputs(work, *view);
  if (with_presets_dialog) Pipeline_Buffers.roi_mask = nullptr;
  std::vector<std::uint8_t> scratch;
  const std::uint8_t* display = compact_display(*view, scratch);
  const bool allocated = allocate_outputs(view_pixels(*view));
  // histogram starts true, so a plain run always opens a HistogramMonitor. A failed allocation
  // skips both the dialog and the processing.
  bool histogram = true;
  bool accepted = allocated;
  if (allocated && with_presets_dialog) {
    accepted = dialog_box(resources::dialog(131), window, monitor_presets_dlg_proc, to_lparam(window)) > 0;
    // A radio id above 1059 picks a histogram preset; for example, 1060 gives a histogram window
    // and 1059 a multiscale one.
    histogram = Processing_Options.monitor_preset_radio > last_multiscale_preset;
  } else if (allocated) {
    // This run does the histogram stage only; the switch stays off afterwards.
    Processing_Options.multiscale_on = 0;
  }
  // processed stays 0 when allocation failed or the dialog was cancelled, so the outputs are
  // released and no window opens.
  int processed = 0;
  if (accepted) {
    set_cursor(Cursor::wait);
    processed = process_image_and_report(window, static_cast<std::uint16_t>(std::abs(view->height)), display,
                                         view->pixels16, 0);
    set_cursor(Cursor::arrow);
    keep_run_mask(*view);
  }
  // Both pipeline pointers are cleared on every path, so neither outlives this call's local
  // buffers.
  Pipeline_Buffers.work_image = nullptr;
  Pipeline_Buffers.roi_mask = nullptr;
  if (!processed) {
    release_outputs();
    return 0;
  }
  // The result is shown in bits 0 to 8, and Current_Image takes the view's size, with the height's
  // magnitude, before the result window is built.
  Display_State.result_low_bit = 0;
  Display_State.result_high_bit = 8;
  Current_Image.width = view->width;
  Current_Image.height = static_cast<std::int16_t>(std::abs(view->height));
  const std::string kind = histogram ? "HistogramMonitor" : "MultiscaleMonitor";
  // kind picks the window, word the caption: a histogram preset chosen in the dialog is captioned
  // Kestrova but still opens a HistogramMonitor. run_number is incremented after use, so run 3
  // captions this window and the next gets 4.
  const std::string word = !with_presets_dialog ? "HistogramMonitor" : histogram ? "Kestrova" : "MultiscaleMonitor";
  show_single_result(window, kind, run_caption(word, Study_State.run_number++, study_window_file_name(window)));
  return 0;
}

Lresult information(Window window) {
  const Slice_View* view = take_record(window);
  if (!view) return 0;
  // snprintf cuts a long file name to fit the 1024-byte buffer, and high_bit is what is reported
  // as the bit depth.
  char text[1024];
  std::snprintf(text, sizeof text, "\tImage information\nName: %s\nSize (wxh): %d x %d\nBit depth: %d\n",
                study_window_file_name(window).c_str(), view->width, std::abs(view->height), view->high_bit);
  std::string message = text;
  message += view->compressible ? "JPEG2000 compressible file!\n" : "JPEG2000 UNcompressible file !!!";
  message_box(window, message, "RESULTS", Box_Buttons::ok);
  return 0;
}

Lresult save_as(Window window) {
  const Slice_View* view = take_record(window);
  if (!view) return 0;
  init_save_dialog(window);
  // title_text is emptied before the dialog and keeps the chosen path afterwards, and file_title
  // supplies the name for the warning.
  Display_State.title_text.clear();
  if (!choose_save_file(window, Display_State.title_text, Display_State.file_title)) return 0;
  // The display's rows are padded in the DIB; the writer takes them at the image width.
  // A signed image's PGX gets back the smallest value its reader took off.
  std::vector<std::uint8_t> scratch;
  if (write_image_file(Display_State.title_text.c_str(), File_Dialog.file_extension, compact_display(*view, scratch),
                       view->pixels16, std::abs(view->width), std::abs(view->height), view->high_bit,
                       view->sign_offset))
    return 1;
  // Only a successful write returns 1; a failure names the file and returns 0.
  warn_box(window, "Could not write file %s", Display_State.file_title);
  return 0;
}

}  // namespace

// Every command returns 0 except a successful Save As, which returns 1; unknown ids also return 0.
Lresult on_single_image_command(Window window, Wparam wparam, Lparam) {
  switch (static_cast<int>(wparam)) {
    case command_visualization:
      return visualization_run(window, false);
    case command_monitor_presets:
      return visualization_run(window, true);
    case command_information:
      return information(window);
    case command_save_as:
      return save_as(window);
    case command_bitmap_adjust:
      open_bit_window_dialog(window);
      return 0;
    case command_window_level:
      open_window_level_dialog(window);
      return 0;
    case command_visualization_options:
      open_visualization_options(window);
      return 0;
    case command_segmentation_options:
      open_segmentation_options(window);
      return 0;
    case command_multiscale_options:
      open_multiscale_options(window);
      return 0;
    case command_enhancement_options:
      open_enhancement_options(window);
      return 0;
    case command_extra_processing_options:
      open_extra_processing_options(window);
      return 0;
    default:
      return 0;
  }
}
