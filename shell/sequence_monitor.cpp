// The sequence monitor: every DICOM file of the folder of the study window's image is
// processed twice, with the histogram stage only and with the multiscale chain, and kept
// in a hidden study window with a hidden pair of monitor windows; 'm' and 'n' then show
// the pair of the next or previous file, and CloseAll closes them all.
#include <string>
#include <vector>

#include "experiments/codec_state.h"
#include "images/current_image.h"
#include "images/study_folders.h"
#include "pipeline/processing_options.h"
#include "platform/mdi.h"
#include "platform/message_box.h"
#include "platform/paths.h"
#include "shell/child_routines.h"
#include "shell/image_passes.h"
#include "shell/option_dialogs.h"
#include "shell/run_support.h"
#include "shell/shell_state.h"
#include "shell/study_commands.h"
#include "shell/study_window.h"

using namespace platform;

namespace {

enum : int { command_start = 40072, command_close_all = 40073 };

auto& Monitor = Sequence_Monitor;

Window histogram_window(int file) { return Monitor.histogram_windows[static_cast<std::size_t>(file) + 1]; }
Window multiscale_window(int file) { return Monitor.multiscale_windows[static_cast<std::size_t>(file)]; }

void show_if_open(Window window, Show how) {
  if (is_window(window)) show_window(window, how);
}

void show_pair(int file, Show how) {
  show_if_open(histogram_window(file), how);
  show_if_open(multiscale_window(file), how);
}

// Both passes over the file just read, shown in its hidden study window `study`. False
// when the image has no 16-bit samples (the box is shown), which ends the command.
bool process_file(Window launcher, Window study, std::size_t file, std::vector<float>& work) {
  const Slice_View* view = study_record(study);
  if (!view || !view->pixels16) {
    message_box(launcher, "Not avaliable for 8bit images", nullptr);
    return false;
  }
  auto& o = Processing_Options;
  const std::int32_t brain = o.brain_segmentation;
  const std::int32_t stroke = o.stroke_segmentation;
  o.multiscale_on = 0;
  o.segmentation_on = 1;
  o.histogram_equalization = 0;
  o.brain_segmentation = 1;
  o.stroke_segmentation = 0;
  const std::string name = study_window_file_name(study);
  if (run_pass(launcher, *view, work, true) == Pass_Result::done) {
    const Window w = show_pass_result(launcher, *view, "HistogramMonitor",
                                      run_caption("HistogramMonitor", Study_State.run_number++, name), 0, 0);
    Monitor.histogram_windows[file + 1] = w;
    show_if_open(w, Show::hide);
  }

  o.multiscale_on = 1;
  o.segmentation_on = 1;
  o.histogram_equalization = 1;
  o.brain_segmentation = brain;
  o.stroke_segmentation = stroke;
  apply_multiscale_choice();
  if (run_pass(launcher, *view, work, true) == Pass_Result::done) {
    const Window w = show_pass_result(launcher, *view, "MultiscaleMonitor",
                                      run_caption("MultiscaleMonitor", Study_State.run_number++, name), 520, 0);
    Monitor.multiscale_windows[file] = w;
    show_if_open(w, Show::hide);
  }
  return true;
}

Lresult start(Window window) {
  show_window(window, Show::minimize);
  // The folder of the file the user chose for the window: a RAW read through its copy
  // "out_temp.raw" still scans the chosen file's folder, not the current one.
  const std::string folder = study_window_folder(window);
  // The folder's files are a list of their own: the open study's slice list stays as it is.
  std::vector<std::string> files;
  if (scan_folder(files, folder, "dcm", false) != 0) {
    message_box(window, "Błąd odczytu plikow w katalogu", "Błąd");
    return 0;
  }
  const std::size_t count = files.size();
  Monitor.count = static_cast<std::int32_t>(count);
  Monitor.position = 0;
  Monitor.study_windows.assign(count, Window{});
  Monitor.histogram_windows.assign(count + 1, Window{});
  Monitor.multiscale_windows.assign(count, Window{});
  set_cursor(Cursor::wait);
  std::vector<float> work;
  const Window frame = parent_of(parent_of(window));
  for (std::size_t i = 0; i < count; ++i) {
    const std::string& path = files[i];
    if (!open_image_file(path.c_str()) || !Current_Image.loaded) {
      message_box(window, path + " NIE WCZYTALEM", "czas2");
      continue;
    }
    Study_State.run_number = 1;
    const Window study = open_image_window(path, Shell_Windows.child_style, 0, 0);
    Monitor.study_windows[i] = study;
    set_frame_title(frame, study_window_file_name(study));
    Codec_Buffers.input_path = path;
    show_if_open(study, Show::hide);
    if (!process_file(window, study, i, work)) break;
  }
  // The first file's pair is shown once every file has been processed.
  if (count > 0) show_pair(0, Show::show);
  set_cursor(Cursor::arrow);
  return 0;
}

Lresult close_all() {
  const Window client = Shell_Windows.mdi_client;
  for (std::size_t i = 0; i < static_cast<std::size_t>(Monitor.count); ++i) {
    for (Window w : {Monitor.study_windows[i], Monitor.multiscale_windows[i], Monitor.histogram_windows[i + 1]})
      if (is_window(w)) send_message(client, msg_mdi_destroy, to_wparam(w));
  }
  // Nothing is left to page through.
  Monitor = Sequence_Monitor_Record{};
  return 0;
}

}  // namespace

Lresult on_sequence_monitor_command(Window window, Wparam wparam, Lparam) {
  switch (static_cast<int>(wparam)) {
    case command_start:
      return start(window);
    case command_close_all:
      return close_all();
    default:
      return 0;
  }
}

void on_sequence_monitor_key(Window, unsigned character) {
  const int n = Monitor.count;
  if (n <= 0 || Monitor.multiscale_windows.size() < static_cast<std::size_t>(n)) return;
  // The position is kept reduced modulo the count, which shows the same pairs.
  const int p = Monitor.position % n;
  if (character != 'm' && character != 'n') return;
  show_pair(p, Show::hide);
  Monitor.position = character == 'm' ? (p + 1) % n : p > 0 ? p - 1 : n - 1;
  show_pair(Monitor.position, Show::show);
}
