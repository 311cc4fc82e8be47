/*
 * Fills the shared platform::File_Dialog record with a filter list, a filter index, a default
 * extension and the current folder as the starting folder, and then shows the open or save dialog
 * over that record. One of the init_* calls must come before choose_open_file or choose_save_file,
 * because choose changes only the file name, the flags and the limits and keeps the filters set up
 * last. Both buffer limits are set again on every run.
 */
#include "images/file_dialogs.h"

#include <climits>

#include "platform/system.h"

namespace {

// The longest path this system takes, with its end: the dialogs offer no less.
constexpr std::size_t path_buffer_size = PATH_MAX;

void set_up(platform::Window owner, std::vector<platform::File_Filter> filters, int index, const char* extension) {
  auto& d = platform::File_Dialog;
  d.struct_size = 88;
  d.owner = owner;
  d.filters = std::move(filters);
  d.filter_index = index;
  d.default_extension = extension;
  d.initial_folder = platform::current_folder();
  // Clearing the title leaves none set by an earlier dialog.
  d.title.clear();
  d.max_file = path_buffer_size;
  d.max_file_title = 512;
}

bool choose(platform::Window owner, std::string& path, std::string& title, bool save) {
  auto& d = platform::File_Dialog;
  d.owner = owner;
  // The preset name goes in; path and title change only when a file is chosen, so a cancel leaves
  // them as they were.
  d.file = path;
  d.max_file = path_buffer_size;
  d.max_file_title = 512;
  // Saving asks before overwriting a file; opening asks before a new file is created and hides the
  // read-only option.
  d.flags = save ? platform::file_overwrite_prompt : (platform::file_create_prompt | platform::file_hide_read_only);
  bool chosen = save ? platform::get_save_file_name(d) : platform::get_open_file_name(d);
  if (chosen) {
    path = d.file;
    title = d.file_title;
  }
  return chosen;
}

}  // namespace

void init_open_dialog(platform::Window owner) {
  set_up(owner,
         {{"RAW Files (*.RAW)", "*.raw"},
          {"BMP Files (*.BMP)", "*.bmp"},
          {"PGM Files (*.PGM)", "*.pgm"},
          {"PGX Files (*.PGX)", "*.pgx"},
          {"DCM Files (*.DCM)", "*.dcm"},
          {"ALZ Files (*.HDR)", "*.hdr"},
          {"All Files (*.*)", "*.*"}},
         5, "pgx");
}

void init_open_dialog_pgm(platform::Window owner) { set_up(owner, {{"PGM Files (*.PGM)", "*.pgm"}}, 5, "pgm"); }

void init_save_dialog(platform::Window owner) {
  set_up(owner,
         {{"RAW Files (*.RAW)", "*.raw"},
          {"PGM Files (*.PGM)", "*.pgm"},
          {"PGX Files (*.PGX)", "*.pgx"},
          {"All Files (*.*)", "*.*"}},
         1, "raw");
}

void init_save_dialog_pgm(platform::Window owner) {
  set_up(owner, {{"PGM Files (*.PGM)", "*.pgm"}, {"RAW Files (*.RAW)", "*.raw"}}, 1, "pgm");
}

bool choose_open_file(platform::Window owner, std::string& path, std::string& title) {
  return choose(owner, path, title, false);
}

bool choose_save_file(platform::Window owner, std::string& path, std::string& title) {
  return choose(owner, path, title, true);
}
