// Internal state of the window layer, shared by its source files only.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/paint.h"
#include "platform/templates.h"
#include "platform/window.h"

namespace platform::internal {

struct Scroll_State {
  int min = 0, max = 0, pos = 0;
  bool visible() const { return max > min; }
};

// State of a dialog control (child windows of a dialog).
struct Control_State {
  Control_Kind kind = Control_Kind::static_text;
  unsigned flags = 0;
  int checked = 0;
  std::vector<std::string> items;  // combo and list entries
  int selection = -1;
  Scroll_State bar;                // scroll-bar controls
};

// State of a modal dialog window.
struct Dialog_State {
  const Dialog_Template* dialog_template = nullptr;
  Lresult (*procedure)(Window, unsigned, Wparam, Lparam) = nullptr;
  bool ended = false;
  Lresult result = 0;
};

// State of an MDI client window.
struct Client_State {
  Window frame;
  Window active;
  Menu window_menu;
  int first_child_id = 100;
  int next_child_id = 100;
  int cascade_step = 0;
};

struct Window_Data {
  std::uint64_t id = 0;
  std::string class_name;
  Window_Proc procedure = nullptr;
  Background background = Background::white;
  std::uint32_t class_style = 0;
  Window parent, owner;
  std::vector<Window> children;  // z-order, top first
  std::string text;
  std::uint32_t style = 0;
  int x = 0, y = 0, width = 0, height = 0;
  Rect normal_rect;  // before maximising or minimising
  int id_number = 0;
  void* record = nullptr;
  Menu menu;
  bool invalid = false, erase = false;
  Scroll_State hbar, vbar;
  std::unique_ptr<Raster> raster;
  std::unique_ptr<Control_State> control;
  std::unique_ptr<Dialog_State> dialog;
  std::unique_ptr<Client_State> client;
  bool destroying = false;
  std::uint64_t invalid_order = 0;  // when it became invalid (paint order)
};

// The window's data, or null for a null, unknown or destroyed window. Never keep the
// pointer across a send_message: the window may be gone afterwards.
Window_Data* find(Window window);
Window_Data* find_client(Window client);  // the data when the window is an MDI client

// Client size from the window size, style, menu and scroll bars.
void client_size(const Window_Data& data, int* width, int* height);
// Where a dialog of that rectangle stands when the program places it: moved in just far
// enough to be wholly on the screen, its top-left corner first when it is the larger.
Point on_screen(Rect rect);
// Resizes/moves without checks; sends msg_size when the client size changed.
void apply_rect(Window window, int x, int y, int width, int height, unsigned size_kind);

// Creates an MDI child of the client (msg_mdi_create).
Lresult mdi_client_proc(Window client, unsigned message, Wparam wparam, Lparam lparam);
void register_system_classes();
// Called before a window goes: MDI bookkeeping of its client.
void before_destroy_child(Window window);

std::string describe(const Window_Data& data);  // <class> "<text>" for the trace

// Dialog plumbing (dialog.cpp).
Lresult dialog_window_proc(Window dialog, unsigned message, Wparam wparam, Lparam lparam);
void reset_dialogs();
void reset_menus();

}  // namespace platform::internal
