#include "shell/bit_window_dialogs.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "images/display_conversion.h"
#include "platform/dib.h"
#include "shell/shell_state.h"

using platform::Lparam;
using platform::Lresult;
using platform::Window;
using platform::Wparam;

namespace {

enum : int { width_bar = 10, high_bar = 11, width_text = 12, high_text = 13 };
enum : int { wl_width_bar = 21, wl_level_bar = 22, wl_width_text = 23, wl_level_text = 24 };

// The value a scroll request gives a bar at v with the range min..max; `ends` says
// whether the top and bottom requests move the bar (to its ends) or are ignored.
int scrolled(Wparam wparam, int v, int min, int max, bool ends) {
  switch (platform::low_word(wparam)) {
    case platform::scroll_line_up:
      return std::max(min, v - 1);
    case platform::scroll_line_down:
      return std::min(max, v + 1);
    case platform::scroll_page_up:
      return std::max(min, v - 6);
    case platform::scroll_page_down:
      return std::min(max, v + 6);
    case platform::scroll_thumb_position:
    case platform::scroll_thumb_track:
      return std::clamp(static_cast<int>(platform::high_word(wparam)), min, max);
    case platform::scroll_top:
      return ends ? min : v;
    case platform::scroll_bottom:
      return ends ? max : v;
  }
  return v;
}

int bar_of(Lparam lparam) { return platform::control_id(platform::window_from(lparam)); }

void show_bar(Window dialog, int bar, int text, int value, int shown) {
  platform::set_item_scroll_pos(dialog, bar, value);
  platform::set_item_int(dialog, text, shown);
}

// Image size from the record, DIB row length (in bytes: a bitmap file's DIB may hold fewer
// than 8 bits a pixel, and the renderers must stay within its rows) and row count from its DIB.
template <class Record>
Dib_Geometry geometry_of(const Record& r) {
  return {r.width, std::abs(r.height), r.dib ? static_cast<int>(r.dib->stride()) : 0, r.dib ? r.dib->height() : 0};
}

// One bit-window dialog at a time: the record, the window, w and h, and (for 8-bit
// samples) the window at opening, a copy of the samples and the display as it was. The
// copy is the source of every rendering: a monitor's series slices keep their samples in
// the DIB's own bits, which each rendering overwrites.
struct Bit_Window_State {
  Window child;
  void* record = nullptr;
  int w = 0, h = 0;
  std::uint8_t low_at_opening = 0, high_at_opening = 0;
  std::vector<std::uint8_t> samples;
  std::vector<std::uint8_t> shown_at_opening;
  // A bitmap file's own picture while its DIB shows the drawn greys instead.
  std::unique_ptr<platform::Dib> own_picture;
} bits;

template <class Record>
Record* record_of() {
  return static_cast<Record*>(bits.record);
}

// True when the DIB shows each byte the renderers write as that grey, row by row from the
// top. A bitmap file's own DIB may have other bit counts, palettes or row orders.
bool shows_bytes_as_greys(const platform::Dib& dib) {
  const auto& palette = dib.palette();
  if (dib.header().bit_count != 8 || !dib.top_down() || palette.size() != 256) return false;
  for (int i = 0; i < 256; ++i)
    if (palette[i].red != i || palette[i].green != i || palette[i].blue != i) return false;
  return true;
}

// The display as it was at opening: a bitmap file's own picture back in its DIB.
template <class Record>
void restore_display(Record& r) {
  if (!r.dib) return;
  if (bits.own_picture) {
    r.dib->swap(*bits.own_picture);
    bits.own_picture.reset();
    r.dib_bits = r.dib->bits();
  }
  if (bits.shown_at_opening.size() == r.dib->bits_size())
    std::memcpy(r.dib->bits(), bits.shown_at_opening.data(), bits.shown_at_opening.size());
}

template <class Record, bool sixteen>
void render(Record& r, std::uint8_t low, std::uint8_t high) {
  if (!r.dib) return;
  if constexpr (sixteen) {
    Dib_Geometry g = geometry_of(r);
    if (r.pixels16 && r.pixels8) bits_to_dib_16(&g, r.pixels8, r.pixels16, low, high);
  } else {
    // The window of the opening shows what the window showed then; any other is drawn
    // from the samples as greys, which a bitmap file's DIB takes in an 8-bit grey layout
    // of the image's size (its own picture is kept for Cancel).
    if (low == bits.low_at_opening && high == bits.high_at_opening) return restore_display(r);
    if (bits.samples.empty()) return;
    if (!shows_bytes_as_greys(*r.dib) && !bits.own_picture) {
      if (r.pixels8 == r.dib->bits()) return;  // samples in the picture itself stay where they are
      platform::Dib_Header header = platform::grey_dib_header(r.width, std::abs(r.height));
      header.width = r.width;
      header.height = -std::abs(r.height);
      auto greys = platform::Dib::create(header, platform::grey_palette());
      if (!greys) return;
      r.dib->swap(*greys);
      bits.own_picture = std::move(greys);
      r.dib_bits = r.dib->bits();
    }
    Dib_Geometry g = geometry_of(r);
    bits_to_dib_8(&g, r.dib->bits(), bits.samples.data(), low, high);
  }
}

template <class Record>
void store(Record& r, std::uint8_t low, std::uint8_t high, bool repaint) {
  r.low_bit = low;
  r.high_bit = high;
  platform::set_window_record(bits.child, &r);
  if (repaint) platform::invalidate_window(bits.child, false);
}

// Number of 8-bit samples the renderers read, when the record's buffers hold them.
template <class Record>
std::size_t sample_count(const Record& r) {
  if (!r.pixels8 || r.width <= 0 || r.height == 0) return 0;
  const std::size_t n = static_cast<std::size_t>(r.width) * static_cast<std::size_t>(std::abs(r.height));
  if (r.pixels8 == r.dib_bits && (!r.dib || n > r.dib->bits_size())) return 0;
  return n;
}

template <class Record, bool sixteen>
void open_bits(Window dialog, Lparam lparam) {
  bits.child = platform::window_from(lparam);
  bits.record = platform::window_record(bits.child);
  Record* r = record_of<Record>();
  if (!r) {
    platform::end_dialog(dialog, 0);
    return;
  }
  bits.low_at_opening = r->low_bit;
  bits.high_at_opening = r->high_bit;
  bits.w = r->high_bit - r->low_bit;
  bits.h = r->high_bit;
  bits.samples.clear();
  bits.shown_at_opening.clear();
  bits.own_picture.reset();
  if constexpr (!sixteen) {
    if (const std::size_t n = sample_count(*r)) bits.samples.assign(r->pixels8, r->pixels8 + n);
    if (r->dib) bits.shown_at_opening.assign(r->dib->bits(), r->dib->bits() + r->dib->bits_size());
  }
  platform::set_item_scroll_range(dialog, width_bar, 0, 8);
  platform::set_item_scroll_range(dialog, high_bar, 0, sixteen ? 16 : 8);
  show_bar(dialog, width_bar, width_text, bits.w, bits.w);
  show_bar(dialog, high_bar, high_text, bits.h, bits.h);
}

template <class Record, bool sixteen>
void scroll_bits(Window dialog, Wparam wparam, Lparam lparam) {
  Record* r = record_of<Record>();
  const int bar = bar_of(lparam);
  if (!r || (bar != width_bar && bar != high_bar)) return;
  const bool on_width = bar == width_bar;
  int& v = on_width ? bits.w : bits.h;
  const int changed = scrolled(wparam, v, 0, on_width ? 8 : (sixteen ? 16 : 8), true);
  if (changed == v) return;
  v = changed;
  show_bar(dialog, bar, on_width ? width_text : high_text, v, v);
  if (bits.w > bits.h) {
    (on_width ? bits.h : bits.w) = v;
    show_bar(dialog, on_width ? high_bar : width_bar, on_width ? high_text : width_text, v, v);
  }
  const auto low = static_cast<std::uint8_t>(bits.w > bits.h ? 0 : bits.h - bits.w);
  const auto high = static_cast<std::uint8_t>(bits.h);
  render<Record, sixteen>(*r, low, high);
  store(*r, low, high, true);
}

template <class Record, bool sixteen, bool monitor>
Lresult bit_window_proc(Window dialog, unsigned message, Wparam wparam, Lparam lparam) {
  switch (message) {
    case platform::msg_init_dialog:
      open_bits<Record, sixteen>(dialog, lparam);
      return 1;
    case platform::msg_vscroll:
      scroll_bits<Record, sixteen>(dialog, wparam, lparam);
      return 1;
    case platform::msg_command:
      break;
    default:
      return 0;
  }
  Record* r = record_of<Record>();
  const int id = static_cast<int>(platform::low_word(wparam));
  if (sixteen || !r) {  // any command keeps the new window
    platform::end_dialog(dialog, 1);
    return 1;
  }
  if (id == platform::id_cancel) {
    restore_display(*r);
    store(*r, bits.low_at_opening, bits.high_at_opening, true);
    platform::end_dialog(dialog, 0);
    return 1;
  }
  if (id != platform::id_ok) return 0;
  const std::uint8_t low = r->low_bit, high = r->high_bit;
  if constexpr (monitor) {
    // The results take the windowed values and the bit count w that saving writes; the
    // window (0, w) shows them as they are.
    if (!bits.samples.empty()) {
      std::memcpy(r->pixels8, bits.samples.data(), bits.samples.size());
      bit_window_8_in_place(static_cast<int>(bits.samples.size()), r->pixels8, low, high);
    }
  } else {
    render<Record, false>(*r, low, high);
  }
  bits.own_picture.reset();  // the greys drawn stay
  store(*r, 0, static_cast<std::uint8_t>(bits.w), true);
  platform::end_dialog(dialog, 1);
  return 1;
}

// The window/level dialog's own values, for the life of the process, and what one
// opening needs to undo itself on Cancel: its values and the display bytes of every
// slice it rendered, as they were when it opened.
struct Window_Level_State {
  bool known = false;
  int width = 0, level = 0;
  int width_at_opening = 0, level_at_opening = 0;
  Window child;
  // Keyed by the display bytes: a window's own record shares them with its study slice.
  std::vector<std::pair<std::uint8_t*, std::vector<std::uint8_t>>> shown_at_opening;
} wl;

void render_window_level(Slice_View& view) {
  if (!view.pixels16 || !view.pixels8 || !view.dib || view.pixels8 != view.dib->bits()) return;
  const bool kept = std::any_of(wl.shown_at_opening.begin(), wl.shown_at_opening.end(),
                                [&](const auto& entry) { return entry.first == view.pixels8; });
  if (!kept)
    wl.shown_at_opening.emplace_back(view.pixels8,
                                     std::vector<std::uint8_t>(view.pixels8, view.pixels8 + view.dib->bits_size()));
  const Dib_Geometry g = geometry_of(view);
  apply_window_level(&g, view.pixels8, view.pixels16, view.pixel_offset, wl.width, static_cast<float>(wl.level));
}

// Cancel: the slices show again what they showed, and the dialog keeps its old values.
void undo_window_level() {
  for (auto& [display, bytes] : wl.shown_at_opening) std::memcpy(display, bytes.data(), bytes.size());
  wl.shown_at_opening.clear();
  wl.width = wl.width_at_opening;
  wl.level = wl.level_at_opening;
  platform::invalidate_window(wl.child, false);
}

}  // namespace

Lresult bit_window_study16_dlg_proc(Window dialog, unsigned message, Wparam wparam, Lparam lparam) {
  return bit_window_proc<Slice_View, true, false>(dialog, message, wparam, lparam);
}

Lresult bit_window_monitor16_dlg_proc(Window dialog, unsigned message, Wparam wparam, Lparam lparam) {
  return bit_window_proc<Monitor_Slice, true, true>(dialog, message, wparam, lparam);
}

Lresult bit_window_study8_dlg_proc(Window dialog, unsigned message, Wparam wparam, Lparam lparam) {
  return bit_window_proc<Slice_View, false, false>(dialog, message, wparam, lparam);
}

Lresult bit_window_monitor8_dlg_proc(Window dialog, unsigned message, Wparam wparam, Lparam lparam) {
  return bit_window_proc<Monitor_Slice, false, true>(dialog, message, wparam, lparam);
}

void reset_window_level_dialog() { wl = {}; }

Lresult window_level_dlg_proc(Window dialog, unsigned message, Wparam wparam, Lparam lparam) {
  switch (message) {
    case platform::msg_init_dialog:
      wl.child = platform::window_from(lparam);
      if (!wl.known) {
        wl.width = Display_State.window_width;
        wl.level = static_cast<int>(Display_State.window_level);
        wl.known = true;
      }
      wl.width_at_opening = wl.width;
      wl.level_at_opening = wl.level;
      wl.shown_at_opening.clear();
      platform::set_item_scroll_range(dialog, wl_width_bar, 1, 256);
      platform::set_item_scroll_range(dialog, wl_level_bar, 0, 256);
      show_bar(dialog, wl_width_bar, wl_width_text, wl.width, wl.width);
      show_bar(dialog, wl_level_bar, wl_level_text, wl.level, wl.level - 128);
      return 1;
    case platform::msg_vscroll: {
      const int bar = bar_of(lparam);
      if (bar != wl_width_bar && bar != wl_level_bar) return 1;
      const bool on_width = bar == wl_width_bar;
      int& v = on_width ? wl.width : wl.level;
      const int changed = scrolled(wparam, v, on_width ? 1 : 0, 256, false);
      if (changed == v) return 1;
      v = changed;
      show_bar(dialog, bar, on_width ? wl_width_text : wl_level_text, v, on_width ? v : v - 128);
      auto* view = static_cast<Slice_View*>(platform::window_record(wl.child));
      if (!view) return 1;
      render_window_level(*view);
      if (view->is_series)
        for (Slice_View& slice : Study_State.slices) render_window_level(slice);
      platform::set_window_record(wl.child, view);
      platform::invalidate_window(wl.child, false);
      return 1;
    }
    case platform::msg_command:
      if (platform::low_word(wparam) != platform::id_ok) {
        undo_window_level();
        platform::end_dialog(dialog, 0);
        return 1;
      }
      // Captions and logs read Display_State: it takes what the bars show.
      wl.shown_at_opening.clear();
      Display_State.window_width = wl.width;
      Display_State.window_level = static_cast<float>(wl.level);
      platform::end_dialog(dialog, 1);
      return 1;
  }
  return 0;
}
