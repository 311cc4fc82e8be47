/*
 * Shared helpers for the shell's windows: splitting paths into folder and file name, finding a
 * child's client area as it would be without scroll bars, setting its scroll ranges from the image
 * size in Display_State, counting dyadic levels, and writing study, monitor and frame captions and
 * the warning box. The only state kept between calls is the counter that stops
 * set_child_scroll_ranges from running inside itself.
 */
#include "shell/child_routines.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <vector>

#include "platform/message_box.h"
#include "platform/paths.h"

namespace {

// Captions are read as into a buffer of 255 characters.
constexpr std::size_t caption_limit = 254;

// Cutting to 254 characters keeps every caption the shell reads back no longer than the buffer
// those captions are read into.
std::string read_caption(platform::Window window) {
  std::string text = platform::get_window_text(window);
  if (text.size() > caption_limit) text.resize(caption_limit);
  return text;
}

// Re-entry from the size message that a scroll bar shown or hidden sends.
int scroll_range_guard = 0;

}  // namespace

std::string path_file_name(std::string_view path) {
  const std::size_t cut = platform::last_separator(path);
  return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

std::string path_folder(std::string_view path) {
  const std::size_t cut = platform::last_separator(path);
  return cut == std::string_view::npos ? std::string() : std::string(path.substr(0, cut));
}

// Only '/' counts here, so a path that uses '\\' alone comes back whole.
std::string_view name_in_folder(std::string_view path) {
  const std::size_t cut = path.rfind('/');
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

// The scroll bars' widths are added back, so the ranges are worked out against the full area the
// image may fill.
void child_client_rect(platform::Window window, platform::Rect* rect) {
  *rect = platform::client_rect(window);
  const std::uint32_t style = platform::window_style(window);
  if (style & platform::style_hscroll) rect->bottom += platform::system_metric(platform::Metric::hscroll_height);
  if (style & platform::style_vscroll) rect->right += platform::system_metric(platform::Metric::vscroll_width);
}

void set_child_scroll_ranges(platform::Window window) {
  if (scroll_range_guard != 0) return;
  ++scroll_range_guard;
  platform::Rect rect;
  child_client_rect(window, &rect);
  // Showing or hiding a bar changes the client size, so a second pass works the ranges out again
  // from the real client rectangle. Example: an image 600 high in a client 400 high gives a
  // vertical range of 0..200.
  for (int pass = 0; pass < 2; ++pass) {
    const int vertical = std::max(0, Display_State.image_height - rect.bottom);
    const int horizontal = std::max(0, Display_State.image_width - rect.right);
    // A position past the new maximum is moved back by the new range, so the whole window is
    // repainted instead of only the part that scrolled in.
    if (platform::get_scroll_pos(window, platform::Bar::vertical) > vertical ||
        platform::get_scroll_pos(window, platform::Bar::horizontal) > horizontal)
      platform::invalidate_window(window, true);
    platform::set_scroll_range(window, platform::Bar::vertical, 0, vertical, true);
    platform::set_scroll_range(window, platform::Bar::horizontal, 0, horizontal, true);
    rect = platform::client_rect(window);
  }
  --scroll_range_guard;
}

// Example: n = 96 has 5 trailing zero bits and a bit length of 7, so min(5, 4) = 4; n = 512 gives
// min(9, 7) = 7.
int dyadic_levels(int n) {
  if (n <= 0) return 0;
  const auto u = static_cast<unsigned>(n);
  return std::min(std::countr_zero(u), static_cast<int>(std::bit_width(u)) - 3);
}

void set_study_title(platform::Window window, std::string_view path, const Slice_View& view) {
  // The caption is taken as the name without being written back to the caller's path.
  const std::string name = path.empty() ? read_caption(window) : path_file_name(path);
  std::string caption;
  if (view.process == 1) caption = "Process : ";
  caption += name;
  char wl[64];
  // The level is shown less 128, the same offset the window/level dialog puts on its level bar.
  std::snprintf(wl, sizeof wl, " W/L %d/%d", Display_State.window_width,
                static_cast<int>(Display_State.window_level - 128.0f));
  caption += wl;
  platform::set_window_text(window, caption);
}

void set_monitor_title(platform::Window window, std::string_view path, const Monitor_Slice& slice) {
  std::string caption = read_caption(window);
  const std::string number = std::to_string(slice.monitor_number);
  // Everything from the first place the monitor number appears is dropped, so the number and the
  // old file name are replaced. Example: "Monitor 3 : a.dcm" becomes "Monitor 3 : b.dcm". Without
  // the number in it, the whole caption is kept and the new text is added after it.
  const std::size_t at = caption.find(number);
  if (at != std::string::npos) caption.resize(at);
  caption += number + " : " + path_file_name(path);
  platform::set_window_text(window, caption);
}

void set_frame_title(platform::Window window, std::string_view name) {
  platform::set_window_text(window,
                            std::string(product_title) + " - " + (name.empty() ? "(untitled)" : std::string(name)));
}

void warn_box(platform::Window owner, const char* format, std::string_view name) {
  const std::string filler = name.empty() ? "(untitled)" : std::string(name);
  // The first call only measures the text. A negative result leaves a one-byte buffer, and so an
  // empty message.
  const int n = std::snprintf(nullptr, 0, format, filler.c_str());
  std::vector<char> text(static_cast<std::size_t>(std::max(n, 0)) + 1);
  std::snprintf(text.data(), text.size(), format, filler.c_str());
  platform::message_box(owner, text.data(), product_title, platform::Box_Buttons::ok, platform::Box_Icon::warning);
}
