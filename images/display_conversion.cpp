/*
 * Converts 16-bit or 8-bit samples to grey bytes. The bit window shifts the chosen bits to the top
 * of a byte and masks off the rest. The window/level mapping is a linear ramp around a centre,
 * clamped to 0..255. Every writer that fills a DIB goes through for_each_dib_row, which fills
 * padding columns with the last image column and padding rows with the last image row. The
 * bit-window functions make the caller's heights positive; apply_window_level works on a copy.
 */
#include "images/display_conversion.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Entry n keeps the top n bits of a byte: entry 3 is 0xE0.
constexpr std::uint8_t span_masks[9] = {0x00, 0x80, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC, 0xFE, 0xFF};

bool window_ok(std::uint8_t low_bit, std::uint8_t high_bit, int max_high) {
  return high_bit >= low_bit && high_bit - low_bit <= 8 && high_bit <= max_high;
}

void make_heights_positive(Dib_Geometry* g) {
  g->height = std::abs(g->height);
  g->dib_height = std::abs(g->dib_height);
}

// Calls row(source_row, dib_row) for every DIB row and then repeats the last image column
// into the DIB row's extra columns.
template <class Row>
void for_each_dib_row(const Dib_Geometry& g, std::uint8_t* dib_bits, Row row) {
  // Nothing is written for an empty image or for a DIB narrower than the image. Rows past the
  // image repeat its last row: with a height of 5 and a DIB height of 8, DIB rows 5 to 7 copy
  // source row 4.
  if (g.width <= 0 || g.height <= 0 || g.dib_width < g.width) return;
  for (int y = 0; y < g.dib_height; ++y) {
    std::uint8_t* out = dib_bits + std::size_t(y) * std::size_t(g.dib_width);
    row(std::min(y, g.height - 1), out);
    std::fill(out + g.width, out + g.dib_width, out[g.width - 1]);
  }
}

}  // namespace

Dib_Geometry dib_geometry_for(int width, int height) {
  // Each side is rounded up to a multiple of 4: width 10 gives 12.
  return {width, height, (width + 3) / 4 * 4, (height + 3) / 4 * 4};
}

bool bits_to_dib_16(Dib_Geometry* g, std::uint8_t* dib_bits, const std::uint16_t* pixels, std::uint8_t low_bit,
                    std::uint8_t high_bit) {
  if (!window_ok(low_bit, high_bit, 16)) return false;
  make_heights_positive(g);
  const std::uint8_t mask = span_masks[high_bit - low_bit];
  // The shift puts bit high_bit - 1 at bit 7. For example, with low 4 and high 12 the sample is
  // shifted right by 4 and masked with 0xFF, while with low 2 and high 6 it is shifted left by 2
  // and masked with 0xF0.
  const bool right = high_bit >= 8;
  const int shift = right ? high_bit - 8 : 8 - high_bit;
  for_each_dib_row(*g, dib_bits, [&](int y, std::uint8_t* out) {
    const std::uint16_t* in = pixels + std::size_t(y) * std::size_t(g->width);
    if (right)
      for (int x = 0; x < g->width; ++x) out[x] = static_cast<std::uint8_t>((in[x] >> shift) & mask);
    else
      for (int x = 0; x < g->width; ++x) out[x] = static_cast<std::uint8_t>((unsigned(in[x]) << shift) & mask);
  });
  return true;
}

bool bits_to_dib_8(Dib_Geometry* g, std::uint8_t* dib_bits, const std::uint8_t* pixels, std::uint8_t low_bit,
                   std::uint8_t high_bit) {
  if (!window_ok(low_bit, high_bit, 8)) return false;
  make_heights_positive(g);
  const std::uint8_t mask = span_masks[high_bit - low_bit];
  const int shift = 8 - high_bit;
  for_each_dib_row(*g, dib_bits, [&](int y, std::uint8_t* out) {
    const std::uint8_t* in = pixels + std::size_t(y) * std::size_t(g->width);
    for (int x = 0; x < g->width; ++x) out[x] = static_cast<std::uint8_t>((unsigned(in[x]) << shift) & mask);
  });
  return true;
}

void apply_window_level(const Dib_Geometry* g, std::uint8_t* dib_bits, const std::uint16_t* pixels, int pixel_offset,
                        int window_width, float window_level) {
  const float c = window_level - 128.0f;
  // A zero width is treated as 1 so the division below never divides by zero.
  if (window_width == 0) window_width = 1;
  // Integer halving means an odd width such as 81 gives a window of 80.
  const int half = window_width / 2;
  const float lower = c - float(half), upper = c + float(half);
  const float width = float(window_width);
  const float offset = float(pixel_offset);
  Dib_Geometry positive = *g;
  make_heights_positive(&positive);
  for_each_dib_row(positive, dib_bits, [&](int y, std::uint8_t* out) {
    const std::uint16_t* in = pixels + std::size_t(y) * std::size_t(positive.width);
    for (int x = 0; x < positive.width; ++x) {
      const float v = float(in[x]) - offset;
      float value;
      if (v < lower)
        value = 0.0f;
      else if (v > upper)
        value = 255.0f;
      else if (c > v)
        value = 128.0f - std::fabs(c - v) * 255.0f / width;
      else
        value = 128.0f + std::fabs(v - c) * 255.0f / width;
      value = std::clamp(value, 0.0f, 255.0f);
      out[x] = static_cast<std::uint8_t>(value);
    }
  });
}

bool bit_window_8_in_place(int count, std::uint8_t* samples, std::uint8_t low_bit, std::uint8_t high_bit) {
  if (!window_ok(low_bit, high_bit, 8)) return false;
  const int span = high_bit - low_bit;
  const std::uint8_t mask = span_masks[span];
  for (int i = 0; i < count; ++i)
    samples[i] = static_cast<std::uint8_t>((((unsigned(samples[i]) << (8 - high_bit)) & mask) >> (8 - span)));
  return true;
}

bool bit_window_8_in_place_2d(const Dib_Geometry* g, std::uint8_t* samples, std::uint8_t low_bit,
                              std::uint8_t high_bit) {
  if (!window_ok(low_bit, high_bit, 8)) return false;
  // Rows are width samples long, with no DIB padding.
  const int rows = std::abs(g->height);
  for (int y = 0; y < rows; ++y)
    bit_window_8_in_place(g->width, samples + std::size_t(y) * std::size_t(g->width), low_bit, high_bit);
  return true;
}

bool bit_window_16_linear(int count, std::uint8_t* dst, const std::uint16_t* src, std::uint8_t low_bit,
                          std::uint8_t high_bit) {
  Dib_Geometry g{count, 1, count, 1};
  // A count of 0 or less returns true without checking the window; otherwise the geometry is one
  // row with no padding.
  return count <= 0 || bits_to_dib_16(&g, dst, src, low_bit, high_bit);
}

bool bit_window_8_linear(int count, std::uint8_t* dst, const std::uint8_t* src, std::uint8_t low_bit,
                         std::uint8_t high_bit) {
  Dib_Geometry g{count, 1, count, 1};
  return count <= 0 || bits_to_dib_8(&g, dst, src, low_bit, high_bit);
}

std::unique_ptr<std::uint8_t[]> equalize_table(const std::uint8_t* samples, int count) {
  auto table = std::make_unique<std::uint8_t[]>(256);
  if (count <= 0) return table;
  int histogram[256] = {};
  for (int i = 0; i < count; ++i) ++histogram[samples[i]];
  float share = 0.0f;
  for (int k = 0; k < 256; ++k) {
    // The shares add up in float. For the two samples {0, 255}, entries 0..254 are 128 and entry
    // 255 is capped at 255.
    share += float(histogram[k]) / float(count);
    table[k] = static_cast<std::uint8_t>(std::min(255.0f, 256.0f * share));
  }
  return table;
}
