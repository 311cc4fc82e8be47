// Two-dimensional reversible integer lifting transforms of the padded 16-bit
// work image Codec_Buffers.work_image16 (row stride Codec_Buffers.work_stride),
// in place, with the odd-capable integer lifting filter pairs.
//
// Read at every call: Processing_Options.levels (level count),
// Processing_Options.filter_type (lifting type 1..24; any other value keeps the
// type chosen by the previous call of the same transform) and
// Processing_Options.decomposition (0 dyadic, 1 wide dyadic, 5 quincunx).
//
// Both return true when they transformed the image; false (image unchanged)
// for any other layout, when no filter type has been chosen yet, or when there
// is no work image. The line buffers are sized for the longer of the rows, the
// stride and line_length, so a short line_length never overruns.
//
// A forward coefficient that does not fit 16 bits cannot be stored, and the
// transform could not be undone: that ends the process through report_fatal.
// The inverse saturates values outside the 16-bit range (only a lossy decoded
// pyramid can produce them; an exact one reproduces the forward values).
#pragma once

#include <cstdint>

bool int_wavelet2d_forward(std::uint16_t rows, std::uint16_t line_length);
bool int_wavelet2d_inverse(std::uint16_t rows, std::uint16_t line_length);
