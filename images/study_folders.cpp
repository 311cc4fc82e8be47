/*
 * Finds the slice files of a study and the sub-folders of a patients' root, and runs the patients
 * list dialog. scan_folder collects matching files sorted by compare_slice_names. When recursive,
 * it also reads the first match of each folder with dicom_read and stores a date-and-name line in
 * Patient_Map under that folder's path. patients_dlg_proc shows those lines in map order and
 * writes the chosen folder into Study_Choice. list_subdirectories builds Find_Record entries
 * through append_find_record and sorts them with compare_find_records.
 */
#include "images/study_folders.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "images/dicom/dicom_image.h"
#include "platform/dialog.h"
#include "platform/message_box.h"

std::map<std::string, std::string> Patient_Map;
Study_Choice_Record Study_Choice;

namespace {

constexpr int patients_list_box = 1170;
constexpr int patients_preview = 1177;

// A name without a dot is returned whole, so a file named "dcm" matches the extension "dcm";
// "a.b.dcm" gives "dcm".
std::string extension_of(const std::string& name) {
  std::size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(dot + 1);
}

std::string join(const std::string& folder, const std::string& name) {
  if (!folder.empty() && (folder.back() == '/' || folder.back() == '\\')) return folder + name;
  return folder + "/" + name;
}

// The digits just before the last '.', without leading zeros (so that numbers of any
// length compare without overflow).
std::string slice_digits(const std::string& path) {
  // Example: "ser/IM0012.dcm" has the digits 0012 before the dot, which give "12" once the leading
  // zeros are dropped. A path with no dot is read back from its end, and digits that are all zeros
  // give "".
  std::size_t end = path.rfind('.');
  if (end == std::string::npos) end = path.size();
  std::size_t start = end;
  while (start > 0 && path[start - 1] >= '0' && path[start - 1] <= '9') --start;
  while (start < end && path[start] == '0') ++start;
  return path.substr(start, end - start);
}

}  // namespace

bool compare_slice_names(const std::string& a, const std::string& b) {
  const std::string da = slice_digits(a), db = slice_digits(b);
  // A longer digit string is the larger number, so "img9" sorts before "img10"; strings of equal
  // length compare digit by digit. Names with no digits give "" and come first. Equal numbers, as
  // in "a01" and "b1", are neither less, so std::sort leaves their order unspecified.
  if (da.size() != db.size()) return da.size() < db.size();
  return da < db;
}

std::string patients_list_line(const char* study_date, const char* patient_name) {
  char line[320];
  // The date is padded to 10 characters, and the name is padded to 50 and cut at 256. A null
  // pointer prints as empty, and snprintf cuts the whole line at 319 characters.
  std::snprintf(line, sizeof line, "%-10s %-50.256s", study_date ? study_date : "", patient_name ? patient_name : "");
  return line;
}

int scan_folder(std::vector<std::string>& files, const std::string& folder, const std::string& extension,
                bool recursive) {
  files.clear();
  platform::Folder_Listing listing = platform::list_folder(folder);
  // A folder that could not be opened and has no error code still reports -1, so 0 is returned
  // only after a full listing.
  if (!listing.opened) return listing.error ? listing.error : -1;
  std::vector<std::string> matches;
  for (const platform::Folder_Entry& entry : listing.entries) {
    // Names starting with '.' are skipped, which also drops "." and "..".
    if (entry.name.empty() || entry.name[0] == '.') continue;
    const std::string path = join(folder, entry.name);
    if (entry.is_directory) {
      // Entries are not followed through symbolic links, so a loop of links ends here.
      if (!recursive) continue;
      std::vector<std::string> inner;
      // The sub-folder's own files stay in inner. The call matters for the error it returns, which
      // ends the whole scan, and for the Patient_Map line it adds.
      if (int rc = scan_folder(inner, path, extension, true)) return rc;
    } else if (extension_of(entry.name) == extension) {
      files.push_back(path);
      matches.push_back(path);
    }
  }
  if (listing.error) return listing.error;
  std::sort(files.begin(), files.end(), compare_slice_names);
  // The line comes from the first match in listing order, not from the first slice after the sort.
  // It replaces any line already kept for this folder.
  if (recursive && !matches.empty()) {
    Dicom_Image* images = nullptr;
    int count = 0;
    if (dicom_read(matches.front().c_str(), &images, &count, 1) == 0 && count > 0)
      Patient_Map[folder] = patients_list_line(images[0].study_date, images[0].patient_name);
    dicom_free(images, count);
  }
  return 0;
}

int compare_find_records(const Find_Record& a, const Find_Record& b) {
  // Folders sort before files, then older creation times come first; the result is -1, 0 or 1.
  const bool da = a.attributes & find_directory, db = b.attributes & find_directory;
  if (da != db) return da ? -1 : 1;
  if (a.creation_time != b.creation_time) return a.creation_time < b.creation_time ? -1 : 1;
  return 0;
}

void append_find_record(Find_Record_List* list, Find_Record record) {
  try {
    if (list->records.size() == list->records.capacity())
      list->records.reserve(list->records.empty() ? 16 : list->records.capacity() * 2);
    list->records.push_back(std::move(record));
  } catch (const std::bad_alloc&) {
    std::fputs("Out of memory\n", stderr);
    platform::exit_process(1);
  }
}

void show_windirs_error(int error) {
  const std::string text = platform::error_text(error);
  std::fprintf(stderr, "%s\n", text.c_str());
  platform::message_box(platform::Window{}, text, "Error windirs", platform::Box_Buttons::ok);
}

Find_Record_List list_subdirectories(const std::string& folder, int) {
  Find_Record_List list;
  platform::Folder_Listing listing = platform::list_folder(folder);
  if (!listing.opened) {
    show_windirs_error(listing.error);
    return list;
  }
  for (const platform::Folder_Entry& entry : listing.entries) {
    if (entry.name == "." || entry.name == ".." || !entry.is_directory) continue;
    Find_Record r;
    r.attributes = find_directory;
    r.creation_time = entry.creation_time;
    r.last_access_time = entry.last_access_time;
    r.last_write_time = entry.last_write_time;
    r.size = entry.size;
    r.name = entry.name;
    append_find_record(&list, std::move(r));
  }
  // A late listing error is shown, but the entries read before it are kept.
  if (listing.error) show_windirs_error(listing.error);
  // stable_sort keeps the listing order among folders that share a creation time.
  std::stable_sort(list.records.begin(), list.records.end(),
                   [](const Find_Record& a, const Find_Record& b) { return compare_find_records(a, b) < 0; });
  return list;
}

platform::Lresult patients_dlg_proc(platform::Window dialog, unsigned message, platform::Wparam wparam,
                                    platform::Lparam) {
  using namespace platform;
  switch (message) {
    case msg_init_dialog:
      for (const auto& [folder, line] : Patient_Map) list_add_string(dialog, patients_list_box, line);
      set_focus(dialog_item(dialog, patients_list_box));
      return 0;  // the focus stays on the list box
    case msg_command: {
      const unsigned id = low_word(wparam);
      if (id == id_ok || id == patients_preview) {
        int selected = list_selection(dialog, patients_list_box);
        // With no valid selection the dialog stays open.
        if (selected == list_error || selected < 0 || std::size_t(selected) >= Patient_Map.size()) return 1;
        // The list box was filled in map order, so the selected index is the number of steps
        // through Patient_Map to that folder.
        auto it = Patient_Map.begin();
        std::advance(it, selected);
        Study_Choice.study_folder = it->first;
        // Process (OK) stores 1 and Preview stores 0; both close the dialog with 1.
        Study_Choice.run_after_open = id == id_ok ? 1 : 0;
        end_dialog(dialog, 1);
        return 1;
      }
      if (id == id_cancel) {
        // Cancel clears only run_after_open; the study_folder of an earlier choice stays.
        Study_Choice.run_after_open = 0;
        end_dialog(dialog, 0);
        return 1;
      }
      return 0;
    }
  }
  return 0;
}
