/*
 * A window system kept in process memory: a table of windows keyed by ids that are never reused, a
 * registry of classes, a queue of posted messages, and the focus, active-window and cursor state.
 * create_window copies a class into a new window record, sends msg_create and then msg_size.
 * destroy_window removes owned windows, then sends msg_destroy, then removes children, then
 * unlinks the window. get_message serves posted messages first, then a pending quit, then a paint
 * for the window that became invalid earliest, and only then waits on the front end. Client sizes
 * are worked out from style bits and the front end's current metrics on every call. reset_windows
 * returns all of this state to its start.
 */
#include "platform/window.h"

#include <algorithm>
#include <deque>
#include <map>

#include "platform/front_end.h"
#include "platform/mdi.h"
#include "platform/menu.h"
#include "platform/trace.h"
#include "platform/window_internal.h"

namespace platform {
namespace internal {
namespace {

// The front end's sizes, read afresh: the screen of an on-screen front end may change.
Screen_Metrics metrics() { return front_end().metrics(); }

// What register_class records for a name. create_window copies the procedure, style and background
// into each new window; class_icon_of reads the icon back.
struct Class_Data {
  Window_Proc procedure = nullptr;
  std::uint32_t style = 0;
  Background background = Background::white;
  std::string icon;
};

// The window table, the classes and the queue live for the whole process: they are the
// window system's state between calls.
std::map<std::uint64_t, std::unique_ptr<Window_Data>> windows;
// std::less<> lets is_class_registered look a string_view up without building a std::string.
std::map<std::string, Class_Data, std::less<>> classes;
// First in, first out. translate_message pushes its msg_char at the front, so the character is
// handled before any later input.
std::deque<Queued_Message> queue;
// A quit is a flag, not a queue entry. It is reported only once the queue is empty, and a second
// post_quit_message before then only replaces the code.
bool quit_posted = false;
int quit_code = 0;
// Because ids are never reused, a handle kept after its window is destroyed finds nothing instead
// of finding a newer window.
std::uint64_t next_id = 1;  // never reused
// Stamps the moment each window became invalid, so that paints go out oldest first.
std::uint64_t invalid_counter = 0;
// May still name a destroyed window; get_focus and get_active_window check for that before
// returning it.
Window focus_window;
Window active_window;
Cursor cursor = Cursor::arrow;

// A thick frame takes precedence over a thin border. A caption gives a thin border only when every
// bit of style_caption is set.
int border_of(std::uint32_t style, const Screen_Metrics& m) {
  if (style & style_thick_frame) return m.thick_frame;
  if ((style & style_border) || (style & style_caption) == style_caption) return m.thin_border;
  return 0;
}

bool has_caption(std::uint32_t style) { return (style & style_caption) == style_caption; }

}  // namespace

// A null handle, or the id of a destroyed window, gives nullptr.
Window_Data* find(Window window) {
  if (!window) return nullptr;
  auto it = windows.find(window.id);
  return it == windows.end() ? nullptr : it->second.get();
}

// Only windows marked as client pass; set_active_window uses this to send a child's activation to
// its parent.
Window_Data* find_client(Window client) {
  Window_Data* data = find(client);
  return data && data->client ? data : nullptr;
}

// Minimised windows report 0 by 0. Example: 400 by 300 with thick frame 4, caption 18, menu 20 and
// a vertical bar 16 gives 400-8-16 = 376 by 300-8-18-20 = 254. Only a window that is not a child
// loses height to a menu.
void client_size(const Window_Data& data, int* width, int* height) {
  if (data.style & style_minimize) {
    *width = *height = 0;
    return;
  }
  const Screen_Metrics m = metrics();
  const int border = border_of(data.style, m);
  int w = data.width - 2 * border;
  int h = data.height - 2 * border;
  if (has_caption(data.style)) h -= m.caption_height;
  if (!(data.style & style_child) && data.menu) h -= m.menu_height;
  if (data.style & style_vscroll) w -= m.scroll_size;
  if (data.style & style_hscroll) h -= m.scroll_size;
  *width = std::max(w, 0);
  *height = std::max(h, 0);
}

// Moves the rectangle's top-left so the rectangle fits on the screen, never past 0. Example: on a
// screen 640 wide, a rectangle 200 wide at x 500 goes to min(500, 640-200) = 440.
Point on_screen(Rect rect) {
  const Screen_Metrics m = metrics();
  Point at{rect.left, rect.top};
  at.x = std::max(std::min(at.x, m.screen_width - rect.width()), 0);
  at.y = std::max(std::min(at.y, m.screen_height - rect.height()), 0);
  return at;
}

// Negative sizes are stored as 0. msg_size goes out when the client size changes, and always for a
// maximised or minimised kind. The window is repainted only when its class asks for a redraw on
// resize.
void apply_rect(Window window, int x, int y, int width, int height, unsigned size_kind) {
  Window_Data* data = find(window);
  if (!data) return;
  int old_w = 0, old_h = 0;
  client_size(*data, &old_w, &old_h);
  data->x = x;
  data->y = y;
  data->width = std::max(width, 0);
  data->height = std::max(height, 0);
  int new_w = 0, new_h = 0;
  client_size(*data, &new_w, &new_h);
  front_end().window_event(window, Window_Event::moved);
  if (new_w != old_w || new_h != old_h || size_kind != size_restored) {
    if (data->class_style & (class_redraw_horizontal | class_redraw_vertical)) {
      data->invalid = true;
      data->erase = true;
      // The stamp is renewed even when the window was already invalid, which moves it behind other
      // windows in paint order.
      data->invalid_order = ++invalid_counter;
    }
    send_message(window, msg_size, size_kind, make_lparam(new_w, new_h));
  }
}

std::string describe(const Window_Data& data) { return data.class_name + " \"" + data.text + "\""; }

// Runs on every entry point that reads classes, so after reset_windows clears the classes the two
// system classes come back on next use.
void register_system_classes() {
  if (classes.count(mdi_client_class)) return;
  classes[mdi_client_class] = Class_Data{mdi_client_proc, 0, Background::app_workspace, {}};
  classes["#dialog"] = Class_Data{dialog_window_proc, 0, Background::none, {}};
}

}  // namespace internal

using internal::find;
using internal::Window_Data;

// Refuses a null procedure, an empty name, or a name already taken, the system classes' names
// included. Only a success is traced.
bool register_class(const Window_Class& window_class) {
  internal::register_system_classes();
  if (!window_class.procedure || window_class.name.empty() || internal::classes.count(window_class.name)) return false;
  internal::classes[window_class.name] =
      internal::Class_Data{window_class.procedure, window_class.style, window_class.background, window_class.icon};
  trace_event("register_class " + window_class.name);
  return true;
}

bool is_class_registered(std::string_view name) {
  internal::register_system_classes();
  return internal::classes.find(name) != internal::classes.end();
}

// A child needs a live parent. Owner and menu apply only to windows that are not children, and an
// owner that is not a live window is dropped.
Window create_window(const Create_Params& params) {
  internal::register_system_classes();
  auto cls = internal::classes.find(params.class_name);
  if (cls == internal::classes.end()) {
    trace_event("create failed: unknown class " + params.class_name);
    return {};
  }
  Window_Data* parent = nullptr;
  if (params.style & style_child) {
    parent = find(params.parent);
    if (!parent) return {};
  }
  auto data = std::make_unique<Window_Data>();
  data->id = internal::next_id++;
  data->class_name = params.class_name;
  data->procedure = cls->second.procedure;
  data->background = cls->second.background;
  data->class_style = cls->second.style;
  data->text = params.title;
  data->style = params.style;
  data->id_number = params.id;
  if (parent) data->parent = params.parent;
  if (!(params.style & style_child)) {
    data->owner = find(params.owner) ? params.owner : Window{};
    data->menu = params.menu;
  }
  // Position and size.
  const Screen_Metrics m = internal::metrics();
  // Defaults are sized from the parent's client area, or from the screen for a window with no
  // parent.
  int pw = m.screen_width, ph = m.screen_height;
  if (parent) internal::client_size(*parent, &pw, &ph);
  data->x = params.x == use_default ? 0 : params.x;
  data->y = params.y == use_default ? 0 : params.y;
  // Example: on a 640 by 480 screen a default size is 480 by 360.
  data->width = params.width == use_default ? pw * 3 / 4 : params.width;
  data->height = params.height == use_default ? ph * 3 / 4 : params.height;
  // Recorded before maximising overwrites the position, so a restore returns here.
  data->normal_rect = {data->x, data->y, data->x + data->width, data->y + data->height};
  if (params.style & style_maximize) {
    data->x = data->y = 0;
    data->width = pw;
    data->height = ph;
  }
  const Window window{data->id};
  // A new child goes to the front of its parent's list, on top of the z-order.
  if (parent) parent->children.insert(parent->children.begin(), window);
  // data is empty after this move, so the fields below are read back through find.
  internal::windows[data->id] = std::move(data);

  Create_Info info;
  info.parameter = params.parameter;
  info.class_name = params.class_name;
  info.title = params.title;
  info.style = params.style;
  {
    Window_Data* d = find(window);
    info.x = d->x;
    info.y = d->y;
    info.width = d->width;
    info.height = d->height;
  }
  info.parent = params.parent;
  trace_event("create " + params.class_name + " \"" + params.title + "\"");
  front_end().window_event(window, Window_Event::created);
  // The window is already in the table, so its procedure can use its own handle while handling
  // msg_create. A result of -1 refuses the creation and destroys the window.
  if (send_message(window, msg_create, 0, reinterpret_cast<Lparam>(&info)) == -1) {
    destroy_window(window);
    trace_event("create refused " + params.class_name);
    return {};
  }
  // The procedure may have destroyed the window during msg_create without refusing it.
  if (Window_Data* d = find(window)) {
    int w = 0, h = 0;
    internal::client_size(*d, &w, &h);
    d->invalid = true;
    d->erase = true;
    d->invalid_order = ++internal::invalid_counter;
    const unsigned kind = (d->style & style_maximize) ? size_maximized : size_restored;
    send_message(window, msg_size, kind, make_lparam(w, h));
  }
  // A window that destroyed itself during msg_size gives a null handle.
  return is_window(window) ? window : Window{};
}

// The destroying flag makes a second call return false. This stops recursion from msg_destroy
// handlers and from the owned-window and child loops.
bool destroy_window(Window window) {
  Window_Data* data = find(window);
  if (!data || data->destroying) return false;
  data->destroying = true;
  internal::before_destroy_child(window);
  // Owned windows go first, then the window itself, then its children.
  std::vector<Window> owned;
  // Collected before destroying, because each destroy_window erases from the map being walked.
  for (auto& [id, w] : internal::windows)
    if (w->owner == window) owned.push_back(Window{id});
  for (Window w : owned) destroy_window(w);
  if (Window_Data* d = find(window)) trace_event("destroy " + internal::describe(*d));
  send_message(window, msg_destroy);
  std::vector<Window> children;
  // Copied, because each child removes itself from this list as it is destroyed.
  if (Window_Data* d = find(window)) children = d->children;
  for (Window child : children) destroy_window(child);
  data = find(window);
  if (!data) return true;
  if (Window_Data* parent = find(data->parent)) {
    auto& siblings = parent->children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), window), siblings.end());
  }
  if (internal::focus_window == window) internal::focus_window = {};
  if (internal::active_window == window) internal::active_window = {};
  front_end().window_event(window, Window_Event::destroyed);
  internal::windows.erase(window.id);
  return true;
}

bool is_window(Window window) { return find(window) != nullptr; }

// Synchronous. An unknown window, or one with no procedure, gives 0.
Lresult send_message(Window window, unsigned message, Wparam wparam, Lparam lparam) {
  Window_Data* data = find(window);
  if (!data || !data->procedure) return 0;
  return data->procedure(window, message, wparam, lparam);
}

// Checked only when posted. If the window is gone by dispatch, send_message returns 0.
bool post_message(Window window, unsigned message, Wparam wparam, Lparam lparam) {
  if (!find(window)) return false;
  internal::queue.push_back({window, message, wparam, lparam, 0});
  return true;
}

void post_quit_message(int exit_code) {
  internal::quit_posted = true;
  internal::quit_code = exit_code;
}

namespace {

// The invalid window that became invalid first, or a null window.
Window first_invalid_window() {
  Window best;
  std::uint64_t order = 0;
  for (auto& [id, w] : internal::windows)
    if (w->invalid && (w->style & style_visible || !(w->style & style_child)) && (!best || w->invalid_order < order)) {
      best = Window{id};
      order = w->invalid_order;
    }
  return best;
}

}  // namespace

// Paint messages are made up here, not queued, and come back until the window is validated. A
// false result means a quit (its code in wparam) or the front end has no more input (message
// zeroed).
bool get_message(Queued_Message& message) {
  for (;;) {
    if (!internal::queue.empty()) {
      message = internal::queue.front();
      internal::queue.pop_front();
      return true;
    }
    if (internal::quit_posted) {
      internal::quit_posted = false;
      message = {Window{}, msg_quit, static_cast<Wparam>(internal::quit_code), 0, 0};
      return false;
    }
    if (Window w = first_invalid_window()) {
      message = {w, msg_paint, 0, 0, 0};
      return true;
    }
    if (!front_end().wait_for_input()) {
      message = {};
      return false;
    }
  }
}

// Only key-down messages for letters, digits and a few named keys produce characters. Example: 'A'
// without shift gives 'a'. Any Control or Alt modifier gives no character.
bool translate_message(const Queued_Message& message) {
  if (message.message != msg_key_down) return false;
  const unsigned key = static_cast<unsigned>(message.wparam);
  unsigned ch = 0;
  if (key >= 'A' && key <= 'Z')
    ch = (message.modifiers & modifier_shift) ? key : key - 'A' + 'a';
  else if ((key >= '0' && key <= '9') || key == key_space || key == key_enter || key == key_escape ||
           key == key_backspace || key == key_tab)
    ch = key;
  if (!ch || (message.modifiers & (modifier_control | modifier_alt))) return false;
  internal::queue.push_front({message.window, msg_char, ch, message.lparam, message.modifiers});
  return true;
}

// A paint for a gone window gives 0 and does not reach any procedure.
Lresult dispatch_message(const Queued_Message& message) {
  if (message.message == msg_paint) {
    Window_Data* data = find(message.window);
    if (!data) return 0;
    const Lresult r = send_message(message.window, msg_paint, message.wparam, message.lparam);
    // A window that does not validate itself is validated here, so that one invalid state
    // makes one paint message.
    if (Window_Data* d = find(message.window)) d->invalid = false;
    return r;
  }
  return send_message(message.window, message.message, message.wparam, message.lparam);
}

// Handles queued and paint work without ever waiting on the front end. Returns false with the quit
// code once the queue is drained and a quit is pending, and true when there is nothing left to do.
bool pump_messages(int* exit_code) {
  Queued_Message m;
  for (;;) {
    if (!internal::queue.empty() || first_invalid_window()) {
      get_message(m);
      translate_message(m);
      dispatch_message(m);
      continue;
    }
    if (internal::quit_posted) {
      internal::quit_posted = false;
      if (exit_code) *exit_code = internal::quit_code;
      return false;
    }
    return true;
  }
}

bool has_posted_messages() { return !internal::queue.empty(); }

bool has_pending_work() { return !internal::queue.empty() || internal::quit_posted || first_invalid_window(); }

// Also handles messages that the handlers post while it runs. Paints are not dispatched here.
void dispatch_posted_messages() {
  Queued_Message m;
  while (!internal::queue.empty()) {
    m = internal::queue.front();
    internal::queue.pop_front();
    translate_message(m);
    dispatch_message(m);
  }
}

void dispatch_paint_messages() {
  // Each window paints at most once a round: one that invalidates itself while painting
  // waits for the next round instead of looping here.
  for (std::size_t left = internal::windows.size(); left > 0; --left) {
    const Window w = first_invalid_window();
    if (!w) return;
    dispatch_message({w, msg_paint, 0, 0, 0});
  }
}

// Keeps the message's modifiers, while post_message always posts 0 modifiers.
bool post_input(const Queued_Message& message) {
  if (!find(message.window)) return false;
  internal::queue.push_back(message);
  return true;
}

// Also drops a pending quit. Invalid windows stay invalid.
void clear_message_queue() {
  internal::queue.clear();
  internal::quit_posted = false;
}

// msg_close destroys the window, and msg_query_end_session answers 1. A paint only validates the
// window. An erase fills the client area with the class background and returns 1, or returns 0
// when the background is none.
Lresult default_window_proc(Window window, unsigned message, Wparam wparam, Lparam lparam) {
  switch (message) {
    case msg_close:
      destroy_window(window);
      return 0;
    case msg_query_end_session:
      return 1;
    case msg_system_command:
      // Only the low 16 bits of wparam name the command.
      if ((wparam & 0xFFFF) == system_close) send_message(window, msg_close);
      return 0;
    case msg_paint: {
      Device_Context dc = begin_paint(window);
      end_paint(window, dc);
      return 0;
    }
    case msg_erase_background: {
      Window_Data* data = find(window);
      if (!data || data->background == Background::none) return 0;
      Device_Context dc = get_window_dc(window);
      const Colour c = data->background == Background::white ? colour_white : colour_app_workspace;
      dc.fill_rect(client_rect(window), Brush{c});
      return 1;
    }
    case msg_set_text:
      // A null lparam is taken as empty text.
      return set_window_text(window, lparam ? reinterpret_cast<const char*>(lparam) : "");
    default:
      return 0;
  }
}

bool set_window_text(Window window, std::string_view text) {
  Window_Data* data = find(window);
  if (!data) return false;
  data->text = std::string(text);
  // Text changes in controls are left out of the trace.
  if (!data->control) trace_event("set_text " + internal::describe(*data));
  front_end().window_event(window, Window_Event::text_changed);
  return true;
}

std::string get_window_text(Window window) {
  const Window_Data* data = find(window);
  return data ? data->text : std::string();
}

std::string class_name_of(Window window) {
  const Window_Data* data = find(window);
  return data ? data->class_name : std::string();
}

std::string class_icon_of(Window window) {
  const Window_Data* data = find(window);
  if (!data) return {};
  auto cls = internal::classes.find(data->class_name);
  return cls == internal::classes.end() ? std::string() : cls->second.icon;
}

std::uint32_t window_style(Window window) {
  const Window_Data* data = find(window);
  return data ? data->style : 0;
}

// Stores the bits with no resize, repaint or event. Client sizes reflect the new bits the next
// time they are asked for.
void set_window_style(Window window, std::uint32_t style) {
  if (Window_Data* data = find(window)) data->style = style;
}

int control_id(Window window) {
  const Window_Data* data = find(window);
  return data ? data->id_number : 0;
}

void* window_record(Window window) {
  const Window_Data* data = find(window);
  return data ? data->record : nullptr;
}

// Returns the previous pointer so the caller can release it. The window never frees a record.
void* set_window_record(Window window, void* record) {
  Window_Data* data = find(window);
  if (!data) return nullptr;
  void* old = data->record;
  data->record = record;
  return old;
}

Window parent_of(Window window) {
  const Window_Data* data = find(window);
  return data ? data->parent : Window{};
}

Window owner_of(Window window) {
  const Window_Data* data = find(window);
  return data ? data->owner : Window{};
}

// The front of the list is the child created most recently.
Window first_child(Window window) {
  const Window_Data* data = find(window);
  return data && !data->children.empty() ? data->children.front() : Window{};
}

std::vector<Window> children_of(Window window) {
  const Window_Data* data = find(window);
  return data ? data->children : std::vector<Window>{};
}

// The list is taken before any callback runs. Windows created in a callback are therefore not
// visited, destroyed ones are skipped, and a false result stops the walk. Example: children [A, B]
// with A having [A1] gives A, A1, B.
void enum_child_windows(Window parent, Enum_Proc callback, Lparam parameter) {
  if (!callback) return;
  std::vector<Window> snapshot;
  std::vector<Window> stack = children_of(parent);
  // Depth-first, children after their parent, in z-order.
  std::reverse(stack.begin(), stack.end());
  while (!stack.empty()) {
    Window w = stack.back();
    stack.pop_back();
    snapshot.push_back(w);
    auto kids = children_of(w);
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(*it);
  }
  for (Window w : snapshot) {
    if (!is_window(w)) continue;
    if (!callback(w, parameter)) return;
  }
}

// For a child, x and y are relative to the parent's client area, as client_to_screen adds them.
Rect window_rect(Window window) {
  const Window_Data* data = find(window);
  if (!data) return {};
  return {data->x, data->y, data->x + data->width, data->y + data->height};
}

Rect client_rect(Window window) {
  const Window_Data* data = find(window);
  if (!data) return {};
  int w = 0, h = 0;
  internal::client_size(*data, &w, &h);
  return {0, 0, w, h};
}

bool set_window_position(Window window, int x, int y, int width, int height, unsigned flags) {
  Window_Data* data = find(window);
  if (!data) return false;
  if (flags & position_no_move) {
    x = data->x;
    y = data->y;
  }
  if (flags & position_no_size) {
    width = data->width;
    height = data->height;
  }
  // Dialogs are kept on screen.
  if (data->dialog) {
    const Point at = internal::on_screen({x, y, x + width, y + height});
    x = at.x;
    y = at.y;
  }
  // A move while maximised or minimised leaves the place a restore returns to unchanged.
  if (!(data->style & (style_maximize | style_minimize))) data->normal_rect = {x, y, x + width, y + height};
  internal::apply_rect(window, x, y, width, height, size_restored);
  return true;
}

bool move_window(Window window, int x, int y, int width, int height) {
  return set_window_position(window, x, y, width, height, 0);
}

// Reverses client_size for frame, caption and menu but leaves scroll bars out. Example: client
// (0,0,100,50) with thick frame 4 and caption 18 gives (-4,-22,104,54).
Rect adjust_window_rect(Rect client, std::uint32_t style, bool has_menu) {
  const Screen_Metrics m = internal::metrics();
  const int border = internal::border_of(style, m);
  Rect r{client.left - border, client.top - border, client.right + border, client.bottom + border};
  if (internal::has_caption(style)) r.top -= m.caption_height;
  if (has_menu) r.top -= m.menu_height;
  return r;
}

// Walks up the parents, adding each window's position plus its frame, caption and menu offset.
Point client_to_screen(Window window, Point point) {
  const Screen_Metrics m = internal::metrics();
  for (const Window_Data* data = find(window); data; data = find(data->parent)) {
    const int border = internal::border_of(data->style, m);
    int top = border + (internal::has_caption(data->style) ? m.caption_height : 0);
    if (!(data->style & style_child) && data->menu) top += m.menu_height;
    point.x += data->x + border;
    point.y += data->y + top;
  }
  return point;
}

int system_metric(Metric metric) {
  const Screen_Metrics m = internal::metrics();
  switch (metric) {
    case Metric::screen_width: return m.screen_width;
    case Metric::screen_height: return m.screen_height;
    case Metric::hscroll_height: return m.scroll_size;
    case Metric::vscroll_width: return m.scroll_size;
    case Metric::caption_height: return m.caption_height;
    case Metric::menu_height: return m.menu_height;
    case Metric::frame_width: return m.thick_frame;
    case Metric::border_width: return m.thin_border;
  }
  return 0;
}

// Returns whether the window was visible before. names follows the order of Show's values. Hiding
// returns early, with no repaint and no shown event.
bool show_window(Window window, Show how) {
  Window_Data* data = find(window);
  if (!data) return false;
  const bool was_visible = data->style & style_visible;
  const char* names[] = {"hide", "show", "normal", "maximize", "minimize", "restore"};
  trace_event(std::string("show ") + names[static_cast<int>(how)] + " " + internal::describe(*data));
  const Screen_Metrics m = internal::metrics();
  int pw = m.screen_width, ph = m.screen_height;
  // Maximising fills the parent's client area, or the screen for a window with no parent.
  if (Window_Data* parent = find(data->parent)) internal::client_size(*parent, &pw, &ph);
  switch (how) {
    case Show::hide:
      data->style &= ~style_visible;
      front_end().window_event(window, Window_Event::hidden);
      return was_visible;
    case Show::show:
      data->style |= style_visible;
      break;
    case Show::maximize: {
      data->style |= style_visible;
      if (!(data->style & (style_maximize | style_minimize)))
        data->normal_rect = {data->x, data->y, data->x + data->width, data->y + data->height};
      data->style = (data->style & ~style_minimize) | style_maximize;
      // A maximised window's client area fills its parent's (or the screen).
      const Rect r = adjust_window_rect({0, 0, pw, ph}, data->style & ~(style_hscroll | style_vscroll),
                                        !(data->style & style_child) && data->menu);
      internal::apply_rect(window, r.left, r.top, r.width(), r.height(), size_maximized);
      break;
    }
    case Show::minimize:
      data->style |= style_visible;
      if (!(data->style & (style_maximize | style_minimize)))
        data->normal_rect = {data->x, data->y, data->x + data->width, data->y + data->height};
      data->style = (data->style & ~style_maximize) | style_minimize;
      // Minimising keeps the position and takes its size from the metrics.
      internal::apply_rect(window, data->x, data->y, m.minimized_width, m.minimized_height, size_minimized);
      break;
    case Show::normal:
    case Show::restore:
      data->style |= style_visible;
      // A window already in its normal state is not resized.
      if (data->style & (style_maximize | style_minimize)) {
        data->style &= ~(style_maximize | style_minimize);
        const Rect r = data->normal_rect;
        internal::apply_rect(window, r.left, r.top, r.width(), r.height(), size_restored);
      }
      break;
  }
  if (Window_Data* d = find(window)) {
    d->invalid = true;
    d->erase = true;
    d->invalid_order = ++internal::invalid_counter;
  }
  front_end().window_event(window, Window_Event::shown);
  return was_visible;
}

bool is_visible(Window window) {
  const Window_Data* data = find(window);
  return data && (data->style & style_visible);
}
bool is_zoomed(Window window) { return window_style(window) & style_maximize; }
bool is_iconic(Window window) { return window_style(window) & style_minimize; }

bool enable_window(Window window, bool enable) {
  Window_Data* data = find(window);
  if (!data) return false;
  // Returns true when the window was disabled before the call.
  const bool was_disabled = data->style & style_disabled;
  if (enable)
    data->style &= ~style_disabled;
  else
    data->style |= style_disabled;
  return was_disabled;
}

bool is_window_enabled(Window window) {
  const Window_Data* data = find(window);
  return data && !(data->style & style_disabled);
}

Window set_focus(Window window) {
  const Window old = internal::focus_window;
  // A null window clears the focus, and an unknown one leaves it unchanged. The previous value is
  // returned as stored, even if that window is gone.
  if (!window || is_window(window)) internal::focus_window = window;
  return old;
}

Window get_focus() { return is_window(internal::focus_window) ? internal::focus_window : Window{}; }

Window set_active_window(Window window) {
  const Window old = get_active_window();
  Window_Data* data = find(window);
  if (!data) return old;
  // A child of a client window is activated by a message to that client and is not recorded as
  // active here. An unknown window changes nothing.
  if (Window_Data* parent = internal::find_client(data->parent)) {
    send_message(Window{parent->id}, msg_mdi_activate, static_cast<Wparam>(window.id));
  } else {
    internal::active_window = window;
    trace_event("activate " + internal::describe(*data));
    front_end().window_event(window, Window_Event::activated);
  }
  return old;
}

Window get_active_window() { return is_window(internal::active_window) ? internal::active_window : Window{}; }

namespace {

internal::Scroll_State* bar_of(Window_Data* data, Bar bar) {
  if (!data) return nullptr;
  return bar == Bar::horizontal ? &data->hbar : &data->vbar;
}

}  // namespace

// The position is clamped into the range whichever way min and max are ordered. The bar is shown
// only when max > min. Showing or hiding it changes the client area, which repaints the window and
// sends msg_size. redraw is not used.
void set_scroll_range(Window window, Bar bar, int min, int max, bool redraw) {
  Window_Data* data = find(window);
  internal::Scroll_State* s = bar_of(data, bar);
  if (!s) return;
  s->min = min;
  s->max = max;
  s->pos = std::clamp(s->pos, std::min(min, max), std::max(min, max));
  const std::uint32_t bit = bar == Bar::horizontal ? style_hscroll : style_vscroll;
  const bool show = max > min;
  const bool shown = data->style & bit;
  if (show != shown) {
    int old_w = 0, old_h = 0;
    internal::client_size(*data, &old_w, &old_h);
    if (show)
      data->style |= bit;
    else
      data->style &= ~bit;
    int w = 0, h = 0;
    internal::client_size(*data, &w, &h);
    data->invalid = true;
    data->erase = true;
    data->invalid_order = ++internal::invalid_counter;
    if (w != old_w || h != old_h) {
      const unsigned kind = (data->style & style_maximize) ? size_maximized : size_restored;
      send_message(window, msg_size, kind, make_lparam(w, h));
    }
  }
  (void)redraw;
  if (is_window(window)) front_end().window_event(window, Window_Event::scroll_changed);
}

void get_scroll_range(Window window, Bar bar, int* min, int* max) {
  internal::Scroll_State* s = bar_of(find(window), bar);
  if (min) *min = s ? s->min : 0;
  if (max) *max = s ? s->max : 0;
}

// Returns the old position. The front end hears of it only when the clamped position differs.
int set_scroll_pos(Window window, Bar bar, int position, bool redraw) {
  internal::Scroll_State* s = bar_of(find(window), bar);
  if (!s) return 0;
  const int old = s->pos;
  s->pos = std::clamp(position, std::min(s->min, s->max), std::max(s->min, s->max));
  (void)redraw;
  if (s->pos != old) front_end().window_event(window, Window_Event::scroll_changed);
  return old;
}

int get_scroll_pos(Window window, Bar bar) {
  internal::Scroll_State* s = bar_of(find(window), bar);
  return s ? s->pos : 0;
}

// No pixels move. The call is traced and the whole window is invalidated without erasing.
void scroll_window(Window window, int dx, int dy) {
  if (Window_Data* data = find(window)) {
    trace_event("scroll_window " + std::to_string(dx) + " " + std::to_string(dy) + " " + internal::describe(*data));
    invalidate_window(window, false);
  }
}

void invalidate_window(Window window, bool erase) {
  Window_Data* data = find(window);
  if (!data) return;
  // An already invalid window keeps its earlier stamp, so repeated invalidations do not push it
  // back in the paint order. The erase request only accumulates here.
  if (!data->invalid) data->invalid_order = ++internal::invalid_counter;
  data->invalid = true;
  data->erase = data->erase || erase;
}

void validate_window(Window window) {
  if (Window_Data* data = find(window)) data->invalid = false;
}

bool is_invalid(Window window) {
  const Window_Data* data = find(window);
  return data && data->invalid;
}

// Paints at once, outside the queue, and even for a hidden child.
void update_window(Window window) {
  if (is_invalid(window)) dispatch_message({window, msg_paint, 0, 0, 0});
}

void set_cursor(Cursor c) {
  // Setting the same cursor again is neither traced nor reported to the front end.
  if (c == internal::cursor) return;
  trace_event(c == Cursor::wait ? "cursor wait" : "cursor arrow");
  internal::cursor = c;
  front_end().cursor_changed(c);
}

Cursor current_cursor() { return internal::cursor; }

// Destroys top-level windows first so their procedures receive msg_destroy, then clears whatever
// is left. next_id and invalid_counter keep counting, so old handles stay dead.
void reset_windows() {
  std::vector<Window> tops;
  for (auto& [id, w] : internal::windows)
    if (!w->parent) tops.push_back(Window{id});
  for (Window w : tops) destroy_window(w);
  internal::windows.clear();
  internal::classes.clear();
  internal::queue.clear();
  internal::quit_posted = false;
  internal::focus_window = {};
  internal::active_window = {};
  internal::cursor = Cursor::arrow;
  internal::reset_dialogs();
  internal::reset_menus();
}

}  // namespace platform
