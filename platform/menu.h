// Menus and accelerators, built from templates (templates.h; the program's own are in
// resources/). A frame shows a menu bar; check and grey states change at run time; a
// popup menu shows at a point and the chosen command goes to its owner.
//
// A menu command reaches its window as msg_command with the command in the low word of
// wparam and 0 in the high word; an accelerator command with 1 in the high word.
#pragma once

#include <string>
#include <vector>

#include "platform/handles.h"
#include "platform/templates.h"
#include "platform/window.h"

namespace platform {

// A live menu built from the template; a null template gives a null menu.
Menu load_menu(const Menu_Template* menu_template);
bool destroy_menu(Menu menu);
bool is_menu(Menu menu);
// The popup at that position, or a null menu when that item is no popup.
Menu sub_menu(Menu menu, int position);
int menu_item_count(Menu menu);
// The name the menu was loaded under (for the trace).
std::string menu_name(Menu menu);

// Check and grey states by command, searched through the popups. Return the previous
// state, or -1 when no item has the command.
int check_menu_item(Menu menu, int command, bool checked);
int enable_menu_item(Menu menu, int command, bool enabled);
int menu_item_flags(Menu menu, int command);  // item_checked | item_grayed, or -1
std::string menu_item_text(Menu menu, int command);
// The items of one level of the menu, for front ends that show it.
struct Menu_Item_Info {
  int command = 0;
  std::string text;
  unsigned flags = 0;  // item_separator, item_checked, item_grayed, item_popup
  Menu popup;
};
std::vector<Menu_Item_Info> menu_items(Menu menu);

// True when an enabled item of the menu (or its popups) has the command.
bool menu_has_command(Menu menu, int command);

// The menu bar of a top-level window.
Menu get_menu(Window window);
Menu set_menu(Window window, Menu menu);  // returns the previous menu
// Records the menu bar in the trace.
void draw_menu_bar(Window window);

// Shows the popup at a screen point; a choice is posted to the owner as a menu command.
// Returns true when a command was chosen. Headless: the script gives the choice.
enum : unsigned { popup_right_button = 0x2 };
bool track_popup_menu(Menu menu, unsigned flags, int x, int y, Window owner);

// Accelerators: a key-down message matching an entry sends the window msg_command with
// the command in the low word and 1 in the high word, and the message is taken.
bool translate_accelerator(Window window, const Accelerator_Table* table, const Queued_Message& message);

}  // namespace platform
