#include "shell/monitor_window.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "images/current_image.h"
#include "images/display_conversion.h"
#include "images/file_dialogs.h"
#include "pipeline/pipeline_buffers.h"
#include "platform/dialog.h"
#include "platform/file_dialog.h"
#include "platform/mdi.h"
#include "platform/menu.h"
#include "platform/message_box.h"
#include "platform/paint.h"
#include "platform/paths.h"
#include "platform/system.h"
#include "resources/resources.h"
#include "shell/child_routines.h"
#include "shell/child_scrolling.h"
#include "shell/monitor_commands.h"
#include "shell/rating_dialogs.h"
#include "shell/run_support.h"
#include "shell/study_commands.h"
#include "shell/study_window.h"

using namespace platform;

namespace {

enum : int {
  command_save_series = 40012,
  command_bitmap_adjust = 40016,
  command_new_study = 40105,
  command_save_study = 40106,
  command_prev_slice = 40115,
  command_next_slice = 40116,
  command_exit = 40120,
};

// The file title of the active monitor's caption, which the quality rating of a single
// image names.
std::string monitor_file_title;

using File = Study_Log;

int magnitude(std::int16_t v) { return std::abs(static_cast<int>(v)); }

Monitor_Slice* record_of(Window window) { return static_cast<Monitor_Slice*>(window_record(window)); }

// The series monitor whose records hold `slice`, or null.
std::vector<Monitor_Slice>* monitor_holding(const Monitor_Slice* slice) {
  for (auto& monitor : Study_State.monitors)
    if (!monitor.empty() && slice >= monitor.data() && slice < monitor.data() + monitor.size()) return &monitor;
  return nullptr;
}

// A new grey DIB of the result's size with the result drawn through the bit window; a
// missing result leaves the image empty.
platform::Dib* draw_result(int width, int height, const std::uint8_t* pixels8, const std::uint16_t* pixels16) {
  std::unique_ptr<Dib> dib = create_grey_dib(width, height);
  if (!dib) return nullptr;
  Dib_Geometry g = dib_geometry_for(width, height);
  if (pixels8)
    bits_to_dib_8(&g, dib->bits(), pixels8, Display_State.result_low_bit, Display_State.result_high_bit);
  else if (pixels16)
    bits_to_dib_16(&g, dib->bits(), pixels16, Display_State.result_low_bit, Display_State.result_high_bit);
  return dib.release();
}

void fill_common(Monitor_Slice& slice, Window window, int width, int height) {
  slice.width = static_cast<std::int16_t>(width);
  slice.height = static_cast<std::int16_t>(height);
  slice.low_bit = Display_State.result_low_bit;
  slice.high_bit = Display_State.result_high_bit;
  slice.window = window;
  slice.monitor_number = Study_State.run_number;
}

bool create_series(Window window) {
  const std::size_t count = Study_State.slices.size();
  if (count == 0) {
    release_pending_results();
    return false;
  }
  const auto made = std::min<std::size_t>(count, static_cast<std::size_t>(std::max(Pipeline_Buffers.slice_count, 0)));
  std::vector<Monitor_Slice> monitor(count);
  for (std::size_t i = 0; i < made; ++i) {
    const Slice_View& source = Study_State.slices[i];
    Monitor_Slice& slice = monitor[i];
    // Each slice is drawn with its own size.
    const int width = magnitude(source.width), height = magnitude(source.height);
    std::uint8_t* pending8 = i < Study_State.pending8.size() ? Study_State.pending8[i] : nullptr;
    std::uint16_t* pending16 = i < Study_State.pending16.size() ? Study_State.pending16[i] : nullptr;
    if (width > 0 && height > 0) {
      slice.dib = draw_result(width, height, pending8, pending16);
      if (!slice.dib) {
        for (Monitor_Slice& built : monitor) delete built.dib;
        release_pending_results();
        return false;
      }
      slice.dib_bits = slice.pixels8 = slice.dib->bits();
    }
    std::free(pending8);
    std::free(pending16);
    if (i < Study_State.pending8.size()) Study_State.pending8[i] = nullptr;
    if (i < Study_State.pending16.size()) Study_State.pending16[i] = nullptr;
    fill_common(slice, window, width, height);
    slice.pixel_offset = source.pixel_offset;
    slice.is_series = 1;
  }
  for (std::size_t i = made; i < count; ++i) {
    fill_common(monitor[i], window, 0, 0);
    monitor[i].is_series = 1;
  }
  // The results stay with the study they came from, whatever is opened later.
  for (std::size_t i = 0; i < count; ++i) {
    monitor[i].folder = Study_State.slices[i].folder;
    if (i < Study_State.slice_files.size()) monitor[i].file = Study_State.slice_files[i];
  }
  release_pending_results();
  Study_State.monitors.push_back(std::move(monitor));
  const auto index = std::min(static_cast<std::size_t>(std::max(Study_State.slice_index, 0)), count - 1);
  set_window_record(window, &Study_State.monitors.back()[index]);
  return true;
}

bool create_single(Window window) {
  const int width = magnitude(Current_Image.width), height = magnitude(Current_Image.height);
  auto slice = std::make_unique<Monitor_Slice>();
  slice->dib = draw_result(width, height, Pipeline_Buffers.output_image, Pipeline_Buffers.output_image16);
  if (!slice->dib) return false;
  slice->dib_bits = slice->dib->bits();
  if (Pipeline_Buffers.output_image) {
    slice->pixels8 = Pipeline_Buffers.output_image;
  } else {
    slice->pixels16 = Pipeline_Buffers.output_image16;
    slice->pixels8 = slice->dib_bits;
  }
  // The window owns the result from here on.
  Pipeline_Buffers.output_image = nullptr;
  Pipeline_Buffers.output_image16 = nullptr;
  fill_common(*slice, window, width, height);
  slice->is_series = 0;
  slice->pixel_offset =
      image_pixel_offset(Current_Image.rescale_slope, Current_Image.rescale_intercept, Current_Image.dicom_sign_offset);
  slice->own_block = slice.get();
  set_window_record(window, slice.release());
  return true;
}

Lresult create_monitor(Window window) {
  Current_Image.height = static_cast<std::int16_t>(magnitude(Current_Image.height));
  if (!(Study_State.pending_is_series ? create_series(window) : create_single(window))) return -1;
  const Monitor_Slice* slice = record_of(window);
  const int width = magnitude(slice->width), height = magnitude(slice->height);
  fit_child_to_image(window, width, height);
  invalidate_window(window, true);
  Display_State.image_width = static_cast<std::int16_t>(width);
  Display_State.image_height = static_cast<std::int16_t>(height);
  return 0;
}

void destroy_monitor(Window window) {
  Monitor_Slice* slice = record_of(window);
  set_window_record(window, nullptr);
  if (!slice) return;
  if (slice->is_series) {
    if (std::vector<Monitor_Slice>* monitor = monitor_holding(slice)) {
      for (Monitor_Slice& s : *monitor) delete s.dib;
      Study_State.monitors.erase(Study_State.monitors.begin() + (monitor - Study_State.monitors.data()));
    }
  } else {
    if (slice->pixels16)
      std::free(slice->pixels16);
    else if (slice->pixels8 != slice->dib_bits)
      std::free(slice->pixels8);
    delete slice->dib;
    delete slice->own_block;
  }
  if (!Study_State.monitors.empty()) {
    // The last monitor takes the focus; it follows the open study's slice only when it
    // shows that study, else it keeps the slice it shows.
    auto& last = Study_State.monitors.back();
    const auto index = static_cast<std::size_t>(Study_State.slice_index);
    if (monitor_of_open_study(last) && index < last.size() && window_record(last[index].window) != &last[index])
      show_monitor_slice(last, index);
    set_focus(last.front().window);
  }
}

void paint_monitor(Window window) {
  const Monitor_Slice* slice = record_of(window);
  Device_Context dc = begin_paint(window);
  if (Current_Image.image_present && slice && slice->dib) {
    Device_Context memory = create_memory_dc();
    memory.select_dib(slice->dib);
    dc.blit(0, 0, slice->dib->width(), slice->dib->height(), memory, get_scroll_pos(window, Bar::horizontal),
            get_scroll_pos(window, Bar::vertical));
  }
  end_paint(window, dc);
}

void activate(Window window, Lparam lparam) {
  if (const Monitor_Slice* slice = record_of(window)) {
    Display_State.image_width = static_cast<std::int16_t>(magnitude(slice->width));
    Display_State.image_height = static_cast<std::int16_t>(magnitude(slice->height));
  }
  const Window client = parent_of(window);
  const Window frame = parent_of(client);
  if (window_from(lparam) == window) {
    send_message(client, msg_mdi_set_menu, static_cast<Wparam>(Shell_Windows.menu_recon.id), 0);
    monitor_file_title = file_title(get_window_text(window));
    if (monitor_file_title.size() > 511) monitor_file_title.resize(511);
    set_frame_title(frame, Pipeline_Buffers.slice_count != 0 ? Study_State.study_folder : monitor_file_title);
  } else {
    send_message(client, msg_mdi_set_menu, static_cast<Wparam>(Shell_Windows.menu_init.id),
                 static_cast<Lparam>(Shell_Windows.window_menu_init.id));
  }
  draw_menu_bar(frame);
}

// Pages a series monitor of the open study; the focus stays here. A monitor of another
// study keeps its slice: what it shows, its title and its ratings stay one slice.
void page(Window window, int step) {
  const Monitor_Slice* slice = record_of(window);
  if (!slice || !slice->is_series) return;
  const std::vector<Monitor_Slice>* monitor = monitor_holding(slice);
  if (!monitor || !monitor_of_open_study(*monitor)) return;
  show_study_slice(Study_State.slice_index + step);
  set_focus(window);
}

// The slice numbers (from 1) of the slices that share their file's name with others, as
// the slices of an Analyze volume share its file; 0 for a slice with a file of its own.
std::vector<int> shared_file_numbers(const std::vector<Monitor_Slice>& monitor) {
  std::map<std::string, int> uses;
  for (const Monitor_Slice& slice : monitor)
    if (!slice.file.empty()) ++uses[platform::file_stem(slice.file)];
  std::vector<int> numbers;
  for (std::size_t i = 0; i < monitor.size(); ++i) {
    const bool shared = !monitor[i].file.empty() && uses[platform::file_stem(monitor[i].file)] > 1;
    numbers.push_back(shared ? static_cast<int>(i) + 1 : 0);
  }
  return numbers;
}

// The name a rating gives its slice: the slice's file, and for a slice of a volume also
// its number, the one its saved results carry.
std::string rated_file(const Monitor_Slice& slice) {
  if (!slice.is_series) return monitor_file_title;
  const std::vector<Monitor_Slice>* monitor = monitor_holding(&slice);
  if (!monitor) return slice.file;
  const int number = shared_file_numbers(*monitor)[static_cast<std::size_t>(&slice - monitor->data())];
  return number ? slice.file + ", warstwa " + std::to_string(number) : slice.file;
}

File open_log_for_rating(Window window, const std::string& folder) {
  File log = open_study_log(folder);
  if (!log)
    message_box(window, join_path(folder, study_log_name), "Can not open file: ", Box_Buttons::ok, Box_Icon::none);
  return log;
}

void write_comment(std::FILE* log, std::optional<std::string>& comment) {
  std::fprintf(log, "%s\n", comment ? comment->c_str() : "bez komentarza");
  comment.reset();
}

// Runs the rating dialog for the slice shown; when it is accepted, opens the study log
// and writes the record's head ("<kind> - time", the folder, the monitor number).
// Null when the rating is not recorded.
File rate(Window window, int dialog, Dialog_Proc procedure, const char* kind, Monitor_Slice** rated) {
  // The record the window shows: after another study was opened, the open study's slice
  // index says nothing about this monitor's slices.
  Monitor_Slice* slice = record_of(window);
  if (!slice) return File(nullptr, std::fclose);
  Observer_Rating.stroke_sites = slice->stroke_sites;
  if (dialog_box(resources::dialog(dialog), window, procedure) <= 0) return File(nullptr, std::fclose);
  File log = open_log_for_rating(window, slice->folder);
  if (!log) return log;
  std::fprintf(log.get(), "%s - %s\n", kind, local_time_text().c_str());
  std::fprintf(log.get(), "%s\n", slice->folder.c_str());
  std::fprintf(log.get(), "BADANIE NR %d\n", slice->monitor_number);
  *rated = slice;
  return log;
}

void quality_rating(Window window) {
  Monitor_Slice* slice = nullptr;
  File log = rate(window, 137, processing_quality_dlg_proc, "OCENA JAKOŚCI", &slice);
  if (!log) return;
  std::fprintf(log.get(), "dla pliku %s : ocena segmentacji %d  , ocena jakości %d .\n", rated_file(*slice).c_str(),
               Observer_Rating.segmentation_grade, Observer_Rating.perception_grade);
  write_comment(log.get(), Observer_Rating.quality_comment);
  std::fputs("\n---------------------\n", log.get());
}

void stroke_indication(Window window) {
  Monitor_Slice* slice = nullptr;
  File log = rate(window, 138, stroke_indication_dlg_proc, "WSKAZANIE UDARU", &slice);
  if (!log) return;
  slice->stroke_sites = Observer_Rating.stroke_sites;
  std::fprintf(log.get(), "dla pliku %s miejsca z udarem : ", rated_file(*slice).c_str());
  std::fprintf(log.get(), "%s\n", stroke_site_codes(slice->stroke_sites).c_str());
  write_comment(log.get(), Observer_Rating.stroke_comment);
  std::fputs("\n---------------------\n", log.get());
}

// The 8-bit samples of a slice as the writer takes them: DIB rows are cut to the width.
std::vector<std::uint8_t> samples_to_save(const Monitor_Slice& slice) {
  const int width = magnitude(slice.width), height = magnitude(slice.height);
  std::vector<std::uint8_t> samples(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  if (!slice.pixels8 || samples.empty()) return samples;
  if (slice.dib && slice.pixels8 == slice.dib->bits()) {
    for (int y = 0; y < height && y < slice.dib->height(); ++y)
      std::copy_n(slice.pixels8 + static_cast<std::size_t>(y) * slice.dib->stride(), width,
                  samples.begin() + static_cast<std::ptrdiff_t>(y) * width);
  } else {
    std::copy_n(slice.pixels8, samples.size(), samples.begin());
  }
  return samples;
}

// The names the slices of a monitor are saved under: each file's stem. The slices of an
// Analyze volume share one file, so each of them also takes its slice number (from 1):
// every slice keeps a file of its own, and the folder scan reads them back in slice order.
// A one-slice volume keeps the stem alone.
std::vector<std::string> saved_stems(const std::vector<Monitor_Slice>& monitor) {
  const std::vector<int> numbers = shared_file_numbers(monitor);
  std::vector<std::string> stems;
  for (std::size_t i = 0; i < monitor.size(); ++i) {
    stems.push_back(platform::file_stem(monitor[i].file));
    if (numbers[i]) stems.back() += "_" + std::to_string(numbers[i]);
  }
  return stems;
}

// An empty slice (its source could not be read) has nothing to write and is skipped.
// Whether a series monitor has a file to write: a slice with a result.
bool holds_results(const std::vector<Monitor_Slice>& monitor) {
  return std::any_of(monitor.begin(), monitor.end(),
                     [](const Monitor_Slice& slice) { return !slice.file.empty() && slice.dib; });
}

// A save that would write nothing says so and logs nothing.
void nothing_to_save(Window window, const char* why) {
  message_box(window, std::string("Nothing was saved: ") + why, product_title, Box_Buttons::ok, Box_Icon::warning);
}

bool save_slice(const std::string& path, const Monitor_Slice& slice) {
  if (!slice.dib) return true;
  const std::vector<std::uint8_t> samples = samples_to_save(slice);
  return save_image_file(path.c_str(), samples.data(), slice.pixels16, magnitude(slice.width), magnitude(slice.height),
                         slice.high_bit) != 0;
}

bool choose_pgm_path(Window window, std::string& path, std::string& title) {
  init_save_dialog_pgm(window);
  return choose_save_file(window, path, title);
}

Lresult save_series(Window window) {
  Monitor_Slice* slice = record_of(window);
  if (!slice) return 0;
  std::string path, title;
  if (!slice->is_series) {
    if (!choose_pgm_path(window, path, title)) return 0;
    const std::vector<std::uint8_t> samples = samples_to_save(*slice);
    // As the study window's Save As: a PGX of a signed image's result holds its values.
    if (write_image_file(path.c_str(), File_Dialog.file_extension, samples.data(), slice->pixels16,
                         magnitude(slice->width), magnitude(slice->height), slice->high_bit, slice->sign_offset))
      return 1;
    warn_box(window, "Could not write file %s", title);
    return 0;
  }
  std::vector<Monitor_Slice>* monitor = monitor_holding(slice);
  if (!monitor) return 0;
  if (!holds_results(*monitor)) {
    nothing_to_save(window, "the monitor holds no result.");
    return 0;
  }
  if (!choose_pgm_path(window, path, title)) return 0;
  File log = open_study_log(slice->folder);
  if (log) {
    std::fprintf(log.get(), "\\\\\\\\\\\\\nZapis RECON - %s\n", local_time_text().c_str());
    std::fprintf(log.get(), "%s\n", path.c_str());
    std::fprintf(log.get(), "Multiscale monitor nr : %d.\n", slice->monitor_number);
  }
  // The chosen name loses its own extension, whatever its length.
  const std::size_t dot = path.rfind('.');
  const std::size_t cut = last_separator(path);
  const bool has_extension = dot != std::string::npos && (cut == std::string::npos || dot > cut);
  const std::string base = has_extension ? path.substr(0, dot) : path;
  const std::string extension = has_extension ? path.substr(dot) : std::string();
  bool every_slice_written = true;
  const std::vector<std::string> stems = saved_stems(*monitor);
  for (std::size_t i = 0; i < monitor->size(); ++i) {
    if ((*monitor)[i].file.empty()) continue;
    const std::string name = base + "_" + stems[i] + extension;
    if (!save_slice(name, (*monitor)[i])) {
      every_slice_written = false;
      warn_box(window, "Could not write file %s", title);
      if (log) std::fprintf(log.get(), "Błąd zapisu - %s\n", name.c_str());
    }
  }
  if (log) {
    // The log calls the save a success only when it was one.
    if (every_slice_written) std::fputs("zapis zakończony powodzeniem\n", log.get());
    std::fputs("----------------\n", log.get());
  }
  return 0;
}

// Writes the series monitors into the result folders of `folder`; false at the first
// file that cannot be written (or a log that cannot be opened).
bool write_study(Window window, const std::string& folder, bool logging) {
  File log(nullptr, std::fclose);
  if (logging) {
    log = open_study_log(folder);
    if (!log) return false;
  }
  const std::size_t saved = std::min(Study_State.monitors.size(), result_folders.size());
  for (std::size_t s = 0; s < saved; ++s) {
    const std::vector<Monitor_Slice>& monitor = Study_State.monitors[s];
    if (log) {
      std::fprintf(log.get(), "\\\\\\\\\\\\\nZapis Monitora - %s\n", local_time_text().c_str());
      std::fprintf(log.get(), "%s\n", folder.c_str());
      std::fprintf(log.get(), "Multiscale monitor nr : %d.\n", monitor.empty() ? 0 : monitor.front().monitor_number);
    }
    const std::string result_folder = join_path(folder, result_folders[s]);
    create_folder(result_folder);
    const std::vector<std::string> stems = saved_stems(monitor);
    for (std::size_t i = 0; i < monitor.size(); ++i) {
      if (monitor[i].file.empty()) continue;
      const std::string name = std::string(result_folders[s]) + "_" + stems[i] + ".pgm";
      const std::string path = join_path(result_folder, name);
      if (!save_slice(path, monitor[i])) {
        warn_box(window, "Could not write file %s\n Already saved or no write perimssion\n Choose different location",
                 name);
        if (log) std::fprintf(log.get(), "Błąd zapisu - %s\n", path.c_str());
        return false;
      }
    }
  }
  if (log) {
    std::fputs("zapis zakończony\n", log.get());
    std::fputs("----------------\n", log.get());
  }
  return true;
}

// The folder of the slices whose results Save_Study writes: the first series monitor's.
std::string saved_study_folder() {
  for (const auto& monitor : Study_State.monitors)
    if (!monitor.empty()) return monitor.front().folder;
  return std::string();
}

// Whether Save_Study has a file to write: a slice with a result in one of the monitors
// that have a result folder.
bool study_has_results() {
  const std::size_t saved = std::min(Study_State.monitors.size(), result_folders.size());
  return std::any_of(Study_State.monitors.begin(), Study_State.monitors.begin() + static_cast<std::ptrdiff_t>(saved),
                     holds_results);
}

Lresult save_study(Window window) {
  // Single-image monitors have no result folders: a save that would write nothing says so
  // and logs nothing.
  if (!study_has_results()) {
    nothing_to_save(window, "no series monitor holds a result.");
    return 0;
  }
  std::string folder = saved_study_folder();
  bool logging = true;
  while (!write_study(window, folder, logging)) {
    message_box(window, "Can not write in study directory", "Can not save study", Box_Buttons::ok, Box_Icon::none);
    std::string path = "save_here.pgm", title = "save_here.pgm";
    if (!choose_pgm_path(window, path, title)) return 0;
    folder = path_folder(path);
    logging = false;
  }
  if (Study_State.monitors.size() > result_folders.size())
    message_box(window, "Only the first five series monitors were saved; the others have no result folder.",
                product_title, Box_Buttons::ok, Box_Icon::warning);
  message_box(window, folder, "Saved in:", Box_Buttons::ok, Box_Icon::none);
  return 0;
}

void new_study() { start_program({join_path(Shell_Windows.program_folder, "kestrova")}); }

Lresult monitor_command(Window window, Wparam wparam) {
  switch (static_cast<int>(low_word(wparam))) {
    case command_save_study:
      return save_study(window);
    case command_save_series:
      return save_series(window);
    case command_prev_slice:
      send_message(window, msg_char, 'z');
      return 0;
    case command_next_slice:
      send_message(window, msg_char, 'x');
      return 0;
    case command_new_study:
      new_study();
      return 0;
    case command_exit:
      send_message(window, msg_close);
      exit_process(0);
      return 0;
    case command_bitmap_adjust:
      on_monitor_bitmap_adjust(window);
      return 0;
    default:
      return 0;
  }
}

Lresult character(Window window, Wparam wparam, Lparam lparam) {
  switch (wparam) {
    case 'x':
      page(window, 1);
      return 0;
    case 'z':
      page(window, -1);
      return 0;
    case 'm':
    case 'n':
      if (Sequence_Monitor.count > 0) on_sequence_monitor_key(window, static_cast<unsigned>(wparam));
      return 0;
    case 'o':
      quality_rating(window);
      return 0;
    case 'u':
      stroke_indication(window);
      return 0;
    default:
      return default_mdi_child_proc(window, msg_char, wparam, lparam);
  }
}

}  // namespace

Window open_monitor_window(const std::string& title, const std::string& folder, int x, int y) {
  Mdi_Create_Info info;
  info.class_name = "MdiReconChild";
  info.title = title;
  info.x = x;
  info.y = y;
  info.style = Shell_Windows.child_style;
  const Window monitor = create_mdi_child(Shell_Windows.mdi_client, info);
  if (Monitor_Slice* slice = record_of(monitor); slice && !slice->is_series) slice->folder = folder;
  return monitor;
}

Lresult monitor_wnd_proc(Window window, unsigned message, Wparam wparam, Lparam lparam) {
  if (Lresult result = 0; handle_view_message(window, message, wparam, lparam, &result)) return result;
  switch (message) {
    case msg_create:
      return create_monitor(window);
    case msg_destroy:
      destroy_monitor(window);
      return 0;
    case msg_paint:
      paint_monitor(window);
      return 0;
    case msg_close:
    case msg_query_end_session:
      set_frame_title(parent_of(parent_of(window)), "");
      return default_mdi_child_proc(window, message, wparam, lparam);
    case msg_mouse_wheel:
      send_message(window, msg_char, signed_high_word(wparam) > 0 ? 'x' : 'z');
      return 0;
    case msg_char:
      return character(window, wparam, lparam);
    case msg_mdi_activate:
      activate(window, lparam);
      return 0;
    case msg_command:
      return monitor_command(window, wparam);
    default:
      return default_mdi_child_proc(window, message, wparam, lparam);
  }
}
