/*
 * Defines the shell's four process-wide records, plus routines that move buffers into and out of a
 * Slice_View, free a series run's pending results, track which study windows finished their Run
 * chain, and restore the defaults. fill_slice_view takes over Current_Image's display image, so it
 * must run after an image is read and before the next read replaces it. release_slice_view frees
 * what that hand-over gave the record.
 */
#include "shell/shell_state.h"

#include <algorithm>
#include <cstdlib>

Study_State_Record Study_State;
Display_State_Record Display_State;
Shell_Windows_Record Shell_Windows;
Sequence_Monitor_Record Sequence_Monitor;

void fill_slice_view(Slice_View& view, int is_series) {
  // release() leaves Current_Image.dib empty, so the record holds the only pointer to the display
  // image, and release_slice_view deletes it.
  view.dib = Current_Image.dib.release();
  view.pixels8 = Current_Image.pixels8;
  view.pixels16 = Current_Image.pixels16;
  view.dib_bits = Current_Image.dib_bits;
  view.width = Current_Image.width;
  view.height = Current_Image.height;
  view.low_bit = Current_Image.low_bit;
  view.high_bit = Current_Image.high_bit;
  view.compressible = Current_Image.jpeg2000_compressible != 0 ? 1 : 0;
  view.pixel_offset =
      image_pixel_offset(Current_Image.rescale_slope, Current_Image.rescale_intercept, Current_Image.dicom_sign_offset);
  view.sign_offset = Current_Image.dicom_sign_offset;
  // Every filled slice starts marked for processing, so Start Detection takes it until its Process
  // flag is cleared.
  view.process = 1;
  view.roi_mask = nullptr;
  view.is_series = is_series;
}

void release_slice_view(Slice_View& view) {
  // 8-bit samples that are the DIB's own bits go with the DIB.
  const std::uint8_t* dib_bits = view.dib ? view.dib->bits() : view.dib_bits;
  // A 16-bit image keeps its DIB's bits in pixels8, so only pixels16 is freed. An 8-bit buffer is
  // freed only when it is neither the DIB's current bits nor the recorded dib_bits.
  if (view.pixels16)
    std::free(view.pixels16);
  else if (view.pixels8 && view.pixels8 != dib_bits && view.pixels8 != view.dib_bits)
    std::free(view.pixels8);
  delete[] view.roi_mask;
  delete view.dib;
  // Nulling every pointer makes a second call free and delete only nulls, which does nothing.
  view.dib = nullptr;
  view.pixels8 = nullptr;
  view.pixels16 = nullptr;
  view.dib_bits = nullptr;
  view.roi_mask = nullptr;
}

void release_pending_results() {
  for (auto* p : Study_State.pending8) std::free(p);
  for (auto* p : Study_State.pending16) std::free(p);
  Study_State.pending8.clear();
  Study_State.pending16.clear();
}

bool study_processed(platform::Window study) {
  const auto& done = Study_State.processed;
  // A null window is never reported as processed.
  return study && std::find(done.begin(), done.end(), study) != done.end();
}

void mark_study_processed(platform::Window study, bool processed) {
  auto& done = Study_State.processed;
  // Removing every copy first leaves at most one entry per window, so marking twice adds no
  // duplicate and clearing removes the window entirely.
  done.erase(std::remove(done.begin(), done.end(), study), done.end());
  if (processed && study) done.push_back(study);
}

void reset_shell_state() {
  Study_State = Study_State_Record{};
  // Display_State is reset field by field because its width and level are reference members, which
  // rule out assignment. These two writes set the loader's Display_Window_Level itself.
  Display_State.window_width = 90;
  Display_State.window_level = 158.0f;
  Display_State.wl_mouse = 1;
  Display_State.original_size = 1;
  Display_State.zoom = 0;
  Display_State.zoom_drawn = 0;
  Display_State.zoom_centre_x = Display_State.zoom_centre_y = 0;
  Display_State.button_down = 0;
  Display_State.anchor_x = Display_State.anchor_y = 0;
  Display_State.last_x = Display_State.last_y = 0;
  Display_State.result_low_bit = Display_State.result_high_bit = 0;
  Display_State.image_width = Display_State.image_height = 0;
  Display_State.current_view = nullptr;
  Display_State.popup_menu = {};
  Display_State.title_text.clear();
  Display_State.file_title.clear();
  Shell_Windows = Shell_Windows_Record{};
  Sequence_Monitor = Sequence_Monitor_Record{};
}
