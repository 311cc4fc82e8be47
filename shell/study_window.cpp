/*
 * Runs the MDI child window that shows one image or one slice of a study. The window procedure
 * sends creation, destruction, paint, keys, mouse, activation and menu commands to the helpers in
 * the anonymous namespace. Each window's record is a Slice_View bound to the window: at first the
 * window's own copy, kept in own_copies, and after paging an entry of Study_State.slices.
 * Display_State holds what every study window shares (window width and level, zoom centre and
 * modes, drag anchor, current view), so a drag or preset in one window sets what all of them
 * render with. Rendering turns the 16-bit samples into the 8-bit display pixels; painting then
 * copies the bitmap to the window.
 */
#include "shell/study_window.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>

#include "experiments/codec_state.h"
#include "images/current_image.h"
#include "images/display_conversion.h"
#include "pipeline/pipeline_buffers.h"
#include "platform/mdi.h"
#include "platform/menu.h"
#include "platform/message_box.h"
#include "platform/paint.h"
#include "platform/system.h"
#include "resources/resources.h"
#include "shell/child_routines.h"
#include "shell/child_scrolling.h"
#include "shell/run_support.h"
#include "shell/study_commands.h"

using namespace platform;

namespace {

// Menu commands this window handles itself; popup_menu_number names the menu resource whose first
// submenu is the right-click popup.
enum : int {
  command_wl_120_40 = 40095,
  command_wl_150_50 = 40096,
  command_wl_90_40 = 40097,
  command_process = 40104,
  command_zoom = 40109,
  command_wl_mode = 40110,
  command_original_size = 40112,
  command_prev_slice = 40113,
  command_next_slice = 40114,
  command_exit = 40119,
  popup_menu_number = 40103,
};

// Each window's own copy of its first record, freed with the window. Paging points the
// window at the study's records, so the copy is kept here rather than found through it.
std::map<std::uint64_t, std::unique_ptr<Slice_View>> own_copies;

// The record currently bound to the window: its own copy, or a series slice after paging. It may
// be null, because destroy_study_window unbinds it.
Slice_View* record_of(Window window) { return static_cast<Slice_View*>(window_record(window)); }

// Sizes are taken as the absolute value of the signed 16-bit fields; widening to int before
// std::abs keeps -32768 representable as 32768.
int magnitude(std::int16_t v) { return std::abs(static_cast<int>(v)); }

// Binds the view as the record of the window it names, then invalidates that window without
// erasing, so the next paint shows this view.
void bind_and_repaint(Slice_View* view) {
  if (!view) return;
  set_window_record(view->window, view);
  invalidate_window(view->window, false);
}

// Rewrites the 8-bit display pixels from the 16-bit samples with the shared width and level.
// Dib_Geometry carries the image size next to the bitmap size. Does nothing when any of the three
// buffers is missing.
void render_slice(Slice_View& view) {
  if (!view.pixels16 || !view.dib || !view.pixels8) return;
  Dib_Geometry g{magnitude(view.width), magnitude(view.height), view.dib->width(), view.dib->height()};
  apply_window_level(&g, view.pixels8, view.pixels16, view.pixel_offset, Display_State.window_width,
                     Display_State.window_level);
}

// Flips the Process flag and renews the title, because the caption shows the Process mark.
void toggle_process(Window window, Slice_View* view) {
  if (!view) return;
  view->process = !view->process;
  set_study_title(window, study_window_source_file(window), *view);
}

// Builds the window's own record. For an open study it takes the current slice's fields; otherwise
// it fills slice 0 and takes the path from the caption. It then sizes the window to the image and
// publishes the size and title to Display_State. Last, it either runs a pending comparison or
// resets the comparison region and codec peak for this image.
Lresult create_study_window(Window window) {
  auto own = std::make_unique<Slice_View>();
  Slice_View* view = own.get();
  view->own_block = view;
  Display_State.current_view = view;
  const auto index = static_cast<std::size_t>(Study_State.slice_index);
  // Taken from the study only when one is loaded and the slice index is in range; otherwise the
  // window is a single image. The buffer fields are assigned as they are, so this record and the
  // slice refer to the same buffers. That is why destroy_study_window releases only the series
  // slices when is_series is set.
  if (Pipeline_Buffers.slice_count != 0 && index < Study_State.slices.size()) {
    const Slice_View& slice = Study_State.slices[index];
    view->dib = slice.dib;
    view->pixels8 = slice.pixels8;
    view->pixels16 = slice.pixels16;
    view->dib_bits = slice.dib_bits;
    view->width = slice.width;
    view->height = slice.height;
    // Normalised to 0 or 1.
    view->compressible = slice.compressible ? 1 : 0;
    view->high_bit = slice.high_bit;
    view->low_bit = slice.low_bit;
    view->pixel_offset = slice.pixel_offset;
    view->sign_offset = slice.sign_offset;
    view->is_series = slice.is_series;
    view->process = slice.process;
    view->roi_mask = slice.roi_mask;
    view->source_path = slice.source_path;
    view->folder = slice.folder;
  } else {
    // Every single-image window is created titled with the path of its file.
    fill_slice_view(*view, 0);
    view->source_path = get_window_text(window);
    view->folder = path_folder(view->source_path);
  }
  view->window = window;
  // Bound before own_copies takes ownership. The copy is keyed by window id so that
  // destroy_study_window still finds it when the window's record is a series slice.
  set_window_record(window, view);
  own_copies[window.id] = std::move(own);

  // The popup is loaded once and shared by every study window.
  if (!is_menu(Display_State.popup_menu))
    Display_State.popup_menu = sub_menu(load_menu(resources::menu(popup_menu_number)), 0);

  // The window takes the size of its own slice.
  const int width = magnitude(view->width), height = magnitude(view->height);
  fit_child_to_image(window, width, height);
  invalidate_window(window, true);
  Display_State.image_width = static_cast<std::int16_t>(width);
  Display_State.image_height = static_cast<std::int16_t>(height);
  Display_State.title_text = view->source_path;

  // Without a pending comparison, the region covers the whole image and the sample peak follows
  // the high bit. Example: high_bit 12 gives max_sample 2^12 - 1 = 4095.
  if (Study_State.comparison_pending) {
    run_pending_comparison(window);
  } else {
    Image_Comparison.roi_x = 0;
    Image_Comparison.roi_y = 0;
    Image_Comparison.roi_width = static_cast<std::uint16_t>(width);
    Image_Comparison.roi_height = static_cast<std::uint16_t>(height);
    Codec_Buffers.peak_bits = view->high_bit;
    Codec_Buffers.max_sample = static_cast<float>(std::pow(2.0, view->high_bit) - 1.0);
  }
  return 0;
}

// A series window tears down the whole study: every slice is released and the slice lists and
// count are cleared. A single image releases only its own copy. In both cases current_view is
// dropped if it names this window's record or copy, the copy is freed, and the window is unbound.
void destroy_study_window(Window window) {
  Slice_View* view = record_of(window);
  auto own = own_copies.find(window.id);
  Slice_View* own_view = own == own_copies.end() ? nullptr : own->second.get();
  if (view && view->is_series) {
    const Slice_View* first = Study_State.slices.data();
    // current_view must be cleared while it still points into the vector; clear() would leave it
    // dangling.
    if (Display_State.current_view >= first && Display_State.current_view < first + Study_State.slices.size())
      Display_State.current_view = nullptr;
    for (Slice_View& slice : Study_State.slices) release_slice_view(slice);
    Study_State.slices.clear();
    Study_State.slice_files.clear();
    Pipeline_Buffers.slice_count = 0;
  } else if (own_view) {
    release_slice_view(*own_view);
  }
  if (Display_State.current_view == view || Display_State.current_view == own_view)
    Display_State.current_view = nullptr;
  if (own != own_copies.end()) own_copies.erase(own);
  set_window_record(window, nullptr);
  mark_study_processed(window, false);
}

// How far the zoom square's corner may move into an image along one axis: until the
// zoomed image's far edge meets the window's (or the square's, in a window larger than
// it), so that some of the image is always in view; never beyond the 256 of a 512-pixel
// image. `painted` is the size the whole square is painted at.
int zoom_pan_limit(int image, int painted, int client) {
  // A window wider than the painted square sees only the square, so the client is capped at the
  // painted size.
  const int in_view = std::clamp(client, 0, painted);
  // Rounds up the number of source pixels the visible part covers. Callers pass at least 512, so
  // there is no division by zero. Example: client 400, painted 512 gives (400*256 + 511) / 512 =
  // 200.
  const int source_in_view = (in_view * 256 + painted - 1) / painted;
  // Example: image 300 with 200 source pixels in view lets the corner move 100. An image no larger
  // than the view clamps to 0.
  return std::clamp(image - source_in_view, 0, 256);
}

// The size the whole 256 x 256 square is painted at along one axis: the bitmap's place,
// but never less than twice the square, so that a small image is doubled, not squeezed.
int zoom_painted_size(int bitmap) { return std::max(bitmap, 512); }

// The zoom centre this window's view shows: the shared centre, kept within the pan limits
// of the window's own image and client. Every study window shares the centre, so a paint
// only reads this; a drag in the window writes it back.
Point shown_zoom_centre(Window window, const Slice_View& view) {
  // The centre is the middle of the 256 square. A centre of 128 puts the square's corner at the
  // image origin, and 128 + reach puts it at the farthest allowed corner.
  const Rect client = client_rect(window);
  const int reach_x = zoom_pan_limit(magnitude(view.width), zoom_painted_size(view.dib->width()), client.width());
  const int reach_y = zoom_pan_limit(magnitude(view.height), zoom_painted_size(view.dib->height()), client.height());
  return {std::clamp(Display_State.zoom_centre_x, 128, 128 + reach_x),
          std::clamp(Display_State.zoom_centre_y, 128, 128 + reach_y)};
}

// The window's background wherever the picture painted from (0, 0) does not reach.
void erase_beyond(Window window, int painted_width, int painted_height) {
  const Rect client = client_rect(window);
  // When the painted part covers the whole client, no erase message is sent.
  if (painted_width < client.width() || painted_height < client.height()) send_message(window, msg_erase_background);
}

// Paints nothing between begin_paint and end_paint unless an image is present and the window has a
// record with a bitmap. Zoomed, it stretches the source square around the shown centre to the
// painted size, cut at the image edges. Otherwise it blits the bitmap from the scroll position.
// Once the zoomed paint has run, zoom_drawn keeps it running; only command_original_size clears
// zoom_drawn.
void paint_study_window(Window window) {
  const Slice_View* view = record_of(window);
  Device_Context dc = begin_paint(window);
  if (Current_Image.image_present && view && view->dib) {
    Device_Context memory = create_memory_dc();
    memory.select_dib(view->dib);
    const int width = view->dib->width(), height = view->dib->height();
    if (Display_State.zoom || Display_State.zoom_drawn) {
      // The square is cut at the image's edges. The shared centre is kept within the
      // bounds every window shares; this window's narrower ones stay its own, so its
      // paint moves no other window's view.
      const int painted_width = zoom_painted_size(width), painted_height = zoom_painted_size(height);
      // 128 to 384 is the centre range of a 512-pixel image, whose pan limit is 256.
      Display_State.zoom_centre_x = std::clamp(Display_State.zoom_centre_x, 128, 384);
      Display_State.zoom_centre_y = std::clamp(Display_State.zoom_centre_y, 128, 384);
      const Point centre = shown_zoom_centre(window, *view);
      const int left = centre.x - 128, top = centre.y - 128;
      // Example: width 300 and centre 228 give left 100, across = 300 - 100 = 200, and shown_width
      // = 200 * 512 / 256 = 400.
      const int across = std::clamp(magnitude(view->width) - left, 0, 256);
      const int down = std::clamp(magnitude(view->height) - top, 0, 256);
      const int shown_width = across * painted_width / 256, shown_height = down * painted_height / 256;
      erase_beyond(window, shown_width, shown_height);
      // The stretch is skipped when no image pixel lies inside the square.
      if (across > 0 && down > 0) dc.stretch_blit(0, 0, shown_width, shown_height, memory, left, top, across, down);
      Display_State.zoom_drawn = 1;
    } else {
      // Unzoomed, the bitmap is copied from the scroll position, and the erase is needed only
      // where the image ends inside the client.
      const int x = get_scroll_pos(window, Bar::horizontal), y = get_scroll_pos(window, Bar::vertical);
      erase_beyond(window, width - x, height - y);
      dc.blit(0, 0, width, height, memory, x, y);
      Display_State.zoom_drawn = 0;
    }
  }
  end_paint(window, dc);
}

// A zoom drag moves the view of the window dragged in: the shared centre starts from
// where this window shows it and stays within the window's pan limits, so that a drag
// back moves the picture at once.
void drag_zoom_centre(Window window, int x, int y) {
  // Snaps the shared centre to what this window shows, then moves it by half the mouse travel on
  // each axis, then snaps it again. Example: a 20-pixel move to the right adds 10 to the centre.
  // Slack from another window's wider limits is dropped first, so reversing the drag moves the
  // picture at once.
  const Slice_View* view = record_of(window);
  auto keep_in_view = [&] {
    if (!view || !view->dib) return;
    const Point shown = shown_zoom_centre(window, *view);
    Display_State.zoom_centre_x = shown.x;
    Display_State.zoom_centre_y = shown.y;
  };
  keep_in_view();
  Display_State.zoom_centre_x += (x - Display_State.anchor_x) / 2;
  Display_State.zoom_centre_y += (y - Display_State.anchor_y) / 2;
  Display_State.anchor_x = Display_State.zoom_centre_x;
  Display_State.anchor_y = Display_State.zoom_centre_y;
  keep_in_view();
}

Lresult mouse_message(Window window, unsigned message, Wparam wparam, Lparam lparam) {
  // Signed halves, so points left of or above the client come out negative.
  const int x = signed_low_word(static_cast<std::uintptr_t>(lparam));
  const int y = signed_high_word(static_cast<std::uintptr_t>(lparam));
  switch (message) {
    case msg_left_button_down:
      // Starts a drag from this point with this window's record as the current view.
      Display_State.anchor_x = Display_State.last_x = x;
      Display_State.anchor_y = Display_State.last_y = y;
      Display_State.current_view = record_of(window);
      Display_State.button_down = 1;
      send_message(window, msg_paint, wparam, lparam);
      return 0;
    case msg_left_button_up:
      if (Display_State.button_down) {
        Display_State.button_down = 0;
        // On release, the view is bound back to its window and repainted.
        bind_and_repaint(Display_State.current_view);
      }
      return 0;
    case msg_mouse_move: {
      // A move without the left button ends the drag, so a button released outside the window does
      // not keep dragging.
      if (!(wparam & mouse_left_button)) Display_State.button_down = 0;
      if (Display_State.button_down && Display_State.wl_mouse) {
        Display_State.last_x = x;
        Display_State.last_y = y;
        const int dx = x - Display_State.anchor_x, dy = y - Display_State.anchor_y;
        // Takes effect only after more than 5 pixels of travel. Each 5 pixels changes width
        // (horizontal) or level (vertical) by 1, using integer division before the float
        // conversion. Example: dx 17 and dy -12 give width +3 and level -2.
        if (std::abs(dy) > 5 || std::abs(dx) > 5) {
          Display_State.window_width += dx / 5;
          Display_State.window_level += static_cast<float>(dy / 5);
          if (Display_State.window_level > 256.0f) Display_State.window_level = 246.0f;
          if (Display_State.window_level < 0.0f) Display_State.window_level = 0.0f;
          if (Display_State.window_width < 1) Display_State.window_width = 2;
          if (Display_State.window_width > 256) Display_State.window_width = 256;
          // The pixels are rendered with the new values before the view is bound and repainted.
          rerender_window_level(window, Display_State.current_view);
          bind_and_repaint(Display_State.current_view);
          // The anchor moves only after a change is applied, so moves below the threshold add up
          // until they pass it.
          Display_State.anchor_x = Display_State.last_x;
          Display_State.anchor_y = Display_State.last_y;
        }
      }
      // In zoom mode the centre moves only when the mouse is not in window/level mode. Either way
      // the current view is pointed at this window and repainted.
      if (Display_State.button_down && Display_State.zoom) {
        if (!Display_State.wl_mouse) drag_zoom_centre(window, x, y);
        if (Display_State.current_view) Display_State.current_view->window = window;
        bind_and_repaint(Display_State.current_view);
        send_message(window, msg_paint);
      }
      return 0;
    }
    case msg_right_button_up: {
      const Slice_View* view = record_of(window);
      const Menu popup = Display_State.popup_menu;
      // The check marks are set from the current state just before the popup opens; the popup
      // needs screen coordinates.
      check_menu_item(popup, command_process, view && view->process);
      check_menu_item(popup, command_wl_mode, Display_State.wl_mouse != 0);
      check_menu_item(popup, command_zoom, Display_State.zoom != 0);
      check_menu_item(popup, command_original_size, Display_State.original_size != 0);
      const Point screen = client_to_screen(window, {x, y});
      track_popup_menu(popup, popup_right_button, screen.x, screen.y, window);
      return default_mdi_child_proc(window, message, wparam, lparam);
    }
    case msg_mouse_wheel:
      // Holding the right button while turning the wheel toggles Process first. Wheel forward
      // pages to the next slice, backward to the previous one.
      if (low_word(wparam) & mouse_right_button) send_message(window, msg_char, 'p');
      send_message(window, msg_char, signed_high_word(wparam) > 0 ? 'x' : 'z');
      return default_mdi_child_proc(window, message, wparam, lparam);
  }
  return 0;
}

Lresult character(Window window, Wparam wparam, Lparam lparam) {
  Slice_View* view = record_of(window);
  Display_State.current_view = view;
  switch (wparam) {
    case 'x':
    case 'z':
      // Paging works only for a series record in a non-empty study. show_study_slice binds the
      // window to the new slice, so current_view follows it there.
      if (view && view->is_series && !Study_State.slices.empty()) {
        show_study_slice(Study_State.slice_index + (wparam == 'x' ? 1 : -1));
        Display_State.current_view = &Study_State.slices[static_cast<std::size_t>(Study_State.slice_index)];
      }
      return default_mdi_child_proc(window, msg_char, wparam, lparam);
    case 'p':
      toggle_process(window, view);
      return 0;
    case 'm':
    case 'n':
      if (Sequence_Monitor.count > 0) on_sequence_monitor_key(window, static_cast<unsigned>(wparam));
      return 0;
    default:
      return default_mdi_child_proc(window, msg_char, wparam, lparam);
  }
}

// Sets the shared width and level, then renders and repaints this window's record. With no record,
// only the shared values change.
void window_level_preset(Window window, int width, float level) {
  Display_State.window_width = width;
  Display_State.window_level = level;
  Slice_View* view = record_of(window);
  Display_State.current_view = view;
  if (!view) return;
  view->window = window;
  rerender_window_level(window, view);
  bind_and_repaint(view);
}

Lresult study_command(Window window, Wparam wparam, Lparam lparam) {
  Slice_View* view = record_of(window);
  Display_State.current_view = view;
  switch (wparam) {
    case command_wl_120_40:
      window_level_preset(window, 120, 168.0f);
      return 0;
    case command_wl_150_50:
      window_level_preset(window, 150, 178.0f);
      return 0;
    case command_wl_90_40:
      window_level_preset(window, 90, 168.0f);
      return 0;
    case command_process:
      toggle_process(window, view);
      return 0;
    // Zoom turns off window/level dragging and clears original size. It is a no-op when zoom is
    // already on, apart from the dragging mode.
    case command_zoom:
      Display_State.wl_mouse = 0;
      if (Display_State.zoom) return 0;
      Display_State.zoom = 1;
      Display_State.original_size = 0;
      if (view) view->window = window;
      bind_and_repaint(view);
      send_message(window, msg_paint);
      return 0;
    case command_wl_mode:
      Display_State.wl_mouse = !Display_State.wl_mouse;
      return 0;
    // Leaves zoom and zoom_drawn cleared, so the paint goes unzoomed, and sets mouse drags back to
    // window/level.
    case command_original_size:
      if (Display_State.original_size) return 0;
      Display_State.original_size = 1;
      Display_State.zoom = 0;
      Display_State.zoom_drawn = 0;
      Display_State.wl_mouse = 1;
      if (view) view->window = window;
      bind_and_repaint(view);
      send_message(window, msg_paint);
      return 0;
    // Paging goes through the same key handling as the keyboard and wheel.
    case command_prev_slice:
      send_message(window, msg_char, 'z');
      return 0;
    case command_next_slice:
      send_message(window, msg_char, 'x');
      return 0;
    case command_exit:
      send_message(window, msg_close);
      exit_process(0);
      return 0;
    // The remaining commands go by group to their handlers in study_commands.h; any other
    // identifier returns 0.
    case 40086:
    case 40058:
    case 40121:
    case 40122:
    case 40123:
    case 40125:
      return on_run_chain_command(window, wparam, lparam);
    case 40088:
    case 40107:
      return on_saved_results_command(window, wparam, lparam);
    case 40015:
    case 40016:
    case 40029:
    case 40059:
    case 40060:
    case 40061:
    case 40064:
    case 40065:
    case 40066:
    case 40067:
    case 40083:
      return on_single_image_command(window, wparam, lparam);
    case 40070:
      return on_enhancement_comparison_command(window, wparam, lparam);
    case 40072:
    case 40073:
      return on_sequence_monitor_command(window, wparam, lparam);
    case 40011:
    case 40018:
    case 40024:
    case 40025:
    case 40028:
    case 40032:
    case 40033:
      return on_compression_command(window, wparam, lparam);
    case 40030:
    case 40031:
      return on_quality_command(window, wparam, lparam);
    default:
      return 0;
  }
}

// Makes the window's record current and publishes its size. When lparam names this window as the
// one being activated, the frame gets the open-image menus and this window's file name as its
// title. Otherwise the initial menus are installed.
void activate(Window window, Lparam lparam) {
  Slice_View* view = record_of(window);
  Display_State.current_view = view;
  if (view) {
    Display_State.image_width = static_cast<std::int16_t>(magnitude(view->width));
    Display_State.image_height = static_cast<std::int16_t>(magnitude(view->height));
  }
  // The child's parent is the MDI client, whose parent is the frame.
  const Window frame = parent_of(parent_of(window));
  if (window_from(lparam) == window) {
    send_message(parent_of(window), msg_mdi_set_menu, static_cast<Wparam>(Shell_Windows.menu_open.id),
                 static_cast<Lparam>(Shell_Windows.window_menu_open.id));
    // The caption carries the Process mark and " W/L w/l": the names come from the file.
    Display_State.title_text = study_window_source_file(window);
    Display_State.file_title = path_file_name(Display_State.title_text);
    set_frame_title(frame, Display_State.file_title);
  } else {
    send_message(parent_of(window), msg_mdi_set_menu, static_cast<Wparam>(Shell_Windows.menu_init.id),
                 static_cast<Lparam>(Shell_Windows.window_menu_init.id));
  }
  draw_menu_bar(frame);
}

}  // namespace

void rerender_window_level(Window window, Slice_View* view) {
  if (!view) return;
  // For a series every slice is rendered, so paging later shows the new level without rendering
  // again. Only the shown slice's window is retitled, and only if it is still a window.
  if (view->is_series) {
    for (Slice_View& slice : Study_State.slices) render_slice(slice);
    const auto index = static_cast<std::size_t>(Study_State.slice_index);
    if (index < Study_State.slices.size()) {
      Slice_View& shown = Study_State.slices[index];
      if (is_window(shown.window)) set_study_title(shown.window, shown.source_path, Study_State.slices.back());
    }
  } else {
    // A single image renders itself, is pointed at this window and is retitled.
    render_slice(*view);
    view->window = window;
    set_study_title(window, view->source_path, *view);
  }
}

void show_study_slice(int index) {
  const int count = static_cast<int>(Study_State.slices.size());
  if (count == 0) return;
  // Wraps in both directions. Example: count 10 maps -1 to ((-1 % 10) + 10) % 10 = 9, and 10 to 0.
  index = ((index % count) + count) % count;
  Study_State.slice_index = index;
  const auto i = static_cast<std::size_t>(index);
  // The path is empty when no file is listed for the slice.
  const std::string& path = i < Study_State.slice_files.size() ? Study_State.slice_files[i] : std::string();
  // Only monitors that show this same study follow the page.
  for (auto& monitor : Study_State.monitors)
    if (monitor_of_open_study(monitor)) show_monitor_slice(monitor, i);
  Slice_View& slice = Study_State.slices[i];
  // The monitors have already moved when a slice without a live window returns here.
  if (!is_window(slice.window)) return;
  set_study_title(slice.window, path, slice);
  set_window_record(slice.window, &slice);
  invalidate_window(slice.window, false);
}

bool monitor_of_open_study(const std::vector<Monitor_Slice>& monitor) {
  const auto& slices = Study_State.slices;
  // A monitor matches only when it has exactly one entry per slice and every file name agrees.
  if (slices.empty() || monitor.size() != slices.size()) return false;
  for (std::size_t i = 0; i < slices.size(); ++i) {
    const std::string file = i < Study_State.slice_files.size() ? Study_State.slice_files[i] : std::string();
    if (name_in_folder(monitor[i].file) != name_in_folder(file)) return false;
    // A study opened again may spell its folder otherwise; the system is asked once for
    // the slices of one folder.
    const bool asked = i > 0 && monitor[i].folder == monitor[i - 1].folder && slices[i].folder == slices[i - 1].folder;
    if (!asked && !same_folder(monitor[i].folder, slices[i].folder)) return false;
  }
  return true;
}

void show_monitor_slice(std::vector<Monitor_Slice>& monitor, std::size_t index) {
  // An index beyond the monitor is ignored.
  if (index >= monitor.size()) return;
  Monitor_Slice& shown = monitor[index];
  set_window_record(shown.window, &shown);
  set_monitor_title(shown.window, shown.file, shown);
  invalidate_window(shown.window, false);
}

Lresult study_wnd_proc(Window window, unsigned message, Wparam wparam, Lparam lparam) {
  // handle_view_message sees every message first; when it reports the message handled, its result
  // is returned.
  if (Lresult result = 0; handle_view_message(window, message, wparam, lparam, &result)) return result;
  switch (message) {
    case msg_create:
      return create_study_window(window);
    case msg_destroy:
      destroy_study_window(window);
      return 0;
    case msg_paint:
      paint_study_window(window);
      return 0;
    case msg_close:
    case msg_query_end_session:
      // Cancel keeps the window open by returning 0. OK clears the file title and frame caption
      // before the default close.
      if (message_box(window, "OK to close window and exit application?", "Closing", Box_Buttons::ok_cancel,
                      Box_Icon::question) != box_ok)
        return 0;
      Display_State.file_title.clear();
      set_frame_title(parent_of(parent_of(window)), "");
      return default_mdi_child_proc(window, message, wparam, lparam);
    case msg_char:
      return character(window, wparam, lparam);
    case msg_left_button_down:
    case msg_left_button_up:
    case msg_mouse_move:
    case msg_right_button_up:
    case msg_mouse_wheel:
      return mouse_message(window, message, wparam, lparam);
    case msg_mdi_activate:
      activate(window, lparam);
      return 0;
    case msg_command:
      return study_command(window, wparam, lparam);
    default:
      return default_mdi_child_proc(window, message, wparam, lparam);
  }
}

std::string study_window_source_file(Window window) {
  // Empty when the window has no record.
  const Slice_View* view = study_record(window);
  return view ? view->source_path : std::string();
}

std::string study_window_file_name(Window window) { return path_file_name(study_window_source_file(window)); }

void keep_image_folder(Window window, const std::string& folder) {
  Slice_View* view = record_of(window);
  // Only a single image takes the folder; a series keeps its folder per slice.
  if (view && !view->is_series) view->folder = folder;
}
