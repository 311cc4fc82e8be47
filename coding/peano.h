// Peano-order image coder: writes an 8-bit image to the bit file "buf.bbb" in the order of
// a Hilbert-type space-filling curve, each pixel as n bits of its difference from a
// reference value, and reads such a file back. Encoding also writes every residual plus 128
// as a byte to "pean.raw". Both files are in the current folder. The image is row-major
// with stride Pipeline_Buffers.width; `rows` is its height.
//
// Mode 1..8 encodes n = mode bits per pixel, -1..-8 decodes; adding 20 (21..28, -21..-28)
// codes the top n bits of each pixel. Predict 0 keeps the first pixel as the reference,
// any other value codes running differences along the curve.
#pragma once

#include <cstdint>

void peano_code_image(int mode, std::uint8_t* pixels, int predict, std::uint16_t rows);

// The same over 16-bit pixels: modes 1..16 and -1..-16 code n bits of every pixel, the first
// one included (21..36 and -21..-36 its top n bits); residuals are taken modulo 2^16 and
// "pean.raw" gets the low byte of each residual plus 128.
void peano_code_image16(int mode, std::uint16_t* pixels, int predict, std::uint16_t rows);

// The curve's level for an image whose larger side is `side`: its square has side
// 2^(level + 1), at least 16.
int peano_level(int side);
