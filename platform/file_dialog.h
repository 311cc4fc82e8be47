// The program's open and save file dialogs. One process-wide record, File_Dialog,
// carries the settings in and the chosen file out, as every dialog set-up of the
// program fills it.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/handles.h"

namespace platform {

struct File_Filter {
  std::string text;     // "PGM Files (*.PGM)"
  std::string pattern;  // "*.pgm"
};

// Flags.
enum : std::uint32_t {
  file_create_prompt = 0x1,     // open: a missing file may be named (the user confirms)
  file_hide_read_only = 0x2,
  file_overwrite_prompt = 0x4,  // save: an existing file may be chosen (the user confirms)
  file_no_change_dir = 0x8,     // keep the current folder (without it the dialog changes it)
  file_must_exist = 0x10,
};

struct File_Dialog_Record {
  std::uint32_t struct_size = 88;
  Window owner;
  std::vector<File_Filter> filters;
  int filter_index = 0;            // 1-based; the filter chosen comes back here
  std::string default_extension;   // added to a chosen name without extension
  std::string initial_folder;
  std::string title;               // dialog title; "" for the default
  std::uint32_t flags = 0;
  // In: the preset file name; out: the full path of the chosen file.
  std::string file;
  std::size_t max_file = PATH_MAX;   // the path must fit in this many characters with its end
  std::string file_title;            // out: the file name without folder
  std::size_t max_file_title = 512;
  std::uint16_t file_offset = 0;     // out: offset of the file name within file
  std::uint16_t file_extension = 0;  // out: offset of the extension (behind the '.'), 0 for none
};

extern File_Dialog_Record File_Dialog;

// Run the dialog on the record. True when a file was chosen: then file, file_title,
// file_offset, file_extension and filter_index are set and, unless file_no_change_dir
// is set, the current folder becomes the file's folder. False when cancelled or when the
// path does not fit in max_file (a message box says so).
bool get_open_file_name(File_Dialog_Record& record);
bool get_save_file_name(File_Dialog_Record& record);

// Fills file, file_title and the offsets for a chosen path as the dialogs do (adding the
// default extension), changes the current folder unless asked not to. False, after a
// message box that says why, when the path does not fit. Front ends call this with the
// user's choice.
bool accept_chosen_file(File_Dialog_Record& record, const std::string& path);

}  // namespace platform
