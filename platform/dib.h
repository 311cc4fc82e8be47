// Device-independent bitmaps: the pixels every window shows.
//
// The grey DIB of the display conversion has 8 bits per pixel, a 256-entry grey
// palette (entry i = grey i), width and height each rounded up to a multiple of 4,
// rows top-down and each row padded to 4 bytes (with the rounded width the stride
// equals the width). Its bits are written directly by the renderers.
// A bitmap file may bring its own header and palette (bottom-up rows, other bit counts).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace platform {

struct Palette_Entry {
  std::uint8_t blue = 0, green = 0, red = 0, reserved = 0;
};

// The bitmap header as bitmap files store it.
struct Dib_Header {
  std::int32_t width = 0;
  std::int32_t height = 0;  // negative: rows top-down
  std::uint16_t planes = 1;
  std::uint16_t bit_count = 8;
  std::uint32_t compression = 0;
  std::uint32_t image_size = 0;
  std::int32_t x_pixels_per_metre = 0;
  std::int32_t y_pixels_per_metre = 0;
  std::uint32_t colours_used = 0;
  std::uint32_t colours_important = 0;
};

class Dib final {
 public:
  // Null when the header is unusable (no width or height, unsupported bit count,
  // compression, or a size beyond 2^31 bytes).
  static std::unique_ptr<Dib> create(const Dib_Header& header, std::vector<Palette_Entry> palette);

  Dib(const Dib&) = delete;
  Dib& operator=(const Dib&) = delete;

  const Dib_Header& header() const { return header_; }
  const std::vector<Palette_Entry>& palette() const { return palette_; }
  int width() const { return header_.width; }
  // Row count as a positive number.
  int height() const { return header_.height < 0 ? -header_.height : header_.height; }
  bool top_down() const { return header_.height < 0; }
  // Bytes per row (a multiple of 4).
  std::size_t stride() const { return stride_; }
  std::uint8_t* bits() { return bits_.data(); }
  const std::uint8_t* bits() const { return bits_.data(); }
  std::size_t bits_size() const { return bits_.size(); }

  // Colour of pixel (x, y), y counted from the top, as 0x00RRGGBB; 0 outside the bitmap.
  std::uint32_t pixel_rgb(int x, int y) const;

  // Exchanges header, palette and bits with another DIB: a window that holds this one
  // shows the other's picture (its bits move, so pointers to them must be taken again).
  void swap(Dib& other) noexcept;

 private:
  Dib(const Dib_Header& header, std::vector<Palette_Entry> palette, std::size_t stride);
  Dib_Header header_;
  std::vector<Palette_Entry> palette_;
  std::size_t stride_ = 0;
  std::vector<std::uint8_t> bits_;
};

// Rounds a size up to the next multiple of 4.
constexpr int round_up_4(int n) { return (n + 3) / 4 * 4; }

// The 8-bit grey DIB for an image of width x height pixels: rounded width and height,
// top-down, grey palette, bits zero-filled. Null for sizes below 1.
std::unique_ptr<Dib> create_grey_dib(int image_width, int image_height);

// The header and palette of that DIB, for callers that keep them (as the loader does).
Dib_Header grey_dib_header(int image_width, int image_height);
std::vector<Palette_Entry> grey_palette();

}  // namespace platform
