/*
 * Runs the main MDI frame: it registers the window classes, loads menus and accelerators, creates
 * the frame (whose creation makes the MDI client) and drives the message loop. Frame commands open
 * a single image, a DICOM study from a folder's ".dcm" files, an Analyze volume read slice by
 * slice, or a study picked in the patients dialog. Other commands arrange or close children or go
 * to the active child. Each read fills Current_Image, fill_slice_view takes it into a Slice_View
 * of Study_State.slices, and show_study creates the study window. An open study is closed through
 * its own question before another is read.
 */
#include "shell/frame_window.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "experiments/codec_state.h"
#include "experiments/vam_plot.h"
#include "images/current_image.h"
#include "images/file_dialogs.h"
#include "images/study_folders.h"
#include "pipeline/pipeline_buffers.h"
#include "platform/dialog.h"
#include "platform/file_dialog.h"
#include "platform/mdi.h"
#include "platform/menu.h"
#include "platform/message_box.h"
#include "platform/paths.h"
#include "platform/system.h"
#include "resources/resources.h"
#include "shell/child_routines.h"
#include "shell/monitor_window.h"
#include "shell/shell_state.h"
#include "shell/study_window.h"

using namespace platform;

namespace {

// Menu commands handled by the frame itself; any other command goes to the active child.
enum : int {
  command_close = 12,
  command_exit = 13,
  command_tile = 30,
  command_cascade = 31,
  command_arrange_icons = 32,
  command_close_all = 33,
  command_about = 40001,
  command_open = 40005,
  command_open_study = 40078,
  command_run_chain = 40086,
  command_open_study_folder = 40117,
  command_patients_list = 40118,
};

// Set in start_shell and handed to the message loop by win_main.
const Accelerator_Table* accelerators = nullptr;

void clear_open_buffers() {
  Study_State.open_path.clear();
  Study_State.open_title.clear();
}

void folder_error_box(Window frame) {
  message_box(frame, "Błąd odczytu plikow w katalogu", "Błąd", Box_Buttons::ok, Box_Icon::none);
}

// Releases what a load left in Current_Image that nobody took over.
void drop_current_image() {
  // pixels8 may point into the DIB's own bits; those go with the DIB reset rather than free. When
  // pixels16 is set, it alone is freed.
  const std::uint8_t* dib_bits = Current_Image.dib ? Current_Image.dib->bits() : nullptr;
  if (Current_Image.pixels16)
    std::free(Current_Image.pixels16);
  else if (Current_Image.pixels8 && Current_Image.pixels8 != dib_bits)
    std::free(Current_Image.pixels8);
  Current_Image.pixels16 = nullptr;
  Current_Image.pixels8 = nullptr;
  Current_Image.dib.reset();
  Current_Image.dib_bits = nullptr;
}

// The study window that shows the open study's slices, or a null window.
Window open_series_window() {
  // Returns the first study window whose record is a series; a single-image window does not count.
  for (Window w : children_of(Shell_Windows.mdi_client)) {
    if (class_name_of(w) != study_window_class) continue;
    const auto* view = static_cast<const Slice_View*>(window_record(w));
    if (view && view->is_series) return w;
  }
  return {};
}

// Windows hold pointers into the slice list: the open study closes, through its own
// question, before another is read in. False when the user keeps it.
bool close_open_study() {
  const Window study = open_series_window();
  if (!study) return true;
  // A zero answer means the user keeps the study. The window may already have gone during its
  // question, hence the is_window check.
  if (!send_message(study, msg_query_end_session)) return false;
  if (is_window(study)) send_message(Shell_Windows.mdi_client, msg_mdi_destroy, to_wparam(study));
  return true;
}

Window create_study_window(const std::string& title) {
  Mdi_Create_Info info;
  info.class_name = study_window_class;
  info.title = title;
  info.style = Shell_Windows.child_style;
  return create_mdi_child(Shell_Windows.mdi_client, info);
}

// The buffers are cleared before the dialog, so a cancelled choice leaves them empty. The study
// folder is taken from the chosen path.
bool choose_file(Window frame) {
  init_open_dialog(frame);
  clear_open_buffers();
  if (!choose_open_file(frame, Study_State.open_path, Study_State.open_title)) return false;
  Study_State.study_folder = path_folder(Study_State.open_path);
  return true;
}

void open_image(Window frame) {
  if (!choose_file(frame)) return;
  const std::string chosen_folder = Study_State.study_folder;
  if (!load_image_file(Shell_Windows.mdi_client, Study_State.open_path, File_Dialog.file_extension)) {
    warn_box(frame, "Could not read file %s!", Study_State.open_title);
    clear_open_buffers();
    return;
  }
  if (!Current_Image.loaded) return;
  // The single image's window takes it from Current_Image; an open study keeps its count.
  Pipeline_Buffers.slice_count = 0;
  Study_State.run_number = 1;
  keep_image_folder(create_study_window(Study_State.open_path), chosen_folder);
  // If a study window is still open, the count is set back to its slice number, so that window
  // keeps working as a series.
  if (open_series_window()) Pipeline_Buffers.slice_count = static_cast<std::int32_t>(Study_State.slices.size());
  set_frame_title(frame, Study_State.open_title);
  Codec_Buffers.input_path = Study_State.open_title;
}

// Shows the study once its slices are read: the window takes slice
// Study_State.slice_index while the count says a study is open.
void show_study(Window frame, const std::string& title, const std::string& folder_name) {
  // The count is 1 while the window is created, so the new window takes a slice; then it becomes
  // the real count. Every slice view records this window.
  Pipeline_Buffers.slice_count = 1;
  Study_State.run_number = 1;
  const Window study = create_study_window(title);
  for (Slice_View& view : Study_State.slices) view.window = study;
  set_frame_title(frame, folder_name);
  Codec_Buffers.input_path = Study_State.study_folder;
  Pipeline_Buffers.slice_count = static_cast<std::int32_t>(Study_State.slices.size());
}

// Reads every ".dcm" slice of the folder into the study; the current slice is the one
// whose path is `chosen`, a file of that folder (the first slice when none is).
void open_dicom_study(Window frame, const std::string folder, const std::string chosen) {
  // A scan error and an empty folder get different boxes; neither creates a window or touches the
  // slices.
  Study_State.scan_status = scan_folder(Study_State.slice_files, folder, "dcm", false);
  if (Study_State.scan_status != 0) {
    folder_error_box(frame);
    return;
  }
  if (Study_State.slice_files.empty()) {
    warn_box(frame, "Could not read file %s!", path_file_name(folder));
    return;
  }
  // Slices are sized like the file list, so slice i belongs to file i; the first slice is current
  // unless the chosen file matches.
  Study_State.slices.assign(Study_State.slice_files.size(), Slice_View{});
  Study_State.slice_index = 0;
  for (std::size_t i = 0; i < Study_State.slice_files.size(); ++i) {
    const std::string& file = Study_State.slice_files[i];
    Slice_View& view = Study_State.slices[i];
    // An unreadable slice stays in its place as an empty slice of the series.
    view.is_series = 1;
    view.source_path = file;
    view.folder = folder;
    // clear_open_buffers empties Study_State.open_path, which open_study passes as chosen. Both
    // parameters are copies, so the name match below still sees the chosen path.
    if (!open_image_file(file.c_str())) {
      warn_box(frame, "Could not read file %s!", file_title(file));
      clear_open_buffers();
    } else if (Current_Image.loaded) {
      fill_slice_view(view, 1);
    }
    // The chosen path may spell the folder otherwise than the scan's paths do
    // ("a//IM1.dcm" against "a/IM1.dcm"): its name finds it.
    if (!chosen.empty() && name_in_folder(file) == name_in_folder(chosen))
      Study_State.slice_index = static_cast<std::int32_t>(i);
  }
  // The window caption is the chosen file, or the folder when none was chosen; the frame shows the
  // study folder.
  show_study(frame, chosen.empty() ? folder : chosen, Study_State.study_folder);
}

void open_analyze_study(Window frame) {
  // The first read starts at slice 0 and only learns the slice count.
  Current_Image.volume_slice = 0;
  if (!open_image_file(Study_State.open_path.c_str())) {
    warn_box(frame, "Could not read file %s!", Study_State.open_title);
    clear_open_buffers();
    return;
  }
  drop_current_image();  // this read only counts the slices
  // A negative count is treated as 0, and then nothing is shown and the earlier slices stay as
  // they were.
  const int count = std::max(Current_Image.volume_slices, 0);
  if (count == 0) return;
  Study_State.slice_files.clear();
  Study_State.slices.assign(static_cast<std::size_t>(count), Slice_View{});
  for (int i = 0; i < count; ++i) {
    Slice_View& view = Study_State.slices[static_cast<std::size_t>(i)];
    view.is_series = 1;
    view.source_path = Study_State.open_path;
    view.folder = path_folder(Study_State.open_path);
    // Each read takes slice volume_slice of the same file. slice_files gets the file's title once
    // per slice, so its size matches slices.
    const int read = open_image_file(Study_State.open_path.c_str());
    Study_State.slice_files.push_back(Study_State.open_title);
    if (read && Current_Image.loaded) fill_slice_view(view, 1);
    ++Current_Image.volume_slice;
  }
  // Only this loop takes later slices: every other read of a volume starts at slice 0.
  Current_Image.volume_slice = 0;
  Study_State.slice_index = 0;
  show_study(frame, Study_State.open_path, Study_State.study_folder);
}

// The extension is the text after the last dot, and a title without a dot gives an empty one.
// Example: "a.DCM" matches neither case and opens nothing.
void open_study(Window frame) {
  if (!choose_file(frame)) return;
  const std::size_t dot = Study_State.open_title.rfind('.');
  const std::string extension = dot == std::string::npos ? std::string() : Study_State.open_title.substr(dot + 1);
  // Exactly these lower-case extensions open a study.
  if (extension != "dcm" && extension != "hdr") return;
  // Closed before any read, since the read replaces the slice list that open windows point into.
  if (!close_open_study()) return;
  if (extension == "dcm")
    open_dicom_study(frame, Study_State.study_folder, Study_State.open_path);
  else
    open_analyze_study(frame);
}

// Reopens Study_State.study_folder, the folder of the last chosen file, with its first slice
// current.
void open_study_folder(Window frame) {
  clear_open_buffers();
  if (!close_open_study()) return;
  open_dicom_study(frame, Study_State.study_folder, std::string());
}

// The root defaults to the program folder and the limit to 20; plfolder.txt may change both. The
// scanned files are dropped. After the dialog is accepted, the chosen folder is opened and, when
// asked for, the chain command is sent once a series window exists.
void open_patients_list(Window frame) {
  clear_open_buffers();
  std::string root = Shell_Windows.program_folder;
  int limit = 20;
  read_patients_root(join_path(Shell_Windows.program_folder, "plfolder.txt"), root, limit);
  const Find_Record_List folders = list_subdirectories(root, limit);
  // Example: 30 sub-folders with limit 20 scans the first 20; the first scan error shows a box and
  // stops the scan.
  const int scanned = std::min(folders.count(), limit);
  // The scan fills the patients list only; the open study keeps its slice files.
  std::vector<std::string> files;
  for (int i = 0; i < scanned; ++i) {
    if (scan_folder(files, root + folders.records[static_cast<std::size_t>(i)].name, "dcm", true) != 0) {
      folder_error_box(frame);
      break;
    }
  }
  if (dialog_box(resources::dialog(142), frame, patients_dlg_proc) <= 0) return;
  Study_State.study_folder = Study_Choice.study_folder;
  Study_State.run_after_open = Study_Choice.run_after_open;
  if (!close_open_study()) return;
  open_dicom_study(frame, Study_State.study_folder, std::string());
  if (Study_State.run_after_open && open_series_window())
    send_message(frame, msg_command, make_wparam(command_run_chain, 0), 0);
}

// A command with no active child only renews the frame title.
void renew_frame_title(Window frame) {
  // With no study open, or an index outside the file list, the frame shows the open title instead
  // of the slice's file.
  const auto index = static_cast<std::size_t>(Study_State.slice_index);
  if (Pipeline_Buffers.slice_count == 0 || index >= Study_State.slice_files.size())
    set_frame_title(frame, Study_State.open_title);
  else
    set_window_text(frame, Study_State.slice_files[index]);
}

Lresult frame_command(Window frame, Wparam wparam, Lparam lparam) {
  const Window client = Shell_Windows.mdi_client;
  switch (static_cast<int>(low_word(wparam))) {
    case command_close: {
      // The active child is destroyed only if it agrees to close and still exists.
      const Window active = window_from(send_message(client, msg_mdi_get_active));
      if (active && send_message(active, msg_query_end_session) && is_window(active))
        send_message(client, msg_mdi_destroy, to_wparam(active));
      return 0;
    }
    case command_exit:
      // The process ends with code 0 right after the close message, whatever the frame did with
      // it.
      send_message(frame, msg_close);
      exit_process(0);
      return 0;
    case command_tile:
      send_message(client, msg_mdi_tile, 0);
      // After tiling, each child's scroll bars are centred through center_child_scroll_proc.
      enum_child_windows(client, center_child_scroll_proc, 0);
      return 0;
    case command_cascade:
      send_message(client, msg_mdi_cascade, 0);
      return 0;
    case command_arrange_icons:
      send_message(client, msg_mdi_icon_arrange);
      return 0;
    case command_close_all:
      enum_child_windows(client, close_child_proc, 0);
      return 0;
    case command_about:
      dialog_box(resources::dialog("ABOUT"), frame, about_dlg_proc);
      return 0;
    case command_open:
      open_image(frame);
      return 0;
    case command_open_study:
      open_study(frame);
      return 0;
    case command_open_study_folder:
      open_study_folder(frame);
      return 0;
    case command_patients_list:
      open_patients_list(frame);
      return 0;
    default: {
      // With no active child, the command only renews the frame title.
      const Window active = window_from(send_message(client, msg_mdi_get_active));
      if (is_window(active)) return send_message(active, msg_command, wparam, lparam);
      renew_frame_title(frame);
      return 0;
    }
  }
}

// Registers four classes; the plot class reuses the study window's icon.
void register_shell_classes() {
  const std::uint32_t redraw = class_redraw_horizontal | class_redraw_vertical;
  register_class({product_title, frame_wnd_proc, redraw, Background::app_workspace, "moja_ikona1"});
  register_class({study_window_class, study_wnd_proc, redraw, Background::white, "moja_ikona2"});
  register_class({monitor_window_class, monitor_wnd_proc, redraw, Background::white, "moja_ikona3"});
  register_class({plot_window_class, plot_window_procedure(), redraw, Background::white, "moja_ikona2"});
}

}  // namespace

// Lines starting with '#' are skipped, and the first other line becomes the root. Example: lines
// "# note", "D:\pat" and "15" give root "D:\pat" plus the separator, and limit 15. With no file,
// or only comment lines, false is returned and root and limit stay unchanged. Lines longer than
// 255 characters are read in parts.
bool read_patients_root(const std::string& path, std::string& root, int& limit) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "r"), std::fclose);
  if (!file) return false;
  char line[256];
  while (std::fgets(line, sizeof line, file.get())) {
    if (line[0] == '#') continue;
    // The line end goes, not the last character: a last line without one stays whole.
    std::size_t n = std::strlen(line);
    while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) --n;
    root.assign(line, n);
    // Sub-folder names are appended to the root.
    if (!root.empty() && root.back() != '/' && root.back() != '\\') root += path_separator;
    int number = 0;
    // The number is read after the root line; if there is none, limit keeps its value.
    if (std::fscanf(file.get(), "%d", &number) == 1) limit = number;
    return true;
  }
  return false;
}

Lresult frame_wnd_proc(Window frame, unsigned message, Wparam wparam, Lparam lparam) {
  switch (message) {
    case msg_create: {
      Client_Create_Info info{Shell_Windows.window_menu_init, 100};
      Create_Params p;
      p.class_name = mdi_client_class;
      p.style = style_child | style_visible | style_clip_children;
      p.x = p.y = p.width = p.height = 0;
      p.parent = frame;
      p.id = 1;
      p.parameter = reinterpret_cast<Lparam>(&info);
      Shell_Windows.mdi_client = create_window(p);
      init_open_dialog(frame);
      set_frame_title(frame, "");
      return 0;
    }
    case msg_close:
    case msg_query_end_session:
      // Closing runs close-all first. If any child remains because it was kept, returning 0 keeps
      // the frame open; otherwise the default frame handling goes on.
      send_message(frame, msg_command, make_wparam(command_close_all, 0), 0);
      if (first_child(Shell_Windows.mdi_client)) return 0;
      return default_frame_proc(frame, Shell_Windows.mdi_client, message, wparam, lparam);
    case msg_destroy:
      // The posted quit ends run_message_loop, whose code win_main returns.
      post_quit_message(0);
      return 0;
    case msg_command:
      return frame_command(frame, wparam, lparam);
    default:
      return default_frame_proc(frame, Shell_Windows.mdi_client, message, wparam, lparam);
  }
}

// Either button closes the About box with 0.
Lresult about_dlg_proc(Window dialog, unsigned message, Wparam wparam, Lparam) {
  if (message == msg_init_dialog) return 1;
  if (message == msg_command && (low_word(wparam) == id_ok || low_word(wparam) == id_cancel)) {
    end_dialog(dialog, 0);
    return 1;
  }
  return 0;
}

bool close_child_proc(Window child, Lparam) {
  if (owner_of(child)) return true;  // icon titles
  const Window client = parent_of(child);
  // A minimised child is restored before it is asked to close.
  send_message(client, msg_mdi_restore, to_wparam(child));
  if (send_message(child, msg_query_end_session) && is_window(child))
    send_message(client, msg_mdi_destroy, to_wparam(child));
  return true;
}

// Example: range 0 to 100 at position 20 gives target 50, and the window scrolls by -30. std::max
// keeps the clamp valid when max is below min. Non-owned children then pass activation to the next
// child.
bool center_child_scroll_proc(Window child, Lparam) {
  for (Bar bar : {Bar::vertical, Bar::horizontal}) {
    int min = 0, max = 0;
    get_scroll_range(child, bar, &min, &max);
    const int position = get_scroll_pos(child, bar);
    const int target = std::clamp((min + max) / 2, min, std::max(min, max));
    if (target != position) {
      if (bar == Bar::vertical)
        scroll_window(child, 0, position - target);
      else
        scroll_window(child, position - target, 0);
      set_scroll_pos(child, bar, target, true);
    }
  }
  if (!owner_of(child)) send_message(parent_of(child), msg_mdi_next, to_wparam(child));
  return true;
}

Window start_shell() {
  // A full disk or a file-size limit fails a save or a log line; it never ends the program.
  platform::keep_running_past_file_size_limit();
  // The program folder is kept for the patients list, which reads plfolder.txt from it.
  Shell_Windows.program_folder = program_folder();
  register_shell_classes();
  Shell_Windows.menu_init = load_menu(resources::menu("MdiMenuInit"));
  Shell_Windows.menu_open = load_menu(resources::menu("MdiMenuOpen"));
  Shell_Windows.menu_recon = load_menu(resources::menu("MdiMenuRecon"));
  Shell_Windows.menu_rect = load_menu(resources::menu("MdiMenuRect"));
  Shell_Windows.window_menu_init = sub_menu(Shell_Windows.menu_init, 0);
  Shell_Windows.window_menu_open = sub_menu(Shell_Windows.menu_open, 2);
  Shell_Windows.window_menu_rect = sub_menu(Shell_Windows.menu_rect, 1);
  // The plot module gets the frame's menus and a way to set the frame title.
  Vam_Plot_Shell.menu_init = Shell_Windows.menu_init;
  Vam_Plot_Shell.window_menu_init = Shell_Windows.window_menu_init;
  Vam_Plot_Shell.menu_rect = Shell_Windows.menu_rect;
  Vam_Plot_Shell.window_menu_rect = Shell_Windows.window_menu_rect;
  Vam_Plot_Shell.set_frame_title = [](Window window, const char* name) { set_frame_title(window, name); };
  accelerators = resources::accelerators("MdiAccel");

  Create_Params p;
  p.class_name = product_title;
  p.title = "Image demonstration";
  p.style = style_overlapped_window | style_clip_children | style_maximize;
  p.menu = Shell_Windows.menu_init;
  // The frame starts maximised with the initial menu, and its creation makes the MDI client.
  Shell_Windows.frame = create_window(p);
  show_window(Shell_Windows.frame, Show::show);
  update_window(Shell_Windows.frame);
  return Shell_Windows.frame;
}

// Destroys the open, recon and rect menus; the initial menu is not destroyed here.
void end_shell() {
  destroy_menu(Shell_Windows.menu_open);
  destroy_menu(Shell_Windows.menu_recon);
  destroy_menu(Shell_Windows.menu_rect);
}

int win_main() {
  const Window frame = start_shell();
  // The loop gets the frame, its first child (the MDI client made on creation) and the
  // accelerators.
  const int code = run_message_loop(frame, first_child(frame), accelerators);
  end_shell();
  return code;
}
