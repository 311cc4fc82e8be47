// Modal dialogs built from dialog templates (templates.h; the program's own are in
// resources/).
//
// dialog_box builds the dialog and its controls, sends the dialog procedure
// msg_init_dialog with the caller's parameter, lets the user work until the procedure
// calls end_dialog, and returns the result given there. Controls report to the
// procedure with msg_command: the control number in the low word of wparam, the
// notification in the high word, the control in lparam. Buttons report clicks; edits,
// combo and list boxes report changes; static texts, icons, group boxes and scroll-bar
// controls send no command (scroll-bar controls send msg_vscroll / msg_hscroll with the
// control in lparam). Enter presses the default button (1 when there is none), Esc and
// the close box give command 2.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/templates.h"
#include "platform/window.h"

namespace platform {

// A dialog procedure answers non-zero for a message it handled; for msg_init_dialog
// non-zero means "give the focus to the control in wparam".
using Dialog_Proc = Lresult (*)(Window dialog, unsigned message, Wparam wparam, Lparam lparam);

// Notification codes (high word of msg_command's wparam).
enum : unsigned {
  notify_clicked = 0,
  notify_edit_change = 0x100,
  notify_combo_selection_change = 0x101,
  notify_combo_edit_change = 0x102,
  notify_list_selection_change = 0x103,
};

// Button results of the usual buttons.
inline constexpr int id_ok = 1;
inline constexpr int id_cancel = 2;

// -1 when the template or the procedure is missing.
Lresult dialog_box(const Dialog_Template* dialog_template, Window owner, Dialog_Proc procedure, Lparam parameter = 0);
bool end_dialog(Window dialog, Lresult result);
// True once end_dialog was called for the dialog (or it is gone).
bool dialog_ended(Window dialog);
// The template a dialog was built from (null for other windows).
const Dialog_Template* dialog_template_of(Window dialog);

Window dialog_item(Window dialog, int id);

// Texts. buffer_size > 0 reads as into a buffer of that many characters: the text is
// cut to buffer_size - 1 characters.
std::string get_item_text(Window dialog, int id, std::size_t buffer_size = 0);
// Setting the text of an edit control reports notify_edit_change to the dialog.
bool set_item_text(Window dialog, int id, std::string_view text);

// Numbers as decimal text. Reading skips blanks around the digits; anything else, an
// empty text or a number out of range reads 0 with *ok false.
std::uint32_t get_item_uint(Window dialog, int id, bool* ok = nullptr);
std::int32_t get_item_int(Window dialog, int id, bool* ok = nullptr);
bool set_item_uint(Window dialog, int id, std::uint32_t value);
bool set_item_int(Window dialog, int id, std::int32_t value);

// Check boxes and radio buttons (state 0 or 1).
bool check_button(Window dialog, int id, int state);
int is_button_checked(Window dialog, int id);
// Checks `id` and clears every other button numbered first..last.
bool check_radio_button(Window dialog, int first, int last, int id);

// Combo boxes (sorted: entries are kept in case-insensitive order). Indexes count from
// 0; list_error (-1) means "none".
inline constexpr int list_error = -1;
int combo_add_string(Window dialog, int id, std::string_view text);  // the entry's index
// Selects the first entry from start + 1 on (wrapping; start -1 = from the top) that
// begins with the text, ignoring case; shows it in the edit part.
int combo_select_string(Window dialog, int id, int start, std::string_view text);
int combo_set_selection(Window dialog, int id, int index);  // index -1 clears; list_error when out of range
int combo_selection(Window dialog, int id);
int combo_count(Window dialog, int id);
std::string combo_item_text(Window dialog, int id, int index);
// The text of the edit part (what the user typed or the selected entry).
std::string combo_text(Window dialog, int id);

// List boxes (unsorted).
int list_add_string(Window dialog, int id, std::string_view text);
int list_selection(Window dialog, int id);  // list_error without a selection
int list_set_selection(Window dialog, int id, int index);
int list_count(Window dialog, int id);
std::string list_text(Window dialog, int id, int index);

// Scroll-bar controls.
void set_item_scroll_range(Window dialog, int id, int min, int max);
void get_item_scroll_range(Window dialog, int id, int* min, int* max);
int set_item_scroll_pos(Window dialog, int id, int position);  // the old position
int get_item_scroll_pos(Window dialog, int id);

// One action of a user inside a dialog (front ends perform them; headless scripts list
// them, see headless.h).
struct Dialog_Action {
  enum class Kind {
    set_text,        // type a text into an edit or combo box (reports the change)
    click,           // click a button, check box or radio button
    check,           // click a check box or radio button when its state differs from value
    choose,          // pick the combo entry with the text (reports the selection change)
    pick,            // pick the list entry with the text (value >= 0: the entry at that index)
    scroll,          // a scroll request (code in value, position in position) of a scroll-bar control
    enter,           // Enter: the default button
    escape,          // Esc: command 2
    close,           // the close box: command 2
    move,            // the dialog dragged by its caption: its left in value, its top in position
    expect_text,     // check: the control shows the text
    expect_checked,  // check: the button's state is value
    expect_enabled,  // check: the control is enabled (value 1) or disabled (0)
  } kind = Kind::click;
  int control = 0;
  std::string text;
  int value = 0;
  int position = 0;
  std::string describe() const;
};

// Performs the action as the user's: changes the control as the user would and reports
// it to the dialog procedure as the control does. A move is the user's: it is kept as
// given, even partly off the screen, where the program's own placing keeps the dialog on
// it. Returns "" or why it cannot be done (no such control, a disabled control, no such
// entry, a failed expectation).
std::string perform_dialog_action(Window dialog, const Dialog_Action& action);

// Template positions in dialog units to pixels.
Rect dialog_units_to_pixels(int x, int y, int width, int height);

}  // namespace platform
