// Windows and messages.
//
// A window belongs to a class registered by name; the class's window procedure receives
// every message sent or posted to it. send_message calls the procedure at once (and may
// be re-entered from inside it); post_message queues the message for the message loop.
// Each window has one pointer-sized slot for its record, a text, a parent (child
// windows), an owner, a rectangle, two window scroll bars and an invalid state that the
// message loop turns into one paint message.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/handles.h"

namespace platform {

using Wparam = std::uintptr_t;
using Lparam = std::intptr_t;
using Lresult = std::intptr_t;

using Window_Proc = Lresult (*)(Window window, unsigned message, Wparam wparam, Lparam lparam);

// Packing of two 16-bit values into a parameter, as the messages carry them.
constexpr Wparam make_wparam(unsigned low, unsigned high) { return (low & 0xFFFFu) | ((high & 0xFFFFu) << 16); }
constexpr Lparam make_lparam(int low, int high) {
  return static_cast<Lparam>(static_cast<std::uint32_t>((low & 0xFFFF) | ((high & 0xFFFF) << 16)));
}
constexpr unsigned low_word(std::uintptr_t v) { return static_cast<unsigned>(v & 0xFFFFu); }
constexpr unsigned high_word(std::uintptr_t v) { return static_cast<unsigned>((v >> 16) & 0xFFFFu); }
// Signed 16-bit halves (mouse coordinates, wheel delta).
constexpr int signed_low_word(std::uintptr_t v) { return static_cast<std::int16_t>(v & 0xFFFFu); }
constexpr int signed_high_word(std::uintptr_t v) { return static_cast<std::int16_t>((v >> 16) & 0xFFFFu); }

// A window handle carried in a message parameter or a result, and back.
inline Lparam to_lparam(Window w) { return static_cast<Lparam>(w.id); }
inline Wparam to_wparam(Window w) { return static_cast<Wparam>(w.id); }
inline Window window_from(std::intptr_t v) { return Window{static_cast<std::uint64_t>(v)}; }

// Messages.
enum : unsigned {
  msg_null = 0,
  msg_create,             // lparam: const Create_Info*; return -1 to refuse the creation
  msg_destroy,
  msg_close,
  msg_query_end_session,  // answer non-zero to agree to close
  msg_size,               // wparam: size_restored/minimized/maximized; lparam: client width, height
  msg_paint,
  msg_erase_background,
  msg_command,            // wparam: command in the low word, source (0 menu, 1 accelerator, or a
                          // control's notification code) in the high word; lparam: control or 0
  msg_key_down,           // wparam: key code
  msg_key_up,
  msg_char,               // wparam: the character
  msg_hscroll,            // wparam: scroll code in the low word, position in the high word;
  msg_vscroll,            // lparam: the scroll-bar control or 0 for the window's own bar
  msg_left_button_down,   // wparam: mouse key state; lparam: client x, y
  msg_left_button_up,
  msg_mouse_move,
  msg_right_button_up,
  msg_mouse_wheel,        // wparam: key state in the low word, signed delta (+-120) in the high word
  msg_activate,
  msg_system_command,     // wparam: system_close, system_next_window, ...
  msg_set_text,           // lparam: const char*
  msg_init_dialog,        // wparam: the control that gets the focus; lparam: the dialog's parameter
  msg_quit,               // wparam: the exit code
  // Sent to the MDI client window.
  msg_mdi_create,         // lparam: const Mdi_Create_Info*; result: the new child or 0
  msg_mdi_destroy,        // wparam: the child
  msg_mdi_activate,       // to the client: wparam = child to activate; to a child: wparam = the
                          // child losing activation, lparam = the child gaining it
  msg_mdi_get_active,     // result: the active child or 0
  msg_mdi_set_menu,       // wparam: frame menu (0 keeps the present one), lparam: window menu
  msg_mdi_tile,
  msg_mdi_cascade,
  msg_mdi_icon_arrange,
  msg_mdi_restore,        // wparam: the child
  msg_mdi_next,           // wparam: the child after which the next one is activated (0: active)
  msg_mdi_maximize,       // wparam: the child
  msg_user = 0x400,       // first number free for the program's own messages
};

// msg_size kinds.
enum : unsigned { size_restored = 0, size_minimized = 1, size_maximized = 2 };

// msg_system_command codes.
enum : unsigned { system_close = 1, system_next_window, system_minimize, system_maximize, system_restore };

// Mouse key state bits.
enum : unsigned { mouse_left_button = 0x1, mouse_right_button = 0x2, mouse_shift = 0x4, mouse_control = 0x8 };
inline constexpr int wheel_delta = 120;

// Key codes of msg_key_down and msg_key_up. Letters and digits use their upper-case
// character ('A', '7').
enum : unsigned {
  key_backspace = 8, key_tab = 9, key_enter = 13, key_shift = 16, key_control = 17, key_escape = 27,
  key_space = 32, key_page_up = 33, key_page_down, key_end, key_home, key_left, key_up, key_right, key_down,
  key_delete = 46,
  key_f1 = 112, key_f2, key_f3, key_f4, key_f5, key_f6, key_f7, key_f8, key_f9, key_f10, key_f11, key_f12,
};

// Scroll codes (low word of wparam of msg_hscroll / msg_vscroll).
enum : unsigned {
  scroll_line_up = 0, scroll_line_down, scroll_page_up, scroll_page_down, scroll_thumb_position,
  scroll_thumb_track, scroll_top, scroll_bottom, scroll_end,
};

// Window styles. The three of the child frames have the values the program's records use.
enum : std::uint32_t {
  style_maximize_box = 0x00010000,
  style_minimize_box = 0x00020000,
  style_thick_frame = 0x00040000,
  style_system_menu = 0x00080000,
  style_hscroll = 0x00100000,
  style_vscroll = 0x00200000,
  style_border = 0x00800000,
  style_caption = 0x00C00000,  // includes the border
  style_maximize = 0x01000000,
  style_clip_children = 0x02000000,
  style_disabled = 0x08000000,
  style_visible = 0x10000000,
  style_minimize = 0x20000000,
  style_child = 0x40000000,
  style_popup = 0x80000000,
  style_overlapped_window =
      style_caption | style_system_menu | style_thick_frame | style_minimize_box | style_maximize_box,
};

// Class styles.
enum : std::uint32_t { class_redraw_horizontal = 0x1, class_redraw_vertical = 0x2 };

// Background of a window class, painted when a window is invalidated with erasing.
enum class Background { none, white, app_workspace };

// Position and size that leave the choice to the layer.
inline constexpr int use_default = static_cast<int>(0x80000000u);

struct Point {
  int x = 0, y = 0;
  friend bool operator==(Point, Point) = default;
};

struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int width() const { return right - left; }
  int height() const { return bottom - top; }
  friend bool operator==(Rect, Rect) = default;
};

struct Window_Class {
  std::string name;
  Window_Proc procedure = nullptr;
  std::uint32_t style = 0;
  Background background = Background::white;
  std::string icon;  // icon resource name, recorded only
};

// False when the name is already registered or the procedure is missing.
bool register_class(const Window_Class& window_class);
bool is_class_registered(std::string_view name);

struct Create_Info {
  Lparam parameter = 0;  // the creator's parameter (for MDI children: Mdi_Create_Info::parameter)
  std::string class_name;
  std::string title;
  std::uint32_t style = 0;
  int x = 0, y = 0, width = 0, height = 0;
  Window parent;
};

struct Create_Params {
  std::string class_name;
  std::string title;
  std::uint32_t style = 0;
  int x = use_default, y = use_default, width = use_default, height = use_default;
  Window parent;    // child windows (style_child)
  Window owner;     // owned top-level windows
  Menu menu;        // top-level windows: the menu bar
  int id = 0;       // child windows: the control or child number
  Lparam parameter = 0;
};

// Creates the window, sends msg_create (and, when it agrees, msg_size) before returning.
// Returns a null window when the class is unknown or msg_create answered -1.
Window create_window(const Create_Params& params);
// Sends msg_destroy to the window and every window below it, then forgets them.
// Also destroys the windows it owns. False for a window that does not exist.
bool destroy_window(Window window);
bool is_window(Window window);

Lresult send_message(Window window, unsigned message, Wparam wparam = 0, Lparam lparam = 0);
bool post_message(Window window, unsigned message, Wparam wparam = 0, Lparam lparam = 0);
void post_quit_message(int exit_code);

// Keyboard modifiers held with a key (in queued key messages).
enum : unsigned { modifier_shift = 1, modifier_control = 2, modifier_alt = 4 };

struct Queued_Message {
  Window window;
  unsigned message = msg_null;
  Wparam wparam = 0;
  Lparam lparam = 0;
  unsigned modifiers = 0;
};

// The next message of the queue; paint messages are made for invalid windows once the
// queue holds nothing else. False on the quit message (message msg_quit, wparam the
// code) and, headless, when there is no input left (message msg_null).
bool get_message(Queued_Message& message);
// Posts msg_char for a key press that has a character.
bool translate_message(const Queued_Message& message);
Lresult dispatch_message(const Queued_Message& message);
// Dispatches queued and paint messages until none are left (headless runs and tests).
// Returns false when a quit message was taken (its code in *exit_code when given).
bool pump_messages(int* exit_code = nullptr);
// Drops every queued message.
void clear_message_queue();
bool has_posted_messages();
// True when get_message has something to return without waiting for input.
bool has_pending_work();
// Dispatches the queued messages (not paint requests), as a modal loop does.
void dispatch_posted_messages();
// Paints every invalid window, oldest invalidation first, as a modal loop does between
// the user's actions: a window that a dialog changes shows it while the dialog is open.
void dispatch_paint_messages();
// Queues an input message with its modifiers (keyboard input of a front end).
bool post_input(const Queued_Message& message);

Lresult default_window_proc(Window window, unsigned message, Wparam wparam, Lparam lparam);

// Texts. get_window_text of a null or destroyed window is "".
bool set_window_text(Window window, std::string_view text);
std::string get_window_text(Window window);
std::string class_name_of(Window window);
std::uint32_t window_style(Window window);
void set_window_style(Window window, std::uint32_t style);
int control_id(Window window);

// The record slot.
void* window_record(Window window);
void* set_window_record(Window window, void* record);  // returns the previous record

// Links. Child windows are kept in z-order, the top one first.
Window parent_of(Window window);
Window owner_of(Window window);
Window first_child(Window window);
std::vector<Window> children_of(Window window);
// Calls the callback for every window below the window (children before their own
// children), over a snapshot taken first: the callback may destroy windows. A window
// destroyed before its turn is skipped. The callback returns false to stop.
using Enum_Proc = bool (*)(Window window, Lparam parameter);
void enum_child_windows(Window parent, Enum_Proc callback, Lparam parameter);

// Geometry. Window rectangles are in the parent's client coordinates (the screen's for
// top-level windows); client rectangles start at (0, 0).
Rect window_rect(Window window);
Rect client_rect(Window window);
enum : unsigned { position_no_move = 0x1, position_no_size = 0x2, position_no_z_order = 0x4 };
// Moves and/or sizes the window; a changed client size sends msg_size at once.
bool set_window_position(Window window, int x, int y, int width, int height, unsigned flags);
bool move_window(Window window, int x, int y, int width, int height);
// Widens a client rectangle to the window rectangle of that style (and a menu bar).
Rect adjust_window_rect(Rect client, std::uint32_t style, bool has_menu);
Point client_to_screen(Window window, Point point);

enum class Metric { screen_width, screen_height, hscroll_height, vscroll_width, caption_height, menu_height, frame_width,
                    border_width };
int system_metric(Metric metric);

// Showing.
enum class Show { hide, show, normal, maximize, minimize, restore };
bool show_window(Window window, Show how);  // returns whether it was visible before
bool is_visible(Window window);
bool is_zoomed(Window window);  // maximised
bool is_iconic(Window window);  // minimised
bool enable_window(Window window, bool enable);  // returns whether it was disabled before
bool is_window_enabled(Window window);

// Focus and activation.
Window set_focus(Window window);  // returns the previous focus
Window get_focus();
Window set_active_window(Window window);
Window get_active_window();

// Window scroll bars. A range whose minimum equals its maximum hides the bar; showing or
// hiding a bar changes the client area and sends msg_size at once. Positions are kept in
// the range.
enum class Bar { horizontal, vertical };
void set_scroll_range(Window window, Bar bar, int min, int max, bool redraw = true);
void get_scroll_range(Window window, Bar bar, int* min, int* max);
int set_scroll_pos(Window window, Bar bar, int position, bool redraw = true);  // returns the old one
int get_scroll_pos(Window window, Bar bar);
// Scrolls the client area; the part uncovered is invalidated (headless: the whole area).
void scroll_window(Window window, int dx, int dy);

// Painting state. The paint cycle itself is in paint.h.
void invalidate_window(Window window, bool erase);
void validate_window(Window window);
bool is_invalid(Window window);
// Sends msg_paint at once when the window is invalid.
void update_window(Window window);

// Cursor (recorded in the trace).
enum class Cursor { arrow, wait };
void set_cursor(Cursor cursor);
Cursor current_cursor();

// Destroys every window and forgets every class, queued message and hook: a fresh start
// for each test.
void reset_windows();

}  // namespace platform
