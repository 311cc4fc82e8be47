/*
 * Allocates bitmaps after checking their headers, decodes single pixels to RGB at any supported
 * bit count, and builds the 8-bit grey bitmap used for display. create is the only way to get a
 * Dib. It fixes the stride once and sizes the bits from it, so pixel_rgb and callers that write
 * bits directly can rely on stride times height bytes.
 */
#include "platform/dib.h"

#include <new>
#include <utility>

namespace platform {

Dib::Dib(const Dib_Header& header, std::vector<Palette_Entry> palette, std::size_t stride)
    : header_(header), palette_(std::move(palette)), stride_(stride) {}

std::unique_ptr<Dib> Dib::create(const Dib_Header& header, std::vector<Palette_Entry> palette) {
  // INT32_MIN is refused because height() negates the height, which would overflow for it.
  if (header.width <= 0 || header.height == 0 || header.height == INT32_MIN || header.compression != 0) return nullptr;
  switch (header.bit_count) {
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32:
      break;
    default:
      return nullptr;
  }
  const std::uint64_t rows = header.height < 0 ? -static_cast<std::int64_t>(header.height) : header.height;
  // Each row is padded to whole 32-bit words: width 10 at 24 bits gives (240 + 31) / 32 * 4 = 32
  // bytes.
  const std::uint64_t stride = (static_cast<std::uint64_t>(header.width) * header.bit_count + 31) / 32 * 4;
  const std::uint64_t size = stride * rows;
  // The size is computed in 64 bits, so a huge width times height cannot wrap before this limit is
  // checked.
  if (size > (1ULL << 31)) return nullptr;
  std::unique_ptr<Dib> dib(new (std::nothrow) Dib(header, std::move(palette), static_cast<std::size_t>(stride)));
  if (!dib) return nullptr;
  // A failed allocation, like a bad header, yields null rather than an exception.
  try {
    dib->bits_.assign(static_cast<std::size_t>(size), 0);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  return dib;
}

std::uint32_t Dib::pixel_rgb(int x, int y) const {
  if (x < 0 || y < 0 || x >= width() || y >= height()) return 0;
  // Bottom-up bitmaps store the lowest row first, so y counted from the top maps to height - 1 -
  // y.
  const int row = top_down() ? y : height() - 1 - y;
  const std::uint8_t* p = bits_.data() + static_cast<std::size_t>(row) * stride_;
  auto from_palette = [&](unsigned index) -> std::uint32_t {
    if (index >= palette_.size()) return 0;
    const Palette_Entry& e = palette_[index];
    return (std::uint32_t{e.red} << 16) | (std::uint32_t{e.green} << 8) | e.blue;
  };
  switch (header_.bit_count) {
    case 1:
      return from_palette((p[x / 8] >> (7 - x % 8)) & 1);
    case 4:
      return from_palette((p[x / 2] >> (x % 2 ? 0 : 4)) & 0xF);
    case 8:
      return from_palette(p[x]);
    case 16: {
      const unsigned v = p[2 * x] | (p[2 * x + 1] << 8);  // 5-5-5
      const unsigned r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
      // Each 5-bit channel is widened to 8 bits by repeating its top bits, so 31 becomes 248 | 7 =
      // 255 and 0 stays 0.
      return ((r << 3 | r >> 2) << 16) | ((g << 3 | g >> 2) << 8) | (b << 3 | b >> 2);
    }
    case 24:
      return (std::uint32_t{p[3 * x + 2]} << 16) | (std::uint32_t{p[3 * x + 1]} << 8) | p[3 * x];
    case 32:
      return (std::uint32_t{p[4 * x + 2]} << 16) | (std::uint32_t{p[4 * x + 1]} << 8) | p[4 * x];
  }
  return 0;
}

void Dib::swap(Dib& other) noexcept {
  std::swap(header_, other.header_);
  palette_.swap(other.palette_);
  std::swap(stride_, other.stride_);
  bits_.swap(other.bits_);
}

Dib_Header grey_dib_header(int image_width, int image_height) {
  Dib_Header h;
  h.width = round_up_4(image_width);
  h.height = -round_up_4(image_height);
  h.planes = 1;
  h.bit_count = 8;
  h.colours_used = 256;
  return h;
}

std::vector<Palette_Entry> grey_palette() {
  std::vector<Palette_Entry> palette(256);
  for (int i = 0; i < 256; ++i) {
    const auto v = static_cast<std::uint8_t>(i);
    palette[i] = {v, v, v, 0};
  }
  return palette;
}

std::unique_ptr<Dib> create_grey_dib(int image_width, int image_height) {
  // The 2^28 cap keeps round_up_4 from overflowing int; Dib::create then applies its own size
  // limit.
  if (image_width < 1 || image_height < 1 || image_width > (1 << 28) || image_height > (1 << 28)) return nullptr;
  return Dib::create(grey_dib_header(image_width, image_height), grey_palette());
}

}  // namespace platform
