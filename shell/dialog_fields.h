// What every option dialog does alike: number and real boxes read and stored as they
// are read, radio groups that remember the control number of their checked button,
// sorted lists filled from a name table and looked up by exact text, and groups of
// controls enabled or disabled together.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "platform/dialog.h"

namespace option_dialogs {

using platform::Window;

// OK (1) closes the dialog with 1 when `accept` reads every value and its checks pass,
// and keeps it open silently otherwise; Cancel (2) closes it with 0. False for another
// control.
bool ok_or_cancel(Window dialog, int control, bool (*accept)(Window dialog));

// Enables or disables each control of the dialog.
void enable_controls(Window dialog, std::span<const int> controls, bool enable);
void enable_controls(Window dialog, std::initializer_list<int> controls, bool enable);

// 1 when the check box or radio button is checked, else 0.
std::int32_t checked(Window dialog, int control);

// Real boxes show six decimals ("%f").
void show_real(Window dialog, int control, float value);
// Reads at most 7 characters with "%f": an empty box fails (false); a text that is
// not a number passes and leaves the field as it was.
bool read_real(Window dialog, int control, float& field);

// Unsigned decimal boxes. A text that is not a number reads 0.
std::uint32_t read_unsigned(Window dialog, int control);
std::int32_t read_signed(Window dialog, int control);
// An 8-bit field takes the number only when it fits: a larger one fails (false) and
// leaves the field as it was, instead of keeping its low 8 bits.
bool read_byte(Window dialog, int control, std::uint8_t& field);
// The same for an 8-bit quantity kept in a wider field.
bool read_byte(Window dialog, int control, std::int32_t& field);

// A group of radio buttons and the one chosen. The buttons need not be numbered in one
// run: checking one clears the others of this group only.
class Radio_Group final {
 public:
  explicit Radio_Group(std::vector<int> buttons) : buttons_(std::move(buttons)), current_(buttons_.front()) {}
  // Checks the remembered button (the first one when it is none of the group).
  void open(Window dialog, int remembered);
  // A click on one of the group's buttons makes it the current choice; false for
  // another control.
  bool click(Window dialog, int control);
  bool contains(int control) const;
  int current() const { return current_; }
  // Position of the current button in the group (0 for the first).
  int index() const;
  const std::vector<int>& buttons() const { return buttons_; }

 private:
  std::vector<int> buttons_;
  int current_;
};

// A run of buttons numbered first, first + 1, ..., first + count - 1.
std::vector<int> numbered(int first, int count);

// Fills a sorted list with the names in table order.
void fill_list(Window dialog, int control, std::span<const char* const> names);
void fill_list(Window dialog, int control, const std::vector<std::string>& names);
// Selects the entry whose text equals the text (a prefix match could pick the wrong
// entry); false when there is none.
bool select_exact(Window dialog, int control, const std::string& text);
// The list's text (up to 1023 characters).
std::string list_text(Window dialog, int control);
// 1-based position of the text in the table, 0 when it is not there.
int find_name(std::span<const char* const> names, const std::string& text);
int find_name(const std::vector<std::string>& names, const std::string& text);
// Name k (1-based) of a table; "" when k is outside it.
std::string name_of(std::span<const char* const> names, int k);

}  // namespace option_dialogs
