// The shapes of menus, accelerator tables and dialog templates. The program's own
// templates are data in resources/; the layer builds live menus and dialogs from them.
#pragma once

#include <string>
#include <vector>

namespace platform {

// Menu item flags.
enum : unsigned { item_separator = 0x1, item_checked = 0x2, item_grayed = 0x4, item_popup = 0x8 };

struct Menu_Item_Template {
  int command = 0;  // 0 for separators and popups
  std::string text;
  unsigned flags = 0;
  std::vector<Menu_Item_Template> items;  // a popup's items
};

struct Menu_Template {
  std::string name;  // "" when the menu is known by number only
  int number = 0;
  std::vector<Menu_Item_Template> items;
};

struct Accelerator {
  unsigned key = 0;        // key code (window.h)
  unsigned modifiers = 0;  // modifier_shift, modifier_control, modifier_alt
  int command = 0;
};

struct Accelerator_Table {
  std::string name;
  std::vector<Accelerator> entries;
};

enum class Control_Kind {
  static_text,
  static_icon,
  group_box,
  push_button,
  radio_button,
  check_box,
  edit,
  multiline_edit,
  combo_box,   // drop-down, editable, sorted
  list_box,    // unsorted
  scroll_bar,  // vertical scroll-bar control
};

// Control flags.
enum : unsigned {
  control_default = 0x1,     // the default push button (Enter)
  control_disabled = 0x2,    // disabled in the template
  control_group = 0x4,       // starts a group (radio buttons up to the next group start)
  control_centered = 0x8,    // centred static text
  control_tab_stop = 0x10,
  control_auto = 0x20,       // check boxes and radio buttons that check themselves when clicked
  control_horizontal = 0x40, // horizontal scroll-bar control
};

struct Control_Template {
  int id = -1;  // -1 for labels without a number
  Control_Kind kind = Control_Kind::static_text;
  std::string text;
  int x = 0, y = 0, width = 0, height = 0;  // dialog units
  unsigned flags = 0;
};

struct Dialog_Template {
  int number = 0;    // 0 when the template is known by name
  std::string name;  // "" when it is known by number
  std::string title;
  int x = 0, y = 0, width = 0, height = 0;  // dialog units
  std::string font = "MS Sans Serif";
  int font_size = 8;
  std::vector<Control_Template> controls;

  const Control_Template* control(int id) const {
    for (const auto& c : controls)
      if (c.id == id) return &c;
    return nullptr;
  }
  // "ABOUT" or "dialog 132".
  std::string label() const { return name.empty() ? "dialog " + std::to_string(number) : name; }
};

}  // namespace platform
