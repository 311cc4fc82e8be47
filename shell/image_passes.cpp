/*
 * Runs one pass of the processing chain over a slice view, and opens windows for images outside a
 * detection run. run_pass feeds the view to the chain under a wait cursor and leaves a successful
 * result in Pipeline_Buffers. show_pass_result then sets the 0..8 bit window and Current_Image's
 * size before it opens the monitor window. open_image_window hides the open study's slice count
 * while its child window is created.
 */
#include "shell/image_passes.h"

#include <cstdlib>

#include "images/current_image.h"
#include "pipeline/pipeline_buffers.h"
#include "pipeline/processing_chain.h"
#include "platform/mdi.h"
#include "shell/frame_window.h"
#include "shell/run_support.h"

using namespace platform;

Pass_Result run_pass(Window owner, const Slice_View& view, std::vector<float>& work, bool quiet) {
  const std::size_t n = view_pixels(view);
  if (!view.pixels16 || n == 0) return Pass_Result::no_16bit_samples;
  set_run_inputs(work, view);
  // Cleared before the chain runs, so a mask cached by an earlier run is not used and only this
  // pass's mask is freed below.
  Pipeline_Buffers.roi_mask = nullptr;
  int processed = 0;
  if (allocate_outputs(n)) {
    std::vector<std::uint8_t> scratch;
    const std::uint8_t* display = compact_display(view, scratch);
    // The sign of the height is dropped: a view of height -512 passes 512.
    const auto height = static_cast<std::uint16_t>(std::abs(view.height));
    set_cursor(Cursor::wait);
    processed = quiet ? process_image(owner, height, display, view.pixels16, 0, 1)
                      : process_image_and_report(owner, height, display, view.pixels16, 0);
    set_cursor(Cursor::arrow);
  }
  // The chain's mask belongs to this pass only.
  delete[] Pipeline_Buffers.roi_mask;
  Pipeline_Buffers.roi_mask = nullptr;
  Pipeline_Buffers.work_image = nullptr;
  if (processed) return Pass_Result::done;
  release_outputs();
  return Pass_Result::failed;
}

Window show_pass_result(Window owner, const Slice_View& view, const std::string& kind, const std::string& caption,
                        int x, int y) {
  Display_State.result_low_bit = 0;
  Display_State.result_high_bit = 8;
  Current_Image.width = view.width;
  Current_Image.height = static_cast<std::int16_t>(std::abs(view.height));
  return show_single_result(owner, kind, caption, x, y);
}

Window open_image_window(const std::string& title, std::uint32_t style, int x, int y) {
  // The study window's creation takes the open study's current slice while the count
  // says a study is open.
  const std::int32_t slice_count = Pipeline_Buffers.slice_count;
  // Zero only while the child is created; it is restored whether or not the creation succeeds.
  Pipeline_Buffers.slice_count = 0;
  Mdi_Create_Info info;
  info.class_name = study_window_class;
  info.title = title;
  info.style = style;
  info.x = x;
  info.y = y;
  const Window window = create_mdi_child(Shell_Windows.mdi_client, info);
  Pipeline_Buffers.slice_count = slice_count;
  return window;
}
