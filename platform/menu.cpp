/*
 * Keeps every live menu as a tree of items in a table keyed by handle, built from templates and
 * looked up by handle on each call. Popups are menus of their own with their own handles, so
 * lookups by command walk the tree through them and destroying a menu also destroys its popups.
 * Check and grey changes reach the front end only when a state really changes. Menu bars live in
 * the windows' records, and popup choices and accelerators reach windows as msg_command.
 */
#include "platform/menu.h"

#include <map>
#include <memory>

#include "platform/front_end.h"
#include "platform/trace.h"
#include "platform/window_internal.h"

namespace platform {
namespace {

// One entry of a menu level; popup is set only for items with item_popup, and command matters only
// for plain items.
struct Item {
  int command = 0;
  std::string text;
  unsigned flags = 0;
  Menu popup;
};

struct Menu_Data {
  std::string name;
  std::vector<Item> items;
};

// Live menus stay until destroyed; handles are never reused.
std::map<std::uint64_t, std::unique_ptr<Menu_Data>> menus;
// Starts at 1 and only grows, also across reset_menus, so the handle of a destroyed menu never
// names a later one.
std::uint64_t next_menu_id = 1;

Menu_Data* find_menu(Menu menu) {
  auto it = menus.find(menu.id);
  return it == menus.end() ? nullptr : it->second.get();
}

// Builds the popups first, so they take lower handles than the menu that holds them. A popup is
// named after its parent: a template "menu 3" with a popup "File" gives "menu 3/File".
Menu build(const std::string& name, const std::vector<Menu_Item_Template>& items) {
  auto data = std::make_unique<Menu_Data>();
  data->name = name;
  for (const auto& t : items) {
    Item item;
    item.command = t.command;
    item.text = t.text;
    item.flags = t.flags;
    if (t.flags & item_popup) item.popup = build(name + "/" + t.text, t.items);
    data->items.push_back(std::move(item));
  }
  const Menu menu{next_menu_id++};
  menus[menu.id] = std::move(data);
  return menu;
}

// The item with the command, searched depth-first through the popups.
Item* find_item(Menu menu, int command) {
  Menu_Data* data = find_menu(menu);
  if (!data) return nullptr;
  for (auto& item : data->items) {
    // Separators and popup items themselves never match; when two items have the command, the
    // first in depth-first order wins.
    if (!(item.flags & (item_popup | item_separator)) && item.command == command) return &item;
    if (item.flags & item_popup)
      if (Item* found = find_item(item.popup, command)) return found;
  }
  return nullptr;
}

// Returns the item's check and grey bits from before the change, so callers can tell whether
// anything changed; -1 when no item has the command.
int set_flag(Menu menu, int command, unsigned flag, bool on) {
  Item* item = find_item(menu, command);
  if (!item) return -1;
  const int old = static_cast<int>(item->flags & (item_checked | item_grayed));
  if (on)
    item->flags |= flag;
  else
    item->flags &= ~flag;
  return old;
}

}  // namespace

namespace internal {
// Only clears the table; next_menu_id keeps counting.
void reset_menus() { menus.clear(); }
}  // namespace internal

Menu load_menu(const Menu_Template* menu_template) {
  if (!menu_template) return {};
  // An unnamed template takes its number: number 7 gives "menu 7".
  const std::string name =
      menu_template->name.empty() ? "menu " + std::to_string(menu_template->number) : menu_template->name;
  return build(name, menu_template->items);
}

bool destroy_menu(Menu menu) {
  Menu_Data* data = find_menu(menu);
  if (!data) return false;
  // The popup handles are copied out first, since erasing the entry destroys the items being read.
  std::vector<Menu> popups;
  for (const auto& item : data->items)
    if (item.popup) popups.push_back(item.popup);
  menus.erase(menu.id);
  for (Menu p : popups) destroy_menu(p);
  return true;
}

bool is_menu(Menu menu) { return find_menu(menu) != nullptr; }

Menu sub_menu(Menu menu, int position) {
  Menu_Data* data = find_menu(menu);
  // An index outside the level gives a null menu, as does an item that has no popup.
  if (!data || position < 0 || position >= static_cast<int>(data->items.size())) return {};
  return data->items[position].popup;
}

int menu_item_count(Menu menu) {
  Menu_Data* data = find_menu(menu);
  return data ? static_cast<int>(data->items.size()) : -1;
}

std::string menu_name(Menu menu) {
  Menu_Data* data = find_menu(menu);
  return data ? data->name : std::string();
}

int check_menu_item(Menu menu, int command, bool checked) {
  const int old = set_flag(menu, command, item_checked, checked);
  // The front end hears only of a real change: checking an item that is already checked returns
  // its old bits and notifies nothing.
  if (old != -1 && ((old & item_checked) != 0) != checked) front_end().menu_changed(menu);
  return old;
}

int enable_menu_item(Menu menu, int command, bool enabled) {
  // Enabling clears item_grayed. Example: a greyed item enabled with true changes state and
  // notifies; enabling it again does not.
  const int old = set_flag(menu, command, item_grayed, !enabled);
  if (old != -1 && ((old & item_grayed) == 0) != enabled) front_end().menu_changed(menu);
  return old;
}

int menu_item_flags(Menu menu, int command) {
  Item* item = find_item(menu, command);
  return item ? static_cast<int>(item->flags & (item_checked | item_grayed)) : -1;
}

std::string menu_item_text(Menu menu, int command) {
  Item* item = find_item(menu, command);
  return item ? item->text : std::string();
}

std::vector<Menu_Item_Info> menu_items(Menu menu) {
  std::vector<Menu_Item_Info> out;
  if (Menu_Data* data = find_menu(menu))
    for (const auto& item : data->items) out.push_back({item.command, item.text, item.flags, item.popup});
  return out;
}

bool menu_has_command(Menu menu, int command) {
  Item* item = find_item(menu, command);
  // A greyed item counts as absent.
  return item && !(item->flags & item_grayed);
}

Menu get_menu(Window window) {
  internal::Window_Data* data = internal::find(window);
  return data ? data->menu : Menu{};
}

Menu set_menu(Window window, Menu menu) {
  internal::Window_Data* data = internal::find(window);
  if (!data) return {};
  const Menu old = data->menu;
  // The previous menu is not destroyed here but handed back to the caller; the front end is told
  // even when the menu is the same.
  data->menu = menu;
  front_end().window_event(window, Window_Event::menu_changed);
  return old;
}

void draw_menu_bar(Window window) {
  if (internal::Window_Data* data = internal::find(window)) {
    trace_event("menu_bar " + menu_name(data->menu));
    front_end().window_event(window, Window_Event::menu_changed);
  }
}

bool track_popup_menu(Menu menu, unsigned flags, int x, int y, Window owner) {
  (void)flags;
  if (!is_menu(menu) || !is_window(owner)) return false;
  const int command = front_end().popup_menu(menu, Point{x, y}, owner);
  trace_event("popup_menu " + menu_name(menu) + " -> " + std::to_string(command));
  // The front end returns 0 when nothing was chosen.
  if (command == 0) return false;
  // Posted, not sent: the owner sees the command through the queue after this returns, with 0 in
  // the high word.
  post_message(owner, msg_command, make_wparam(static_cast<unsigned>(command), 0), 0);
  return true;
}

bool translate_accelerator(Window window, const Accelerator_Table* table, const Queued_Message& message) {
  if (!table || message.message != msg_key_down || !is_window(window)) return false;
  // Only these three modifiers take part, and they must equal the entry's exactly: Ctrl+Shift+F5
  // does not match an entry for Ctrl+F5.
  const unsigned held = message.modifiers & (modifier_shift | modifier_control | modifier_alt);
  for (const auto& a : table->entries) {
    if (a.key == message.wparam && a.modifiers == held) {
      trace_event("accelerator " + std::to_string(a.command));
      // Sent at once, unlike menu choices, with 1 in the high word; the first matching entry wins.
      send_message(window, msg_command, make_wparam(static_cast<unsigned>(a.command), 1), 0);
      return true;
    }
  }
  return false;
}

}  // namespace platform
