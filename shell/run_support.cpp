/*
 * Helpers shared by the study window's runs and result readers, most of which work on the global
 * Pipeline_Buffers and Study_State rather than on arguments. A run points the chain at a slice
 * with set_run_inputs, gets result buffers from allocate_outputs, and afterwards moves the chain's
 * mask into the slice with keep_run_mask. show_single_result hands the 8-bit result to a monitor
 * and then frees whatever is left through release_outputs. The log helpers open a study's log and
 * write one parameter row per run.
 */
#include "shell/run_support.h"

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "experiments/codec_state.h"
#include "pipeline/pipeline_buffers.h"
#include "pipeline/processing_options.h"
#include "platform/paths.h"
#include "platform/system.h"
#include "shell/child_routines.h"
#include "shell/monitor_window.h"
#include "shell/rating_dialogs.h"

Study_Log open_study_log(const std::string& folder) {
  const std::string path = platform::join_path(folder, study_log_name);
  // std::fclose is the deleter, so the file closes when the Study_Log goes out of scope; when the
  // open fails the pointer is null and unique_ptr never calls the deleter.
  return Study_Log(platform::open_file_for_append(path), std::fclose);
}

std::string local_time_text() {
  const std::time_t now = std::time(nullptr);
  // asctime and localtime return static storage, so the text is copied into the returned string
  // before another call can overwrite it.
  return std::asctime(std::localtime(&now));
}

int probe_result_folders(const std::string& base) {
  int entered = 0;
  for (const char* name : result_folders) {
    // Each name is joined to `base`, not to the previous folder, so the count is a prefix of
    // result_folders: if the third fails, 2 is returned and the second stays current.
    if (!platform::set_current_folder(platform::join_path(base, name))) break;
    ++entered;
  }
  return entered;
}

std::string run_caption(const std::string& kind, int number, const std::string& name) {
  return kind + " " + std::to_string(number) + " : " + name;
}

Slice_View* study_record(platform::Window window) {
  auto* view = static_cast<Slice_View*>(platform::window_record(window));
  // A negative slice_index becomes a huge size_t here, fails the bound check, and falls back to
  // the window's own record.
  const auto index = static_cast<std::size_t>(Study_State.slice_index);
  if (view && view->is_series && index < Study_State.slices.size()) return &Study_State.slices[index];
  return view;
}

std::string study_window_folder(platform::Window window) {
  const Slice_View* view = study_record(window);
  return view ? view->folder : std::string();
}

const std::uint8_t* compact_display(const Slice_View& view, std::vector<std::uint8_t>& scratch) {
  const int width = std::abs(view.width), height = std::abs(view.height);
  // No copy is made without pixels or a DIB, when pixels8 is a separate block that is already
  // compact, or when the stride equals the width (for example 512 with no padding).
  if (!view.pixels8 || !view.dib || view.pixels8 != view.dib->bits() ||
      view.dib->stride() == static_cast<std::size_t>(width))
    return view.pixels8;
  scratch.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  // Width 510 with stride 512 copies 510 bytes per row from y*512 to y*510; rows beyond the DIB's
  // height are left as they were in scratch.
  for (int y = 0; y < height && y < view.dib->height(); ++y)
    std::memcpy(scratch.data() + static_cast<std::size_t>(y) * width,
                view.pixels8 + static_cast<std::size_t>(y) * view.dib->stride(), static_cast<std::size_t>(width));
  return scratch.data();
}

void keep_run_mask(Slice_View& view) {
  std::uint8_t*& mask = Pipeline_Buffers.roi_mask;
  // If the chain hands back the mask the slice already owns, nothing is freed; otherwise the old
  // mask is deleted and replaced by the new one.
  if (mask && mask != view.roi_mask) {
    delete[] view.roi_mask;
    view.roi_mask = mask;
  }
  // Cleared in both cases, so the slice alone owns the mask until set_run_inputs lends it out
  // again.
  mask = nullptr;
}

void drop_cached_mask(Slice_View& view) {
  delete[] view.roi_mask;
  view.roi_mask = nullptr;
}

std::size_t view_pixels(const Slice_View& view) {
  return static_cast<std::size_t>(std::abs(view.width)) * static_cast<std::size_t>(std::abs(view.height));
}

void set_run_inputs(std::vector<float>& work, const Slice_View& view) {
  auto& b = Pipeline_Buffers;
  const std::size_t n = view_pixels(view);
  // `work` only grows, so one buffer reused across slices keeps its largest size.
  if (work.size() < n) work.resize(n);
  b.work_image = work.data();
  // The width is stored in 16 bits and the count in 32 bits, both from magnitudes of the record's
  // signed size.
  b.width = static_cast<std::uint16_t>(std::abs(view.width));
  b.pixel_count = static_cast<std::int32_t>(n);
  b.source_bits = view.high_bit;
  b.reference_level = view.pixel_offset;
  b.roi_mask = view.roi_mask;
  Codec_Buffers.peak_bits = view.high_bit;
  // Needs pixels16 to hold width x height samples.
  for (std::size_t i = 0; i < n; ++i) work[i] = static_cast<float>(view.pixels16[i]);
}

bool allocate_outputs(std::size_t pixels) {
  // A zero-pixel image still gets one-byte buffers, so a null from calloc always means failure.
  const std::size_t n = pixels ? pixels : 1;
  Pipeline_Buffers.output_image = static_cast<std::uint8_t*>(std::calloc(n, 1));
  Pipeline_Buffers.output_image16 = static_cast<std::uint16_t*>(std::calloc(n, sizeof(std::uint16_t)));
  if (Pipeline_Buffers.output_image && Pipeline_Buffers.output_image16) return true;
  // Frees the one that succeeded, so neither buffer outlives a failed call.
  release_outputs();
  return false;
}

void release_outputs() {
  std::free(Pipeline_Buffers.output_image);
  std::free(Pipeline_Buffers.output_image16);
  Pipeline_Buffers.output_image = nullptr;
  Pipeline_Buffers.output_image16 = nullptr;
}

void release_volume_masks() {
  delete[] Pipeline_Buffers.volume_brain_mask;
  delete[] Pipeline_Buffers.volume_stroke_mask;
  Pipeline_Buffers.volume_brain_mask = nullptr;
  Pipeline_Buffers.volume_stroke_mask = nullptr;
}

platform::Window show_single_result(platform::Window study, const std::string& kind, const std::string& caption, int x,
                                    int y) {
  // The chain fills the 8-bit result only, and the monitor takes that one.
  std::free(Pipeline_Buffers.output_image16);
  Pipeline_Buffers.output_image16 = nullptr;
  // Marks the pending result as a single image before the monitor is created.
  Study_State.pending_is_series = 0;
  const platform::Window monitor = open_monitor_window(kind, study_window_folder(study), x, y);
  // Runs whether or not the window opened.
  release_outputs();
  if (platform::is_window(monitor)) {
    platform::set_window_text(monitor, caption);
    platform::update_window(monitor);
  }
  // The frame two parents above the study window gets the same caption.
  set_frame_title(platform::parent_of(platform::parent_of(study)), caption);
  return monitor;
}

void write_parameter_row(std::FILE* log) {
  const auto& o = Processing_Options;
  const auto& r = Observer_Rating;
  // Hexagonal kernels write their name on its own line and the values on a tab-indented line;
  // other kernels write a single row that starts with 0 and pads the name to 15 columns.
  if (o.hexagonal) {
    std::fprintf(log, "HEX : %s\n", o.kernel_name.c_str());
    std::fprintf(log, "\t\t- %5d - %4d - %3d - %4d - %4d - %4d - %8d - %10d - %8d - %5d - %5d - %s\n",
                 r.transform_grade, r.true_positives, r.false_positives, o.kernel_kind, o.decomposition, o.kernel_2d,
                 o.multiscale_on, o.reversible, o.uwt, o.levels, o.histogram_equalization, r.comment.c_str());
  } else {
    std::fprintf(log, "%d - %15s - %5d - %4d - %3d - %4d - %4d - %4d - %8d - %10d - %8d - %5d - %5d - %s\n", 0,
                 o.kernel_name.c_str(), r.transform_grade, r.true_positives, r.false_positives, o.kernel_kind,
                 o.decomposition, o.kernel_2d, o.multiscale_on, o.reversible, o.uwt, o.levels, o.histogram_equalization,
                 r.comment.c_str());
  }
}
