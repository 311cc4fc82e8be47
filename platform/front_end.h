// The one interface behind which a front end shows what the layer asks for.
// The headless front end (the default) shows nothing, paints into rasters and answers
// every modal interaction from a test's script; an on-screen front end implements the
// same calls with real widgets. The window procedures never know which one runs.
#pragma once

#include <string>

#include "platform/file_dialog.h"
#include "platform/handles.h"
#include "platform/message_box.h"
#include "platform/window.h"

namespace platform {

class Surface;
struct Dialog_Template;

struct Message_Box_Request {
  Window owner;
  std::string text;
  const char* caption = nullptr;
  Box_Buttons buttons = Box_Buttons::ok;
  Box_Icon icon = Box_Icon::none;
};

enum class Window_Event {
  created, destroyed, text_changed, moved, shown, hidden, activated, menu_changed, painted,
  scroll_changed,  // a window scroll bar's range or position
};

// Sizes of the screen and of the parts that the front end draws around a window's client
// area. The layer computes client rectangles with them, so an on-screen front end gives
// its real ones and the two agree to the pixel. The defaults are the headless values.
struct Screen_Metrics {
  int screen_width = 1280, screen_height = 1024;
  int caption_height = 20, menu_height = 20, scroll_size = 16;
  int thick_frame = 4, thin_border = 1;
  int minimized_width = 160, minimized_height = 28;
};

class Front_End {
 public:
  virtual ~Front_End() = default;
  // Shows the box and returns the button pressed.
  virtual int message_box(const Message_Box_Request& request) = 0;
  // Runs the file dialog on the record; accept_chosen_file fills it for a choice.
  virtual bool file_dialog(File_Dialog_Record& record, bool save) = 0;
  // Shows the popup; returns the command chosen or 0.
  virtual int popup_menu(Menu menu, Point screen_point, Window owner) = 0;
  // Lets the user work in the dialog (its controls exist and its init message has been
  // sent) until end_dialog is called for it.
  virtual void run_dialog(Window dialog, const Dialog_Template& dialog_template) = 0;
  // The surface a window paints on, of the client size given.
  virtual Surface* paint_surface(Window window, int width, int height) = 0;
  // Waits for user input to reach the message queue; false when no more will come.
  virtual bool wait_for_input() = 0;
  // Something a person would see changed.
  virtual void window_event(Window window, Window_Event event) = 0;
  virtual Screen_Metrics metrics() const { return {}; }
  // A check or grey state of an item of the menu (or of its popups) changed.
  virtual void menu_changed(Menu) {}
  virtual void cursor_changed(Cursor) {}
};

// The front end in use; never null (the headless one until another is set).
Front_End& front_end();
// Sets the front end; null returns to the headless one. The caller keeps ownership.
void set_front_end(Front_End* front);

}  // namespace platform
