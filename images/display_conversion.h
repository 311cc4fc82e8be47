// Samples into the bytes of an 8-bit grey DIB (value i shows grey i): the bit window,
// which shows up to eight adjacent bits of each sample, and the window/level mapping of
// CT values. They run on every mouse move over a slice: they keep no state and allocate
// nothing.
#pragma once

#include <cstdint>
#include <memory>

// Image size and the DIB's row length and row count (each rounded up to a multiple of 4).
struct Dib_Geometry {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t dib_width = 0;
  std::int32_t dib_height = 0;
};

// The geometry of an image of width x height pixels in the grey DIB of that size.
Dib_Geometry dib_geometry_for(int width, int height);

// The bit window shows sample bits low_bit .. high_bit - 1: the span high_bit - low_bit is
// 0..8 and high_bit is at most 16 (8 for 8-bit samples). Other windows are refused: the
// DIB is left as it was and the result is false.
bool bits_to_dib_16(Dib_Geometry* geometry, std::uint8_t* dib_bits, const std::uint16_t* pixels, std::uint8_t low_bit,
                    std::uint8_t high_bit);
bool bits_to_dib_8(Dib_Geometry* geometry, std::uint8_t* dib_bits, const std::uint8_t* pixels, std::uint8_t low_bit,
                   std::uint8_t high_bit);

// Window/level: window_level is the window centre plus 128; pixel_offset is subtracted from
// every sample first. The window [centre - width/2, centre + width/2] spans the grey range.
void apply_window_level(const Dib_Geometry* geometry, std::uint8_t* dib_bits, const std::uint16_t* pixels,
                        int pixel_offset, int window_width, float window_level);

// The windowed bits of each sample as a number 0 .. 2^span - 1.
bool bit_window_8_in_place(int count, std::uint8_t* samples, std::uint8_t low_bit, std::uint8_t high_bit);
bool bit_window_8_in_place_2d(const Dib_Geometry* geometry, std::uint8_t* samples, std::uint8_t low_bit,
                              std::uint8_t high_bit);
// The bit window over flat arrays, without extra rows or columns.
bool bit_window_16_linear(int count, std::uint8_t* dst, const std::uint16_t* src, std::uint8_t low_bit,
                          std::uint8_t high_bit);
bool bit_window_8_linear(int count, std::uint8_t* dst, const std::uint8_t* src, std::uint8_t low_bit,
                         std::uint8_t high_bit);

// Histogram equalisation table: entry k is 256 times the share of samples at most k (at most
// 255). An empty image gives a table of zeros.
std::unique_ptr<std::uint8_t[]> equalize_table(const std::uint8_t* samples, int count);
