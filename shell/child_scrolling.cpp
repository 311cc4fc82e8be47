/*
 * Scrolling for MDI child views. handle_view_message is the entry point: a size message resets the
 * scroll ranges, arrow and paging keys become posted scroll messages, and scroll messages move the
 * window contents by a step worked out from the client size. It returns false for any other
 * message, so the caller's own handling runs. fit_child_to_image sizes a window that is not zoomed
 * around its image.
 */
#include "shell/child_scrolling.h"

#include <algorithm>

#include "platform/mdi.h"
#include "shell/child_routines.h"
#include "shell/shell_state.h"

using namespace platform;

// Line steps are a sixteenth of the client plus one, and page steps half of it plus one, never
// less than one. Example: a client 400 high gives 26 a line and 201 a page. Thumb requests move
// straight to the thumb.
int scroll_step(unsigned code, int client, int position, int thumb) {
  switch (code) {
    case scroll_line_up:
      return std::min(-client / 16 + 1, -1);
    case scroll_line_down:
      return std::max(client / 16 + 1, 1);
    case scroll_page_up:
      return std::min(-client / 2 + 1, -1);
    case scroll_page_down:
      return std::max(client / 2 + 1, 1);
    case scroll_thumb_position:
    case scroll_thumb_track:
      return thumb - position;
    default:
      return 0;
  }
}

void scroll_child(Window window, unsigned message, Wparam wparam) {
  const bool horizontal = message == msg_hscroll;
  const Bar bar = horizontal ? Bar::horizontal : Bar::vertical;
  const Rect client = client_rect(window);
  int min = 0, max = 0;
  get_scroll_range(window, bar, &min, &max);
  const int position = get_scroll_pos(window, bar);
  const int step = scroll_step(low_word(wparam), horizontal ? client.width() : client.height(), position,
                               static_cast<int>(high_word(wparam)));
  // std::max keeps the clamp valid when the range is reversed.
  const int moved = std::clamp(position + step, min, std::max(min, max));
  if (moved == position) return;
  // The contents move the opposite way to the bar. Moving the bar down by 26 shifts the picture up
  // by 26.
  if (horizontal)
    scroll_window(window, position - moved, 0);
  else
    scroll_window(window, 0, position - moved);
  set_scroll_pos(window, bar, moved, true);
}

void post_scroll_for_key(Window window, unsigned message, Wparam key) {
  const bool down = message == msg_key_down;
  unsigned scroll = 0, code = 0;
  // Home and End page sideways rather than jumping to the ends.
  switch (key) {
    case key_page_up:
      scroll = msg_vscroll, code = scroll_page_up;
      break;
    case key_page_down:
      scroll = msg_vscroll, code = scroll_page_down;
      break;
    case key_end:
      scroll = msg_hscroll, code = scroll_page_down;
      break;
    case key_home:
      scroll = msg_hscroll, code = scroll_page_up;
      break;
    case key_left:
      scroll = msg_hscroll, code = scroll_line_up;
      break;
    case key_up:
      scroll = msg_vscroll, code = scroll_line_up;
      break;
    case key_right:
      scroll = msg_hscroll, code = scroll_line_down;
      break;
    case key_down:
      scroll = msg_vscroll, code = scroll_line_down;
      break;
    default:
      return;
  }
  // Releasing a key posts scroll_end instead of another step, so each press moves the view only
  // once.
  post_message(window, scroll, down ? code : static_cast<unsigned>(scroll_end), 0);
}

bool handle_view_message(Window window, unsigned message, Wparam wparam, Lparam lparam, Lresult* result) {
  switch (message) {
    case msg_size:
      set_child_scroll_ranges(window);
      *result = default_mdi_child_proc(window, message, wparam, lparam);
      return true;
    case msg_key_down:
    case msg_key_up:
      post_scroll_for_key(window, message, wparam);
      *result = default_mdi_child_proc(window, message, wparam, lparam);
      return true;
    case msg_hscroll:
    case msg_vscroll:
      scroll_child(window, message, wparam);
      *result = 0;
      return true;
    default:
      return false;
  }
}

void fit_child_to_image(Window window, int width, int height) {
  // A zoomed window keeps its size, so only its scroll ranges follow the image.
  if (is_zoomed(window)) {
    set_child_scroll_ranges(window);
    return;
  }
  // The rectangle grows from the image size to the window size that gives such a client area under
  // the child style. Position and z-order stay as they are.
  const Rect r = adjust_window_rect({0, 0, width, height}, Shell_Windows.child_style, true);
  set_window_position(window, 0, 0, r.width() + 2, r.height() + 8, position_no_move | position_no_z_order);
}
