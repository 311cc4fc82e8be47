#include "transforms/hex_filter_set.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>

Hex_Set_List_Record Hex_Set_List;

namespace {

struct File_Closer {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File_Handle = std::unique_ptr<std::FILE, File_Closer>;

File_Handle open_for_reading(const std::string& path) { return File_Handle(std::fopen(path.c_str(), "rb")); }

// Reads lines as a text-mode read of at most hex_line_limit characters does: the line
// end ("\n" or "\r\n", given back as "\n") is kept, a longer line comes in pieces.
class Line_Reader final {
 public:
  explicit Line_Reader(std::FILE* file) : file_(file) {}

  // False at the end of the file with nothing read.
  bool next(std::string& line) {
    line.clear();
    while (line.size() < hex_line_limit) {
      int c = std::getc(file_);
      if (c == EOF) break;
      if (c == '\r') {
        int following = std::getc(file_);
        if (following == '\n') {
          c = '\n';
        } else if (following != EOF) {
          std::ungetc(following, file_);
        }
      }
      line.push_back(static_cast<char>(c));
      if (c == '\n') break;
    }
    return !line.empty();
  }

 private:
  std::FILE* file_;
};

// The text of a line up to its first '#', line end or NUL.
std::string text_before_comment(const std::string& line) {
  std::size_t end = line.find_first_of(std::string("#\n\r\0", 4));
  return line.substr(0, end == std::string::npos ? line.size() : end);
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Length of the decimal number at `text` (after leading blanks, which count), 0 when
// none starts there. Only the usual decimal notation: sign, digits, fraction, exponent.
std::size_t decimal_number_length(const std::string& text, std::size_t start) {
  std::size_t i = start;
  while (i < text.size() && is_blank(text[i])) ++i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < text.size() && is_digit(text[i])) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && is_digit(text[i])) ++i, ++digits;
  }
  if (digits == 0) return 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    if (j < text.size() && is_digit(text[j])) {
      while (j < text.size() && is_digit(text[j])) ++j;
      i = j;
    }
  }
  return i - start;
}

// Parses one list line. False when a number does not fit a float. The numbers are read
// without the locale, which the on-screen front end may change.
bool parse_list_line(const std::string& line, std::vector<float>& list) {
  list.clear();
  std::size_t pos = 0;
  while (pos < line.size() && line[pos] != '#' && line[pos] != '\0') {
    std::size_t length = decimal_number_length(line, pos);
    if (length == 0) break;
    const char* first = line.data() + pos;
    const char* last = first + length;
    while (is_blank(*first)) ++first;
    if (*first == '+') ++first;
    double value = 0.0;
    std::from_chars_result result = std::from_chars(first, last, value, std::chars_format::general);
    if (result.ec != std::errc() || !std::isfinite(value) || std::fabs(value) > std::numeric_limits<float>::max())
      return false;
    list.push_back(static_cast<float>(value));
    pos += length;
  }
  return true;
}

// Entries of a list file; false when it cannot be opened.
bool read_list_entries(const std::string& path, std::vector<std::string>& entries) {
  entries.clear();
  File_Handle file = open_for_reading(path);
  if (!file) return false;
  Line_Reader reader(file.get());
  std::string line;
  while (reader.next(line)) {
    if (line[0] == '#' || line.size() < 3) continue;
    std::size_t end = line.find_first_of(std::string("\n\r\0", 3));
    entries.push_back(line.substr(0, end == std::string::npos ? line.size() : end));
  }
  return true;
}

}  // namespace

void hex_default_filter_set(Hex_Filter_Set& set) {
  set.name = "Default";
  set.predict[0] = {1.0f, 0.25f, -0.25f};
  set.update[0] = {0.125f};
  set.predict[1] = {1.0f, 0.25f, -0.125f, -0.125f};
  set.update[1] = {0.125f};
  set.predict[2] = {1.0f, 0.25f, -0.125f, -0.125f};
  set.update[2] = {0.125f};
}

Hex_Load_Status hex_load_filter_set(const std::string& path, Hex_Filter_Set& set) {
  File_Handle file = open_for_reading(path);
  if (!file) {
    hex_default_filter_set(set);
    return Hex_Load_Status::file_missing;
  }
  Line_Reader reader(file.get());
  std::string line;
  Hex_Filter_Set loaded;
  // A line missing at the end reads as an empty line.
  if (!reader.next(line)) line.clear();
  loaded.name = text_before_comment(line);
  for (int k = 0; k < 3; ++k) {
    for (std::vector<float>* list : {&loaded.predict[k], &loaded.update[k]}) {
      if (!reader.next(line)) line.clear();
      if (!parse_list_line(line, *list)) {
        hex_default_filter_set(set);
        return Hex_Load_Status::bad_number;
      }
    }
  }
  set = std::move(loaded);
  return Hex_Load_Status::loaded;
}

void hex_filter_set_release(Hex_Filter_Set& set) {
  set.name.clear();
  set.name.shrink_to_fit();
  for (int k = 0; k < 3; ++k) {
    std::vector<float>().swap(set.predict[k]);
    std::vector<float>().swap(set.update[k]);
  }
}

int hexlist_count_entries(const std::string& path) {
  std::vector<std::string> entries;
  read_list_entries(path, entries);
  return static_cast<int>(entries.size());
}

bool hexlist_get_entry(const std::string& path, int index, std::string& entry) {
  std::vector<std::string> entries;
  if (!read_list_entries(path, entries)) {
    entry.clear();
    return false;
  }
  if (index < 0 || static_cast<std::size_t>(index) >= entries.size()) return false;
  entry = entries[static_cast<std::size_t>(index)];
  return true;
}

void hex_filter_set_title(const std::string& path, std::string& title) {
  const std::string source = path;  // the caller may pass one string as both
  File_Handle file = open_for_reading(source);
  if (!file) {
    title = "Bop: " + source;
    return;
  }
  Line_Reader reader(file.get());
  std::string line;
  if (reader.next(line)) title = text_before_comment(line);
}

bool hex_set_list_rebuild(const std::string& program_folder, Hex_Set_List_Record& list) {
  std::string folder = program_folder;
  if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder.push_back('/');
  std::vector<std::string> entries;
  if (!read_list_entries(folder + hex_list_file_name, entries)) return false;
  // The count is one byte wide: the dialogs offer at most 255 sets.
  if (entries.size() > 255) entries.resize(255);
  list.paths.clear();
  list.titles.clear();
  for (const std::string& entry : entries) {
    list.paths.push_back(folder + entry);
    std::string title;
    hex_filter_set_title(list.paths.back(), title);
    list.titles.push_back(title);
  }
  list.count = static_cast<std::uint8_t>(entries.size());
  return true;
}
