// The Run chain and Start Detection: the processing chain over every slice of a study
// whose Process flag is set (or over a single image), one run per preset of the chain,
// each logged in the study log and shown in a monitor window of its own.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "experiments/codec_state.h"
#include "images/current_image.h"
#include "pipeline/pipeline_buffers.h"
#include "pipeline/processing_chain.h"
#include "pipeline/processing_options.h"
#include "platform/mdi.h"
#include "platform/message_box.h"
#include "platform/system.h"
#include "shell/child_routines.h"
#include "shell/monitor_window.h"
#include "shell/option_dialogs.h"
#include "shell/presets.h"
#include "shell/rating_dialogs.h"
#include "shell/run_support.h"
#include "shell/shell_state.h"
#include "shell/study_commands.h"
#include "transforms/filter_bank_catalogue.h"

using namespace platform;

namespace {

// Compared against the whole wparam in on_run_chain_command, so an id with a non-zero high word
// matches nothing.
enum : int {
  command_tile = 30,
  command_start_detection = 40058,
  command_run = 40086,
  command_open_saved_study = 40088,
  command_preset_dd = 40121,
  command_preset_de = 40122,
  command_preset_pp = 40123,
  command_preset_se = 40125,
};

// Preset steps of Study_State.preset_step beyond the chain's 0..4.
enum : int { step_idle = -1, step_last = 4, step_menu_se = 5, step_menu_other = 6 };

// The name of the preset under way: a menu preset's name travels with the run it starts.
std::string preset_name;

// Buffers of one run, sized for the largest slice and reused for every slice.
struct Run_Buffers {
  // Reserved for the largest slice before the loop, then passed to set_run_inputs for each slice.
  std::vector<float> work;
  std::vector<std::uint8_t> scratch8[6];  // the adaptive stroke method's five images and its spare
  std::vector<std::uint16_t> spare16;
  std::vector<std::int16_t> scratch16;
  // Every slice's 16-bit samples stacked in slice order, when provide_volume builds it.
  std::vector<std::uint16_t> volume;
  std::vector<std::uint8_t> display;  // a slice's display with rows cut to its width
};

int magnitude(std::int16_t v) { return std::abs(static_cast<int>(v)); }

// A bounds-checked lookup: a value below 0 or at least count gives other, for example method 4 of
// four names.
const char* name_from(const char* const* names, int count, int value, const char* other) {
  return value >= 0 && value < count ? names[value] : other;
}

const char* brain_method_name(int method) {
  static const char* const names[] = {"Thresholding", "RayTracing", "Logical+FF", "Region Growing"};
  return name_from(names, 4, method, "nieznana");
}

const char* stroke_method_name(int method) {
  static const char* const names[] = {"Thresholding", "Logical2", "RegionGrowing", "Logical1"};
  return name_from(names, 4, method, "nieznana");
}

const char* denoise_method_name() {
  const auto& o = Processing_Options;
  static const char* const names[] = {"LocPowerLaw", "ContextPowerLaw", "SoftThresholding", "SemiSoftThresh",
                                      "Garrot",      "Adaptive",        "Flexible"};
  // This pairing is logged as Waveshrink rather than ContextPowerLaw; the MU-DE and MU-PP rows
  // write denoise method 1, kernel kind 2 and 2-D kernel 3.
  if (o.denoise_method == 1 && o.kernel_kind == 2 && o.kernel_2d == 3) return "Waveshrink";
  return name_from(names, 7, o.denoise_method, "Bez odszumiania");
}

const char* contrast_method_name(int method) {
  static const char* const names[] = {"LocPowerLaw", "ContextPowerLaw", "LowEnh",       "MiddleEnh",
                                      "HighEnh",     "Adaptive",        "MultiscaleAHE"};
  return name_from(names, 7, method, "Bez poprawy kontrastu");
}

const char* adaptive_histogram_name(int method) {
  static const char* const names[] = {"no adaptive", "CLAHE", "AHE", "PAHE"};
  return name_from(names, 4, method, "nieznana");
}

void write_segmentation(std::FILE* log) {
  const auto& o = Processing_Options;
  // Any value other than exactly 1 counts as no segmentation.
  if (o.segmentation_on != 1) {
    std::fputs("Bez segmentacji\n", log);
    return;
  }
  std::fputs("\nStosowana segmentacja : \n", log);
  if (o.brain_segmentation) {
    std::fprintf(log, "BRAIN - %s ,\n", brain_method_name(o.brain_method));
    std::fprintf(log, "parametry: lowthreshold=%d, highthreshold=%d, trace=%f .\n", o.brain_low_threshold,
                 o.brain_high_threshold, static_cast<double>(o.brain_trace));
  } else {
    std::fputs("bez segmentacji mózgu,", log);
  }
  if (o.stroke_segmentation) {
    std::fprintf(log, "STROKE - %s ,\n", stroke_method_name(o.stroke_method));
    std::fprintf(log, "parametry: lowlimit=%d, highlimit=%d, flexible=%f, lowlimitRG=%f, highlimitRG=%f .\n",
                 o.stroke_low_limit, o.stroke_high_limit, static_cast<double>(o.stroke_flexible),
                 static_cast<double>(o.region_growing_low_limit), static_cast<double>(o.region_growing_high_limit));
  } else {
    std::fputs("bez segmentacji udaru\n", log);
  }
}

void write_enhancement(std::FILE* log) {
  const auto& o = Processing_Options;
  std::fputs("Parametry MultiscaleDenoising : ", log);
  // Denoising parameters are logged only when a kernel kind is set; the contrast line always
  // follows.
  if (o.kernel_kind != 0)
    std::fprintf(log,
                 "%s\npower=%f , contextSize=%d , threshold=%f , flexibility=%f metaWS=%f metodaWS=%d. Denoise levels "
                 "(low-high) : %d - %d ; Differnece view : %d; LLBand - %d \n",
                 denoise_method_name(), static_cast<double>(o.denoise_power), o.denoise_context_size,
                 static_cast<double>(o.denoise_threshold), static_cast<double>(o.denoise_flexibility),
                 static_cast<double>(o.curvelet_threshold), o.curvelet_mode, o.denoise_level_low, o.denoise_level_high,
                 o.denoise_difference_view, o.denoise_ll_band);
  std::fputs("Parametry LocalContrastEn : ", log);
  std::fprintf(log,
               "%s\npower=%f contextSize=%d, range1=%f,range2=%f, range3=%f,power2=%f, flexibility=%f. Contrast "
               "enhancement levels (low-high) : %d - %d ; Differnece view : %d; LLBand - %d \n",
               contrast_method_name(o.contrast_method), static_cast<double>(o.contrast_power), o.contrast_context_size,
               static_cast<double>(o.contrast_range1), static_cast<double>(o.contrast_range2),
               static_cast<double>(o.contrast_range3), static_cast<double>(o.contrast_power2),
               static_cast<double>(o.contrast_flexibility), o.contrast_level_low, o.contrast_level_high,
               o.contrast_difference_view, o.contrast_ll_band);
}

void write_decomposition(std::FILE* log) {
  const auto& o = Processing_Options;
  std::fprintf(log, "Opcje wizualizacji : metoda=%s , wyrównanie histogramu=%d\n",
               adaptive_histogram_name(o.adaptive_histogram), o.histogram_equalization);
  std::fprintf(log, "context_size=%d, dyn_in=%d, dyn_out=%d, contrast_clip=%f, interp=%f, flexible=%f\n",
               o.clahe_regions, o.clahe_dynamics_in, o.clahe_bins, static_cast<double>(o.clahe_clip),
               static_cast<double>(o.visual_interpolation), static_cast<double>(o.visual_flexibility));
  if (o.predecomposition) {
    std::fputs("Przekształcenie dwustopniowe - niedoskonała rekonstrukcja pierwszego stopnia\n", log);
    // A kernel up to the experimental count is a named bank; above it means curvelets, as with the
    // count + 2 the presets write for kernel 0.
    if (o.predecomposition_kernel <= Filter_Bank_Catalogue.experimental_count) {
      std::fprintf(log, "Użyto : %s\n", o.predecomposition_name.c_str());
      std::fprintf(log, "z %d poziomami dekompozycji\n", o.predecomposition_levels);
    } else {
      std::fprintf(log, "Użyto curveletów z Waveshrink=%f\n", static_cast<double>(o.predecomposition_threshold));
      std::fprintf(log, "z ustawieniami : %d poziomów dekompozycji, %d kątów, %d all curvelets.\n",
                   o.predecomposition_levels, o.predecomposition_angles, o.predecomposition_ac);
    }
  } else {
    std::fputs("Przekształcenie jednostopniowe\n", log);
  }
  std::fprintf(log, "liczba poziomów dekompozycji %d; curvelets: liczba kątów=%d allcurvelets=%d\n", o.levels,
               o.curvelet_angles, o.all_scales_curvelets);
  std::fputs(parameter_columns, log);
  write_parameter_row(log);
}

// Header order: time, folder, run number and window settings, then the segmentation, enhancement
// and decomposition options.
void write_run_header(std::FILE* log, const std::string& folder) {
  std::fprintf(log, "%s\n", local_time_text().c_str());
  std::fprintf(log, "%s\n", folder.c_str());
  std::fprintf(log, "BADANIE NR %d\n", Study_State.run_number);
  // The level is a float: it is logged as the whole number it shows.
  std::fprintf(log, "Ustawienie okna=%d i poziomu=%d\n", Display_State.window_width,
               static_cast<int>(Display_State.window_level - 128.0f));
  write_segmentation(log);
  write_enhancement(log);
  write_decomposition(log);
}

void write_run_footer(std::FILE* log) {
  // Unsigned subtraction keeps the duration correct across one wrap of the tick counter.
  const std::uint32_t total = tick_count_ms() - Study_State.run_start;
  const auto count = static_cast<std::uint32_t>(Pipeline_Buffers.slice_count);
  char line[160];
  std::snprintf(line, sizeof line, "%d slices, Total processing time : %d ms, average %d ms per slice",
                Pipeline_Buffers.slice_count, static_cast<int>(total),
                static_cast<int>(count != 0 ? total / count : total));
  std::fprintf(log, "\n%s\nKoniec testu %s -------------------\n\n", line, local_time_text().c_str());
}

// The adaptive stroke method's scratch images, for slices up to `pixels`.
void provide_stroke_scratch(Run_Buffers& run, std::size_t pixels) {
  auto& b = Pipeline_Buffers;
  // Zeroed and sized once for the largest slice. The raw pointers handed to Pipeline_Buffers stay
  // valid only while run lives, so start_detection calls release_stroke_scratch before its
  // Run_Buffers goes out of scope.
  for (auto& s : run.scratch8) s.assign(pixels, 0);
  run.spare16.assign(pixels, 0);
  run.scratch16.assign(pixels, 0);
  b.stroke_scratch1 = run.scratch8[0].data();
  b.stroke_scratch2 = run.scratch8[1].data();
  b.stroke_scratch3 = run.scratch8[2].data();
  b.stroke_scratch4 = run.scratch8[3].data();
  b.stroke_scratch5 = run.scratch8[4].data();
  b.stroke_spare = run.scratch8[5].data();
  b.stroke_spare16 = run.spare16.data();
  b.stroke_scratch16 = run.scratch16.data();
}

// The adaptive stroke method marks its images only where it finds something: each slice
// starts from blank images, not from the marks of the slice before.
void clear_stroke_scratch(Run_Buffers& run, std::size_t pixels) {
  // min limits the fill to what was provided; when stroke method 2 is off the vectors are empty
  // and nothing is filled.
  for (auto& s : run.scratch8) std::fill_n(s.begin(), std::min(pixels, s.size()), std::uint8_t(0));
  std::fill_n(run.spare16.begin(), std::min(pixels, run.spare16.size()), std::uint16_t(0));
  std::fill_n(run.scratch16.begin(), std::min(pixels, run.scratch16.size()), std::int16_t(0));
}

void release_stroke_scratch() {
  auto& b = Pipeline_Buffers;
  b.stroke_scratch1 = b.stroke_scratch2 = b.stroke_scratch3 = b.stroke_scratch4 = b.stroke_scratch5 = nullptr;
  b.stroke_spare = nullptr;
  b.stroke_spare16 = nullptr;
  b.stroke_scratch16 = nullptr;
}

// True when segmentation is on and brain or stroke segmentation is switched on with method 3.
bool uses_region_growing_volume() {
  const auto& o = Processing_Options;
  return o.segmentation_on &&
         ((o.brain_segmentation && o.brain_method == 3) || (o.stroke_segmentation && o.stroke_method == 3));
}

// The stack of every slice's samples for region growing in three dimensions. Only a
// stack of equal slices makes a volume; otherwise each slice grows on its own.
void provide_volume(Run_Buffers& run) {
  const auto& slices = Study_State.slices;
  // The size comes from the first slice; any slice without 16-bit samples, or of another width or
  // height, leaves volume_pixels untouched.
  if (slices.empty() || !uses_region_growing_volume()) return;
  const std::size_t n = view_pixels(slices.front());
  for (const Slice_View& s : slices)
    if (!s.pixels16 || s.width != slices.front().width || s.height != slices.front().height) return;
  // For example, 20 slices of 512 x 512 make 5,242,880 samples, with slice i starting at i * n.
  run.volume.resize(n * slices.size());
  for (std::size_t i = 0; i < slices.size(); ++i)
    std::memcpy(run.volume.data() + i * n, slices[i].pixels16, n * sizeof(std::uint16_t));
  Pipeline_Buffers.volume_pixels = run.volume.data();
}

void refuse_8bit(Window window) {
  set_cursor(Cursor::arrow);
  message_box(window, "Not avaliable for 8bit images", nullptr);
}

// Every slice with its Process flag through the chain; false when a slice without
// 16-bit samples stopped the run (its earlier results are released then).
bool run_series(Window window, Run_Buffers& run, Study_Log& log, std::int32_t brain, std::int32_t stroke) {
  auto& slices = Study_State.slices;
  auto& b = Pipeline_Buffers;
  // Cached masks are dropped before any slice runs, but only when drop_cached_masks was set.
  if (Study_State.drop_cached_masks) {
    for (Slice_View& s : slices) drop_cached_mask(s);
    release_volume_masks();
  }
  std::size_t largest = 0;
  for (const Slice_View& s : slices) largest = std::max(largest, view_pixels(s));
  run.work.reserve(largest);
  if (Processing_Options.stroke_method == 2) provide_stroke_scratch(run, largest);
  provide_volume(run);

  set_cursor(Cursor::wait);
  // Results of an earlier run are released before the new per-slice lists are made, with one null
  // entry per slice.
  release_pending_results();
  Study_State.pending16.assign(slices.size(), nullptr);
  Study_State.pending8.assign(slices.size(), nullptr);
  apply_multiscale_choice();
  const Slice_View* last = nullptr;
  for (std::size_t i = 0; i < slices.size(); ++i) {
    Slice_View& slice = slices[i];
    Display_State.current_view = &slice;
    // A slice that could not be read has nothing to run and nothing to show.
    if (view_pixels(slice) == 0) continue;
    // One slice without 16-bit samples stops the whole series and releases the results gathered so
    // far.
    if (!slice.pixels16) {
      release_pending_results();
      refuse_8bit(window);
      return false;
    }
    set_run_inputs(run.work, slice);
    const std::size_t n = view_pixels(slice);
    // When outputs cannot be allocated, the run ends the same way, without a message.
    if (!allocate_outputs(n)) {
      release_pending_results();
      set_cursor(Cursor::arrow);
      return false;
    }
    const std::uint8_t* display = compact_display(slice, run.display);
    // Only slices with Process 1 go through the chain and are logged; the rest have their display
    // copied into the output.
    if (slice.process == 1) {
      const std::string& path = i < Study_State.slice_files.size() ? Study_State.slice_files[i] : std::string();
      if (log) std::fprintf(log.get(), "%s ", path.c_str());
      Display_State.title_text = path;
      b.slice_index = static_cast<std::int32_t>(i);
      const std::uint32_t start = tick_count_ms();
      clear_stroke_scratch(run, n);
      // Each slice starts with the brain and stroke switches captured when Start Detection began.
      Processing_Options.brain_segmentation = brain;
      Processing_Options.stroke_segmentation = stroke;
      // The chain is given the magnitude of the stored height.
      process_image(window, static_cast<std::uint16_t>(magnitude(slice.height)), display, slice.pixels16, 0, 1);
      if (log) std::fprintf(log.get(), " processed in :%d ms \n", static_cast<int>(tick_count_ms() - start));
    } else if (display) {
      std::memcpy(b.output_image, display, n);
    }
    keep_run_mask(slice);
    // The outputs move into the pending lists at index i, and Pipeline_Buffers no longer points at
    // them.
    Study_State.pending16[i] = b.output_image16;
    Study_State.pending8[i] = b.output_image;
    b.output_image16 = nullptr;
    b.output_image = nullptr;
    last = &slice;
  }
  set_cursor(Cursor::arrow);
  // Current_Image takes the size of the last slice that ran; a series in which every slice was
  // skipped leaves it as it was.
  if (last) {
    Current_Image.width = last->width;
    Current_Image.height = static_cast<std::int16_t>(magnitude(last->height));
  }
  Study_State.pending_is_series = 1;
  Display_State.result_low_bit = 0;
  Display_State.result_high_bit = 8;
  Mdi_Create_Info info;
  info.class_name = "MdiReconChild";
  info.title = "MultiscaleMonitor";
  info.style = 0x30000;  // minimise and maximise boxes, no sizing border
  // The monitor is made with pending_is_series set; its caption uses the file at
  // Study_State.slice_index, not the last slice.
  const Window monitor = create_mdi_child(Shell_Windows.mdi_client, info);
  release_pending_results();  // left over only when the monitor could not be made
  const std::string name = preset_name.empty() ? "MultiscaleMonitor" : preset_name;
  const auto index = static_cast<std::size_t>(Study_State.slice_index);
  const std::string shown = index < Study_State.slice_files.size() ? Study_State.slice_files[index] : std::string();
  if (is_window(monitor)) set_window_text(monitor, run_caption(name, Study_State.run_number, shown));
  // The frame, two parents up from the study window, gets the preset name, the run number and the
  // study folder.
  set_frame_title(parent_of(parent_of(window)), run_caption(name, Study_State.run_number, study_window_folder(window)));
  if (is_window(monitor)) update_window(monitor);
  return true;
}

bool run_single(Window window, Slice_View& view, Run_Buffers& run, Study_Log& log) {
  // Unlike a series, a single image has only its own cached mask to drop.
  if (Study_State.drop_cached_masks) drop_cached_mask(view);
  if (log) {
    std::fputs("Nazwy przetwarzanych plików :\n", log.get());
    std::fprintf(log.get(), "%s\n", view.source_path.c_str());
  }
  const std::size_t n = view_pixels(view);
  // A zero-sized image gets the same 8-bit refusal.
  if (!view.pixels16 || n == 0) {
    refuse_8bit(window);
    return false;
  }
  set_run_inputs(run.work, view);
  // A failed allocation returns before the wait cursor is set, so there is no cursor to restore.
  if (!allocate_outputs(n)) return false;
  if (Processing_Options.stroke_method == 2) provide_stroke_scratch(run, n);
  set_cursor(Cursor::wait);
  process_image_and_report(window, static_cast<std::uint16_t>(magnitude(view.height)),
                           compact_display(view, run.display), view.pixels16, 0);
  set_cursor(Cursor::arrow);
  Display_State.result_low_bit = 0;
  Display_State.result_high_bit = 8;
  Current_Image.width = view.width;
  Current_Image.height = static_cast<std::int16_t>(magnitude(view.height));
  keep_run_mask(view);
  show_single_result(window, "MultiscaleMonitor",
                     run_caption(preset_name.empty() ? "MultiscaleMonitor" : preset_name, Study_State.run_number,
                                 path_file_name(view.source_path)));
  return true;
}

// Runs the current options once: it applies the multiscale choice, counts the run, logs its
// header, runs a series or a single image, and logs the footer. It then either sends Run to
// continue the chain or ends any preset.
Lresult start_detection(Window window, Lparam lparam) {
  apply_multiscale_choice();
  // Raised before the header, so the log and the captions show the new number.
  ++Study_State.run_number;
  Slice_View* view = study_record(window);
  Display_State.current_view = view;
  // Captured here because each series slice restores them before it runs.
  const std::int32_t brain = Processing_Options.brain_segmentation;
  const std::int32_t stroke = Processing_Options.stroke_segmentation;
  const std::string folder = view ? view->folder : std::string();
  Study_Log log = open_study_log(folder);
  if (log) write_run_header(log.get(), folder);
  Study_State.run_start = tick_count_ms();
  bool completed = false;
  if (view) {
    // Released before the chain's next step starts its own.
    Run_Buffers run;
    Study_State.pending_is_series = view->is_series ? 1 : 0;
    completed = view->is_series ? run_series(window, run, log, brain, stroke) : run_single(window, *view, run, log);
    // Pointers into run are cleared while run still exists.
    release_stroke_scratch();
    Pipeline_Buffers.work_image = nullptr;
    Pipeline_Buffers.volume_pixels = nullptr;
  }
  release_volume_masks();
  if (log) {
    write_run_footer(log.get());
    log.reset();
  }
  // Cleared after every run, so only the first run after a request drops the masks.
  Study_State.drop_cached_masks = 0;

  const int step = Study_State.preset_step;
  // Only a completed chain step continues: for example, step 2 finishing sends Run, which advances
  // to step 3 and writes its set.
  if (completed && step >= 0 && step <= step_last) {
    send_message(window, msg_command, make_wparam(command_run, 0), lparam);
    return 0;
  }
  // A refused slice ends a chain too: every further preset would stop at the same slice.
  Study_State.preset_step = step_idle;
  // A plain Start Detection with no preset keeps the name.
  if (step != step_idle) preset_name.clear();
  // The slice cache is released after a menu preset other than MU-SE, or when a chain step failed;
  // MU-SE keeps it.
  if (step == step_menu_other || (!completed && step >= 0 && step <= step_last))
    Pipeline_Buffers.slice_cache.release_all();
  return 0;
}

// Advances the chain one step per call. start_detection sends Run back to the same window after
// each completed step, so a whole chain unfolds through nested messages.
Lresult run_command(Window window, Lparam lparam) {
  auto& s = Study_State;
  // A menu preset has already written its options, so Run only starts detection.
  if (s.preset_step == step_menu_se || s.preset_step == step_menu_other) return start_detection(window, lparam);
  // The question and the probe start a chain only: probed again at a later step, the
  // folders of a saved study would end a chain the user chose to run again.
  if (s.preset_step == step_idle) {
    // Only this window's own chain counts: a study processed before it was opened, or
    // another window's, asks nothing.
    if (study_processed(window)) {
      if (message_box(window, "Study was processed! Process again?", "Information", Box_Buttons::yes_no,
                      Box_Icon::information) != box_yes)
        return 0;
      // Answering yes clears the processed mark, and the chain starts again.
      mark_study_processed(window, false);
    } else if (probe_result_folders(study_window_folder(window)) == static_cast<int>(result_folders.size())) {
      // The study window reads them itself: sent through the frame, the command would reach
      // whichever child is active.
      send_message(window, msg_command, make_wparam(command_open_saved_study, 0), lparam);
      return 1;
    }
    // A new chain renews the cached masks on its first run.
    s.drop_cached_masks = 1;
  }
  // From idle the first step is 0, segm. After step 4 the step passes step_last and the chain
  // ends: the frame is sent command_tile, the study is marked processed and the slice cache is
  // released.
  if (++s.preset_step > step_last) {
    s.preset_step = step_idle;
    preset_name.clear();
    send_message(parent_of(parent_of(window)), msg_command, make_wparam(command_tile, 0), 0);
    mark_study_processed(window, true);
    Pipeline_Buffers.slice_cache.release_all();
    return 0;
  }
  // Writes the step's set and name before the run that uses them.
  set_run_preset(s.preset_step, preset_name);
  return start_detection(window, lparam);
}

// Writes a menu set and runs it through Run as step 5 or 6; with only_when_idle, the command is
// ignored while any preset is under way.
Lresult menu_preset(Window window, int kind, int step, bool only_when_idle) {
  if (only_when_idle && Study_State.preset_step != step_idle) return 0;
  set_menu_preset(kind, preset_name);
  Study_State.preset_step = step;
  send_message(window, msg_command, make_wparam(command_run, 0), 0);
  return 0;
}

}  // namespace

// Each menu command passes its kind to set_menu_preset: DD 4, DE 2, PP 3, SE 1.
Lresult on_run_chain_command(Window window, Wparam wparam, Lparam lparam) {
  switch (static_cast<int>(wparam)) {
    case command_run:
      return run_command(window, lparam);
    case command_start_detection:
      return start_detection(window, lparam);
    case command_preset_dd:
      return menu_preset(window, 4, step_menu_other, true);
    case command_preset_de:
      return menu_preset(window, 2, step_menu_other, true);
    case command_preset_pp:
      // MU-PP runs even during a chain or a preset: its step 6 replaces the current step, so the
      // chain ends after this run.
      return menu_preset(window, 3, step_menu_other, false);
    case command_preset_se:
      return menu_preset(window, 1, step_menu_se, true);
    default:
      return 0;
  }
}
