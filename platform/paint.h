// Painting: device contexts that draw DIBs, rectangles, lines, pixels and text.
//
// A window paints in its msg_paint handler between begin_paint and end_paint; the
// context draws on the window's surface (headless: an off-screen raster of the client
// size that tests read with window_raster). A memory context holds one selected DIB and
// serves as the source of blit and stretch_blit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dib.h"
#include "platform/window.h"

namespace platform {

// Colours as 0x00RRGGBB.
using Colour = std::uint32_t;
constexpr Colour rgb(unsigned r, unsigned g, unsigned b) { return (r & 255) << 16 | (g & 255) << 8 | (b & 255); }
inline constexpr Colour colour_white = 0xFFFFFF;
inline constexpr Colour colour_black = 0x000000;
inline constexpr Colour colour_app_workspace = 0xABABAB;

// What a device context draws on. The front end gives each window one.
class Surface {
 public:
  virtual ~Surface() = default;
  virtual int width() const = 0;
  virtual int height() const = 0;
  // Coordinates are the surface's own; implementations clip to their size.
  virtual void fill(Rect rect, Colour colour) = 0;
  virtual void set_pixel(int x, int y, Colour colour) = 0;
  virtual void text(int x, int y, const std::string& text, Colour colour) = 0;
};

// The headless surface: a raster of RGB pixels.
class Raster final : public Surface {
 public:
  Raster(int width, int height, Colour fill_colour = colour_black);
  int width() const override { return width_; }
  int height() const override { return height_; }
  void fill(Rect rect, Colour colour) override;
  void set_pixel(int x, int y, Colour colour) override;
  void text(int x, int y, const std::string& text, Colour colour) override;
  // 0 outside the raster.
  Colour pixel(int x, int y) const;
  // Grey value of a pixel (its red component; the display images are grey).
  int grey(int x, int y) const { return static_cast<int>((pixel(x, y) >> 16) & 255); }
  struct Text_Item {
    int x, y;
    std::string text;
  };
  const std::vector<Text_Item>& texts() const { return texts_; }
  void resize(int width, int height, Colour fill_colour);

 private:
  int width_ = 0, height_ = 0;
  std::vector<Colour> pixels_;
  std::vector<Text_Item> texts_;
};

// The raster of a window as last painted (headless); null for an unknown window or an
// on-screen front end.
const Raster* window_raster(Window window);

// A solid brush is its colour.
struct Brush {
  Colour colour = colour_white;
};

class Device_Context final {
 public:
  Device_Context() = default;
  Device_Context(Device_Context&&) noexcept;
  Device_Context& operator=(Device_Context&&) noexcept;
  Device_Context(const Device_Context&) = delete;
  Device_Context& operator=(const Device_Context&) = delete;
  ~Device_Context();

  bool valid() const { return surface_ != nullptr || memory_; }

  // Memory contexts: select a DIB (returns the one selected before).
  const Dib* select_dib(const Dib* dib);
  const Dib* selected_dib() const { return dib_; }

  // Copies w x h pixels from (sx, sy) of the source's DIB to (x, y). Source pixels
  // outside the DIB leave their destination unchanged.
  bool blit(int x, int y, int w, int h, const Device_Context& source, int sx, int sy);
  // Scales the source rectangle (sx, sy, sw, sh) onto (x, y, w, h), nearest pixel.
  bool stretch_blit(int x, int y, int w, int h, const Device_Context& source, int sx, int sy, int sw, int sh);

  Brush select_brush(Brush brush);  // returns the brush selected before
  // Fills with the selected brush and draws a 1-pixel black outline; right and bottom
  // are exclusive.
  void rectangle(int left, int top, int right, int bottom);
  void fill_rect(Rect rect, Brush brush);
  void set_pixel(int x, int y, Colour colour);
  void line(int x0, int y0, int x1, int y1, Colour colour = colour_black);
  void text(int x, int y, const std::string& text, Colour colour = colour_black);

 private:
  friend Device_Context begin_paint(Window window, Rect* paint_rect);
  friend Device_Context get_window_dc(Window window);
  friend Device_Context create_memory_dc();
  Surface* surface_ = nullptr;
  bool memory_ = false;
  const Dib* dib_ = nullptr;
  Brush brush_;
};

// Validates the window, erases its background when asked for, and returns a context
// over its client area. paint_rect (optional) receives the area to paint.
Device_Context begin_paint(Window window, Rect* paint_rect = nullptr);
void end_paint(Window window, Device_Context& context);
// A context over the client area outside the paint cycle.
Device_Context get_window_dc(Window window);
Device_Context create_memory_dc();

}  // namespace platform
