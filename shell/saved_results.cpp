// Saved results of a study: the five result folders, or one saved series, read back into
// series monitor windows, each opening recorded in the study log.
#include <cstdlib>
#include <string>

#include "experiments/codec_state.h"
#include "images/current_image.h"
#include "images/file_dialogs.h"
#include "images/study_folders.h"
#include "pipeline/pipeline_buffers.h"
#include "platform/mdi.h"
#include "platform/message_box.h"
#include "platform/paths.h"
#include "shell/child_routines.h"
#include "shell/monitor_window.h"
#include "shell/run_support.h"
#include "shell/shell_state.h"
#include "shell/study_commands.h"

using namespace platform;

namespace {

enum : int { command_tile = 30, command_open_saved_study = 40088, command_open_saved_series = 40107 };

enum class Folder_Read { done, unlisted, count_differs };

// Takes over the 8-bit samples the loader left in Current_Image (a PGM's own block) when
// they fit slice i; the rest of the load is released. Null when they do not fit.
std::uint8_t* take_loaded_samples(std::size_t i) {
  const Slice_View& slice = Study_State.slices[i];
  std::uint8_t* samples = nullptr;
  const std::uint8_t* dib_bits = Current_Image.dib ? Current_Image.dib->bits() : nullptr;
  const bool own_block = Current_Image.pixels8 && Current_Image.pixels8 != dib_bits && !Current_Image.pixels16;
  // The monitor draws each result at its slice's size: a file of another size would be
  // read past its end.
  const bool fits = std::abs(Current_Image.width) == std::abs(slice.width) &&
                    std::abs(Current_Image.height) == std::abs(slice.height);
  Pipeline_Buffers.pixel_count = std::abs(Current_Image.width) * std::abs(Current_Image.height);
  if (own_block && fits)
    samples = Current_Image.pixels8;
  else if (own_block)
    std::free(Current_Image.pixels8);
  std::free(Current_Image.pixels16);
  Current_Image.pixels8 = nullptr;
  Current_Image.pixels16 = nullptr;
  Current_Image.dib.reset();
  Current_Image.dib_bits = nullptr;
  return samples;
}

// The opening is recorded in the log of the study the window shows.
void log_opening(Window window, const std::string& folder) {
  Study_Log log = open_study_log(study_window_folder(window));
  if (!log) return;
  std::fputs("////////////////////\n", log.get());
  std::fprintf(log.get(), "Otworzyłem badanie RECON - %s\n", local_time_text().c_str());
  std::fprintf(log.get(), "%s\n", folder.c_str());
  std::fprintf(log.get(), "Otwarte jest w oknie MultiscaleMonitor nr : %d\n\n", Study_State.run_number);
  std::fputs("////////////////////\n", log.get());
}

// One result folder into a new series monitor titled `title`.
Folder_Read read_result_folder(Window window, const std::string& folder, const std::string& title) {
  auto& s = Study_State;
  if (scan_folder(s.saved_files, folder, "pgm", false) != 0) {
    s.saved_files.clear();
    return Folder_Read::unlisted;
  }
  const std::size_t count = s.saved_files.size();
  if (count != s.slices.size()) {
    s.saved_files.clear();
    return Folder_Read::count_differs;
  }
  s.saved_slices.assign(count, Monitor_Slice{});
  release_pending_results();
  s.pending8.assign(count, nullptr);
  s.pending16.assign(count, nullptr);
  for (std::size_t i = 0; i < count; ++i) {
    const std::string& file = s.saved_files[i];
    Current_Image.loaded = 0;
    std::uint8_t* samples = nullptr;
    const bool read = open_image_file(file.c_str()) != 0;
    if (read && Current_Image.loaded) samples = take_loaded_samples(i);
    if (!samples) {
      // The slice stays empty in the monitor.
      Display_State.file_title = file_title(file);
      warn_box(window, "Could not read file %s!", Display_State.file_title);
      Display_State.title_text.clear();
      Display_State.file_title.clear();
      continue;
    }
    s.pending8[i] = samples;
  }
  s.pending_is_series = 1;
  Display_State.result_low_bit = 0;
  Display_State.result_high_bit = 8;
  ++s.run_number;
  Mdi_Create_Info info;
  info.class_name = "MdiReconChild";
  info.title = title;
  info.x = 520;
  info.y = 0;
  info.style = Shell_Windows.child_style;
  const Window monitor = create_mdi_child(Shell_Windows.mdi_client, info);
  release_pending_results();  // left over only when the monitor could not be made
  if (is_window(monitor) && !s.monitors.empty() && !s.monitors.back().empty() &&
      s.monitors.back().front().window == monitor)
    for (Monitor_Slice& slice : s.monitors.back()) slice.is_series = 1, slice.from_saved = 1;
  s.saved_slices.clear();
  s.saved_files.clear();
  set_frame_title(window, folder);
  Codec_Buffers.input_path = folder;
  log_opening(window, folder);
  if (is_window(monitor)) update_window(monitor);
  return Folder_Read::done;
}

Lresult open_saved_study(Window window) {
  std::string base = study_window_folder(window);
  const int entered = probe_result_folders(base);
  if (entered < static_cast<int>(result_folders.size())) {
    init_open_dialog_pgm(window);
    Display_State.title_text =
        std::string("choose_file_from_") + result_folders[static_cast<std::size_t>(entered)] + ".pgm";
    if (!choose_open_file(window, Display_State.title_text, Display_State.file_title)) return 0;
    base = path_folder(path_folder(Display_State.title_text));
  }
  for (const char* name : result_folders) {
    const std::string folder = join_path(base, name);
    const Folder_Read read = read_result_folder(window, folder, std::string(name) + " ");
    if (read == Folder_Read::unlisted) {
      message_box(window, "Błąd odczytu plików w katalogu", folder.c_str());
      break;
    }
    if (read == Folder_Read::count_differs) {
      message_box(Window{}, "Różna liczba obrazów DICOM i RECON!", folder.c_str());
      return 0;
    }
  }
  send_message(parent_of(parent_of(window)), msg_command, make_wparam(command_tile, 0), 0);
  return 0;
}

Lresult open_saved_series(Window window) {
  init_open_dialog_pgm(window);
  Display_State.title_text.clear();
  Display_State.file_title.clear();
  if (!choose_open_file(window, Display_State.title_text, Display_State.file_title)) return 0;
  const Folder_Read read = read_result_folder(window, path_folder(Display_State.title_text), "MultiscaleMonitor");
  if (read == Folder_Read::unlisted) message_box(window, "Błąd odczytu plikow w katalogu", "Błąd");
  if (read == Folder_Read::count_differs) message_box(Window{}, "Różna liczba obrazów DICOM i RECON!", "Błąd");
  return 0;
}

}  // namespace

Lresult on_saved_results_command(Window window, Wparam wparam, Lparam) {
  switch (static_cast<int>(wparam)) {
    case command_open_saved_study:
      return open_saved_study(window);
    case command_open_saved_series:
      return open_saved_series(window);
    default:
      return 0;
  }
}
