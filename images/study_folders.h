// Study folders: the slice files of a study in slice order, the sub-folders of the
// patients' root oldest first, the patients list and its dialog 142.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/system.h"
#include "platform/window.h"

// Study folder path -> list line "%-10s %-50.256s" (study date, patient name). Entries are
// added or replaced by scan_folder and never removed.
extern std::map<std::string, std::string> Patient_Map;

// What the patients dialog chose: the study folder, and whether to process it at once.
// The shell takes these into its study state.
struct Study_Choice_Record {
  std::string study_folder;
  std::int32_t run_after_open = 0;
};
extern Study_Choice_Record Study_Choice;

// Fills `files` with the paths of the entries of `folder` whose extension is `extension`,
// in slice order; with `recursive` also visits the sub-folders (symbolic links are not
// followed) and adds Patient_Map lines. 0, or the error code of a folder that could not be
// listed.
int scan_folder(std::vector<std::string>& files, const std::string& folder, const std::string& extension,
                bool recursive);
// Slice order: the number formed by the digits just before the extension's '.'.
bool compare_slice_names(const std::string& a, const std::string& b);

struct Find_Record {
  std::uint32_t attributes = 0;  // find_directory for folders
  platform::File_Time creation_time = 0;
  platform::File_Time last_access_time = 0;
  platform::File_Time last_write_time = 0;
  std::uint64_t size = 0;
  std::string name;
};
inline constexpr std::uint32_t find_directory = 0x10;

struct Find_Record_List {
  std::vector<Find_Record> records;
  int count() const { return int(records.size()); }
};

// The sub-folders of `folder` (ending with a separator), oldest first; `count` is not used.
// A listing error is shown by show_windirs_error.
Find_Record_List list_subdirectories(const std::string& folder, int count);
int compare_find_records(const Find_Record& a, const Find_Record& b);
// Appends one record; exhausted memory ends the process with exit code 1.
void append_find_record(Find_Record_List* list, Find_Record record);
// Shows the text of a listing error on the standard error stream and in a box "Error windirs".
void show_windirs_error(int error);

// The list line of one study.
std::string patients_list_line(const char* study_date, const char* patient_name);

// Dialog 142 "Patients List": list box 1170, "Process" (1), "Preview" (1177), "Cancel" (2).
platform::Lresult patients_dlg_proc(platform::Window dialog, unsigned message, platform::Wparam wparam,
                                    platform::Lparam lparam);

// The listing printer (no command uses it): every entry of the current folder and, for each
// folder in it, the same below it, one line "%s %10ld %s %s %s %s\%s" per entry.
Find_Record_List print_directory_tree(const char* prefix);
void print_listing_header();
void format_file_time(const platform::File_Time* time, char* out);  // out: 64 characters
void format_attributes(int attributes, char* out);                  // out: 8 characters
