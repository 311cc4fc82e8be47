/*
 * Draws on surfaces for windows. A Device_Context wraps either a window's surface, handed out by
 * the front end, or no surface at all for a memory context, whose selected DIB serves as a blit
 * source. Raster is the headless surface: a row-major pixel array plus a list of text items.
 * begin_paint clears a window's invalid and erase marks, sends the erase message when one was
 * pending and returns a context; end_paint drops the context and tells the front end the window
 * was painted.
 */
#include "platform/paint.h"

#include <algorithm>
#include <cstdlib>

#include "platform/front_end.h"
#include "platform/window_internal.h"

namespace platform {

Raster::Raster(int width, int height, Colour fill_colour) { resize(width, height, fill_colour); }

// Negative sizes become 0; every pixel takes the fill colour and the recorded texts are dropped.
void Raster::resize(int width, int height, Colour fill_colour) {
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
  pixels_.assign(static_cast<std::size_t>(width_) * height_, fill_colour);
  texts_.clear();
}

void Raster::fill(Rect rect, Colour colour) {
  // Clips the rectangle to the raster; a rectangle wholly above or below gives t >= b, and the
  // loop then draws nothing.
  const int l = std::max(rect.left, 0), t = std::max(rect.top, 0);
  const int r = std::min(rect.right, width_), b = std::min(rect.bottom, height_);
  if (l >= r) return;  // wholly left or right of the raster
  for (int y = t; y < b; ++y)
    std::fill(pixels_.begin() + static_cast<std::ptrdiff_t>(y) * width_ + l,
              pixels_.begin() + static_cast<std::ptrdiff_t>(y) * width_ + r, colour);
}

void Raster::set_pixel(int x, int y, Colour colour) {
  if (x >= 0 && y >= 0 && x < width_ && y < height_) pixels_[static_cast<std::size_t>(y) * width_ + x] = colour;
}

// Text is recorded, not rasterised, and its colour is not kept.
void Raster::text(int x, int y, const std::string& text, Colour) { texts_.push_back({x, y, text}); }

Colour Raster::pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  return pixels_[static_cast<std::size_t>(y) * width_ + x];
}

const Raster* window_raster(Window window) {
  const internal::Window_Data* data = internal::find(window);
  return data ? data->raster.get() : nullptr;
}

// Moves through the assignment below: the moved-from context ends with no surface, no memory flag
// and no DIB, so valid() is false for it; its brush stays.
Device_Context::Device_Context(Device_Context&& other) noexcept { *this = std::move(other); }

Device_Context& Device_Context::operator=(Device_Context&& other) noexcept {
  if (this != &other) {
    surface_ = other.surface_;
    memory_ = other.memory_;
    dib_ = other.dib_;
    brush_ = other.brush_;
    other.surface_ = nullptr;
    other.memory_ = false;
    other.dib_ = nullptr;
  }
  return *this;
}

Device_Context::~Device_Context() = default;

// The DIB is only pointed to; the context neither copies nor frees it.
const Dib* Device_Context::select_dib(const Dib* dib) {
  const Dib* old = dib_;
  dib_ = dib;
  return old;
}

bool Device_Context::blit(int x, int y, int w, int h, const Device_Context& source, int sx, int sy) {
  return stretch_blit(x, y, w, h, source, sx, sy, w, h);
}

bool Device_Context::stretch_blit(int x, int y, int w, int h, const Device_Context& source, int sx, int sy, int sw,
                                  int sh) {
  const Dib* dib = source.dib_;
  // Fails without a target surface, without a DIB in the source or on an empty size; otherwise it
  // returns true even when nothing lands on the surface.
  if (!surface_ || !dib || w <= 0 || h <= 0 || sw <= 0 || sh <= 0) return false;
  // Only destination pixels on the surface are computed.
  const int x0 = std::max(0, -x), y0 = std::max(0, -y);
  const int x1 = std::min(w, surface_->width() - x), y1 = std::min(h, surface_->height() - y);
  for (int dy = y0; dy < y1; ++dy) {
    // Nearest-pixel scaling by integer division, done in long long so that dy * sh cannot
    // overflow. Example: h 4 and sh 2 map rows 0, 1, 2, 3 to source rows sy, sy, sy + 1, sy + 1.
    const long long src_y = sy + static_cast<long long>(dy) * sh / h;
    if (src_y < 0 || src_y >= dib->height()) continue;
    for (int dx = x0; dx < x1; ++dx) {
      const long long src_x = sx + static_cast<long long>(dx) * sw / w;
      if (src_x < 0 || src_x >= dib->width()) continue;
      surface_->set_pixel(x + dx, y + dy, dib->pixel_rgb(static_cast<int>(src_x), static_cast<int>(src_y)));
    }
  }
  return true;
}

Brush Device_Context::select_brush(Brush brush) {
  const Brush old = brush_;
  brush_ = brush;
  return old;
}

void Device_Context::rectangle(int left, int top, int right, int bottom) {
  // Empty or inverted rectangles draw nothing. With right and bottom exclusive, rectangle(0, 0, 3,
  // 3) outlines rows 0 and 2 and columns 0 and 2, leaving one pixel in the brush colour.
  if (!surface_ || right <= left || bottom <= top) return;
  surface_->fill({left, top, right, bottom}, brush_.colour);
  surface_->fill({left, top, right, top + 1}, colour_black);
  surface_->fill({left, bottom - 1, right, bottom}, colour_black);
  surface_->fill({left, top, left + 1, bottom}, colour_black);
  surface_->fill({right - 1, top, right, bottom}, colour_black);
}

void Device_Context::fill_rect(Rect rect, Brush brush) {
  if (surface_) surface_->fill(rect, brush.colour);
}

void Device_Context::set_pixel(int x, int y, Colour colour) {
  if (surface_) surface_->set_pixel(x, y, colour);
}

void Device_Context::line(int x0, int y0, int x1, int y1, Colour colour) {
  if (!surface_) return;
  // Bresenham; the last point is not drawn.
  const int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
  const int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
  int err = dx + dy;
  // Example (0,0) to (3,1): dx 3, dy -1, err 2; the loop draws (0,0), (1,0), (2,1) and stops at
  // (3,1). Equal end points draw nothing.
  while (x0 != x1 || y0 != y1) {
    surface_->set_pixel(x0, y0, colour);
    const int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y0 += sy;
    }
  }
}

void Device_Context::text(int x, int y, const std::string& text, Colour colour) {
  if (surface_) surface_->text(x, y, text, colour);
}

Device_Context get_window_dc(Window window) {
  Device_Context dc;
  // An unknown window gives a context with no surface.
  if (!is_window(window)) return dc;
  const Rect r = client_rect(window);
  // The front end sizes the surface to the client area and may return null, which leaves the
  // context invalid.
  dc.surface_ = front_end().paint_surface(window, r.width(), r.height());
  return dc;
}

Device_Context begin_paint(Window window, Rect* paint_rect) {
  internal::Window_Data* data = internal::find(window);
  if (!data) return {};
  // erase is read before both marks are cleared, so the erase message goes out once; an
  // invalidation made by its handler stays set.
  const bool erase = data->erase;
  data->invalid = false;
  data->erase = false;
  if (paint_rect) *paint_rect = client_rect(window);
  if (erase) send_message(window, msg_erase_background);
  return get_window_dc(window);
}

void end_paint(Window window, Device_Context& context) {
  // Replacing the context drops its surface before the front end is told.
  context = Device_Context();
  if (is_window(window)) front_end().window_event(window, Window_Event::painted);
}

Device_Context create_memory_dc() {
  Device_Context dc;
  // A memory context has no surface, so its drawing calls do nothing, but valid() is true and it
  // serves as a blit source once a DIB is selected.
  dc.memory_ = true;
  return dc;
}

}  // namespace platform
