/*
 * Helpers for option dialogs built on the platform dialog calls: ending a dialog on OK or Cancel,
 * enabling groups of controls, reading and showing numbers in edit fields, keeping one button of a
 * radio group checked, and filling and searching combo lists. Name lists are numbered from 1, with
 * 0 for no match, so find_name and name_of work as each other's inverse. Radio_Group keeps the
 * checked button in current_, which open sets first and click changes.
 */
#include "shell/dialog_fields.h"

#include <algorithm>
#include <cstdio>

namespace option_dialogs {

// OK ends the dialog with 1 only when accept approves it, yet counts as handled either way, so a
// refused OK leaves the dialog open. Cancel always ends it with 0.
bool ok_or_cancel(Window dialog, int control, bool (*accept)(Window)) {
  if (control == platform::id_ok) {
    if (accept(dialog)) platform::end_dialog(dialog, 1);
    return true;
  }
  if (control == platform::id_cancel) {
    platform::end_dialog(dialog, 0);
    return true;
  }
  return false;
}

void enable_controls(Window dialog, std::span<const int> controls, bool enable) {
  for (int id : controls) platform::enable_window(platform::dialog_item(dialog, id), enable);
}

void enable_controls(Window dialog, std::initializer_list<int> controls, bool enable) {
  enable_controls(dialog, std::span<const int>(controls.begin(), controls.size()), enable);
}

std::int32_t checked(Window dialog, int control) { return platform::is_button_checked(dialog, control) ? 1 : 0; }

void show_real(Window dialog, int control, float value) {
  char text[64];
  std::snprintf(text, sizeof text, "%f", static_cast<double>(value));
  platform::set_item_text(dialog, control, text);
}

// An empty field returns false; text that does not parse as a number leaves field unchanged but
// still returns true. The text is read with a limit of 8.
bool read_real(Window dialog, int control, float& field) {
  const std::string text = platform::get_item_text(dialog, control, 8);
  if (text.empty()) return false;
  float value = 0;
  if (std::sscanf(text.c_str(), "%f", &value) == 1) field = value;
  return true;
}

std::uint32_t read_unsigned(Window dialog, int control) { return platform::get_item_uint(dialog, control); }

std::int32_t read_signed(Window dialog, int control) { return platform::get_item_int(dialog, control); }

// Values above 255 return false and leave field unchanged.
bool read_byte(Window dialog, int control, std::uint8_t& field) {
  const std::uint32_t value = read_unsigned(dialog, control);
  if (value > 255) return false;
  field = static_cast<std::uint8_t>(value);
  return true;
}

bool read_byte(Window dialog, int control, std::int32_t& field) {
  std::uint8_t value = 0;
  if (!read_byte(dialog, control, value)) return false;
  field = value;
  return true;
}

// A remembered id outside the group falls back to the first button, so buttons_ must not be empty.
void Radio_Group::open(Window dialog, int remembered) {
  current_ = contains(remembered) ? remembered : buttons_.front();
  for (int id : buttons_) platform::check_button(dialog, id, id == current_ ? 1 : 0);
}

bool Radio_Group::click(Window dialog, int control) {
  if (!contains(control)) return false;
  current_ = control;
  for (int id : buttons_) platform::check_button(dialog, id, id == current_ ? 1 : 0);
  return true;
}

bool Radio_Group::contains(int control) const {
  return std::find(buttons_.begin(), buttons_.end(), control) != buttons_.end();
}

// Gives buttons_.size() when current_ is none of the buttons.
int Radio_Group::index() const {
  return static_cast<int>(std::find(buttons_.begin(), buttons_.end(), current_) - buttons_.begin());
}

// For example, numbered(100, 3) gives 100, 101, 102; a count of 0 gives an empty list.
std::vector<int> numbered(int first, int count) {
  std::vector<int> ids(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) ids[static_cast<std::size_t>(i)] = first + i;
  return ids;
}

void fill_list(Window dialog, int control, std::span<const char* const> names) {
  // Null names are added as empty strings, so list positions still match the numbering of
  // find_name and name_of.
  for (const char* name : names) platform::combo_add_string(dialog, control, name ? name : "");
}

void fill_list(Window dialog, int control, const std::vector<std::string>& names) {
  for (const auto& name : names) platform::combo_add_string(dialog, control, name);
}

bool select_exact(Window dialog, int control, const std::string& text) {
  const int n = platform::combo_count(dialog, control);
  for (int i = 0; i < n; ++i)
    if (platform::combo_item_text(dialog, control, i) == text) {
      platform::combo_set_selection(dialog, control, i);
      return true;
    }
  return false;
}

std::string list_text(Window dialog, int control) { return platform::get_item_text(dialog, control, 1024); }

// The first match wins among duplicates; null entries never match.
int find_name(std::span<const char* const> names, const std::string& text) {
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i] && text == names[i]) return static_cast<int>(i) + 1;
  return 0;
}

int find_name(const std::vector<std::string>& names, const std::string& text) {
  for (std::size_t i = 0; i < names.size(); ++i)
    if (text == names[i]) return static_cast<int>(i) + 1;
  return 0;
}

// A k outside 1 to size, or a null entry, gives an empty string.
std::string name_of(std::span<const char* const> names, int k) {
  if (k < 1 || k > static_cast<int>(names.size()) || !names[static_cast<std::size_t>(k - 1)]) return {};
  return names[static_cast<std::size_t>(k - 1)];
}

}  // namespace option_dialogs
