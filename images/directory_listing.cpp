// A printer of the folder tree below the current folder, with attributes, sizes and times.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

#include "images/study_folders.h"

// The time is divided by 10^9 to whole seconds, dropping the fraction. out must hold 64 bytes.
void format_file_time(const platform::File_Time* time, char* out) {
  std::time_t seconds = static_cast<std::time_t>(*time / 1000000000);
  std::tm local{};
  localtime_r(&seconds, &local);
  std::snprintf(out, 64, "%4d/%02d/%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                local.tm_hour, local.tm_min, local.tm_sec);
}

// out needs 8 bytes. The letters keep a fixed order; for example, 0x21 gives "A--R---".
void format_attributes(int attributes, char* out) {
  const struct {
    int bit;
    char letter;
  } letters[] = {{0x20, 'A'}, {0x4, 'S'}, {0x2, 'H'}, {0x1, 'R'}, {0x10, 'D'}, {0x4000, 'E'}, {0x800, 'C'}};
  for (int i = 0; i < 7; ++i) out[i] = (attributes & letters[i].bit) ? letters[i].letter : '-';
  out[7] = '\0';
}

void print_listing_header() {
  std::printf("Attribs ");
  std::printf("      Size ");
  std::printf("       CreationTime ");
  std::printf("     LastAccessTime ");
  std::printf("      LastWriteTime ");
  std::printf("Filename\n");
}

// Only entries of the current folder are read, and only the directory bit is set in the
// attributes. Each level is printed in full, sorted, before its subfolders are listed. Every
// subfolder is entered, listed recursively and left with "..". The result holds this level's
// records only.
Find_Record_List print_directory_tree(const char* prefix) {
  Find_Record_List list;
  platform::Folder_Listing listing = platform::list_folder(".");
  for (const platform::Folder_Entry& entry : listing.entries) {
    if (entry.name == "." || entry.name == "..") continue;
    Find_Record r;
    r.attributes = entry.is_directory ? find_directory : 0;
    r.creation_time = entry.creation_time;
    r.last_access_time = entry.last_access_time;
    r.last_write_time = entry.last_write_time;
    r.size = entry.size;
    r.name = entry.name;
    append_find_record(&list, std::move(r));
  }
  std::stable_sort(list.records.begin(), list.records.end(),
                   [](const Find_Record& a, const Find_Record& b) { return compare_find_records(a, b) < 0; });
  // Folders show a fixed access time: 1 January 2000, 00:00:00 local time.
  std::tm y2k{};
  y2k.tm_year = 100;
  y2k.tm_mday = 1;
  y2k.tm_isdst = -1;
  // With tm_isdst set to -1, mktime decides whether daylight saving applies. The result is scaled
  // by 10^9 to the units format_file_time divides out.
  const platform::File_Time folder_access = platform::File_Time(std::mktime(&y2k)) * 1000000000;
  for (const Find_Record& r : list.records) {
    char attributes[8], created[64], accessed[64], written[64];
    format_attributes(int(r.attributes), attributes);
    format_file_time(&r.creation_time, created);
    format_file_time((r.attributes & find_directory) ? &folder_access : &r.last_access_time, accessed);
    format_file_time(&r.last_write_time, written);
    // Each path is printed as the prefix and the name joined by a backslash.
    std::printf("%s %10ld %s %s %s %s\\%s\n", attributes, long(std::uint32_t(r.size)), created, accessed, written,
                prefix, r.name.c_str());
  }
  for (const Find_Record& r : list.records) {
    if (!(r.attributes & find_directory)) continue;
    const std::string inner = std::string(prefix) + "\\" + r.name;
    // A folder that cannot be entered is skipped, so "..", which is only run after a successful
    // entry, never leaves the tree.
    if (!platform::set_current_folder(r.name)) continue;
    print_directory_tree(inner.c_str());
    platform::set_current_folder("..");
  }
  return list;
}
