// Filter sets of the hexagonal lifting transform and the list file that names them.
//
// A set is three predict lists and three update lists of real weights, one pair per
// detail coset; weight k of a list weighs tap ring k of its step. Sets live in small
// text files (title, then the six lists one per line); "HEXfilterSet.ini" in the program
// folder lists the files the option dialogs offer. Files written on Windows are read
// alike: a carriage return before a line feed is part of the line end.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct Hex_Filter_Set {
  std::string name;
  std::array<std::vector<float>, 3> predict;  // predict lists 1, 2, 3
  std::array<std::vector<float>, 3> update;   // update lists 1, 2, 3

  int predict_size(int k) const { return static_cast<int>(predict[k].size()); }
  int update_size(int k) const { return static_cast<int>(update[k].size()); }
};

// What hex_load_filter_set found. Whatever the outcome, the set is usable.
enum class Hex_Load_Status {
  loaded,          // the file's own set
  file_missing,    // the file could not be opened: the built-in "Default" set
  bad_number,      // a weight outside the float range: the built-in "Default" set
};

// The built-in "Default" set.
void hex_default_filter_set(Hex_Filter_Set& set);

// Fills the set from the file at path; the "Default" set when the file cannot be opened
// or holds a weight no float can carry.
Hex_Load_Status hex_load_filter_set(const std::string& path, Hex_Filter_Set& set);

// Releases what the set owns (name and lists).
void hex_filter_set_release(Hex_Filter_Set& set);

// Longest text one line read gives; a longer line is read as several lines.
inline constexpr std::size_t hex_line_limit = 65535;

// Entries of a list file: every line not starting with '#' whose length with its line
// end is at least 3. 0 when the file cannot be opened.
int hexlist_count_entries(const std::string& path);

// Copies entry `index` (0-based) without its line end into `entry`. The empty text when
// the file cannot be opened; `entry` stays as it was when there is no such entry.
// Returns true when an entry was copied.
bool hexlist_get_entry(const std::string& path, int index, std::string& entry);

// Copies the title of the set file at path (its first line up to '#' or the line end)
// into `title`; "Bop: <path>" when the file cannot be opened; `title` stays as it was
// when the file is empty. `path` and `title` may be the same string.
void hex_filter_set_title(const std::string& path, std::string& title);

// The sets the option dialogs offer: one path (program folder + entry) and one title
// per entry of "HEXfilterSet.ini".
struct Hex_Set_List_Record {
  std::uint8_t count = 0;
  std::vector<std::string> paths;
  std::vector<std::string> titles;
};

extern Hex_Set_List_Record Hex_Set_List;

// Name of the list file in the program folder.
inline constexpr const char* hex_list_file_name = "HEXfilterSet.ini";

// Rebuilds the list from "HEXfilterSet.ini" in `program_folder`. When the list file
// cannot be opened the list keeps what it had and false is returned.
bool hex_set_list_rebuild(const std::string& program_folder, Hex_Set_List_Record& list = Hex_Set_List);
