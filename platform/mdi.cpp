/*
 * Manages the children of an MDI client window. The client procedure keeps a Client_State: the
 * active child, the z-order in the client's child list, the next child id and the window menu. On
 * msg_mdi_* messages it creates, activates, destroys, restores, tiles, cascades and steps through
 * children. The default frame and child procedures turn close, window-list and next-window
 * commands into messages to the client, and before_destroy_child hands activation on before the
 * active child goes. run_message_loop gives Ctrl+F4, Ctrl+F6 and accelerators their chance before
 * normal dispatch.
 */
#include "platform/mdi.h"

#include <algorithm>
#include <cmath>

#include "platform/front_end.h"
#include "platform/menu.h"
#include "platform/trace.h"
#include "platform/window_internal.h"

namespace platform {
namespace internal {
namespace {

// Pixels between cascaded windows, and the step between default child positions.
constexpr int cascade_offset = 24;

// Children that take part in tiling and cascading: visible, not minimised, not owned.
std::vector<Window> arranged_children(Window client) {
  std::vector<Window> out;
  for (Window w : children_of(client)) {
    const std::uint32_t s = window_style(w);
    // Owned windows are never arranged, however they are shown.
    if ((s & style_visible) && !(s & style_minimize) && !owner_of(w)) out.push_back(w);
  }
  return out;
}

// A maximised child is restored first, so it takes the tile or cascade rectangle as a normal
// window.
void restore_if_maximized(Window child) {
  if (is_zoomed(child)) show_window(child, Show::restore);
}

// Activates the child (null: none). The child losing activation hears it first. A
// maximised active child passes its state on: the child taking over is maximised and
// the one left behind restored, so the area keeps showing one child in full.
void activate(Window client, Window child) {
  Window_Data* c = find_client(client);
  if (!c) return;
  // An active handle whose window is gone counts as no active child.
  const Window old = is_window(c->client->active) ? c->client->active : Window{};
  if (old == child) return;
  // An owned child does not take over the maximised state.
  if (old && child && is_zoomed(old) && !owner_of(child)) {
    if (!is_zoomed(child)) show_window(child, Show::maximize);
    show_window(old, Show::restore);
    // show_window runs window procedures that may destroy windows, so the client data is looked up
    // again and activation is given up when the client or the child is gone.
    c = find_client(client);
    if (!c || !is_window(child)) return;
  }
  c->client->active = child;
  // The new child moves to the front of the client's z-order; a null child leaves the order as it
  // was.
  if (Window_Data* d = find(child)) {
    auto& z = c->children;
    z.erase(std::remove(z.begin(), z.end(), child), z.end());
    z.insert(z.begin(), child);
    trace_event("activate " + describe(*d));
    front_end().window_event(child, Window_Event::activated);
  }
  // The old child hears msg_mdi_activate first, then the new one, both with the old handle in
  // wparam and the new one in lparam; focus then goes to the new child.
  if (old) send_message(old, msg_mdi_activate, static_cast<Wparam>(old.id), to_lparam(child));
  if (child) {
    send_message(child, msg_mdi_activate, static_cast<Wparam>(old.id), to_lparam(child));
    set_focus(child);
  }
}

// The child that takes over when `leaving` goes: the next one in z-order that is visible.
Window successor(Window client, Window leaving) {
  for (Window w : children_of(client))
    if (w != leaving && is_visible(w) && !owner_of(w)) return w;
  return {};
}

void tile(Window client) {
  const std::vector<Window> kids = arranged_children(client);
  if (kids.empty()) return;
  trace_event("mdi_tile " + std::to_string(kids.size()));
  const Rect area = client_rect(client);
  const int n = static_cast<int>(kids.size());
  // columns is ceil(sqrt(n)) and rows is ceil(n / columns). With n = 5 that gives 3 columns and 2
  // rows. In a 600x400 area, row 0 holds tiles 200 wide with edges at 0, 200, 400, 600, and the
  // short last row widens its 2 tiles to 300 each.
  const int columns = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n))));
  const int rows = (n + columns - 1) / columns;
  // Edges at whole fractions of the area: the tiles meet its far edges exactly.
  int i = 0;
  for (int row = 0; row < rows; ++row) {
    const int in_row = std::min(columns, n - row * columns);
    const int top = row * area.height() / rows, bottom = (row + 1) * area.height() / rows;
    for (int col = 0; col < in_row; ++col, ++i) {
      const int left = col * area.width() / in_row, right = (col + 1) * area.width() / in_row;
      restore_if_maximized(kids[i]);
      set_window_position(kids[i], left, top, right - left, bottom - top, 0);
    }
  }
}

void cascade(Window client) {
  std::vector<Window> kids = arranged_children(client);
  if (kids.empty()) return;
  trace_event("mdi_cascade " + std::to_string(kids.size()));
  const Rect area = client_rect(client);
  const int n = static_cast<int>(kids.size());
  // Each extra window takes 24 pixels off the size, but never below half the area. In an 800x600
  // area with n = 3 the size is 752x552 and the windows sit at 0, 24 and 48; with n = 20 the width
  // stops at 400.
  const int w = std::max(area.width() - (n - 1) * cascade_offset, area.width() / 2);
  const int h = std::max(area.height() - (n - 1) * cascade_offset, area.height() / 2);
  // The bottom window of the z-order goes first, so that the active one ends on top.
  std::reverse(kids.begin(), kids.end());
  for (int i = 0; i < n; ++i) {
    restore_if_maximized(kids[i]);
    set_window_position(kids[i], i * cascade_offset, i * cascade_offset, w, h, 0);
  }
}

// Minimised visible children line up left to right along the bottom of the client area, each as
// wide as its own window. Only the position changes, and the row never wraps.
void arrange_icons(Window client) {
  const Rect area = client_rect(client);
  int x = 0;
  trace_event("mdi_icon_arrange");
  for (Window w : children_of(client)) {
    if (!is_iconic(w) || !is_visible(w)) continue;
    const Rect r = window_rect(w);
    set_window_position(w, x, area.bottom - r.height(), 0, 0, position_no_size);
    x += r.width();
  }
}

}  // namespace

Lresult mdi_client_proc(Window client, unsigned message, Wparam wparam, Lparam lparam) {
  switch (message) {
    // The client state's frame is the parent window. The window menu and the first child id come
    // from the Client_Create_Info passed as the creation parameter, and child ids start counting
    // at that first id.
    case msg_create: {
      Window_Data* data = find(client);
      data->client = std::make_unique<Client_State>();
      data->client->frame = data->parent;
      const auto* info = reinterpret_cast<const Create_Info*>(lparam);
      if (info && info->parameter) {
        const auto* cc = reinterpret_cast<const Client_Create_Info*>(info->parameter);
        data->client->window_menu = cc->window_menu;
        data->client->first_child_id = cc->first_child_id;
        data->client->next_child_id = cc->first_child_id;
      }
      return 0;
    }
    case msg_mdi_create: {
      const auto* info = reinterpret_cast<const Mdi_Create_Info*>(lparam);
      Window_Data* data = find_client(client);
      if (!info || !data) return 0;
      Create_Params p;
      p.class_name = info->class_name;
      p.title = info->title;
      // Every MDI child is a visible child window with a caption and system menu, whatever style
      // was asked for.
      p.style = info->style | style_child | style_visible | style_caption | style_system_menu;
      p.x = info->x;
      p.y = info->y;
      p.width = info->width;
      p.height = info->height;
      if (p.x == use_default) {
        // A default x sets both x and y, discarding any y given. The step cycles through 8 places:
        // counts 0 to 7 give 0, 24, ..., 168, then count 8 starts again at 0.
        p.x = p.y = (data->client->cascade_step++ % 8) * cascade_offset;
      }
      p.parent = client;
      p.id = data->client->next_child_id++;
      p.parameter = info->parameter;
      // The minimise bit is removed for creation and applied afterwards through show_window, so
      // the child is created normal.
      const bool minimized = p.style & style_minimize;
      p.style &= ~style_minimize;
      const Window child = create_window(p);
      if (!child) return 0;
      if (minimized) show_window(child, Show::minimize);
      activate(client, child);
      // The child is complete and active: now a person sees it.
      if (is_window(child)) front_end().window_event(child, Window_Event::shown);
      // The window procedures run during activation may destroy the child, so 0 is returned when
      // it is gone.
      return is_window(child) ? to_lparam(child) : 0;
    }
    case msg_mdi_destroy: {
      const Window child = window_from(static_cast<Lparam>(wparam));
      // Only this client's own children are destroyed; wparam carries the child's id.
      if (parent_of(child) != client) return 0;
      destroy_window(child);
      return 0;
    }
    case msg_mdi_activate: {
      const Window child = window_from(static_cast<Lparam>(wparam));
      if (parent_of(child) == client) activate(client, child);
      return 0;
    }
    case msg_mdi_get_active: {
      Window_Data* data = find_client(client);
      return data && is_window(data->client->active) ? to_lparam(data->client->active) : 0;
    }
    case msg_mdi_set_menu: {
      Window_Data* data = find_client(client);
      if (!data) return 0;
      const Menu frame_menu{static_cast<std::uint64_t>(wparam)};
      const Menu window_menu{static_cast<std::uint64_t>(lparam)};
      Menu old;
      // The frame menu is replaced only when one is given. The window menu is always stored, even
      // when null. The result is the previous frame menu's id, or 0.
      if (frame_menu) old = set_menu(data->client->frame, frame_menu);
      if (Window_Data* d = find_client(client)) d->client->window_menu = window_menu;
      return static_cast<Lresult>(old.id);
    }
    // Tiling and cascading answer 1; icon arrangement answers 0.
    case msg_mdi_tile:
      tile(client);
      return 1;
    case msg_mdi_cascade:
      cascade(client);
      return 1;
    case msg_mdi_icon_arrange:
      arrange_icons(client);
      return 0;
    case msg_mdi_restore: {
      const Window child = window_from(static_cast<Lparam>(wparam));
      if (parent_of(child) == client && (is_zoomed(child) || is_iconic(child))) show_window(child, Show::restore);
      return 0;
    }
    case msg_mdi_maximize: {
      const Window child = window_from(static_cast<Lparam>(wparam));
      if (parent_of(child) == client) show_window(child, Show::maximize);
      return 0;
    }
    case msg_mdi_next: {
      Window_Data* data = find_client(client);
      if (!data) return 0;
      // With no child in wparam, stepping starts from the active child.
      Window from = window_from(static_cast<Lparam>(wparam));
      if (!from) from = data->client->active;
      std::vector<Window> z;
      for (Window w : data->children)
        if (is_visible(w) && !owner_of(w)) z.push_back(w);
      auto it = std::find(z.begin(), z.end(), from);
      // Fewer than two visible unowned children, or a start outside them, leaves everything as it
      // is. After the last child comes the first.
      if (z.size() < 2 || it == z.end()) return 0;
      const Window next = (it + 1 == z.end()) ? z.front() : *(it + 1);
      activate(client, next);
      // The child left behind goes to the bottom, so that repeated steps visit every child.
      if (Window_Data* d = find_client(client)) {
        auto& order = d->children;
        order.erase(std::remove(order.begin(), order.end(), from), order.end());
        // With order A B C and A active: B is activated and moved to the front (B A C), then A
        // goes to the bottom (B C A). The next step reaches C, then A.
        order.push_back(from);
      }
      return 0;
    }
    case msg_size:
      // Maximised children keep filling the client area when it changes size.
      for (Window w : children_of(client))
        if (is_zoomed(w)) show_window(w, Show::maximize);
      return 0;
    default:
      return default_window_proc(client, message, wparam, lparam);
  }
}

// Acts only when the active child is leaving. The next visible unowned child is activated, which
// also tells the leaving child it lost activation. With none left, the active slot is cleared and
// the leaving child alone hears msg_mdi_activate with a null new child.
void before_destroy_child(Window window) {
  Window_Data* data = find(window);
  if (!data) return;
  const Window client = data->parent;
  Window_Data* c = find_client(client);
  if (!c || c->client->active != window) return;
  const Window next = successor(client, window);
  if (next) {
    activate(client, next);
  } else {
    c->client->active = {};
    send_message(window, msg_mdi_activate, static_cast<Wparam>(window.id), 0);
  }
}

}  // namespace internal

Window create_mdi_child(Window client, const Mdi_Create_Info& info) {
  // The info is passed by address, so it only needs to live for the duration of this call.
  return window_from(send_message(client, msg_mdi_create, 0, reinterpret_cast<Lparam>(&info)));
}

Lresult default_frame_proc(Window frame, Window client, unsigned message, Wparam wparam, Lparam lparam) {
  switch (message) {
    case msg_size: {
      const Rect r = client_rect(frame);
      // The client window always fills the frame's client area.
      if (is_window(client)) move_window(client, 0, 0, r.width(), r.height());
      return 0;
    }
    case msg_command: {
      // Commands of the window list select a child.
      internal::Window_Data* c = internal::find_client(client);
      const int command = static_cast<int>(low_word(wparam));
      // Ids from first_child_id up are window-list commands: each child with that control id is
      // activated. Any other command is answered 0 here without default processing.
      if (c && command >= c->client->first_child_id) {
        for (Window w : children_of(client))
          if (control_id(w) == command) send_message(client, msg_mdi_activate, static_cast<Wparam>(w.id));
      }
      return 0;
    }
    case msg_system_command:
      if ((wparam & 0xFFFF) == system_next_window) {
        // wparam 0 makes the client step from its active child.
        send_message(client, msg_mdi_next, 0);
        return 0;
      }
      return default_window_proc(frame, message, wparam, lparam);
    default:
      return default_window_proc(frame, message, wparam, lparam);
  }
}

Lresult default_mdi_child_proc(Window child, unsigned message, Wparam wparam, Lparam lparam) {
  const Window client = parent_of(child);
  switch (message) {
    case msg_close:
      // Closing asks the client to destroy the child, which goes through before_destroy_child's
      // hand-over.
      send_message(client, msg_mdi_destroy, static_cast<Wparam>(child.id));
      return 0;
    case msg_system_command:
      switch (wparam & 0xFFFF) {
        case system_close:
          // The system close command goes through msg_close, so a child procedure that handles
          // msg_close decides whether the child closes.
          send_message(child, msg_close);
          return 0;
        case system_next_window:
          send_message(client, msg_mdi_next, static_cast<Wparam>(child.id));
          return 0;
        case system_minimize:
          show_window(child, Show::minimize);
          return 0;
        case system_maximize:
          show_window(child, Show::maximize);
          return 0;
        case system_restore:
          show_window(child, Show::restore);
          return 0;
      }
      // Other system commands are answered 0 without default processing.
      return 0;
    case msg_size:
    case msg_mdi_activate:
      return 0;
    default:
      return default_window_proc(child, message, wparam, lparam);
  }
}

bool translate_mdi_system_keys(Window client, const Queued_Message& message) {
  // Only key-down messages with Control held are considered: Ctrl+F4 closes the active child and
  // Ctrl+F6 steps to the next one.
  if (message.message != msg_key_down || !(message.modifiers & modifier_control)) return false;
  const Window active = window_from(send_message(client, msg_mdi_get_active));
  if (!active) return false;
  if (message.wparam == key_f4) {
    send_message(active, msg_system_command, system_close);
    return true;
  }
  if (message.wparam == key_f6) {
    send_message(active, msg_system_command, system_next_window);
    return true;
  }
  return false;
}

int run_message_loop(Window frame, Window client, const Accelerator_Table* accelerators) {
  Queued_Message m;
  while (get_message(m)) {
    // MDI keys come first, then accelerators; a message either of them handles is neither
    // translated nor dispatched.
    if (translate_mdi_system_keys(client, m)) continue;
    if (translate_accelerator(frame, accelerators, m)) continue;
    translate_message(m);
    dispatch_message(m);
  }
  // The exit code is the quit message's wparam, or -1 when the loop ended without a quit message.
  return m.message == msg_quit ? static_cast<int>(m.wparam) : -1;
}

}  // namespace platform
